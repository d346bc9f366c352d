// Helpers for the scene tests: a platform context that only pretends (so display lists and frames can
// run against the recording table), and readers for the values of recorded calls.
#pragma once

#include "Source/GLContext.h"
#include "Source/GLExtensions.h"
#include "Source/OpenGLRecording.h"
#include "tests/Source/CoreTestHelpers.h"

#include <memory>
#include <string>
#include <vector>

// Creation, activation and presentation only note that they happened.
class TSceneStubContext : public TGLContext {
public:
    ~TSceneStubContext() override { DisposeNativeOnDestruction(); }
    bool IsCreated() const override { return created_; }
    void PresentFrame() override { ++presents; }
    TWindowHandle DeviceOf() const override { return device_; }
    int presents = 0;
    std::vector<TGLContext*> sharedWith;
    // Makes every stub refuse to share its names, as a platform may.
    static inline bool refuseSharing = false;

protected:
    // A real platform fills the extension table when a context becomes current.
    void DoActivate() override { ReadGLImplementationFlags(); }
    void DoDeactivate() override {}
    void DoCreateContext(TWindowHandle device) override {
        created_ = true;
        device_ = device;
    }
    void DoShareLists(TGLContext* other) override {
        if (refuseSharing) throw EGLContext("sharing refused");
        sharedWith.push_back(other);
    }
    void DoDestroyContext() override { created_ = false; }

private:
    bool created_ = false;
    TWindowHandle device_ = 0;
};

// Makes the stub the context class the manager hands out, for the helper's lifetime.
class TStubContextClass {
public:
    TStubContextClass() {
        ContextManager().RegisterContextClass("scene-stub",
                                              [] { return std::make_unique<TSceneStubContext>(); });
    }
    ~TStubContextClass() { ContextManager().UnregisterContextClass("scene-stub"); }
    TStubContextClass(const TStubContextClass&) = delete;
    TStubContextClass& operator=(const TStubContextClass&) = delete;
};

// A created stub context, current for the helper's lifetime.
class TCurrentStubContext {
public:
    TCurrentStubContext() {
        context.CreateOnDevice(1);
        context.MakeCurrent();
    }
    ~TCurrentStubContext() { context.DoneCurrent(); }
    TCurrentStubContext(const TCurrentStubContext&) = delete;
    TCurrentStubContext& operator=(const TCurrentStubContext&) = delete;
    TSceneStubContext context;
};

// The scalar arguments of a recorded call, in order (array arguments contribute nothing).
inline std::vector<double> ScalarArgs(const TGLCall& call) {
    std::vector<double> values;
    for (const TGLArg& arg : call.args)
        if (arg.values.empty() && arg.bytes.empty()) values.push_back(arg.value);
    return values;
}

// The values of the last array argument of a recorded call, as a homogeneous vector (missing parts 0).
inline THomogVec4 ArrayArg(const TGLCall& call) {
    THomogVec4 v{};
    for (const TGLArg& arg : call.args)
        if (!arg.values.empty())
            for (std::size_t i = 0; i < arg.values.size() && i < 4; ++i)
                v[static_cast<int>(i)] = static_cast<float>(arg.values[i]);
    return v;
}

// The 16 floats of a matrix argument (glMultMatrixf, glLoadMatrixf) as a matrix.
inline TMatrix4x4 MatrixArg(const TGLCall& call) {
    TMatrix4x4 m = IdentityHmgMatrix;
    for (const TGLArg& arg : call.args)
        if (arg.values.size() == 16)
            for (int i = 0; i < 16; ++i)
                m[i / 4][i % 4] = static_cast<float>(arg.values[static_cast<std::size_t>(i)]);
    return m;
}
