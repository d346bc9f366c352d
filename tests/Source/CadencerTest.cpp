// The cadencer: steps cut from the elapsed time (fixed, minimum, maximum), pause and resume by the
// multiplier, the external time, re-entrancy, subscriptions, and the three ways of being driven (by hand,
// by the loop's round trips, by idle time). Time comes from cmExternal so that every case is exact.
#include "Source/GLCadencer.h"
#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "tests/Toolkit/NullToolkit.h"

#include <cmath>
#include <thread>

namespace {

// Times go through the clock's origin, a large number of seconds: equal to within rounding.
struct TStep {
    double delta, time;
    // Equality uses a 1e-9 tolerance so that EXPECT_EQ can compare whole vectors of steps. The
    // tolerance is far below the smallest nonzero step the tests use, which is 0.03 s.
    bool operator==(const TStep& o) const {
        return std::abs(delta - o.delta) < 1e-9 && std::abs(time - o.time) < 1e-9;
    }
};
// Lets gtest print a mismatching step as (delta, time) rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const TStep& s) {
    return out << "(" << s.delta << ", " << s.time << ")";
}

// A component that keeps the steps it is advanced by.
class TRecorder : public TGLCadenceAbleComponent {
    TABLETS_CLASS(TRecorder)
public:
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
    // The steps in the order AdvanceTime received them, as (deltaTime, newTime) pairs.
    std::vector<TStep> steps;
    void AdvanceTime(const TProgressStep& step) override { steps.push_back({step.deltaTime, step.newTime}); }
};

class CadencerTest : public NullToolkitTest {
protected:
    // The cube is created before the cadencer gets the scene. The clock is zeroed only after the
    // reference becomes cmExternal, so the first ProgressAt(t) gives a step of exactly t. Manual
    // mode means nothing but Progress advances anything.
    void SetUp() override {
        NullToolkitTest::SetUp();
        scene = new TGLScene(app.get());
        cube = scene->Objects().AddNewChild<TGLDummyCube>();
        cube->SetOnProgress([this](TObject*, double delta, double time) {
            sceneSteps.push_back({delta, time});
        });
        cadencer = new TGLCadencer(app.get());
        cadencer->SetMode(cmManual);
        cadencer->SetTimeReference(cmExternal);
        cadencer->SetCurrentTime(0);
        cadencer->SetScene(scene);
        cadencer->SetOnProgress([this](TObject*, double delta, double time) {
            progressSteps.push_back({delta, time});
        });
    }
    // Moves the external clock, then runs exactly one progression by hand.
    void ProgressAt(double time) {
        cadencer->SetCurrentTime(time);
        cadencer->Progress();
    }

    TGLScene* scene = nullptr;
    TGLDummyCube* cube = nullptr;
    TGLCadencer* cadencer = nullptr;
    std::vector<TStep> sceneSteps, progressSteps;
};

TEST_F(CadencerTest, Defaults) {
    // Built with a null owner, outside the fixture, so that none of SetUp's settings apply to it.
    TGLCadencer fresh(nullptr);
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_EQ(fresh.Mode(), cmASAP);
    EXPECT_EQ(fresh.TimeReference(), cmPerformanceCounter);
    EXPECT_EQ(fresh.TimeMultiplier(), 1);
    EXPECT_EQ(fresh.SleepLength(), -1);
    EXPECT_EQ(fresh.MaxDeltaTime(), 0);
    EXPECT_EQ(fresh.FixedDeltaTime(), 0);
    EXPECT_EQ(fresh.MinDeltaTime(), 0);
    EXPECT_EQ(fresh.Scene(), nullptr);
}

TEST_F(CadencerTest, OneStepCoversTheElapsedTime) {
    ProgressAt(0.25);
    EXPECT_EQ(sceneSteps, (std::vector<TStep>{{0.25, 0.25}}));
    EXPECT_EQ(progressSteps, (std::vector<TStep>{{0.25, 0.25}}));
}

TEST_F(CadencerTest, ReadingTheExternalTimeDoesNotMoveIt) {
    // With a multiplier of 2, setting 1.5 still reads back 1.5. Progress then yields (1.5, 1.5),
    // ProgressAt(2) yields (0.5, 2), and a second ProgressAt(2) still calls OnProgress with a zero
    // step (0, 2).
    cadencer->SetTimeMultiplier(2);
    cadencer->SetCurrentTime(1.5);
    const double first = cadencer->CurrentTime();
    EXPECT_NEAR(first, 1.5, 1e-9);
    EXPECT_EQ(cadencer->CurrentTime(), first);
    cadencer->Progress();
    ProgressAt(2);
    ProgressAt(2);
    EXPECT_EQ(progressSteps, (std::vector<TStep>{{1.5, 1.5}, {0.5, 2}, {0, 2}}));
}

