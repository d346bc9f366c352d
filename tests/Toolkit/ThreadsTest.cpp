// Threads and what the main loop does for them and for message targets: the thread's life (parked until
// resumed, parking at its wait points, terminating, its wait for the end serving hand-offs, priorities),
// posted messages, one-shot timers and the idle handler.
#include "NullToolkit.h"

#include "Toolkit/Threads.h"

#include <atomic>
#if defined(_WIN32)
#include "Toolkit/Win32/Win32Api.h"
#else
#include <sys/resource.h>
#endif

namespace {

using namespace std::chrono_literals;

// A worker that counts its rounds; each round waits (at most 1 ms) at the thread's wait point, and may
// hand a call to the main thread.
class TCounter : public TThread {
    TABLETS_CLASS(TCounter)
public:
    // Terminate comes first so that the thread, once released by Resume, leaves its loop or skips
    // Execute altogether. WaitFor then returns only after Execute is done with the members about
    // to be destroyed.
    ~TCounter() override {
        Terminate();
        Resume();
        WaitFor();
    }
    // Atomic because the worker increments these while the test thread reads them.
    std::atomic<int> rounds{0};
    std::atomic<bool> started{false};
    std::function<void()> handOff; // set before Resume
    bool throwAtStart = false;

protected:
    // started is set before the throwAtStart check, so a worker that fails at once still reports
    // that it ran.
    void Execute() override {
        started = true;
        if (throwAtStart) throw Exception("worker failed");
        while (!Terminated()) {
            // Synchronize blocks the worker until the main thread runs handOff. Without something
            // on the main thread serving hand-offs, the worker stays here.
            if (handOff) Synchronize(handOff);
            ++rounds;
            // The tests expect Suspend to park the worker here and Terminate to wake it from here.
            // The 1 ms deadline keeps the rounds coming.
            WaitUntil(std::chrono::steady_clock::now() + 1ms);
        }
    }
};

// Spins the caller (not the loop) until `done` or a generous limit; false on the limit.
bool Eventually(const std::function<bool()>& done) {
    // The limit is 10000 sleeps of at least 1 ms, so at least ten seconds. done is checked once
    // more after the loop, so a state reached on the last sleep still counts.
    for (int i = 0; i < 10000 && !done(); ++i)
        std::this_thread::sleep_for(1ms);
    return done();
}

TEST(Thread, StaysParkedUntilResumed) {
    TCounter worker;
    // This gives a thread that was running time to show it. started stays false only if
    // construction left the thread parked.
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(worker.started);
    EXPECT_TRUE(worker.Suspended());
    worker.Resume();
    EXPECT_TRUE(Eventually([&] { return worker.rounds > 3; }));
}

TEST(Thread, ANeverResumedThreadEndsWithoutRunning) {
    auto worker = std::make_unique<TCounter>();
    TCounter& w = *worker;
    // Terminate before the first Resume: the test expects Execute never to be entered.
    worker->Terminate();
    worker->Resume();
    worker->WaitFor();
    EXPECT_TRUE(w.Finished());
    EXPECT_FALSE(w.started);
}

TEST(Thread, SuspendParksAtTheNextWaitPointAndResumeGoesOn) {
    TCounter worker;
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return worker.rounds > 0; }));
    worker.Suspend();
    // At most the round under way finishes.
    std::this_thread::sleep_for(10ms);
    // Read after 10 ms, so the round under way has ended; the next 20 ms must add no round.
    const int parkedAt = worker.rounds;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(worker.rounds, parkedAt);
    worker.Resume();
    EXPECT_TRUE(Eventually([&] { return worker.rounds > parkedAt + 3; }));
}

TEST(Thread, TerminateReachesAParkedWorker) {
    TCounter worker;
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return worker.rounds > 0; }));
    worker.Suspend();
    // Terminate on a parked worker must wake it, or WaitFor below would never return.
    worker.Terminate();
    worker.WaitFor();
    EXPECT_TRUE(worker.Finished());
}

TEST(Thread, WhatEscapesExecuteIsKept) {
    TCounter worker;
    worker.throwAtStart = true;
    worker.Resume();
    worker.WaitFor();
    // The exception thrown by Execute is kept as an exception_ptr. WaitFor returned normally
    // above, so it does not rethrow it.
    ASSERT_TRUE(worker.FatalException());
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), Exception);
}

