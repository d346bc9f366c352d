// The main window: content, start-up, the flip and the sphere's turn, and shutdown.
#include "app/MainForm.h"

#include "Source/GLTexture.h"
#include "Source/SceneClasses.h"
#include "Toolkit/ContentReader.h"
#include "Toolkit/Dialogs.h"
#include "Toolkit/Random.h"
#include "Toolkit/ToolkitClasses.h"
#include "app/Content.h"

#include <array>

namespace {

using TTabletField = TGLCube* TForm1::*;
constexpr std::array<TTabletField, TForm1::TabletCount> TabletFields = {
#define TABLETS_TABLET_MEMBER(n) &TForm1::GLCube##n,
    TABLETS_FOR_EACH_TABLET(TABLETS_TABLET_MEMBER)
#undef TABLETS_TABLET_MEMBER
};

} // namespace

void RegisterMainFormClass() {
    if (TClassRegistry::Instance().Find(TForm1::StaticClassName()) != nullptr) return;
    RegisterToolkitClasses();
    RegisterSceneClasses();
    RegisterGLSceneViewerClasses();
    auto form = RegisterClass<TForm1, TForm>();
    form.Method("FormCreate", &TForm1::FormCreate)
        .Method("FormShow", &TForm1::FormShow)
        .Method("Button1Click", &TForm1::Button1Click)
        .Method("GLSceneViewer1MouseDown", &TForm1::GLSceneViewer1MouseDown)
        .Method("AsyncTimer1Timer", &TForm1::AsyncTimer1Timer)
        .Method("AsyncTimer2Timer", &TForm1::AsyncTimer2Timer)
        .Field("GLScene1", &TForm1::GLScene1)
        .Field("GLSceneViewer1", &TForm1::GLSceneViewer1)
        .Field("GLCamera1", &TForm1::GLCamera1)
        .Field("GLLightSource1", &TForm1::GLLightSource1)
        .Field("GLLightSource2", &TForm1::GLLightSource2)
        .Field("GLEarthSkyDome1", &TForm1::GLEarthSkyDome1)
        .Field("GLDummyCube1", &TForm1::GLDummyCube1)
        .Field("GLDummyCube2", &TForm1::GLDummyCube2)
        .Field("GLDummyCube3", &TForm1::GLDummyCube3)
        .Field("GLDummyCube4", &TForm1::GLDummyCube4)
        .Field("GLDummyCube5", &TForm1::GLDummyCube5)
        .Field("GLDummyCube6", &TForm1::GLDummyCube6)
        .Field("GLSphere1", &TForm1::GLSphere1)
        .Field("AsyncTimer1", &TForm1::AsyncTimer1)
        .Field("AsyncTimer2", &TForm1::AsyncTimer2)
        .Field("GLCadencer1", &TForm1::GLCadencer1)
        .Field("Button1", &TForm1::Button1);
#define TABLETS_TABLET_FIELD(n) form.Field("GLCube" #n, &TForm1::GLCube##n);
    TABLETS_FOR_EACH_TABLET(TABLETS_TABLET_FIELD)
#undef TABLETS_TABLET_FIELD
}


TForm1::TForm1(TComponent* owner) : TForm(owner) {
    RegisterMainFormClass();
    TContentOptions options;
    // A component that cannot finish loading (the viewer without a usable OpenGL format) is reported and
    // the rest of the window still comes up.
    options.loadedFailure = [](std::exception_ptr error) { Application->HandleException(error); };
    ReadContent(*this, BuiltInContent(), options);
}

// The components go after this part of the form, and a timer's worker may still hand over ticks while
// another timer waits for its own worker to end: stopped here, no tick reaches the handlers of a form that
// is already half gone (closing the window from outside skips the exit button that would stop them).
TForm1::~TForm1() {
    for (TAsyncTimer* timer : {AsyncTimer1, AsyncTimer2})
        if (timer != nullptr) timer->SetEnabled(false);
}

TGLCube* TForm1::Tablet(int n) const {
    Assert(n >= 1 && n <= TabletCount);
    return this->*TabletFields[static_cast<std::size_t>(n - 1)];
}

void TForm1::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == flipTarget_) flipTarget_ = nullptr;
    if (component == AsyncTimer1) AsyncTimer1 = nullptr;
    if (component == AsyncTimer2) AsyncTimer2 = nullptr;
}

void TForm1::FormCreate(TObject*) {
    Randomize();
    GLSceneViewer1->SetAlign(alClient);
    SetWindowState(wsMaximized);
}

void TForm1::FormShow(TObject*) {
    Button1->SetLeft(100);
    Button1->SetTop(50);
    ShowMessage(StartMessage);
}

// Every timing component stops before the window goes, so no tick reaches a scene being torn down.
void TForm1::Button1Click(TObject*) {
    GLCadencer1->SetEnabled(false);
    AsyncTimer1->SetEnabled(false);
    AsyncTimer2->SetEnabled(false);
    Close();
}

void TForm1::GLSceneViewer1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    if (AsyncTimer1->Enabled()) return;
    TGLBaseSceneObject* picked = GLSceneViewer1->Buffer().ObjectAt(X, Y);
    if (dynamic_cast<TGLSphere*>(picked) != nullptr) return;
    auto* target = dynamic_cast<TGLCustomSceneObject*>(picked);
    if (picked != nullptr && target == nullptr) throw EInvalidCast("Invalid class typecast");
    flipTarget_ = target;
    if (flipTarget_ == nullptr) return;
    stepCounter_ = 0;
    AsyncTimer1->SetEnabled(true);
}

// Counter 0 to 17 turns; at 9 the target stands edge-on and takes the picture of a random tablet of the
// first panel (possibly its own); at 18 the flip ends without a turn.
void TForm1::AsyncTimer1Timer(TObject*) {
    if (flipTarget_ == nullptr) {
        AsyncTimer1->SetEnabled(false);
        return;
    }
    if (stepCounter_ == FlipPictureStep) {
        TGLCube* source = Tablet(Random(9) + 1);
        flipTarget_->Material().Texture().SetImage(&source->Material().Texture().Image());
    }
    if (stepCounter_ >= FlipSteps) {
        AsyncTimer1->SetEnabled(false);
        return;
    }
    flipTarget_->SetTurnAngle(flipTarget_->TurnAngle() + FlipStepDegrees);
    stepCounter_ += 1;
}

void TForm1::AsyncTimer2Timer(TObject*) {
    GLSphere1->SetTurnAngle(GLSphere1->TurnAngle() - 1);
}
