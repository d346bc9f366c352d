// The whole showcase measured on a real display, so its figures stand beside a raw-GL program's of the same
// scene: start-up to the first presented frame, steady frames with the sphere turning a degree each,
// the main thread's CPU per frame, picks on a tablet, the sphere and the sky, and the peak resident memory;
// then a counted run through a forwarding entry-point table for the GL calls and texture uploads of a
// steady frame. Heap allocations are counted by this executable's own operator new.
//
// Output is key=value lines; start-up counts from PEERS_T0_NS (CLOCK_MONOTONIC ns stored just before the
// exec) when the launcher set it, else from entering main.
#include "Source/EngineStartup.h"
#include "Source/OpenGLEntryPoints.h"
#include "Source/VectorGeometry.h"
#include "Toolkit/Forms.h"
#include "app/MainForm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#if defined(_WIN32)
#include <malloc.h>

#include "Toolkit/Win32/Win32Api.h"

#include <psapi.h>
#else
#include <sys/resource.h>
#endif

// ---- Heap allocations: every global operator new of the process counts here.

namespace {
std::atomic<long> heapAllocations{0};

void* CountedAllocation(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* CountedAlignedAllocation(std::size_t size, std::align_val_t align) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto alignment = static_cast<std::size_t>(align);
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
#if defined(_WIN32)
    // The C runtime there has no aligned_alloc; its aligned blocks go back through _aligned_free.
    if (void* p = _aligned_malloc(rounded, alignment)) return p;
#else
    if (void* p = std::aligned_alloc(alignment, rounded)) return p;
#endif
    throw std::bad_alloc();
}
void FreeAligned(void* p) {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}
} // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return CountedAlignedAllocation(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return CountedAlignedAllocation(size, align);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    FreeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    FreeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    FreeAligned(p);
}

namespace {

// ---- A counting table that forwards every call to the real driver, so a counted frame draws as usual.

long glCounts[eiGlEntryCount] = {};
TGLEntryPoints forwarded;

template <int Index, typename F> struct TForward;
template <int Index, typename R, typename... A> struct TForward<Index, R(APIENTRY*)(A...)> {
    static R(APIENTRY* target)(A...);
    static R APIENTRY Call(A... args) {
        ++glCounts[Index];
        return target(args...);
    }
};
template <int Index, typename R, typename... A>
R(APIENTRY* TForward<Index, R(APIENTRY*)(A...)>::target)
(A...) = nullptr;

// The forwarding table over the real one; entries the driver lacks stay absent.
TGLEntryPoints MakeCountingTable() {
    TGLEntryPoints table;
    const TGLEntryPoints& real = RealGLEntryPoints();
#define TABLETS_BENCH_FORWARD(kind, ret, name, params, args, fmt)                                            \
    {                                                                                                        \
        using TSlot = decltype(table.TABLETS_GL_NAME(kind, name));                                           \
        constexpr int index = TABLETS_GL_INDEX_##kind(name);                                                 \
        TForward<index, TSlot>::target = real.TABLETS_GL_NAME(kind, name);                                   \
        table.TABLETS_GL_NAME(kind, name) =                                                                  \
            real.TABLETS_GL_NAME(kind, name) != nullptr ? &TForward<index, TSlot>::Call : nullptr;           \
    }
    TABLETS_GL_ENTRY_POINTS(TABLETS_BENCH_FORWARD)
#undef TABLETS_BENCH_FORWARD
    return table;
}

// What the table counted since the last take, which it then forgets.
struct TGLCounts {
    long calls = 0, uploads = 0, listsCompiled = 0;
    std::vector<std::pair<long, int>> busiest; // (count, entry), most called first

