// The asynchronous timer over the headless toolkit: ticks on the main thread, Interval 0, interval
// changes, disabling from inside OnTimer, slow handlers, failing handlers, and destruction in every state
// of the worker.
#include "Source/AsyncTimer.h"
#include "tests/Toolkit/NullToolkit.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class AsyncTimerTest : public NullToolkitTest {
protected:
    void SetUp() override {
        NullToolkitTest::SetUp();
        timer = new TAsyncTimer(app.get());
        timer->SetOnTimer([this](TObject* sender) {
            EXPECT_EQ(sender, timer);
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            ticks.push_back(TClock::now());
            if (onTick) onTick();
        });
    }
    // Runs the loop until `count` ticks have come in all.
    void RunTicks(std::size_t count) {
        app->Loop().RunUntil([&] { return ticks.size() >= count; });
    }
    // Runs the loop for `span` (ticks included).
    void RunFor(TClock::duration span) {
        const auto end = TClock::now() + span;
        while (TClock::now() < end)
            app->Loop().HandleMessage(1);
    }

    TAsyncTimer* timer = nullptr;
    std::vector<TClock::time_point> ticks;
    std::function<void()> onTick;
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(AsyncTimerTest, TicksComeOnTheMainThreadAnIntervalApart) {
    EXPECT_EQ(timer->Interval(), 1000);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->ThreadPriority(), tpNormal);
    timer->SetInterval(10);
    const auto enabled = TClock::now();
    timer->SetEnabled(true);
    RunTicks(5);
    // Each deadline counts from the moment the previous one was detected, which is never later than the
    // tick's arrival on the main thread.
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - enabled, static_cast<int>(i + 1) * 10ms) << "tick " << i;
}

TEST_F(AsyncTimerTest, EnablingWithIntervalZeroLeavesTheWorkerParked) {
    timer->SetInterval(0);
    timer->SetEnabled(true);
    EXPECT_TRUE(timer->Enabled());
    RunFor(30ms);
    EXPECT_TRUE(ticks.empty());
    EXPECT_TRUE(timer->Worker().Suspended());
    // Enabled again later with an interval, it runs.
    timer->SetEnabled(false);
    timer->SetInterval(5);
    timer->SetEnabled(true);
    RunTicks(2);
}

TEST_F(AsyncTimerTest, IntervalZeroWhileRunningTicksBackToBack) {
    timer->SetInterval(200);
    onTick = [this] { timer->SetInterval(0); };
    timer->SetEnabled(true);
    RunTicks(1);
    const auto first = ticks[0];
    RunTicks(51);
    // Fifty ticks at the old interval would take ten seconds.
    EXPECT_LT(ticks.back() - first, 5s);
}

TEST_F(AsyncTimerTest, AnIntervalChangeTakesEffectFromTheNextDeadline) {
    timer->SetInterval(500);
    onTick = [this] {
        if (ticks.size() == 1) timer->SetInterval(20);
    };
    const auto enabled = TClock::now();
    timer->SetEnabled(true);
    RunTicks(3);
    EXPECT_GE(ticks[0] - enabled, 500ms) << "the deadline already set keeps the old interval";
    EXPECT_LT(ticks[1] - ticks[0], 400ms) << "the next deadline uses the new one";
}

TEST_F(AsyncTimerTest, DisabledInsideOnTimerItRestsAndTicksOneIntervalAfterReEnabling) {
    timer->SetInterval(20);
    onTick = [this] { timer->SetEnabled(false); };
    timer->SetEnabled(true);
    RunTicks(1);
    RunFor(60ms);
    EXPECT_EQ(ticks.size(), 1u);
    onTick = nullptr;
    const auto reEnabled = TClock::now();
    timer->SetEnabled(true);
    RunTicks(2);
    EXPECT_GE(ticks[1] - reEnabled, 19ms) << "no stale deadline fires at once";
}