TEST(Thread, WaitingForAThreadThatNeverStartedIsAnError) {
    TCounter worker;
    // Never resumed. The destructor still resumes and waits, which ends the thread without running
    // Execute.
    EXPECT_THROW(worker.WaitFor(), Exception);
}

#if defined(_WIN32)
int SystemPriority(TThreadID thread) {
    // Returns THREAD_PRIORITY_ERROR_RETURN when the handle cannot be opened, so the comparison
    // fails instead of querying a null handle.
    HANDLE handle = OpenThread(THREAD_QUERY_INFORMATION, FALSE, static_cast<DWORD>(thread));
    if (handle == nullptr) return THREAD_PRIORITY_ERROR_RETURN;
    const int priority = GetThreadPriority(handle);
    CloseHandle(handle);
    return priority;
}

TEST(Thread, PriorityIsTheSystemsThreadPriority) {
    TCounter worker;
    const std::pair<TThreadPriority, int> cases[] = {
        {tpIdle, THREAD_PRIORITY_IDLE},       {tpLower, THREAD_PRIORITY_BELOW_NORMAL},
        {tpHighest, THREAD_PRIORITY_HIGHEST}, {tpTimeCritical, THREAD_PRIORITY_TIME_CRITICAL},
        {tpNormal, THREAD_PRIORITY_NORMAL},
    };
    // tpNormal comes last, so the lowering from time-critical back down is checked too.
    for (const auto& [priority, system] : cases) {
        worker.SetPriority(priority);
        EXPECT_EQ(worker.Priority(), priority);
        EXPECT_EQ(SystemPriority(worker.ThreadID()), system) << priority;
    }
}
#else
TEST(Thread, PriorityIsTheThreadsNiceValue) {
    TCounter worker;
    // On Linux, nice values are per thread; passing a thread id with PRIO_PROCESS reads that one
    // thread.
    const int base = getpriority(PRIO_PROCESS, 0);
    worker.SetPriority(tpLower);
    EXPECT_EQ(worker.Priority(), tpLower);
    // tpLower is expected five steps above the base, capped at 19: a base of 0 gives 5, a base of
    // 16 gives 19.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(worker.ThreadID())), std::min(base + 5, 19));
    // Raising needs the right to; without it the priority stays as it was.
    try {
        worker.SetPriority(tpNormal);
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(worker.ThreadID())), base);
    } catch (const EOSError&) {
        // A refused raise leaves Priority reporting the old value.
        EXPECT_EQ(worker.Priority(), tpLower);
    }
}
#endif

// ---- With a loop ------------------------------------------------------------------------------------------

class ThreadLoopTest : public NullToolkitTest {};

TEST_F(ThreadLoopTest, WaitForServesHandOffsButNothingElse) {
    bool posted = false;
    // Queued before the worker starts, so it stays pending for the whole of WaitFor.
    app->Queue([&] { posted = true; });
    std::atomic<int> handOffs{0};
    TCounter worker;
    worker.handOff = [&] {
        // The third hand-off runs on the main thread and sets Terminated. The worker then ends the
        // round and leaves its loop, so exactly 3 hand-offs are served.
        if (++handOffs == 3) worker.Terminate();
    };
    worker.Resume();
    // The worker blocks in its hand-off; waiting for it on the main thread must serve it.
    worker.WaitFor();
    EXPECT_EQ(handOffs, 3);
    EXPECT_FALSE(posted) << "only hand-offs are served while waiting for a thread";
    app->ProcessMessages();
    EXPECT_TRUE(posted);
}

TEST_F(ThreadLoopTest, AModalFormsLoopServesHandOffs) {
    TForm* main = nullptr;
    app->CreateForm(main);
    auto* dialog = new TForm(app.get());
    // A plain std::thread, not a TThread. Its Synchronize blocks until the dialog's modal loop
    // serves it, and the modal result it sets ends ShowModal.
    std::thread worker([&] { app->Synchronize([&] { dialog->SetModalResult(mrOk); }); });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    worker.join();
}

TEST_F(ThreadLoopTest, PostedMessagesReachTheirTargetWithTheirTimeStamp) {
    std::vector<TMessage> got;
    const TMessageTarget target =
        app->Loop().AllocateMessageTarget([&](const TMessage& m) { got.push_back(m); });
    const std::uint32_t before = TickCount();
    std::thread worker([&] { app->Loop().PostMessage(target, 0xC123, 7, -3); });
    // Joined before serving, so the message is already queued when ProcessMessages runs.
    worker.join();
    app->ProcessMessages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Msg, 0xC123u);
    EXPECT_EQ(got[0].WParam, 7u);
    EXPECT_EQ(got[0].LParam, -3);
    // Unsigned subtraction keeps the check right across a wrap of the tick counter. With before =
    // 0xFFFFFFF0, Time = 0x5 and now = 0x10, the two sides are 0x15 and 0x20.
    EXPECT_LE(got[0].Time - before, TickCount() - before);
    app->Loop().ReleaseMessageTarget(target);
}

