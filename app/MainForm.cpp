// The main window: content, start-up and shutdown.
#include "app/MainForm.h"

#include <cstdlib>
#include <ctime>

#include "Toolkit/Dialogs.h"

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    SetName("Form1");
    LoadContent();
}

// The window-level stored values. Every component is created with the form as owner, its values are
// set while it is loading, and then each gets its loading-complete notification in creation order.
void TForm1::LoadContent() {
    BeginLoading();
    SetBorderStyle(bsNone);
    SetCaption("Form1");
    SetBounds(183, 66, Width(), Height());
    SetClientSize(1012, 685);
    SetColor(clBtnFace);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);
    Font().SetColor(clWindowText);
    SetPosition(poScreenCenter);
    SetOnCreate([this](TObject* s) { FormCreate(s); });
    SetOnShow([this](TObject* s) { FormShow(s); });

    GLSceneViewer1 = new TGLSceneViewer(this);
    GLSceneViewer1->BeginLoading();
    GLSceneViewer1->SetName("GLSceneViewer1");
    GLSceneViewer1->SetParent(this);
    GLSceneViewer1->SetBounds(0, 0, 977, 641);
    GLSceneViewer1->SetVSync(vsmSync);

    Button1 = new TButton(this);
    Button1->BeginLoading();
    Button1->SetName("Button1");
    Button1->SetParent(this);
    Button1->SetBounds(472, 8, 49, 25);
    Button1->SetCaption("exit");
    TFont font;
    font.SetName("MS Sans Serif");
    font.SetHeight(-11);
    font.SetColor(clWindowText);
    font.SetStyle(TFontStyles{fsBold});
    Button1->SetFont(font);
    Button1->SetParentFont(false);
    Button1->SetTabOrder(1);
    Button1->SetOnClick([this](TObject* s) { Button1Click(s); });

    Loaded();
    for (int i = 0; i < ComponentCount(); ++i) {
        // A component that cannot finish loading (the viewer without a usable OpenGL format) is reported
        // and the rest of the window still comes up.
        try {
            Components(i)->Loaded();
        } catch (...) {
            Application->HandleException(std::current_exception());
        }
    }
}

void TForm1::FormCreate(TObject*) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    GLSceneViewer1->SetAlign(alClient);
    SetWindowState(wsMaximized);
}

void TForm1::FormShow(TObject*) {
    Button1->SetLeft(100);
    Button1->SetTop(50);
    ShowMessage(StartMessage);
}

void TForm1::Button1Click(TObject*) {
    Close();
}