TEST_F(CadencerTest, FixedStepsLeaveTheRestForTheNextProgression) {
    // At 0.35, three steps of 0.1 end at 0.3 and leave 0.05 over. At 0.38 that remainder is 0.08,
    // which is less than a step. At 0.45 it is 0.15, so one step lands at 0.4 and 0.05 is left
    // again.
    cadencer->SetFixedDeltaTime(0.1);
    ProgressAt(0.35);
    ASSERT_EQ(sceneSteps.size(), 3u);
    for (const TStep& step : sceneSteps)
        EXPECT_NEAR(step.delta, 0.1, 1e-9);
    EXPECT_NEAR(sceneSteps.back().time, 0.3, 1e-9);
    // OnProgress carries the progression's time, the scene the step's own.
    EXPECT_NEAR(progressSteps.back().time, 0.35, 1e-9);
    ProgressAt(0.38);
    EXPECT_EQ(sceneSteps.size(), 3u) << "less than one step has passed";
    ProgressAt(0.45);
    ASSERT_EQ(sceneSteps.size(), 4u);
    EXPECT_NEAR(sceneSteps.back().time, 0.4, 1e-9);
}

TEST_F(CadencerTest, MinimumStepWaitsForEnoughTime) {
    // At 0.03 the elapsed time is under the 0.05 minimum, so nothing advances. At 0.06 the whole
    // 0.06 since time 0 arrives as one step, so the waiting time is not lost.
    cadencer->SetMinDeltaTime(0.05);
    ProgressAt(0.03);
    EXPECT_TRUE(sceneSteps.empty());
    ProgressAt(0.06);
    EXPECT_EQ(sceneSteps, (std::vector<TStep>{{0.06, 0.06}}));
}

TEST_F(CadencerTest, MaximumStepDropsTheExcessForGood) {
    // Only 0.1 of the 2 s is passed on, and the clock is re-based to 0.1. ProgressAt(0.15)
    // therefore gives a step of 0.05, not 0.15 - 2.
    cadencer->SetMaxDeltaTime(0.1);
    ProgressAt(2);
    ASSERT_EQ(sceneSteps.size(), 1u);
    EXPECT_NEAR(sceneSteps[0].delta, 0.1, 1e-9);
    EXPECT_NEAR(progressSteps[0].time, 0.1, 1e-9);
    // The clock's origin moved past the lost 1.9 s: it reads 0.1 now.
    EXPECT_NEAR(cadencer->CurrentTime(), 0.1, 1e-9);
    ProgressAt(0.15);
    ASSERT_EQ(sceneSteps.size(), 2u);
    EXPECT_NEAR(sceneSteps[1].delta, 0.05, 1e-9);
}

TEST_F(CadencerTest, MultiplierZeroPausesAndANewMultiplierResumesWhereItStopped) {
    // A multiplier of 0 turns Enabled off, and a later nonzero multiplier turns it back on. The
    // external time is set in already-scaled units, so with a multiplier of 4 going from 1 to 1.5
    // is still a step of 0.5.
    ProgressAt(1);
    cadencer->SetTimeMultiplier(0);
    EXPECT_FALSE(cadencer->Enabled());
    cadencer->Progress();
    EXPECT_EQ(sceneSteps.size(), 1u);
    cadencer->SetTimeMultiplier(1);
    EXPECT_TRUE(cadencer->Enabled());
    EXPECT_NEAR(cadencer->CurrentTime(), 1, 1e-9);
    // A multiplier change keeps the time continuous.
    cadencer->SetTimeMultiplier(4);
    EXPECT_NEAR(cadencer->CurrentTime(), 1, 1e-9);
    ProgressAt(1.5);
    EXPECT_EQ(sceneSteps.back(), (TStep{0.5, 1.5}));
}

