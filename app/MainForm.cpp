// The main window: content, start-up, the flip and the sphere's turn, and shutdown.
#include "app/MainForm.h"

#include "Source/GLTexture.h"
#include "Toolkit/Dialogs.h"
#include "Toolkit/Random.h"

#include <array>

namespace {

// The nine places of a panel's grid, in panel coordinates; tablet k of every panel stands at place k.
constexpr std::array<THomogVec4, 9> GridPositions = {{
    {1.1f, 1.1f, 2, 1},
    {0, 1.1f, 2, 1},
    {-1.1f, 1.1f, 2, 1},
    {1.1f, 0, 2, 1},
    {0, 0, 2, 1},
    {-1.1f, 0, 2, 1},
    {1.1f, -1.1f, 2, 1},
    {0, -1.1f, 2, 1},
    {-1.1f, -1.1f, 2, 1},
}};

struct TPanelValues {
    THomogVec4 direction, position;
    float turnAngle;
};
constexpr std::array<TPanelValues, 4> Panels = {{
    {{0.42261827f, 4.535004e-08f, 0.90630776f, 0}, {1.5f, 2, 0.5f, 1}, 25},
    {{-0.42261827f, 0, 0.9063078f, 0}, {-1.5f, 2, 0.5f, 1}, -25},
    {{0.5f, 0, 0.8660254f, 0}, {2, -2, 0.5f, 1}, 30},
    {{-0.5f, 0, 0.8660254f, 0}, {-2, -2, 0.5f, 1}, -30},
}};

using TTabletField = TGLCube* TForm1::*;
constexpr std::array<TTabletField, TForm1::TabletCount> TabletFields = {
#define TABLETS_TABLET_MEMBER(n) &TForm1::GLCube##n,
    TABLETS_FOR_EACH_TABLET(TABLETS_TABLET_MEMBER)
#undef TABLETS_TABLET_MEMBER
};

} // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    SetName("Form1");
    LoadContent();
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

