// The texture paths of the showcase: a tablet's picture becoming the 32-bit buffer, a tablet texture
// uploading again after its picture changed (as at mid-flip) and drawing unchanged (every frame), and the
// sphere's geometry. OpenGL is the counting table, so the figures are the engine's own work, plus, in the
// upload, the table's nearest-pixel stand-in for gluScaleImage (most of that figure); the driver's
// mipmapping is not in them.
#include "Source/GLContext.h"
#include "Source/GLExtensions.h"
#include "Source/GLObjects.h"
#include "Source/GLStateCache.h"
#include "Source/GLTexture.h"
#include "Source/OpenGLRecording.h"
#include "Toolkit/Pictures.h"
#include "tests/Source/StubGLContext.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<TBitmap> Tablet() {
    auto b = std::make_unique<TBitmap>(193, 100);
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width() * 3; ++x)
            b->ScanLine(y)[x] = static_cast<std::uint8_t>(x * 3 + y * 7);
    return b;
}

void Bitmap32FromTablet(benchmark::State& state) {
    const auto tablet = Tablet();
    TGLBitmap32 b;
    for (auto _ : state) {
        b.CopyFrom(*tablet);
        benchmark::DoNotOptimize(b.Data());
    }
}
BENCHMARK(Bitmap32FromTablet);

// Two textured tablets with a current context and a frame's state cache; both drawn once.
class TTexturedTablets {
public:
    TTexturedTablets() {
        context.CreateOnDevice(1);
        context.MakeCurrent();
        cache.ResetCache();
        rci.StateCache = &cache;
        for (TGLCube* tablet : {a, b}) {
            TGLTexture& texture = tablet->Material().Texture();
            dynamic_cast<TGLPersistentImage&>(texture.Image()).Picture().SetGraphic(Tablet().get());
            texture.SetDisabled(false);
            Draw(tablet);
        }
    }
    ~TTexturedTablets() {
        scene.reset();
        context.DoneCurrent();
    }
    void Draw(TGLCube* tablet) {
        tablet->Material().EnterDraw(rci);
        tablet->Material().LeaveDraw(rci);
    }

    // A context that only pretends, so texture names come from the counting table.
    TStubContext context;
    TGLStateCache cache;
    TRenderContextInfo rci;
    std::unique_ptr<TGLScene> scene = std::make_unique<TGLScene>(nullptr);
    TGLCube* a = scene->Objects().AddNewChild<TGLCube>();
    TGLCube* b = scene->Objects().AddNewChild<TGLCube>();
};

// The picture content changes (another tablet's image assigned, as at mid-flip), then the next drawing
// uploads.
void TabletReupload(benchmark::State& state) {
    TGLCountingTable gl;
    TTexturedTablets tablets;
    TGLTexture& target = tablets.b->Material().Texture();
    const TGLTextureImage& source = tablets.a->Material().Texture().Image();
    gl.Clear();
    for (auto _ : state) {
        target.SetImage(&source);
        tablets.Draw(tablets.b);
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(gl.TotalCount()) / state.iterations());
}
BENCHMARK(TabletReupload);

void TabletDrawUnchanged(benchmark::State& state) {
    TGLCountingTable gl;
    TTexturedTablets tablets;
    gl.Clear();
    for (auto _ : state)
        tablets.Draw(tablets.a);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(gl.TotalCount()) / state.iterations());
}
BENCHMARK(TabletDrawUnchanged);

// The built-in sphere's geometry, as it is compiled into its display list.
void SphereGeometry(benchmark::State& state) {
    TGLCountingTable gl;
    TComponent form(nullptr);
    TGLSphere sphere(&form);
    sphere.SetRadius(0.4f);
    sphere.SetSlices(10);
    sphere.SetStacks(10);
    TGLStateCache cache;
    TRenderContextInfo rci;
    rci.StateCache = &cache;
    gl.Clear();
    for (auto _ : state)
        sphere.BuildGeometry(rci);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(gl.TotalCount()) / state.iterations());
}
BENCHMARK(SphereGeometry);

} // namespace

BENCHMARK_MAIN();
