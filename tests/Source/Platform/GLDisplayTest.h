// A fixture for tests that render with the system's OpenGL on the platform's window system: on X11 a real
// X server (the test runner's Xvfb), skipped without a display or without GLX on it; on Windows the
// desktop, skipped without OpenGL. An application on that window system for the test's life.
// Include it before Xlib headers (GoogleTest first: Xlib's macros None and Bool would break it).
#pragma once

#include <gtest/gtest.h>

#include "Source/EngineStartup.h"
#include "Source/OpenGLEntryPoints.h"
#include "Source/Platform/GLPlatform.h"
#include "Source/Platform/GLSceneViewer.h"
#if defined(_WIN32)
#include "Source/Platform/WGL/WGLContext.h"
#else
#include "Source/Platform/GLX/GLXContext.h"
#endif
#include "Source/VectorGeometry.h"
#include "Toolkit/Forms.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Takes the platform's context class out of the manager's list for the life of the scope. The platform
// registers it before main, and the manager hands out its first class: a stub registered meanwhile is then
// what the manager makes.
class TPlatformContextClassAside {
public:
#if defined(_WIN32)
    TPlatformContextClassAside() {
        ContextManager().UnregisterContextClass("TGLWin32Context");
    }
    ~TPlatformContextClassAside() {
        RegisterWin32ContextClass();
    }
#else
    TPlatformContextClassAside() {
        ContextManager().UnregisterContextClass("TGLXContext");
    }
    ~TPlatformContextClassAside() {
        RegisterGLXContextClass();
    }
#endif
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
#if !defined(_WIN32)
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
#endif
        EngineStartup();
        app = std::make_unique<TApplication>();
        app->Initialize();
        if (!OpenGLAvailableOnPlatform()) GTEST_SKIP() << "no OpenGL: " << OpenGLUnavailableReason();
    }
    void TearDown() override {
        app.reset();
    }

    // A borderless form of width x height belonging to the application, covered by a new viewer of class
    // V (returned in `viewer`); not shown yet.
    template <typename V> TForm* NewViewerForm(int width, int height, V*& viewer) {
        auto* form = new TForm(app.get());
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, width, height);
        viewer = new V(form);
        viewer->SetParent(form);
        viewer->SetAlign(alClient);
        return form;
    }

    std::unique_ptr<TApplication> app;
};

// A frame as read back from the driver: RGBA rows, bottom row first.
struct TReadBackFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // x from the left, y from the top.
    const std::uint8_t* Pixel(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)) *
                     4];
    }
    THomogVec4 At(int x, int y) const {
        const std::uint8_t* p = Pixel(x, y);
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    // A binary PPM picture, for looking at a frame by eye.
    void Dump(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::fwrite(Pixel(x, y), 1, 3, f);
        std::fclose(f);
    }
};

// Shows `form`, renders one frame of `viewer` and reads it back before the swap takes it away. Setting
// TABLETS_RENDER_DUMP to a file name writes the frame there (with ".<name>.ppm" added when a name is given,
// for tests that look at several frames).
inline TReadBackFrame RenderAndReadBack(TApplication& app, TForm& form, TGLSceneViewer& viewer, int width,
                                        int height, const char* name = nullptr) {
    TReadBackFrame frame;
    viewer.SetPostRender([&](TObject*) {
        frame.width = width;
        frame.height = height;
        frame.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    });
    const int before = viewer.Buffer().FrameCount();
    form.Show();
    // A whole frame, whatever changed since the last one.
    viewer.Buffer().DamageWhole();
    viewer.Invalidate();
    EXPECT_TRUE(PumpUntil(app, [&] { return viewer.Buffer().FrameCount() > before; }));
    viewer.SetPostRender({});
    if (const char* path = std::getenv("TABLETS_RENDER_DUMP"))
        frame.Dump(name == nullptr ? std::string(path) : std::string(path) + "." + name + ".ppm");
    return frame;
}
