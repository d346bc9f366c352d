// The message loop over the headless window system: coalesced paints, the order of events, posted calls
// and paints, hand-offs from worker threads, and exceptions escaping handlers.
#include "NullToolkit.h"

#include "Toolkit/Dialogs.h"

#include <atomic>
#include <thread>

namespace {

// Each test starts with a shown 300 x 200 form holding one probe at 0, 0, 100 x 50 that writes to
// this fixture's journal. The pump after Show serves the paints of the first show, and the journal
// and paint count are cleared only after that pump, so every test counts only what it causes
// itself.
class LoopTest : public NullToolkitTest {
protected:
    // The base SetUp has to run first because it creates app and ws, which CreateForm and the
    // probe need.
    void SetUp() override {
        NullToolkitTest::SetUp();
        app->CreateForm(form);
        form->SetBounds(10, 10, 300, 200);
        probe = new TProbe(form);
        probe->SetName("Probe");
        probe->SetBounds(0, 0, 100, 50);
        probe->SetParent(form);
        probe->journal = &journal;
        form->Show();
        app->ProcessMessages();
        journal.clear();
        probe->paints = 0;
    }

    TForm* form = nullptr;
    TProbe* probe = nullptr;
    std::vector<std::string> journal;
};

// Adding a sibling after the first show paints only the new control; the probe, already painted
// and cleared by SetUp, is not painted again.
TEST_F(LoopTest, ShowingAFormPaintsEachWindowOnce) {
    TProbe* late = new TProbe(form);
    late->SetName("Late");
    late->SetParent(form);
    app->ProcessMessages();
    EXPECT_EQ(late->paints, 1);
    EXPECT_EQ(probe->paints, 0);
}

// Invalidations coalesce: twenty calls give one paint, a pump with nothing invalid paints nothing,
// and a single later invalidation gives exactly one more.
TEST_F(LoopTest, TwentyInvalidationsBetweenTwoPumpsGiveOnePaint) {
    for (int i = 0; i < 20; ++i)
        probe->Invalidate();
    app->ProcessMessages();
    EXPECT_EQ(probe->paints, 1);
    app->ProcessMessages();
    EXPECT_EQ(probe->paints, 1);
    probe->Invalidate();
    app->ProcessMessages();
    EXPECT_EQ(probe->paints, 2);
}

TEST_F(LoopTest, AnInvalidationDuringAPaintGivesOneMorePaintLater) {
    // The handler invalidates only during the first paint, so the expected count of 2 shows that
    // the second paint happens within the same ProcessMessages call and no third one follows.
    probe->onPaint = [this] {
        if (probe->paints == 1) probe->Invalidate();
    };
    probe->Invalidate();
    app->ProcessMessages();
    EXPECT_EQ(probe->paints, 2);
}

// The steps are made in the order paint, posted call, event, but the journal must read mouse,
// posted, Probe.Paint: events are served before posted calls, and paints come after both.
TEST_F(LoopTest, PaintsWaitUntilEventsAndPostedCallsAreServed) {
    probe->SetOnMouseDown(
        [this](TObject*, TMouseButton, TShiftState, int, int) { journal.push_back("mouse"); });
    probe->Invalidate();
    app->Queue([this] { journal.push_back("posted"); });
    ws->Inject(Event(weMouseDown, probe->Handle()));
    app->ProcessMessages();
    EXPECT_EQ(journal, (std::vector<std::string>{"mouse", "posted", "Probe.Paint"}));
}

// Three exposures and one invalidation of the same window still give a single paint.
TEST_F(LoopTest, ExposuresCoalesceWithInvalidations) {
    for (int i = 0; i < 3; ++i)
        ws->Inject(Event(weExpose, probe->Handle()));
    probe->Invalidate();
    app->ProcessMessages();
    EXPECT_EQ(probe->paints, 1);
}

// A covered or iconic window keeps being invalidated (a turning sphere) and is painted only once it can be
// seen again, then once, with what it shows at that moment. Covering the form covers its children.
TEST_F(LoopTest, AWindowThatCannotBeSeenIsPaintedOnceWhenItCanAgain) {
    // The same scenario runs twice, first covering the probe itself and then its form. The paint
    // count is reset because the first round ends with one paint.
    for (TWindowHandle covered : {probe->Handle(), form->Handle()}) {
        SCOPED_TRACE(covered == form->Handle() ? "form covered" : "probe covered");
        probe->paints = 0;
        ws->SetCovered(covered, true);
        // This pump lets the covering take effect before the invalidations start.
        app->ProcessMessages();
        for (int i = 0; i < 5; ++i) {
            probe->Invalidate();
            app->ProcessMessages();
        }
        EXPECT_EQ(probe->paints, 0);
        EXPECT_FALSE(app->Loop().Pending()) << "a paint held back is not work pending";
        ws->SetCovered(covered, false);
        app->ProcessMessages();
        EXPECT_EQ(probe->paints, 1);
        app->ProcessMessages();
        EXPECT_EQ(probe->paints, 1);
    }
}

// Deleting the probe drops both its pending invalidation and its posted call. An empty journal
// shows that no Paint note was written. The fixture's probe pointer is not used again in this
// test.
TEST_F(LoopTest, ADestroyedControlIsNeitherPaintedNorCalledBack) {
    int calls = 0;
    probe->Invalidate();
    probe->PostCall([&] { ++calls; });
    delete probe;
    app->ProcessMessages();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(journal, std::vector<std::string>{});
}

// PostCall never runs the call inline: 0 is pushed before the pump, and 1 only during it.
TEST_F(LoopTest, PostCallRunsOnTheNextRound) {
    std::vector<int> order;
    probe->PostCall([&] { order.push_back(1); });
    order.push_back(0);
    app->ProcessMessages();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

// ---- Threads ----------------------------------------------------------------------------------------------

TEST_F(LoopTest, SynchronizeRunsOnTheMainThreadAndBlocksTheWorkerUntilDone) {
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    // The worker sets the flag before calling Wake, so when the loop wakes the predicate already
    // reads true. The main thread has to pump with RunUntil, or the worker's Synchronize would
    // never be served and join would block.
    std::thread worker([&] {
        app->Synchronize([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
        app->Loop().Wake();
    });
    app->Loop().RunUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(ranOn, mainThread);
}

// The exception thrown on the main thread is rethrown in the worker's Synchronize. The empty
// message list shows that it is not also reported through the message box path.
TEST_F(LoopTest, SynchronizeCarriesTheExceptionBackToTheWorker) {
    std::string caught;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        try {
            app->Synchronize([] { throw Exception("tick failed"); });
        } catch (const Exception& e) {
            caught = e.Message();
        }
        returned = true;
        app->Loop().Wake();
    });
    app->Loop().RunUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(caught, "tick failed");
    EXPECT_TRUE(ws->Messages().empty()) << "the worker gets the exception, not the message box";
}

// Called from the main thread, Synchronize runs the call before it returns, with no pump.
TEST_F(LoopTest, SynchronizeOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    app->Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(LoopTest, SynchronizeIsServedWhileAMessageBoxIsUp) {
    // The nested loop of a modal box keeps serving hand-offs: the worker is not stuck behind it.
    std::atomic<bool> returned{false};
    std::thread* worker = nullptr;
    // This hook runs while ShowMessage's box is up. It starts the worker and pumps a nested
    // RunUntil inside the hook, so the hand-off is served during the modal box.
    ws->OnMessageBox = [&](const std::string&) {
        worker = new std::thread([&] {
            app->Synchronize([] {});
            returned = true;
            app->Loop().Wake();
        });
        app->Loop().RunUntil([&] { return returned.load(); });
    };
    ShowMessage("hello");
    // If the hook never ran, worker stays null; ASSERT stops the test before the join.
    ASSERT_NE(worker, nullptr);
    worker->join();
    delete worker;
    EXPECT_TRUE(returned);
}

// The worker is joined before any pumping, so a false ran shows that Queue neither runs the call
// at once nor runs it on the worker thread.
TEST_F(LoopTest, QueueFromAWorkerRunsLaterOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        app->Queue([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    worker.join();
    EXPECT_FALSE(ran);
    app->Loop().RunUntil([&] { return ran.load(); });
    EXPECT_EQ(ranOn, mainThread);
}

// This test builds its own application without the fixture, so destroying it can happen while a
// worker still waits.
TEST(LoopEnd, AWorkerWaitingInSynchronizeIsReleasedWhenTheApplicationEnds) {
    auto app = std::make_unique<TApplication>();
    app->Initialize(std::make_unique<TNullWindowSystem>());
    std::atomic<bool> posted{false};
    std::string caught;
    std::thread worker([&] {
        try {
            posted = true;
            app->Synchronize([] {});
        } catch (const Exception& e) {
            caught = e.Message();
        }
    });
    // Wait until the call is queued (the worker then blocks), without serving it.
    while (!posted || !app->Loop().Pending())
        std::this_thread::yield();
    // Destroying the application releases the blocked worker with an Exception carrying "the
    // application has ended".
    app.reset();
    worker.join();
    EXPECT_EQ(caught, "the application has ended");
}

// ---- Exceptions escaping handlers -------------------------------------------------------------------------

struct EscapeCase {
    // The name is also the test's suffix, through the name generator given to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Arranges for "boom" to be thrown from some handler and for the loop to reach it.
    std::function<void(LoopTest&, TProbe&, TNullWindowSystem&)> arrange;
};

class EscapingExceptionTest : public LoopTest, public ::testing::WithParamInterface<EscapeCase> {
public:
    // The pointer is put at 5, 5, inside the probe's 100 x 50 bounds.
    TWindowEvent MakeEvent(TWindowEventKind kind, TWindowHandle window) { return Event(kind, window, 5, 5); }
};

TEST_P(EscapingExceptionTest, IsReportedInAMessageBoxAndTheLoopGoesOn) {
    // After the failing round, the loop must still run a queued call and paint once more. onPaint
    // is cleared first so that the Paint case does not throw again, and the count is read before
    // the pump so that the check is exactly one more paint.
    GetParam().arrange(*this, *probe, *ws);
    app->ProcessMessages();
    ASSERT_EQ(ws->Messages(), std::vector<std::string>{"boom"});
    bool later = false;
    app->Queue([&] { later = true; });
    probe->onPaint = nullptr;
    probe->Invalidate();
    const int paints = probe->paints;
    app->ProcessMessages();
    EXPECT_TRUE(later);
    EXPECT_EQ(probe->paints, paints + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, EscapingExceptionTest,
    ::testing::Values(EscapeCase{"Paint",
                                 [](LoopTest&, TProbe& p, TNullWindowSystem&) {
                                     p.onPaint = [] { throw Exception("boom"); };
                                     p.Invalidate();
                                 }},
                      EscapeCase{"MouseDown",
                                 [](LoopTest& t, TProbe& p, TNullWindowSystem& ws) {
                                     p.SetOnMouseDown([](TObject*, TMouseButton, TShiftState, int, int) {
                                         throw Exception("boom");
                                     });
                                     // This cast is valid because the fixture object running a
                                     // TEST_P is an EscapingExceptionTest.
                                     ws.Inject(static_cast<EscapingExceptionTest&>(t).MakeEvent(weMouseDown,
                                                                                                p.Handle()));
                                 }},
                      EscapeCase{"Click",
                                 [](LoopTest& t, TProbe& p, TNullWindowSystem& ws) {
                                     p.SetOnClick([](TObject*) { throw Exception("boom"); });
                                     auto& test = static_cast<EscapingExceptionTest&>(t);
                                     ws.Inject(test.MakeEvent(weMouseDown, p.Handle()));
                                     // A press followed by a release on the same window is what
                                     // raises the click.
                                     ws.Inject(test.MakeEvent(weMouseUp, p.Handle()));
                                 }},
                      EscapeCase{"PostedCall",
                                 [](LoopTest&, TProbe& p, TNullWindowSystem&) {
                                     p.PostCall([] { throw Exception("boom"); });
                                 }},
                      EscapeCase{"NonToolkitException",
                                 [](LoopTest&, TProbe& p, TNullWindowSystem&) {
                                     // An exception that is not a toolkit Exception is reported
                                     // too, with its what() text as the message.
                                     p.PostCall([] { throw std::runtime_error("boom"); });
                                 }}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST_F(LoopTest, OnExceptionReplacesTheMessageBox) {
    std::string seen;
    // With a handler set, the exception goes to it and no message box is shown.
    app->SetOnException([&](TObject*, const std::exception& e) { seen = e.what(); });
    probe->PostCall([] { throw Exception("quiet"); });
    app->ProcessMessages();
    EXPECT_EQ(seen, "quiet");
    EXPECT_TRUE(ws->Messages().empty());
}

} // namespace
