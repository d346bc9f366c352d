// The cadencer: the clock of time-based animation. It measures elapsed time from a time reference,
// scales, clamps or cuts it into fixed steps, and at every step advances a scene, its subscribers and
// its own OnProgress. It is driven by hand (cmManual), once per round trip of a message through the main
// loop (cmASAP) or from the loop's idle time (cmApplicationIdle).
#pragma once

#include "Source/GLMisc.h"
#include "Source/GLSceneObjects.h"
#include "Toolkit/Classes.h"

#include <cstdint>
#include <memory>
#include <vector>

class TGLScene;

enum TGLCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };
enum TGLCadencerMode { cmManual, cmASAP, cmApplicationIdle };

// The name of the message that drives the cadencers in cmASAP.
constexpr const char* CadencerTickMessageName = "TickGLCadencer";
// The id the name is registered under; registered at engine start-up, or on first use.
std::uint32_t CadencerTickMessage();

class TGLCadencer : public TComponent {
    TABLETS_CLASS(TGLCadencer)
public:
    explicit TGLCadencer(TComponent* owner);
    // Unregisters. Destroying a cadencer from inside its own progression ends that progression at once.
    ~TGLCadencer() override;

    TGLScene* Scene() const { return scene_; }
    void SetScene(TGLScene* scene);
    bool Enabled() const { return enabled_; }
    // Disabling notes the time; enabling skips the span since then, so the clock continues where it
    // stopped.
    void SetEnabled(bool enabled);
    TGLCadencerTimeReference TimeReference() const { return timeReference_; }
    void SetTimeReference(TGLCadencerTimeReference reference) { timeReference_ = reference; }
    double TimeMultiplier() const { return timeMultiplier_; }
    // The current time continues without a jump; 0 pauses (Enabled false), a non-zero value after 0
    // resumes.
    void SetTimeMultiplier(double multiplier);
    double MaxDeltaTime() const { return maxDeltaTime_; }
    void SetMaxDeltaTime(double seconds) { maxDeltaTime_ = seconds; }
    double MinDeltaTime() const { return minDeltaTime_; }
    void SetMinDeltaTime(double seconds) { minDeltaTime_ = seconds; }
    double FixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(double seconds) { fixedDeltaTime_ = seconds; }
    TGLCadencerMode Mode() const { return mode_; }
    void SetMode(TGLCadencerMode mode);
    std::int32_t SleepLength() const { return sleepLength_; }
    void SetSleepLength(std::int32_t ms) { sleepLength_ = ms; }
    const TGLProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TGLProgressEvent handler) { onProgress_ = std::move(handler); }

    // One progression: whatever time has passed since the last step, in the steps the settings allow.
    void Progress();
    // Seconds of the time reference: the date-time, the performance counter, or the external time.
    double RawReferenceTime() const;
    // The clock's time: (RawReferenceTime() - origin) * TimeMultiplier. Reading it changes nothing.
    double CurrentTime();
    // Makes the clock read `seconds` from now on. With cmExternal this is how the outside time is fed
    // in: the clock then stands still until it is set again.
    void SetCurrentTime(double seconds);
    // True while a progression runs.
    bool IsBusy() const { return progressing_ != 0; }

    // Components advanced at every step after the scene; each is told once, and forgotten when destroyed.
    void Subscribe(TGLCadenceAbleComponent* component);
    void Unsubscribe(TGLCadenceAbleComponent* component);

    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void UpdateRegistration();
    void Register();
    void Unregister(TGLCadencerMode mode);

    TGLScene* scene_ = nullptr;
    bool enabled_ = false;
    TGLCadencerTimeReference timeReference_ = cmPerformanceCounter;
    double timeMultiplier_ = 1;
    double maxDeltaTime_ = 0, minDeltaTime_ = 0, fixedDeltaTime_ = 0;
    TGLCadencerMode mode_ = cmManual;
    std::int32_t sleepLength_ = -1;
    TGLProgressEvent onProgress_;

    double origin_ = 0;
    double lastDisablingTime_ = 0;
    double savedMultiplier_ = 0;
    double currentTime_ = 0;
    double lastStepTime_ = 0;
    double externalTime_ = 0;      // the raw reference of cmExternal
    std::int32_t progressing_ = 0; // negated while the scene is advanced
    std::vector<TGLCadenceAbleComponent*> subscriptions_;
    // Cleared by the destructor: a progression that outlives its cadencer stops touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
