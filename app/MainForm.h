// The showcase's main window: its components, its stored window-level values and its handlers.
#pragma once

#include "Source/Platform/GLSceneViewer.h"
#include "Toolkit/Forms.h"
#include "Toolkit/StdCtrls.h"

class TForm1 : public TForm {
    TABLETS_CLASS(TForm1)
public:
    explicit TForm1(TComponent* owner);

    TGLSceneViewer* GLSceneViewer1 = nullptr;
    TButton* Button1 = nullptr;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void Button1Click(TObject* sender);

private:
    void LoadContent();
};

// The text of the message shown before the window appears.
inline constexpr const char* StartMessage = "click on tablets to flip";