TEST_F(CadencerTest, DisablingSkipsThePausedSpan) {
    // A real clock is needed here, since only a running counter can advance during the sleep. The
    // 10.09 bound leaves 90 ms for the test's own work but excludes the 100 ms spent disabled.
    cadencer->SetTimeReference(cmPerformanceCounter);
    cadencer->SetCurrentTime(10);
    cadencer->SetEnabled(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cadencer->SetEnabled(true);
    const double now = cadencer->CurrentTime();
    EXPECT_GE(now, 10 - 1e-9);
    EXPECT_LT(now, 10.09) << "the 100 ms while disabled do not count";
}

TEST_F(CadencerTest, AProgressionWhileTheSceneAdvancesReturnsAtOnce) {
    // The scene's handler asks for a second progression at time 5 while the first is still
    // advancing. That call returns without adding a step or an OnProgress call.
    cube->SetOnProgress([this](TObject*, double delta, double time) {
        sceneSteps.push_back({delta, time});
        cadencer->SetCurrentTime(5);
        cadencer->Progress();
    });
    ProgressAt(1);
    EXPECT_EQ(sceneSteps, (std::vector<TStep>{{1, 1}}));
    EXPECT_EQ(progressSteps, (std::vector<TStep>{{1, 1}}));
}

TEST_F(CadencerTest, SubscribersFollowTheSceneAndAreForgottenWhenDestroyed) {
    // The second Subscribe of the same recorder does not double its step. After the recorder is
    // deleted, progressions go on and still call OnProgress.
    auto* recorder = new TRecorder(app.get());
    cadencer->Subscribe(recorder);
    cadencer->Subscribe(recorder);
    ProgressAt(0.5);
    EXPECT_EQ(recorder->steps, (std::vector<TStep>{{0.5, 0.5}}));
    delete recorder;
    ProgressAt(0.75);
    EXPECT_EQ(progressSteps.size(), 2u);
}

TEST_F(CadencerTest, ADestroyedSceneIsForgotten) {
    // Deleting the scene clears the cadencer's reference to it, and Progress still calls
    // OnProgress with no scene to advance.
    delete scene;
    EXPECT_EQ(cadencer->Scene(), nullptr);
    ProgressAt(1);
    EXPECT_EQ(progressSteps.size(), 1u);
}

TEST_F(CadencerTest, DestroyedFromItsOwnHandlerTheProgressionStops) {
    // At time 1 ten fixed steps are due. The handler destroys the cadencer during the first
    // OnProgress, and exactly one scene step has been taken. The local c keeps the pointer for the
    // call because the handler nulls the member.
    cadencer->SetFixedDeltaTime(0.1);
    cadencer->SetOnProgress([this](TObject*, double, double) {
        delete cadencer;
        cadencer = nullptr;
    });
    cadencer->SetCurrentTime(1);
    TGLCadencer* c = cadencer;
    c->Progress();
    EXPECT_EQ(cadencer, nullptr);
    EXPECT_EQ(sceneSteps.size(), 1u);
}

// ---- Driven by the loop -----------------------------------------------------------------------------------

TEST_F(CadencerTest, StoredDisabledItNeverRegistersNorAdvances) {
    // Configured between BeginLoading and Loaded while disabled, the cadencer keeps the default
    // cmASAP mode but posts nothing to the loop.
    auto* stored = new TGLCadencer(app.get());
    stored->BeginLoading();
    stored->SetEnabled(false);
    stored->SetScene(scene);
    stored->Loaded();
    EXPECT_EQ(stored->Mode(), cmASAP);
    app->ProcessMessages();
    EXPECT_FALSE(app->Loop().Pending()) << "no tick message goes round";
    EXPECT_TRUE(sceneSteps.empty());
}

TEST_F(CadencerTest, InASAPModeItProgressesOncePerRoundTripUntilDisabled) {
    // The real clock gives nonzero steps. The fifth handler call disables the cadencer, and the
    // extra ProcessMessages drains anything already posted so that Pending reflects the disabled
    // state.
    cadencer->SetTimeReference(cmPerformanceCounter);
    int progressions = 0;
    cadencer->SetOnProgress([&](TObject*, double, double) {
        if (++progressions == 5) cadencer->SetEnabled(false);
    });
    cadencer->SetMode(cmASAP);
    app->Loop().RunUntil([&] { return progressions >= 5; });
    app->ProcessMessages();
    EXPECT_EQ(progressions, 5);
    EXPECT_FALSE(app->Loop().Pending()) << "a disabled cadencer leaves the loop idle";
    EXPECT_GE(sceneSteps.size(), 4u);
}

TEST_F(CadencerTest, InASAPModeTheWindowStillPaints) {
    TForm* form = nullptr;
    // The paint count is sampled once the form is shown and the probe parented, so only paints
    // caused by the progressions' Invalidate calls are counted afterwards.
    app->CreateForm(form);
    form->Show();
    app->ProcessMessages();
    auto* probe = new TProbe(form);
    probe->SetParent(form);
    app->ProcessMessages();
    const int paints = probe->paints;
    cadencer->SetTimeReference(cmPerformanceCounter);
    int progressions = 0;
    cadencer->SetOnProgress([&](TObject*, double, double) {
        ++progressions;
        probe->Invalidate();
    });
    cadencer->SetMode(cmASAP);
    app->Loop().RunUntil([&] { return probe->paints >= paints + 3; });
    EXPECT_GE(progressions, 3);
    // Disabling at the end stops the cadencer from posting further ticks after the test.
    cadencer->SetEnabled(false);
}

TEST_F(CadencerTest, InIdleModeItProgressesWhenTheLoopHasNothingElse) {
    int progressions = 0;
    cadencer->SetOnProgress([&](TObject*, double, double) { ++progressions; });
    // The first HandleMessage runs the queued item and does not progress, because the loop had
    // other work. The next two calls find the loop idle and progress once each. After switching to
    // cmManual, an idle call adds nothing.
    cadencer->SetMode(cmApplicationIdle);
    bool posted = false;
    app->Queue([&] { posted = true; });
    app->Loop().HandleMessage(0);
    EXPECT_TRUE(posted);
    EXPECT_EQ(progressions, 0);
    app->Loop().HandleMessage(0);
    app->Loop().HandleMessage(0);
    EXPECT_EQ(progressions, 2);
    cadencer->SetMode(cmManual);
    app->Loop().HandleMessage(0);
    EXPECT_EQ(progressions, 2);
}

} // namespace
