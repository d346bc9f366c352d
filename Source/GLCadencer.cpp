// The cadencer, and the hidden message target that drives the cadencers in cmASAP.
#include "Source/GLCadencer.h"

#include "Source/EngineSystem.h"
#include "Source/GLSceneRoot.h"
#include "Source/PerformanceCounter.h"
#include "Toolkit/Forms.h"
#include "Toolkit/MessageLoop.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// Seconds of local time since the date-time epoch (midnight at the start of 1899-12-30).
double LocalDateTimeSeconds() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const double sinceEpoch = std::chrono::duration<double>(now.time_since_epoch()).count();
    constexpr double epochOffset = 25569.0 * 86400; // 1970-01-01 counted from 1899-12-30
    return sinceEpoch + static_cast<double>(LocalTimeOffsetSeconds(seconds)) + epochOffset;
}

// ---- The cmASAP driver ------------------------------------------------------------------------------------

// Cadencers in cmASAP; an entry set to nullptr is dropped by the handler's next round. Exists while
// some cadencer is registered.
std::unique_ptr<std::vector<TGLCadencer*>> asapCadencers;
// Set while the handler visits the cadencers: a nested message (from a cadencer's own message processing)
// does nothing.
bool asapVisiting = false;

// A message target that progresses the registered cadencers once per round trip of its tick message, and
// after more than 5000 consecutive rounds inside one millisecond rests for one 1 ms timer.
class TASAPHandler {
public:
    TASAPHandler() {
        TMessageLoop& loop = MessageLoop();
        target_ = loop.AllocateMessageTarget([this](const TMessage& message) { HandleMessage(message); });
        loop.PostMessage(target_, CadencerTickMessage());
    }
    ~TASAPHandler() {
        // The loop may have ended first (at shut-down); the target went with it then.
        if (TMessageLoop* loop = CurrentMessageLoop()) loop->ReleaseMessageTarget(target_);
    }
    TASAPHandler(const TASAPHandler&) = delete;
    TASAPHandler& operator=(const TASAPHandler&) = delete;

private:
    void HandleMessage(const TMessage& message);

    TMessageTarget target_ = 0;
    bool timerPending_ = false;
    int undelayed_ = 0;
};

std::unique_ptr<TASAPHandler> asapHandler;

void FreeASAPDriver() {
    asapHandler.reset();
    asapCadencers.reset();
}

void TASAPHandler::HandleMessage(const TMessage& message) {
    TMessageLoop& loop = MessageLoop();
    constexpr std::uintptr_t throttleTimer = 1;
    if (message.Msg == wmTimer) {
        loop.KillTimer(target_, throttleTimer);
        timerPending_ = false;
    }
    if (message.Msg != wmTimer && message.Time == TickCount()) {
        if (++undelayed_ > 5000) {
            if (!timerPending_) {
                loop.SetTimer(target_, throttleTimer, 1);
                timerPending_ = true;
            }
            undelayed_ = 0;
        }
    } else {
        undelayed_ = 0;
    }
    if (timerPending_ || asapVisiting) return;

    asapVisiting = true;
    if (message.Msg == CadencerTickMessage() || message.Msg == wmTimer) {
        // By index, reading the list afresh: a progression may register or unregister cadencers.
        for (std::size_t i = asapCadencers->size(); i-- > 0;) {
            TGLCadencer* cadencer = (*asapCadencers)[i];
            if (cadencer == nullptr || cadencer->Mode() != cmASAP || !cadencer->Enabled() ||
                cadencer->IsBusy())
                continue;
            if (Application != nullptr && Application->Terminated()) {
                cadencer->SetEnabled(false);
                continue;
            }
            try {
                cadencer->Progress();
            } catch (...) {
                loop.HandleException(std::current_exception());
                // Unless the failing progression destroyed it.
                if (i < asapCadencers->size() && (*asapCadencers)[i] == cadencer) cadencer->SetEnabled(false);
            }
        }
    }
    auto& list = *asapCadencers;
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    asapVisiting = false;
    if (!list.empty()) {
        loop.PostMessage(target_, CadencerTickMessage());
        return;
    }
    // The last thing this object does: it frees itself.
    FreeASAPDriver();
}

} // namespace

std::uint32_t CadencerTickMessage() {
    static const std::uint32_t id = RegisterMessage(CadencerTickMessageName);
    return id;
}

// ---- TGLCadencer ------------------------------------------------------------------------------------------

