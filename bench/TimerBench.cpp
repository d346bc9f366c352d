// The asynchronous timer at Interval 20 for 5 seconds over the headless toolkit: the mean and the spread
// of the tick period as the main thread sees it, and how often the worker thread wakes up (from its
// context-switch counts in /proc).
#include "Source/AsyncTimer.h"
#include "Toolkit/Forms.h"
#include "Toolkit/Null/NullWindowSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Voluntary plus involuntary context switches of a thread of this process: each is one wake-up.
long ContextSwitches(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

void AsyncTimerInterval20(benchmark::State& state) {
    TApplication app;
    app.Initialize(std::make_unique<TNullWindowSystem>());
    auto* timer = new TAsyncTimer(&app);
    std::vector<TClock::time_point> ticks;
    ticks.reserve(400);
    timer->SetOnTimer([&](TObject*) { ticks.push_back(TClock::now()); });
    timer->SetInterval(20);
    const bool critical = state.range(0) == tpTimeCritical;
    timer->SetThreadPriority(static_cast<TThreadPriority>(state.range(0)));
    state.SetLabel(critical ? "worker and main thread at -20" : "tpNormal");
    // The main thread's lag shows in the arrivals too: the critical run raises it with the worker.
    const int mainNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (critical) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20);
    const pid_t worker = timer->Worker().ThreadID();
    for (auto _ : state) {
        ticks.clear();
        const long switchesBefore = ContextSwitches(worker);
        const auto start = TClock::now();
        timer->SetEnabled(true);
        const auto end = start + std::chrono::seconds(5);
        while (TClock::now() < end)
            app.Loop().HandleMessage(
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - TClock::now()).count()));
        timer->SetEnabled(false);
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        const long wakeUps = ContextSwitches(worker) - switchesBefore;
        state.SetIterationTime(seconds);

        std::vector<double> periods;
        for (std::size_t i = 1; i < ticks.size(); ++i)
            periods.push_back(std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
        double mean = 0, spread = 0, worst = 0;
        for (double p : periods)
            mean += p;
        mean /= static_cast<double>(std::max<std::size_t>(periods.size(), 1));
        for (double p : periods) {
            spread += (p - mean) * (p - mean);
            worst = std::max(worst, std::abs(p - mean));
        }
        spread = std::sqrt(spread / static_cast<double>(std::max<std::size_t>(periods.size(), 1)));
        std::vector<double> sorted = periods;
        std::sort(sorted.begin(), sorted.end());
        state.counters["period_median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters["ticks"] = static_cast<double>(ticks.size());
        state.counters["period_mean_ms"] = mean;
        state.counters["period_stddev_ms"] = spread;
        state.counters["period_worst_dev_ms"] = worst;
        state.counters["wakeups_per_s"] = static_cast<double>(wakeUps) / seconds;
        if (critical) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), mainNice);
        state.counters["wakeups_per_tick"] =
            static_cast<double>(wakeUps) / static_cast<double>(std::max<std::size_t>(ticks.size(), 1));
    }
}
// The time-critical run shows how much of the period's excess and spread is the scheduler's on a busy
// machine (it needs the right to raise priorities).
BENCHMARK(AsyncTimerInterval20)
    ->Arg(tpNormal)
    ->Arg(tpTimeCritical)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
