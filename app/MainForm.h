// The showcase's main window: its components, loaded from the built-in content, and its handlers: start-up
// and exit, the tablet flip driven by AsyncTimer1 and the sphere turned by AsyncTimer2.
#pragma once

#include "Source/AsyncTimer.h"
#include "Source/GLCadencer.h"
#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLSkydome.h"
#include "Source/Platform/GLSceneViewer.h"
#include "Toolkit/Forms.h"
#include "Toolkit/StdCtrls.h"

// The 36 tablets, GLCube1 to GLCube36: nine per panel.
// clang-format off
#define TABLETS_FOR_EACH_TABLET(X)                                                                           \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18)      \
    X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35)   \
    X(36)
// clang-format on

class TForm1 : public TForm {
    TABLETS_CLASS(TForm1)
public:
    static constexpr int TabletCount = 36;
    // A flip turns its target by this much per tick, for this many ticks, and swaps its picture when the
    // step counter stands at the middle.
    static constexpr float FlipStepDegrees = 10;
    static constexpr float FlipSteps = 18;
    static constexpr float FlipPictureStep = 9;

    // Loads the built-in content: every component below exists, with its stored values, when this returns.
    explicit TForm1(TComponent* owner);
    ~TForm1() override;

    TGLScene* GLScene1 = nullptr;
    TGLSceneViewer* GLSceneViewer1 = nullptr;
    TGLCamera* GLCamera1 = nullptr;
    TGLLightSource* GLLightSource1 = nullptr;
    TGLLightSource* GLLightSource2 = nullptr;
    TGLEarthSkyDome* GLEarthSkyDome1 = nullptr;
    TGLDummyCube* GLDummyCube1 = nullptr;
    TGLDummyCube* GLDummyCube2 = nullptr;
    TGLDummyCube* GLDummyCube3 = nullptr;
    TGLDummyCube* GLDummyCube4 = nullptr;
    TGLDummyCube* GLDummyCube5 = nullptr;
    TGLDummyCube* GLDummyCube6 = nullptr;
#define TABLETS_TABLET_FIELD(n) TGLCube* GLCube##n = nullptr;
    TABLETS_FOR_EACH_TABLET(TABLETS_TABLET_FIELD)
#undef TABLETS_TABLET_FIELD
    TGLSphere* GLSphere1 = nullptr;
    TAsyncTimer* AsyncTimer1 = nullptr;
    TAsyncTimer* AsyncTimer2 = nullptr;
    TGLCadencer* GLCadencer1 = nullptr;
    TButton* Button1 = nullptr;

    // GLCube<n>, n from 1 to 36.
    TGLCube* Tablet(int n) const;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void Button1Click(TObject* sender);
    // A press anywhere on the viewer, with any button: flips what it picks, unless a flip is running or
    // the pick is the sphere.
    void GLSceneViewer1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int X, int Y);
    // One flip step.
    void AsyncTimer1Timer(TObject* sender);
    // One degree of the sphere's turn.
    void AsyncTimer2Timer(TObject* sender);

    // The object the last started flip turns (it stays after the flip ends), and how far that flip is.
    TGLCustomSceneObject* FlipTarget() const {
        return flipTarget_;
    }
    float StepCounter() const {
        return stepCounter_;
    }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TGLCustomSceneObject* flipTarget_ = nullptr;
    float stepCounter_ = 0;
};

// Registers TForm1 (with the classes its content names), its handlers and its component fields with the
// class registry, so that content can be read into it; later calls do nothing.
void RegisterMainFormClass();

// The text of the message shown before the window appears.
inline constexpr const char* StartMessage = "click on tablets to flip";