TEST_F(ThreadLoopTest, AReleasedTargetGetsNothingMore) {
    int calls = 0;
    TMessageLoop& loop = app->Loop();
    // target is captured by reference, so the handler reads it only when it runs, after the
    // allocation has returned.
    const TMessageTarget target = loop.AllocateMessageTarget([&](const TMessage&) {
        ++calls;
        // Releasing itself from inside its own handler is allowed.
        loop.ReleaseMessageTarget(target);
    });
    // Three deliveries are queued. After the first one releases the target, neither the second
    // message nor the zero-delay timer may reach the handler.
    loop.PostMessage(target, 1);
    loop.PostMessage(target, 2);
    loop.SetTimer(target, 1, 0);
    app->ProcessMessages();
    EXPECT_EQ(calls, 1);
}

TEST_F(ThreadLoopTest, ATimerFiresOnceAfterItsTimeUnlessKilled) {
    TMessageLoop& loop = app->Loop();
    std::vector<std::uintptr_t> fired;
    const TMessageTarget target = loop.AllocateMessageTarget([&](const TMessage& m) {
        EXPECT_EQ(m.Msg, wmTimer);
        fired.push_back(m.WParam);
    });
    const auto start = std::chrono::steady_clock::now();
    loop.SetTimer(target, 1, 15);
    // Timer 2 is killed before the loop is served, so it must never fire even though it would be
    // due first.
    loop.SetTimer(target, 2, 5);
    loop.KillTimer(target, 2);
    loop.RunUntil([&] { return !fired.empty(); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);
    app->ProcessMessages();
    // A second serving brings no repeat of timer 1, and nothing is left pending: timers are
    // one-shot.
    EXPECT_EQ(fired, std::vector<std::uintptr_t>{1});
    EXPECT_FALSE(loop.Pending());
    loop.ReleaseMessageTarget(target);
}

TEST_F(ThreadLoopTest, TheIdleHandlerRunsWhenNothingIsPendingAndAgainAtOnceUntilDone) {
    TMessageLoop& loop = app->Loop();
    std::vector<std::string> journal;
    int idles = 0;
    loop.SetIdleHandler([&] {
        journal.push_back("idle");
        // Returning false means idle work is left. The third call returns true and ends the run.
        return ++idles == 3;
    });
    app->Queue([&] { journal.push_back("posted"); });
    // Three rounds that find idle work left return without waiting; the posted call comes first.
    for (int i = 0; i < 4; ++i)
        loop.HandleMessage(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"posted", "idle", "idle", "idle"}));
    // Cleared so the loop does not keep a handler whose captured locals die with the test.
    loop.SetIdleHandler(nullptr);
}

TEST_F(ThreadLoopTest, IdleCallsWaitForEverythingElseAndRunOneAtATimeInOrder) {
    TMessageLoop& loop = app->Loop();
    std::vector<std::string> journal;
    loop.PostIdle([&] { journal.push_back("idle 1"); });
    loop.PostIdle([&] {
        journal.push_back("idle 2");
        app->Queue([&] { journal.push_back("posted by idle 2"); });
    });
    app->Queue([&] { journal.push_back("posted"); });
    // Serving what is pending never runs them.
    app->ProcessMessages();
    EXPECT_EQ(journal, std::vector<std::string>{"posted"});
    // The idle calls run only in these rounds. The call queued by idle 2 is served as ordinary
    // pending work after it.
    for (int i = 0; i < 4; ++i)
        loop.HandleMessage(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"posted", "idle 1", "idle 2", "posted by idle 2"}));
}

TEST(MessageNames, OneNameOneIdForTheProcess) {
    const std::uint32_t a = RegisterMessage("TestMessageA");
    // The same name gives the same id; ids start at 0xC000, the range Windows uses for registered
    // messages.
    EXPECT_EQ(RegisterMessage("TestMessageA"), a);
    EXPECT_NE(RegisterMessage("TestMessageB"), a);
    EXPECT_GE(a, 0xC000u);
}

} // namespace