// The stored tree in stream order. Every component is created with the form as owner and stays loading
// while its values are set: setters only store, nothing reports. References are bound once the whole
// tree exists, then each component gets its loading-complete notification in creation order.
void TForm1::LoadContent() {
    std::vector<TComponent*> created;
    auto begin = [&created](TComponent* c, const char* name) {
        c->BeginLoading();
        c->SetReading(true);
        c->SetName(name);
        created.push_back(c);
    };
    begin(this, "Form1");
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
    begin(GLSceneViewer1, "GLSceneViewer1");
    GLSceneViewer1->SetParent(this);
    GLSceneViewer1->SetBounds(0, 0, 977, 641);
    GLSceneViewer1->SetVSync(vsmSync);
    GLSceneViewer1->SetOnMouseDown([this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        GLSceneViewer1MouseDown(s, b, sh, x, y);
    });

    Button1 = new TButton(this);
    begin(Button1, "Button1");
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

    GLScene1 = new TGLScene(this);
    begin(GLScene1, "GLScene1");

    GLEarthSkyDome1 = new TGLEarthSkyDome(this);
    begin(GLEarthSkyDome1, "GLEarthSkyDome1");
    GLEarthSkyDome1->SetParentComponent(GLScene1);
    GLEarthSkyDome1->Bands().Clear();
    GLEarthSkyDome1->Stars().Clear();
    for (float v : {10.0f, 1.0f}) {
        TSkyDomeStar* star = GLEarthSkyDome1->Stars().Add();
        star->SetRA(v);
        star->SetDec(v);
        star->SetMagnitude(v);
        star->SetColor(clBlack);
    }
    GLEarthSkyDome1->SetSunElevation(40);
    GLEarthSkyDome1->SetTurbidity(15);
    GLEarthSkyDome1->SunZenithColor().InitRGBA({1, 1, 0, 1});
    GLEarthSkyDome1->DeepColor().InitRGBA({0, 0.2f, 1, 0});
    GLEarthSkyDome1->SetExtendedOptions({esoFadeStarsWithSun});
    GLEarthSkyDome1->SetSlices(48);
    GLEarthSkyDome1->SetStacks(24);

    GLLightSource1 = new TGLLightSource(this);
    begin(GLLightSource1, "GLLightSource1");
    GLLightSource1->SetParentComponent(GLScene1);
    GLLightSource1->Ambient().InitRGBA({0, 0, 1, 1});
    GLLightSource1->SetConstAttenuation(1);
    GLLightSource1->Position().SetRaw({-1, -1, 0, 1});
    GLLightSource1->SetSpotCutOff(180);
    GLLightSource2 = new TGLLightSource(this);
    begin(GLLightSource2, "GLLightSource2");
    GLLightSource2->SetParentComponent(GLScene1);
    GLLightSource2->Ambient().InitRGBA({0, 1, 0.498039f, 1});
    GLLightSource2->SetConstAttenuation(1);
    GLLightSource2->Position().SetRaw({1, 1, 0, 1});
    GLLightSource2->SetLightStyle(lsOmni);
    GLLightSource2->SetSpotCutOff(180);

    TGLDummyCube** panels[4] = {&GLDummyCube1, &GLDummyCube2, &GLDummyCube3, &GLDummyCube4};
    static const char* const PanelNames[4] = {"GLDummyCube1", "GLDummyCube2", "GLDummyCube3", "GLDummyCube4"};
    for (int g = 0; g < 4; ++g) {
        TGLDummyCube* panel = *panels[g] = new TGLDummyCube(this);
        begin(panel, PanelNames[g]);
        panel->SetParentComponent(GLScene1);
        panel->Direction().SetRaw(Panels[static_cast<std::size_t>(g)].direction);
        panel->Position().SetRaw(Panels[static_cast<std::size_t>(g)].position);
        panel->SetTurnAngle(Panels[static_cast<std::size_t>(g)].turnAngle);
        if (g == 0) panel->Up().SetRaw({-1.3092262e-08f, 1, -1.03735545e-07f, 0});
        panel->SetCubeSize(1);
        for (int k = 1; k <= 9; ++k) {
            const int n = g * 9 + k;
            auto* tablet = new TGLCube(this);
            this->*TabletFields[static_cast<std::size_t>(n - 1)] = tablet;
            const std::string name = "GLCube" + std::to_string(n);
            begin(tablet, name.c_str());
            tablet->SetParentComponent(panel);
            tablet->Material().Texture().SetDisabled(false);
            tablet->Direction().SetRaw({-2.8005022e-08f, 0, 1, 0});
            tablet->Position().SetRaw(GridPositions[static_cast<std::size_t>(k - 1)]);
            tablet->SetCubeDepth(0.1f);
        }
    }

    GLSphere1 = new TGLSphere(this);
    begin(GLSphere1, "GLSphere1");
    GLSphere1->SetParentComponent(GLScene1);
    TGLTexture& sphereTexture = GLSphere1->Material().Texture();
    sphereTexture.SetTextureMode(tmModulate);
    sphereTexture.SetTextureWrap(twHorizontal);
    sphereTexture.SetDisabled(false);
    sphereTexture.SetNormalMapScale(0.2f);
    GLSphere1->Direction().SetRaw({-0.15737866f, -0.42261827f, 0.8925389f, 0});
    GLSphere1->SetPitchAngle(-25);
    GLSphere1->Position().SetRaw({0, -2.5f, 1.5f, 1});
    GLSphere1->SetTurnAngle(-10);
    GLSphere1->Up().SetRaw({-0.07338687f, 0.90630776f, 0.41619778f, 0});
    GLSphere1->SetRadius(0.4f);
    GLSphere1->SetSlices(10);
    GLSphere1->SetStacks(10);

    GLDummyCube5 = new TGLDummyCube(this);
    begin(GLDummyCube5, "GLDummyCube5");
    GLDummyCube5->SetParentComponent(GLScene1);
    GLDummyCube5->SetCubeSize(1);
    GLDummyCube6 = new TGLDummyCube(this);
    begin(GLDummyCube6, "GLDummyCube6");
    GLDummyCube6->SetParentComponent(GLScene1);
    GLDummyCube6->SetCubeSize(1);

    GLCamera1 = new TGLCamera(this);
    begin(GLCamera1, "GLCamera1");
    GLCamera1->SetParentComponent(GLScene1);
    GLCamera1->SetDepthOfView(100);
    GLCamera1->SetFocalLength(50);
    GLCamera1->Position().SetRaw({0, 0, -2, 1});

    AsyncTimer1 = new TAsyncTimer(this);
    begin(AsyncTimer1, "AsyncTimer1");
    AsyncTimer1->SetInterval(30);
    AsyncTimer1->SetOnTimer([this](TObject* s) { AsyncTimer1Timer(s); });
    AsyncTimer1->SetThreadPriority(tpNormal);
    AsyncTimer2 = new TAsyncTimer(this);
    begin(AsyncTimer2, "AsyncTimer2");
    AsyncTimer2->SetEnabled(true);
    AsyncTimer2->SetInterval(20);
    AsyncTimer2->SetOnTimer([this](TObject* s) { AsyncTimer2Timer(s); });
    AsyncTimer2->SetThreadPriority(tpNormal);

    GLCadencer1 = new TGLCadencer(this);
    begin(GLCadencer1, "GLCadencer1");
    GLCadencer1->SetEnabled(false);

    for (TComponent* c : created)
        c->SetReading(false);
    GLSceneViewer1->SetCamera(GLCamera1);
    GLCamera1->SetTargetObject(GLDummyCube5);
    GLCadencer1->SetScene(GLScene1);

    for (TComponent* c : created) {
        // A component that cannot finish loading (the viewer without a usable OpenGL format) is reported
        // and the rest of the window still comes up.
        try {
            c->Loaded();
        } catch (...) {
            Application->HandleException(std::current_exception());
        }
    }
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
