// A platform context for tests: it creates nothing, so display lists and frames run against the recording
// table. It fills the extension table from the active entry-point table, counts swaps, plays a driver's
// swap-interval control and can refuse to be created, to share names or to be released.
#pragma once

#include "Source/GLContext.h"
#include "Source/GLExtensions.h"

#include <string>

class TStubContext : public TGLContext {
public:
    ~TStubContext() override { DisposeNativeOnDestruction(); }
    bool IsCreated() const override { return created_; }
    void PresentFrame() override { ++presents; }
    TWindowHandle DeviceOf() const override { return device_; }

    // A driver that tells its back buffer's age, when that is 0 or more.
    TGLPartialPresent PartialPresentOffered() override { return backBufferAge >= 0 ? ppBufferAge : ppNone; }
    int BackBufferAge() override { return backBufferAge; }
    bool SwapIntervalSupported() override { return swapControl; }
    int SwapInterval() override { return interval; }
    void SetSwapInterval(int n) override {
        interval = n;
        ++intervalSets;
    }

    // What every stub shares, reset by Reset(); tests set them before the stub is made or used.
    static inline int presents = 0;
    static inline bool failCreation = false;
    static inline bool swapControl = false;
    static inline int interval = 0;
    static inline int intervalSets = 0;
    // Makes every stub refuse to share its names, as a platform may.
    static inline bool refuseSharing = false;
    // Makes every stub's release (the platform's deactivation) fail, as a lost binding would.
    static inline bool failRelease = false;
    // Makes sharing remake the partner's native context, as a platform that shares only from creation does.
    static inline bool remakesPartner = false;
    static inline int backBufferAge = -1;
    static void Reset() {
        presents = 0;
        failCreation = false;
        swapControl = false;
        interval = 0;
        intervalSets = 0;
        refuseSharing = false;
        failRelease = false;
        remakesPartner = false;
        backBufferAge = -1;
    }

    // Registers the stub as the context class the manager hands out, for the life of the scope.
    class TRegistration {
    public:
        TRegistration() {
            Reset();
            ContextManager().RegisterContextClass("stub", [] { return std::make_unique<TStubContext>(); });
        }
        ~TRegistration() { ContextManager().UnregisterContextClass("stub"); }
        TRegistration(const TRegistration&) = delete;
        TRegistration& operator=(const TRegistration&) = delete;
    };

protected:
    // A real platform fills the extension table on activation; the stub reads the active table's answers.
    void DoActivate() override { ReadGLImplementationFlags(); }
    void DoDeactivate() override {
        if (failRelease) throw Exception("Context deactivation failed");
    }
    void DoCreateContext(TWindowHandle device) override {
        if (failCreation) throw EOSError("no frame-buffer configuration fits");
        created_ = true;
        device_ = device;
    }
    void DoShareLists(TGLContext* other) override {
        if (refuseSharing) throw EGLContext("sharing refused");
        if (remakesPartner) static_cast<TStubContext*>(other)->ReportNativeRemade();
    }
    void DoDestroyContext() override { created_ = false; }

private:
    bool created_ = false;
    TWindowHandle device_ = 0;
};