TGLCadencer::TGLCadencer(TComponent* owner) : TComponent(owner) {
    lastDisablingTime_ = origin_ = RawReferenceTime();
    SetMode(cmASAP);
    SetEnabled(true);
}

TGLCadencer::~TGLCadencer() {
    *alive_ = false;
    Unregister(mode_);
}

double TGLCadencer::RawReferenceTime() const {
    switch (timeReference_) {
    case cmRTC:
        return LocalDateTimeSeconds();
    case cmPerformanceCounter: {
        const std::int64_t frequency = PerformanceCounterFrequency();
        return frequency != 0 ? static_cast<double>(ReadPerformanceCounter()) / static_cast<double>(frequency)
                              : 0;
    }
    case cmExternal:
        return externalTime_;
    }
    Assert(false);
    return 0;
}

double TGLCadencer::CurrentTime() {
    currentTime_ = (RawReferenceTime() - origin_) * timeMultiplier_;
    return currentTime_;
}

void TGLCadencer::SetCurrentTime(double seconds) {
    // While paused by a multiplier of 0 the clock reads 0; the time set counts with the multiplier that
    // resuming brings back.
    const double multiplier = timeMultiplier_ != 0 ? timeMultiplier_ : savedMultiplier_;
    if (multiplier == 0) return;
    if (timeReference_ == cmExternal)
        externalTime_ = origin_ + seconds / multiplier;
    else
        origin_ = RawReferenceTime() - seconds / multiplier;
    // A disabled clock resumes from the time set, not from the time it was disabled at.
    if (!enabled_) lastDisablingTime_ = origin_ + seconds / multiplier;
    CurrentTime();
}

void TGLCadencer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!IsDesigning()) {
        if (enabled)
            origin_ += RawReferenceTime() - lastDisablingTime_;
        else
            lastDisablingTime_ = RawReferenceTime();
    }
    UpdateRegistration();
}

void TGLCadencer::SetScene(TGLScene* scene) {
    if (scene == scene_) return;
    if (scene_ != nullptr &&
        std::find(subscriptions_.begin(), subscriptions_.end(), scene_) == subscriptions_.end())
        scene_->RemoveFreeNotification(this);
    scene_ = scene;
    if (scene_ != nullptr) scene_->FreeNotification(this);
    UpdateRegistration();
}

void TGLCadencer::SetTimeMultiplier(double multiplier) {
    if (multiplier == timeMultiplier_) return;
    if (multiplier != 0) {
        double old = timeMultiplier_;
        if (old == 0) {
            SetEnabled(true);
            old = savedMultiplier_;
        }
        const double raw = RawReferenceTime();
        origin_ = raw - (raw - origin_) * old / multiplier;
    } else {
        savedMultiplier_ = timeMultiplier_;
        SetEnabled(false);
    }
    timeMultiplier_ = multiplier;
}

void TGLCadencer::SetMode(TGLCadencerMode mode) {
    if (mode == mode_) return;
    if (mode_ != cmManual) Unregister(mode_);
    mode_ = mode;
    UpdateRegistration();
}

void TGLCadencer::Loaded() {
    TComponent::Loaded();
    UpdateRegistration();
}

void TGLCadencer::Subscribe(TGLCadenceAbleComponent* component) {
    if (component == nullptr ||
        std::find(subscriptions_.begin(), subscriptions_.end(), component) != subscriptions_.end())
        return;
    subscriptions_.push_back(component);
    component->FreeNotification(this);
}

void TGLCadencer::Unsubscribe(TGLCadenceAbleComponent* component) {
    auto it = std::find(subscriptions_.begin(), subscriptions_.end(), component);
    if (it == subscriptions_.end()) return;
    subscriptions_.erase(it);
    // The scene's notice stays while it is the scene.
    if (component != scene_) component->RemoveFreeNotification(this);
}

void TGLCadencer::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove) {
        subscriptions_.erase(std::remove(subscriptions_.begin(), subscriptions_.end(), component),
                             subscriptions_.end());
        if (component == scene_) {
            scene_ = nullptr;
            UpdateRegistration();
        }
    }
    TComponent::Notification(component, operation);
}

void TGLCadencer::UpdateRegistration() {
    if (IsLoading()) return;
    if (mode_ == cmManual || IsDesigning() || scene_ == nullptr || !enabled_)
        Unregister(mode_);
    else
        Register();
}

namespace {
// The cadencer whose idle handler is installed: another cadencer's unregistering leaves it alone.
TGLCadencer* idleCadencer = nullptr;
} // namespace

