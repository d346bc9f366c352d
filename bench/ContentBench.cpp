// The built-in content: parsing its text, and loading the whole form from it over the headless toolkit
// (54 components, 37 pictures read, references bound, every loading-complete notification, then the
// form destroyed again).
#include "Source/Platform/GLSceneViewer.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Forms.h"
#include "Toolkit/Null/NullWindowSystem.h"
#include "Toolkit/ToolkitClasses.h"
#include "app/Content.h"

#include <benchmark/benchmark.h>

namespace {

// The class the content names, with no-op handlers: what loading costs is the point here.
class TForm1 : public TForm {
    TABLETS_CLASS(TForm1)
public:
    using TForm::TForm;
    void Handler(TObject*) {}
    void MouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
};

void RegisterForm() {
    RegisterToolkitClasses();
    RegisterSceneClasses();
    RegisterGLSceneViewerClasses();
    if (TClassRegistry::Instance().Find("TForm1") != nullptr) return;
    TClassBuilder<TForm1> form = RegisterClass<TForm1, TForm>();
    for (const char* name : {"FormCreate", "FormShow", "Button1Click", "AsyncTimer1Timer", "AsyncTimer2Timer"})
        form.Method(name, &TForm1::Handler);
    form.Method("GLSceneViewer1MouseDown", &TForm1::MouseDown);
}

void BM_ParseBuiltInContent(benchmark::State& state) {
    const TContentSource source = BuiltInContent();
    for (auto _ : state) benchmark::DoNotOptimize(ParseContent(source));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.text.size()));
}
BENCHMARK(BM_ParseBuiltInContent)->Unit(benchmark::kMillisecond);

void BM_LoadBuiltInContent(benchmark::State& state) {
    RegisterForm();
    TApplication app;
    app.Initialize(std::make_unique<TNullWindowSystem>(TSize{1280, 1024}));
    const TContentSource source = BuiltInContent();
    for (auto _ : state) {
        auto form = std::make_unique<TForm1>(nullptr);
        ReadContent(*form, source);
        benchmark::DoNotOptimize(form->ComponentCount());
    }
}
BENCHMARK(BM_LoadBuiltInContent)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
