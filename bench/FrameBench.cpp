// The viewer's frame and the start-up to the first frame, on the real X server and OpenGL driver of
// $DISPLAY (Xvfb with llvmpipe here): main-thread CPU per frame, X round trips per frame (every reply the
// process waits for, the driver's included, counted where the X library waits) and the time from exec to
// the first swap. The scene is shaped like the showcase's: two lights, four tilted panels of nine tablets.
// Run by hand on a display: ./build/bench/frame_bench
#include "Source/EngineStartup.h"
#include "Source/GLObjects.h"
#include "Source/Platform/GLSceneViewer.h"
#include "bench/ShowcasePanels.h"
#include "Toolkit/Forms.h"
#include "Toolkit/X11/X11Display.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

// ---- Counting the X replies the process waits for -------------------------------------------------------
// The X library waits for every reply in one of these; the executable's own definitions come first in the
// dynamic lookup, so they see every wait of the X library and of the OpenGL driver.

namespace {
std::atomic<long> replyWaits{0};

template <typename F> F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    static const auto next = Next<void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**)>(
        "xcb_wait_for_reply");
    ++replyWaits;
    return next(c, request, e);
}
void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    static const auto next =
        Next<void* (*)(xcb_connection_t*, uint64_t, xcb_generic_error_t**)>("xcb_wait_for_reply64");
    ++replyWaits;
    return next(c, request, e);
}
xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    static const auto next =
        Next<xcb_generic_error_t* (*)(xcb_connection_t*, xcb_void_cookie_t)>("xcb_request_check");
    ++replyWaits;
    return next(c, cookie);
}
}

namespace {

// The showcase's shape on a borderless form covered by the viewer.
class TShowcaseViewer {
public:
    TShowcaseViewer() {
        EngineStartup();
        app.Initialize();
        app.CreateForm(form);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 800, 600);
        viewer = new TGLSceneViewer(form);
        viewer->SetParent(form);
        viewer->SetAlign(alClient);
        scene = new TGLScene(form);
        auto* light1 = scene->Objects().AddNewChild<TGLLightSource>();
        light1->Position().SetPoint(-1, -1, 0);
        auto* light2 = scene->Objects().AddNewChild<TGLLightSource>();
        light2->Position().SetPoint(1, 1, 0);
        light2->SetLightStyle(lsOmni);
        tablets = AddShowcasePanels(scene->Objects());
        auto* target = scene->Objects().AddNewChild<TGLDummyCube>();
        auto* camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, -6);
        camera->SetTargetObject(target);
        viewer->SetCamera(camera);
        form->Show();
        WaitForFrames(1);
    }

    // Serves the loop until the viewer has drawn `count` more frames (false after five seconds).
    bool WaitForFrames(int count) {
        const int target = viewer->Buffer().FrameCount() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (viewer->Buffer().FrameCount() < target) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app.Loop().HandleMessage(20);
        }
        return true;
    }
    // Lets the loop settle (a repeated frame after a show or resize), so what follows is a steady frame.
    void Settle() {
        for (int i = 0; i < 10; ++i)
            app.ProcessMessages();
    }

    TApplication app;
    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLScene* scene = nullptr;
    std::vector<TGLCube*> tablets;
};

bool HaveDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY") != nullptr) return true;
    state.SkipWithError("needs an X display ($DISPLAY)");
    return false;
}

// A steady frame: a tablet turns a step, the viewer repaints. Main-thread CPU is the benchmark's CPU time.
void SteadyFrame(benchmark::State& state) {
    if (!HaveDisplay(state)) return;
    TShowcaseViewer showcase;
    showcase.Settle();
    TGLCube* tablet = showcase.tablets[4];
    float angle = 0;
    long frames = 0;
    const long waitsBefore = replyWaits;
    const unsigned long requestsBefore = NextRequest(X11Display());
    for (auto _ : state) {
        angle = angle >= 170 ? -180 : angle + 10;
        tablet->SetTurnAngle(angle);
        if (!showcase.WaitForFrames(1)) {
            state.SkipWithError("no frame within five seconds");
            return;
        }
        ++frames;
    }
    state.counters["x_round_trips"] =
        benchmark::Counter(static_cast<double>(replyWaits - waitsBefore) / static_cast<double>(frames));
    state.counters["x_requests"] = benchmark::Counter(
        static_cast<double>(NextRequest(X11Display()) - requestsBefore) / static_cast<double>(frames));
}
BENCHMARK(SteadyFrame)->Unit(benchmark::kMillisecond);

// ---- Start-up --------------------------------------------------------------------------------------------
// The benchmark runs itself again as a child that starts the viewer, draws its first frame and says so on
// a pipe; the time is from just before the exec to that message.

constexpr const char* childVariable = "TABLETS_FRAME_BENCH_CHILD_FD";

int RunChild(int fd) {
    {
        TShowcaseViewer showcase;
        const char done = 1;
        [[maybe_unused]] ssize_t n = write(fd, &done, 1);
    }
    return 0;
}

void StartUpToFirstSwap(benchmark::State& state) {
    if (!HaveDisplay(state)) return;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            setenv(childVariable, std::to_string(fds[1]).c_str(), 1);
            execl("/proc/self/exe", "frame_bench", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char done = 0;
        const bool ok = read(fds[0], &done, 1) == 1;
        const auto end = std::chrono::steady_clock::now();
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!ok) {
            state.SkipWithError("the child drew no frame");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(StartUpToFirstSwap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    if (const char* fd = std::getenv(childVariable)) return RunChild(std::atoi(fd));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
