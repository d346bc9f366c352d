// Fuzz target for the content reader: the input is content text, read into a stand-in of the main form
// with the toolkit's and the engine's classes registered; the built-in content is the seed. Bad text
// must fail with an exception that names where (EContentError) and leave nothing behind on the form;
// good text must give a form whose components are no longer loading. What loads is then drawn once and
// picked once through the viewer's camera on the counting entry-point table, so that counts and sizes
// from the content reach the loops that tessellate and upload; drawing may fail with an exception (a bad
// gamma), never otherwise. Anything else (another exception, a sanitizer report, an abort, a hang) is a
// finding.
#include "Source/GLScene.h"
#include "Source/OpenGLRecording.h"
#include "Source/SceneClasses.h"
#include "tests/Source/StubGLContext.h"
#include "Toolkit/ContentReader.h"
#include "Toolkit/Forms.h"
#include "Toolkit/Null/NullWindowSystem.h"
#include "Toolkit/Pictures.h"
#include "Toolkit/ToolkitClasses.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "content fuzzer: %s\n", what);
        std::abort();
    }
}

// The viewer stands in for the real one, which needs a display: the same published properties.
enum TVSyncMode { vsmSync, vsmNoSync };
const TIdentTable VSyncModeNames{{"vsmSync", vsmSync}, {"vsmNoSync", vsmNoSync}};

class TGLSceneViewer : public TWinControl {
    TABLETS_CLASS(TGLSceneViewer)
public:
    using TWinControl::TWinControl;
    TGLCamera* camera = nullptr;
    float fieldOfView = 0;
    TVSyncMode vSync = vsmNoSync;
    TNotifyEvent beforeRender;
    void SetBeforeRender(TNotifyEvent h) { beforeRender = std::move(h); }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove && component == camera) camera = nullptr;
        TWinControl::Notification(component, operation);
    }
};

class TForm1 : public TForm {
    TABLETS_CLASS(TForm1)
public:
    using TForm::TForm;
    void Handler(TObject*) {}
    void ViewerMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
};

// Every picture the content names is served as one small bitmap: the picture reader has a fuzzer of its
// own, and reading the real pictures would only slow each run down.
std::vector<std::uint8_t> SmallPicture() {
    TBitmap bitmap(2, 2);
    return bitmap.SaveToBMP();
}

void Register() {
    RegisterToolkitClasses();
    RegisterSceneClasses();
    RegisterClass<TGLSceneViewer, TWinControl>([](TComponent* owner) { return new TGLSceneViewer(owner); })
        .Reference(
            "Camera", [](const TGLSceneViewer& v) { return v.camera; },
            [](TGLSceneViewer& v, TGLCamera* c) {
                v.camera = c;
                if (c != nullptr) c->FreeNotification(&v);
            })
        .Float(
            "FieldOfView", [](const TGLSceneViewer& v) { return v.fieldOfView; },
            [](TGLSceneViewer& v, float f) { v.fieldOfView = f; })
        .Enumeration(
            "VSync", [](const TGLSceneViewer& v) { return v.vSync; },
            [](TGLSceneViewer& v, TVSyncMode m) { v.vSync = m; }, VSyncModeNames)
        .Event("BeforeRender", &TGLSceneViewer::SetBeforeRender);
    TClassBuilder<TForm1> form = RegisterClass<TForm1, TForm>();
    for (const char* name :
         {"FormCreate", "FormShow", "Button1Click", "AsyncTimer1Timer", "AsyncTimer2Timer"})
        form.Method(name, &TForm1::Handler);
    form.Method("GLSceneViewer1MouseDown", &TForm1::ViewerMouseDown);
}

// One frame and one pick of what the content shows through the viewer's camera, 64 x 48 pixels.
void Draw(TForm1& form) {
    TGLCamera* camera = nullptr;
    for (int i = 0; i < form.ComponentCount() && camera == nullptr; ++i)
        if (auto* viewer = dynamic_cast<TGLSceneViewer*>(form.Components(i))) camera = viewer->camera;
    if (camera == nullptr) return;
    static TGLCountingTable table;
    table.SetString(GL_VERSION, "1.1 counting");
    TGLSceneBuffer buffer(nullptr);
    buffer.SetSize(64, 48);
    buffer.CreateContextOn(1);
    buffer.SetCamera(camera);
    try {
        buffer.RenderFrame();
        (void)buffer.ObjectAt(32, 24);
    } catch (const Exception&) {
    }
    Check(!buffer.Rendering(), "a failed frame left the buffer rendering");
    Check(CurrentGLContext() == nullptr, "a frame left its context current");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> picture = SmallPicture();
    static const std::unique_ptr<TApplication> application = [] {
        Register();
        ContextManager().RegisterContextClass("stub", [] { return std::make_unique<TStubContext>(); });
        auto app = std::make_unique<TApplication>();
        app->Initialize(std::make_unique<TNullWindowSystem>(TSize{1280, 1024}));
        return app;
    }();
    TContentSource source{
        "fuzz.tablets", std::string_view(reinterpret_cast<const char*>(data), size),
        [](const std::string&) { return std::optional<std::span<const std::uint8_t>>(picture); }};
    auto form = std::make_unique<TForm1>(nullptr);
    try {
        ReadContent(*form, source);
    } catch (const EContentError& e) {
        Check(e.Line() >= 1, "an error without a line");
        Check(form->ComponentCount() == 0, "a failed load left components behind");
        Check(!form->IsLoading() && !form->IsReading(), "a failed load left the form loading");
        return 0;
    } catch (const Exception&) {
        // Only a loading-complete notification may fail otherwise, and then nothing is left either.
        Check(form->ComponentCount() == 0, "a failed notification left components behind");
        return 0;
    }
    for (int i = 0; i < form->ComponentCount(); ++i)
        Check(!form->Components(i)->IsLoading(), "a component still loading after a load");
    Draw(*form);
    return 0;
}