void TGLCadencer::Register() {
    switch (mode_) {
    case cmASAP:
        if (asapCadencers == nullptr) asapCadencers = std::make_unique<std::vector<TGLCadencer*>>();
        if (std::find(asapCadencers->begin(), asapCadencers->end(), this) == asapCadencers->end())
            asapCadencers->push_back(this);
        if (asapHandler == nullptr) asapHandler = std::make_unique<TASAPHandler>();
        break;
    case cmApplicationIdle:
        MessageLoop().SetIdleHandler([this] {
            Progress();
            return false;
        });
        idleCadencer = this;
        break;
    case cmManual:
        break;
    }
}

void TGLCadencer::Unregister(TGLCadencerMode mode) {
    switch (mode) {
    case cmASAP:
        if (asapCadencers == nullptr) return;
        std::replace(asapCadencers->begin(), asapCadencers->end(), this, static_cast<TGLCadencer*>(nullptr));
        // With no cadencer left the driver goes now (the handler frees itself when it is the one running):
        // a driver left behind would outlive the loop it posts to.
        if (!asapVisiting && std::all_of(asapCadencers->begin(), asapCadencers->end(),
                                         [](TGLCadencer* c) { return c == nullptr; }))
            FreeASAPDriver();
        break;
    case cmApplicationIdle:
        if (idleCadencer != this) return;
        idleCadencer = nullptr;
        if (TMessageLoop* loop = CurrentMessageLoop()) loop->SetIdleHandler(nullptr);
        break;
    case cmManual:
        break;
    }
}

void TGLCadencer::Progress() {
    if (progressing_ < 0) return;
    const std::shared_ptr<bool> alive = alive_;
    if (enabled_) {
        if (sleepLength_ >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepLength_));
        if (mode_ == cmASAP) {
            if (TMessageLoop* loop = CurrentMessageLoop()) loop->ProcessMessages();
            if (!*alive || asapCadencers == nullptr ||
                std::find(asapCadencers->begin(), asapCadencers->end(), this) == asapCadencers->end())
                return;
        }
    }
    struct TCount {
        TGLCadencer& cadencer;
        const std::shared_ptr<bool>& alive;
        explicit TCount(TGLCadencer& c, const std::shared_ptr<bool>& a) : cadencer(c), alive(a) {
            ++cadencer.progressing_;
        }
        ~TCount() {
            if (*alive) --cadencer.progressing_;
        }
        TCount(const TCount&) = delete;
        TCount& operator=(const TCount&) = delete;
    } count(*this, alive);
    if (!enabled_) return;

    double newTime = CurrentTime();
    double delta = newTime - lastStepTime_;
    if (delta < minDeltaTime_ || delta < fixedDeltaTime_) return;
    if (maxDeltaTime_ > 0 && delta > maxDeltaTime_) {
        // The excess is dropped for good: the origin moves past it.
        origin_ += (delta - maxDeltaTime_) / timeMultiplier_;
        delta = maxDeltaTime_;
        newTime = lastStepTime_ + delta;
    }
    double total = delta;
    const double step = fixedDeltaTime_ > 0 ? fixedDeltaTime_ : delta;
    while (total >= step) {
        lastStepTime_ += step;
        if (scene_ != nullptr && step != 0) {
            struct TNegated {
                TGLCadencer& cadencer;
                const std::shared_ptr<bool>& alive;
                explicit TNegated(TGLCadencer& c, const std::shared_ptr<bool>& a) : cadencer(c), alive(a) {
                    cadencer.progressing_ = -cadencer.progressing_;
                }
                ~TNegated() {
                    if (*alive) cadencer.progressing_ = -cadencer.progressing_;
                }
                TNegated(const TNegated&) = delete;
                TNegated& operator=(const TNegated&) = delete;
            } negated(*this, alive);
            scene_->AdvanceScene(step, lastStepTime_);
        }
        if (!*alive) return;
        const TProgressStep progressStep{step, lastStepTime_};
        for (std::size_t i = 0; i < subscriptions_.size(); ++i) {
            subscriptions_[i]->AdvanceTime(progressStep);
            if (!*alive) return;
        }
        if (onProgress_ && !IsDesigning()) {
            // A copy: the handler may replace itself.
            const TGLProgressEvent handler = onProgress_;
            handler(this, step, newTime);
            if (!*alive) return;
        }
        if (step > 0)
            total -= step;
        else
            break;
    }
}