// Disabled from the main thread while the worker waits for its deadline: re-enabled after that deadline
// has passed, the timer ticks again at once rather than counting a new interval.
TEST_F(AsyncTimerTest, DisabledWhileWaitingItTicksPromptlyWhenEnabledAgain) {
    timer->SetInterval(200);
    timer->SetEnabled(true);
    RunTicks(1);
    // Well inside the next interval, the worker waits for its deadline (a timer disabled while its tick
    // is still being handed over counts a whole interval from the re-enabling instead).
    RunFor(50ms);
    timer->SetEnabled(false);
    RunFor(300ms);
    EXPECT_EQ(ticks.size(), 1u);
    const auto reEnabled = TClock::now();
    timer->SetEnabled(true);
    RunTicks(2);
    // About a millisecond; a whole new interval would be 200 ms.
    EXPECT_LT(ticks[1] - reEnabled, 100ms);
}

// The content stores Enabled before Interval: the worker must not start with the interval it had before
// loading, so it starts when loading completes, and its first tick comes one loaded interval later.
TEST_F(AsyncTimerTest, EnabledWhileLoadingItStartsAtTheEndOfLoadingWithTheLoadedInterval) {
    timer->BeginLoading();
    timer->SetEnabled(true);
    EXPECT_TRUE(timer->Enabled());
    RunFor(20ms);
    EXPECT_TRUE(timer->Worker().Suspended()) << "started while loading";
    timer->SetInterval(20);
    const auto loaded = TClock::now();
    timer->Loaded();
    RunTicks(1);
    EXPECT_GE(ticks[0] - loaded, 20ms);
    // The interval before loading was 1000 ms.
    EXPECT_LT(ticks[0] - loaded, 500ms);

    // Loaded disabled, or with interval 0, the worker stays parked.
    for (std::uint16_t interval : {std::uint16_t{0}, std::uint16_t{5}}) {
        auto* other = new TAsyncTimer(app.get());
        other->BeginLoading();
        other->SetEnabled(interval == 0);
        other->SetInterval(interval);
        other->Loaded();
        EXPECT_TRUE(other->Worker().Suspended()) << "interval " << interval;
        delete other;
    }
}

TEST_F(AsyncTimerTest, ASlowHandlerIsNotCaughtUpWith) {
    timer->SetInterval(5);
    std::vector<TClock::time_point> ends;
    onTick = [&] {
        std::this_thread::sleep_for(20ms);
        ends.push_back(TClock::now());
    };
    timer->SetEnabled(true);
    RunTicks(4);
    // Each tick counts one interval from the end of the previous handler: none was queued meanwhile.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ends[i - 1], 4ms) << "tick " << i;
}

TEST_F(AsyncTimerTest, AFailingHandlerIsReportedAndTheTimerGoesOn) {
    timer->SetInterval(5);
    onTick = [this] {
        if (ticks.size() == 1) throw Exception("tick failed");
    };
    timer->SetEnabled(true);
    RunTicks(3);
    EXPECT_EQ(ws->Messages(), std::vector<std::string>{"tick failed"});
}

TEST_F(AsyncTimerTest, ANeverEnabledTimerIsDestroyedAtOnce) {
    delete timer;
    EXPECT_TRUE(ticks.empty());
}

TEST_F(AsyncTimerTest, DestroyedWhileItsTickIsQueuedItEndsWithoutOnTimer) {
    timer->SetInterval(1);
    timer->SetEnabled(true);
    // Without serving the loop: the worker's first tick waits in the queue, the worker blocked on it.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 5000 && !app->Loop().Pending(); ++i)
            std::this_thread::sleep_for(1ms);
        return app->Loop().Pending();
    }());
    delete timer;
    EXPECT_TRUE(ticks.empty());
    app->ProcessMessages();
    EXPECT_TRUE(ticks.empty());
}

TEST_F(AsyncTimerTest, DestroyedFromItsOwnHandlerItEndsWithoutDeadlock) {
    timer->SetInterval(1);
    onTick = [this] {
        delete timer;
        timer = nullptr;
    };
    timer->SetEnabled(true);
    RunTicks(1);
    RunFor(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(AsyncTimerTest, DestroyedFromItsOwnOwnersTeardownWhileRunning) {
    timer->SetInterval(1);
    timer->SetEnabled(true);
    RunTicks(3);
    // The application destroys the timer with its other components.
    app.reset();
    EXPECT_GE(ticks.size(), 3u);
}

} // namespace