    // The dozen most called entry points, each with its calls per `per`: "glVertex3f:865.0,...".
    std::string Busiest(double per) const {
        std::string text;
        for (std::size_t i = 0; i < std::min<std::size_t>(busiest.size(), 12); ++i) {
            char entry[96];
            std::snprintf(entry, sizeof entry, "%s%s:%.1f", i ? "," : "", GLEntryName(busiest[i].second),
                          static_cast<double>(busiest[i].first) / per);
            text += entry;
        }
        return text;
    }
};

TGLCounts TakeCounts() {
    TGLCounts c;
    for (int i = 0; i < eiGlEntryCount; ++i) {
        c.calls += glCounts[i];
        if (glCounts[i] > 0) c.busiest.emplace_back(glCounts[i], i);
    }
    std::sort(c.busiest.begin(), c.busiest.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i :
         {eiGlTexImage1D, eiGlTexImage2D, eiGlTexSubImage1D, eiGlTexSubImage2D, eiGlTexImage3D,
          eiGlCopyTexImage2D, eiGluBuild2DMipmaps, eiGlCompressedTexImage2D, eiGlCompressedTexImage2DARB})
        c.uploads += glCounts[i];
    c.listsCompiled = glCounts[eiGlNewList];
    std::fill(std::begin(glCounts), std::end(glCounts), 0);
    return c;
}

// ---- Clocks and statistics

std::int64_t Clock(clockid_t which) {
    timespec ts{};
    clock_gettime(which, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
std::int64_t Now() {
    return Clock(CLOCK_MONOTONIC);
}

// The process's peak resident memory so far, in kB.
long PeakResidentKB() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    if (p == 50 && v.size() % 2 == 0) return 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}
double Median(std::vector<double> v) {
    return Percentile(std::move(v), 50);
}

struct TOptions {
    int width = 1024, height = 768;
    int frames = 300, picks = 200, countedFrames = 100;
    // The viewer's context drawn by the shader pipeline on a core-profile context instead of the driver's
    // fixed function.
    bool shaders = false;
};

[[noreturn]] void Usage(const char* program) {
    std::fprintf(
        stderr,
        "usage: %s [--size WxH] [--frames N] [--picks N] [--counted-frames N] [--pipeline fixed|shaders]\n",
        program);
    std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) Usage(argv[0]);
        const char* value = argv[++i];
        if (a == "--size") {
            if (std::sscanf(value, "%dx%d", &o.width, &o.height) != 2 || o.width < 1 || o.height < 1)
                Usage(argv[0]);
        } else if (a == "--frames") {
            o.frames = std::atoi(value);
        } else if (a == "--picks") {
            o.picks = std::atoi(value);
        } else if (a == "--pipeline") {
            if (std::strcmp(value, "fixed") != 0 && std::strcmp(value, "shaders") != 0) Usage(argv[0]);
            o.shaders = std::strcmp(value, "shaders") == 0;
        } else if (a == "--counted-frames") {
            o.countedFrames = std::atoi(value);
        } else {
            Usage(argv[0]);
        }
    }
    if (o.frames < 1 || o.picks < 0 || o.countedFrames < 1) Usage(argv[0]);
    return o;
}

