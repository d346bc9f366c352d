// One frame, one selection pass and the picks of a scene shaped like the showcase's: two lights, four
// tilted panels of nine tablets (1 x 1 x 0.1 cubes) and the camera aimed at a group at the origin. OpenGL
// is the counting table, so the figures are the engine's own cost and the number of OpenGL calls it
// makes per frame ("calls" counter), not a driver's.
#include "Source/Base/XOpenGL.h"
#include "Source/GLExtensions.h"
#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLSkydome.h"
#include "Source/OpenGLRecording.h"
#include "bench/ShowcasePanels.h"
#include "tests/Source/StubGLContext.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class TShowcaseScene {
public:
    TShowcaseScene() {
        auto* light1 = scene.Objects().AddNewChild<TGLLightSource>();
        light1->Ambient().InitRGBA({0, 0, 1, 1});
        light1->Position().SetPoint(-1, -1, 0);
        auto* light2 = scene.Objects().AddNewChild<TGLLightSource>();
        light2->Ambient().InitRGBA({0, 1, 0.498039f, 1});
        light2->Position().SetPoint(1, 1, 0);
        light2->SetLightStyle(lsOmni);
        tablets = AddShowcasePanels(scene.Objects());
        auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
        camera = scene.Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, -2);
        camera->SetTargetObject(target);
        buffer.SetSize(1024, 768);
        buffer.CreateContextOn(1);
        buffer.SetCamera(camera);
    }
    ~TShowcaseScene() { buffer.DestroyContext(); }

    // A context that only pretends, so the buffer's frame runs against the counting table.
    TStubContext::TRegistration stub;
    TComponent form{nullptr};
    TGLScene scene{&form};
    TGLCamera* camera = nullptr;
    std::vector<TGLCube*> tablets;
    TGLSceneBuffer buffer{nullptr};
};

void Frame(benchmark::State& state) {
    TGLCountingTable gl;
    TShowcaseScene showcase;
    showcase.buffer.RenderFrame();
    gl.Clear();
    for (auto _ : state)
        showcase.buffer.RenderFrame();
    state.counters["calls"] = benchmark::Counter(static_cast<double>(gl.TotalCount()) / state.iterations());
}
BENCHMARK(Frame);

// A frame after one tablet turned a step, as during a flip: the transform caches rebuild on the way.
void FrameAfterATurn(benchmark::State& state) {
    TGLCountingTable gl;
    TShowcaseScene showcase;
    TGLCube* tablet = showcase.tablets[4];
    float angle = 0;
    for (auto _ : state) {
        angle = angle >= 170 ? -180 : angle + 10;
        tablet->SetTurnAngle(angle);
        showcase.buffer.RenderFrame();
    }
}
BENCHMARK(FrameAfterATurn);

// The traversal a pick makes: texture coordinates routed nowhere, no materials, names loaded.
void SelectionPass(benchmark::State& state) {
    TGLCountingTable gl;
    TShowcaseScene showcase;
    TGLSceneBuffer& buffer = showcase.buffer;
    TGLContext& context = *buffer.RenderingContext();
    context.MakeCurrent();
    const TRect pick{511, 383, 513, 385};
    gl.Clear();
    for (auto _ : state) {
        RouteTexCoordsToNull();
        buffer.SetupMatrices(buffer.Viewport(), 96, &pick);
        showcase.scene.RenderForBuffer(buffer, buffer.Viewport().Width, buffer.Viewport().Height, rpSelect);
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(gl.TotalCount()) / state.iterations());
    context.DoneCurrent();
}
BENCHMARK(SelectionPass);

// A press: ObjectAt's whole pick (context, matrices, hit buffer, one pass, reading the hits), here
// with the one hit of a tablet in the records.
void ObjectAt(benchmark::State& state) {
    TGLCountingTable gl;
    TShowcaseScene showcase;
    gl.SetRenderModeResult(1);
    gl.SetSelectionRecords({1, 1000, 2000, showcase.scene.SelectionName(showcase.tablets[4])});
    for (auto _ : state)
        benchmark::DoNotOptimize(showcase.buffer.ObjectAt(512, 384));
}
BENCHMARK(ObjectAt);

// A rectangle over the whole window: 38 hits (every tablet, the sphere and the sky of the program),
// sorted as each is added. With a guess of 3 the hit buffer overflows twice first, so the scene is
// walked three times; with a guess of 64, once.
void ObjectsInRect(benchmark::State& state) {
    TGLCountingTable gl;
    TShowcaseScene showcase;
    std::vector<GLuint> records;
    for (GLuint i = 0; i < 38; ++i)
        records.insert(records.end(), {1, 5000000 * (37 - i), 4000000000u,
                                       showcase.scene.SelectionName(showcase.tablets[i % 36])});
    gl.SetRenderModeResult(38);
    gl.SetSelectionRecords(records);
    const auto guess = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(showcase.buffer.ObjectsInRect(TRect{0, 0, 1024, 768}, guess));
}
BENCHMARK(ObjectsInRect)->Arg(3)->Arg(64);

// The built-in earth sky dome's geometry, which it issues afresh every frame: 24 stacks of 49 coloured
// vertex pairs and the deep fan, each vertex coloured from the sun and the haze, then the two stars.
void EarthSkyDome(benchmark::State& state) {
    TGLCountingTable gl;
    TComponent form{nullptr};
    TGLScene scene{&form};
    auto* dome = scene.Objects().AddNewChild<TGLEarthSkyDome>();
    dome->SetSunElevation(40);
    dome->SetSunZenithColor(TGLColor(nullptr, {1, 1, 0, 1}));
    dome->SetDeepColor(TGLColor(nullptr, {0, 0.2f, 1, 0}));
    dome->SetExtendedOptions({esoFadeStarsWithSun});
    dome->Stars().Add();
    dome->Stars().Add();
    TRenderContextInfo rci;
    rci.OwnerScene = &scene;
    gl.Clear();
    for (auto _ : state)
        dome->BuildGeometry(rci);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(gl.TotalCount()) / state.iterations());
}
BENCHMARK(EarthSkyDome);

} // namespace

BENCHMARK_MAIN();
