// A fixture for tests that render with the system's OpenGL on a real X server (the test runner's Xvfb):
// skipped without a display or without GLX on it; an application on X11 for the test's life.
// Include it before Xlib headers (GoogleTest first: Xlib's macros None and Bool would break it).
#pragma once

#include <gtest/gtest.h>

#include "Source/EngineStartup.h"
#include "Source/Platform/GLXContext.h"
#include "Toolkit/Forms.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

// Takes the platform's context class out of the manager's list for the life of the scope. The platform
// registers it before main, and the manager hands out its first class: a stub registered meanwhile is then
// what the manager makes.
class TPlatformContextClassAside {
public:
    TPlatformContextClassAside() { ContextManager().UnregisterContextClass("TGLXContext"); }
    ~TPlatformContextClassAside() { RegisterGLXContextClass(); }
    TPlatformContextClassAside(const TPlatformContextClassAside&) = delete;
    TPlatformContextClassAside& operator=(const TPlatformContextClassAside&) = delete;
};

// Serves the application's loop until `condition` holds; false when ten seconds pass first.
inline bool PumpUntil(TApplication& app, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        app.Loop().HandleMessage(20);
    }
    return true;
}

class GLDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        EngineStartup();
        app = std::make_unique<TApplication>();
        app->Initialize();
        if (!OpenGLAvailableOnDisplay()) GTEST_SKIP() << "no GLX on this display";
    }
    void TearDown() override { app.reset(); }

    std::unique_ptr<TApplication> app;
};