// Where an object's centre is on the viewer, in client pixels (origin top-left), through the last frame's
// matrices.
TPoint ScreenOf(TGLSceneBuffer& buffer, const TGLBaseSceneObject& object) {
    const THomogVec4 eye = vg::Transform(object.WorldPosition(), buffer.ModelViewMatrix());
    const THomogVec4 clip = vg::Transform(eye, buffer.ProjectionMatrix());
    const TRectangle& viewport = buffer.Viewport();
    const float x = (clip.x / clip.w + 1) / 2 * static_cast<float>(viewport.Width);
    const float y = (1 - (clip.y / clip.w + 1) / 2) * static_cast<float>(viewport.Height);
    return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

std::string NameOf(const TGLBaseSceneObject* object) {
    return object == nullptr ? "nothing" : object->Name();
}

// One steady frame as the program makes it, finished: the context is held across it, as the frame itself
// would take and release it once.
void SteadyFrame(TForm1& form, TGLSceneBuffer& buffer, TGLContext& context, bool whole = true) {
    form.GLSphere1->SetTurnAngle(form.GLSphere1->TurnAngle() - 1);
    // A whole frame unless asked otherwise: the figures the floor and the peer compare with, who draw all.
    if (whole) buffer.DamageWhole();
    context.MakeCurrent();
    buffer.RenderFrame();
    gl::Finish();
    context.DoneCurrent();
}

// t0: the start-up stamp; tMain: when main began.
int Run(const TOptions& options, std::int64_t t0, std::int64_t tMain, bool t0FromLauncher) {
    std::vector<std::pair<const char*, std::int64_t>> phases{{"main", tMain}};
    EngineStartup();
    TApplication application;
    application.Initialize();
    phases.emplace_back("engine_and_application", Now());
    TForm1* form = nullptr;
    application.CreateForm(form);
    if (options.shaders) {
        // The viewer made its context while the content loaded: it is made again for the pipeline.
        form->GLSceneViewer1->Buffer().SetShaderPipeline(true);
        form->GLSceneViewer1->RecreateWnd();
    }
    phases.emplace_back("form_loaded", Now());
    // The start message would wait for a user; the timers would turn the sphere and run flips of their own.
    form->SetOnShow({});
    form->GLCadencer1->SetEnabled(false);
    form->AsyncTimer1->SetEnabled(false);
    form->AsyncTimer2->SetEnabled(false);
    form->SetWindowState(wsNormal);
    form->SetBounds(0, 0, options.width, options.height);
    TGLSceneBuffer& buffer = form->GLSceneViewer1->Buffer();
    form->Show();
    phases.emplace_back("form_shown", Now());
    while (buffer.FrameCount() == 0 && !application.Terminated())
        application.Loop().HandleMessage(20);
    TGLContext* context = buffer.RenderingContext();
    if (context == nullptr) {
        std::fprintf(stderr, "tablets_bench: no OpenGL context on this display\n");
        return 1;
    }
    context->MakeCurrent();
    gl::Finish();
    context->DoneCurrent();
    const std::int64_t tFirst = Now();
    // What the program does next while the user has not pressed yet (the viewer's posted calls).
    application.ProcessMessages();

    // Steady frames.
    std::vector<double> frameMs;
    frameMs.reserve(static_cast<std::size_t>(options.frames));
    const std::int64_t cpu0 = Clock(CLOCK_THREAD_CPUTIME_ID), process0 = Clock(CLOCK_PROCESS_CPUTIME_ID);
    const long allocations0 = heapAllocations.load();
    for (int i = 0; i < options.frames; ++i) {
        const std::int64_t a = Now();
        SteadyFrame(*form, buffer, *context);
        frameMs.push_back(static_cast<double>(Now() - a) / 1e6);
    }
    const long frameAllocations = heapAllocations.load() - allocations0;
    const double cpuMs = static_cast<double>(Clock(CLOCK_THREAD_CPUTIME_ID) - cpu0) / 1e6 / options.frames;
    const double processMs =
        static_cast<double>(Clock(CLOCK_PROCESS_CPUTIME_ID) - process0) / 1e6 / options.frames;

    // Frames where only the sphere turned, as the program draws them while nobody presses: only the part
    // the sphere covers is drawn and presented.
    std::vector<double> sphereMs;
    sphereMs.reserve(static_cast<std::size_t>(options.frames));
    std::int64_t spherePixels = 0;
    int partialFrames = 0;
    const std::int64_t sphereCpu0 = Clock(CLOCK_THREAD_CPUTIME_ID), sphereProcess0 = Clock(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < options.frames; ++i) {
        const std::int64_t a = Now();
        SteadyFrame(*form, buffer, *context, false);
        sphereMs.push_back(static_cast<double>(Now() - a) / 1e6);
        spherePixels += buffer.LastFrameRect().Area();
        partialFrames += buffer.LastFramePartial() ? 1 : 0;
    }
    const double sphereCpuMs =
        static_cast<double>(Clock(CLOCK_THREAD_CPUTIME_ID) - sphereCpu0) / 1e6 / options.frames;
    const double sphereProcessMs =
        static_cast<double>(Clock(CLOCK_PROCESS_CPUTIME_ID) - sphereProcess0) / 1e6 / options.frames;

    // Picks: the middle tablet of the first panel, the sphere's centre, the middle of the view (sky).
    struct TPickPoint {
        const char* label;
        TPoint at;
        std::string hit;
        double medianUs = 0;
    };
    std::vector<TPickPoint> points{{"tablet", ScreenOf(buffer, *form->GLCube5), {}},
                                   {"sphere", ScreenOf(buffer, *form->GLSphere1), {}},
                                   {"sky", {options.width / 2, options.height / 2}, {}}};
    // The peak before any pick, apart from the one after them: picks are where the memory grows.
    const long peakBeforePicksKB = PeakResidentKB();
    double firstPickUs = 0, pickAfterFrameUs = 0, pickAfterPauseUs = 0;
    if (options.picks > 0) {
        const std::int64_t a = Now();
        buffer.ObjectAt(points[0].at.X, points[0].at.Y);
        firstPickUs = static_cast<double>(Now() - a) / 1e3;
        for (TPickPoint& p : points) {
            std::vector<double> us;
            for (int i = 0; i < options.picks; ++i) {
                const std::int64_t b = Now();
                const std::string name = NameOf(buffer.ObjectAt(p.at.X, p.at.Y));
                us.push_back(static_cast<double>(Now() - b) / 1e3);
                if (i == 0)
                    p.hit = name;
                else if (p.hit.find(name) == std::string::npos)
                    p.hit += "|" + name;
            }
            p.medianUs = Median(us);
        }
        // A press in the program comes between frames, after each frame has pushed the pick's data out of
        // the caches: that is the steady pick a user meets, and the one the very first pick compares with.
        std::vector<double> us;
        for (int i = 0; i < std::min(options.picks, 100); ++i) {
            SteadyFrame(*form, buffer, *context);
            const std::int64_t b = Now();
            buffer.ObjectAt(points[0].at.X, points[0].at.Y);
            us.push_back(static_cast<double>(Now() - b) / 1e3);
        }
        pickAfterFrameUs = Median(us);
        // And one press after as many frames without a pick as before the first: what the first pick pays
        // beyond a steady one, if the two differ, is not set-up but data and code gone cold meanwhile.
        for (int i = 0; i < options.frames; ++i)
            SteadyFrame(*form, buffer, *context);
        const std::int64_t b = Now();
        buffer.ObjectAt(points[0].at.X, points[0].at.Y);
        pickAfterPauseUs = static_cast<double>(Now() - b) / 1e3;
    }
    const long peakKB = PeakResidentKB();

    // The counted run: the same frames through the forwarding table.
    forwarded = MakeCountingTable();
    TGLEntryPoints* previous = SetActiveGLEntryPoints(&forwarded);
    for (int i = 0; i < options.countedFrames; ++i)
        SteadyFrame(*form, buffer, *context);
    const TGLCounts frameCounts = TakeCounts();
    // And the same number of picks on the tablet.
    for (int i = 0; i < options.countedFrames; ++i)
        buffer.ObjectAt(points[0].at.X, points[0].at.Y);
    const TGLCounts pickCounts = TakeCounts();
    SetActiveGLEntryPoints(previous);
    const double counted = options.countedFrames;

    std::printf("program=tablets_bench\n");
    std::printf("size=%dx%d\n", options.width, options.height);
    std::printf("t0_source=%s\n", t0FromLauncher ? "launcher" : "main");
    std::printf("startup_ms=%.2f\n", static_cast<double>(tFirst - t0) / 1e6);
    // Where the start-up went: each phase's end, from the same stamp.
    phases.emplace_back("first_frame", tFirst);
    for (const auto& [name, at] : phases)
        std::printf("startup_%s_ms=%.2f\n", name, static_cast<double>(at - t0) / 1e6);
    std::printf("frames=%zu\n", frameMs.size());
    std::printf("frame_median_ms=%.3f\n", Median(frameMs));
    std::printf("frame_p90_ms=%.3f\n", Percentile(frameMs, 90));
    std::printf("frame_cpu_main_thread_ms=%.3f\n", cpuMs);
    std::printf("frame_cpu_process_ms=%.3f\n", processMs);
    std::printf("frame_pixels=%lld\n", static_cast<long long>(options.width) * options.height);
    std::printf("sphere_frame_median_ms=%.3f\n", Median(sphereMs));
    std::printf("sphere_frame_cpu_main_thread_ms=%.3f\n", sphereCpuMs);
    std::printf("sphere_frame_cpu_process_ms=%.3f\n", sphereProcessMs);
    std::printf("sphere_frame_pixels=%.0f\n", static_cast<double>(spherePixels) / options.frames);
    std::printf("sphere_frame_partial=%.2f\n", static_cast<double>(partialFrames) / options.frames);
    std::printf("sphere_frame_cpu_share=%.3f\n", processMs > 0 ? sphereProcessMs / processMs : 0.0);
    for (const TPickPoint& p : points) {
        std::printf("pick_%s_at=%d,%d\n", p.label, p.at.X, p.at.Y);
        std::printf("pick_%s_hit=%s\n", p.label, p.hit.c_str());
        std::printf("pick_%s_median_us=%.2f\n", p.label, p.medianUs);
    }
    std::printf("pick_first_us=%.2f\n", firstPickUs);
    std::printf("pick_after_frame_median_us=%.2f\n", pickAfterFrameUs);
    std::printf("pick_after_pause_us=%.2f\n", pickAfterPauseUs);
    std::printf("maxrss_kb=%ld\n", peakKB);
    std::printf("maxrss_before_picks_kb=%ld\n", peakBeforePicksKB);
    std::printf("pipeline=%s\n", options.shaders ? "shaders" : "fixed");
    std::printf("heap_allocations_per_frame=%.2f\n", static_cast<double>(frameAllocations) / options.frames);
    // The pipeline's table sits above the counting one while its context is current: the engine's calls
    // are not counted there.
    if (options.shaders) {
        std::fflush(stdout);
        return 0;
    }
    std::printf("gl_calls_per_frame=%.1f\n", static_cast<double>(frameCounts.calls) / counted);
    std::printf("texture_uploads_per_frame=%.2f\n", static_cast<double>(frameCounts.uploads) / counted);
    std::printf("gl_lists_compiled_per_frame=%.2f\n",
                static_cast<double>(frameCounts.listsCompiled) / counted);
    std::printf("gl_busiest_per_frame=%s\n", frameCounts.Busiest(counted).c_str());
    std::printf("gl_calls_per_pick=%.1f\n", static_cast<double>(pickCounts.calls) / counted);
    std::printf("texture_uploads_per_pick=%.2f\n", static_cast<double>(pickCounts.uploads) / counted);
    std::printf("gl_lists_compiled_per_pick=%.2f\n", static_cast<double>(pickCounts.listsCompiled) / counted);
    std::printf("gl_busiest_per_pick=%s\n", pickCounts.Busiest(counted).c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t tMain = Now();
    const char* stamp = std::getenv("PEERS_T0_NS");
    const std::int64_t t0 = stamp != nullptr ? std::atoll(stamp) : tMain;
    const TOptions options = ParseOptions(argc, argv);
    try {
        return Run(options, t0, tMain, stamp != nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tablets_bench: %s\n", e.what());
        return 1;
    }
}
