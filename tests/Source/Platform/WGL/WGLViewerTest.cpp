// The scene viewer on the Windows desktop (under Wine in the tests): the window it draws on and how its
// surface follows the desktop's resolution.
#include <gtest/gtest.h>

#include "Source/Platform/GLSceneViewer.h"
#include "Source/Platform/WGL/WGLContext.h"
#include "Toolkit/Forms.h"
#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32WindowSystem.h"

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

using namespace std::chrono_literals;

// The desktop's resolution the run was set up with: 96, or 144 and 192 in Wine prefixes of their own
// (tests/windows/dpi.sh, which sets TABLETS_TEST_DPI).
int DesktopDpi() {
    const char* dpi = std::getenv("TABLETS_TEST_DPI");
    return dpi != nullptr ? std::atoi(dpi) : 96;
}

HWND Hwnd(TWindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

class WGLViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OpenGLAvailableOnWindows()) GTEST_SKIP() << "no OpenGL";
        app = std::make_unique<TApplication>();
        app->Initialize(CreateWin32WindowSystem());
        app->CreateForm(form);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 200, 150);
        viewer = new TGLSceneViewer(form);
        viewer->SetParent(form);
        viewer->SetBounds(10, 20, 120, 90);
        viewer->HandleNeeded();
    }
    void TearDown() override { app.reset(); }

    bool PumpUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->Loop().HandleMessage(20);
        }
        return true;
    }

    static TSize ClientSize(TWindowHandle w) {
        RECT r{};
        GetClientRect(Hwnd(w), &r);
        return TSize{r.right, r.bottom};
    }

    std::unique_ptr<TApplication> app;
    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
};

TEST_F(WGLViewerTest, TheViewersWindowKeepsADeviceContextOfItsOwnAndOtherWindowsDoNot) {
    const auto classStyle = [](TWindowHandle w) { return GetClassLongPtrW(Hwnd(w), GCL_STYLE); };
    EXPECT_NE(classStyle(viewer->Handle()) & CS_OWNDC, 0u);
    EXPECT_NE(classStyle(viewer->Handle()) & CS_DBLCLKS, 0u);
    EXPECT_EQ(classStyle(form->Handle()) & CS_OWNDC, 0u);
    // One device context for the window's life: asked twice, the same one.
    HDC first = GetDC(Hwnd(viewer->Handle()));
    HDC second = GetDC(Hwnd(viewer->Handle()));
    EXPECT_EQ(first, second);
    ReleaseDC(Hwnd(viewer->Handle()), second);
    ReleaseDC(Hwnd(viewer->Handle()), first);
}

TEST_F(WGLViewerTest, TheSceneIsDrawnInTheScreensOwnPixelsAtItsResolution) {
    const int dpi = DesktopDpi();
    TGLSceneBuffer& buffer = viewer->Buffer();
    EXPECT_EQ(buffer.ScreenDPI(), dpi);
    const TSize device{ScaleToDevice(120, dpi), ScaleToDevice(90, dpi)};
    EXPECT_EQ(ClientSize(viewer->Handle()), device);
    EXPECT_EQ(viewer->SurfaceSize(), device);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return buffer.FrameCount() > 0; }));
    EXPECT_EQ(buffer.Viewport().Width, device.cx);
    EXPECT_EQ(buffer.Viewport().Height, device.cy);

    // Moved onto a monitor of twice the resolution: twice the pixels, and the camera told so.
    const int to = 2 * dpi;
    RECT suggested{0, 0, ScaleToDevice(200, to), ScaleToDevice(150, to)};
    SendMessageW(Hwnd(form->Handle()), WM_DPICHANGED, MAKEWPARAM(to, to),
                 reinterpret_cast<LPARAM>(&suggested));
    const TSize twice{ScaleToDevice(120, to), ScaleToDevice(90, to)};
    EXPECT_TRUE(PumpUntil([&] {
        return buffer.ScreenDPI() == to && buffer.Viewport().Width == twice.cx &&
               buffer.Viewport().Height == twice.cy;
    })) << buffer.ScreenDPI()
        << " dpi, " << buffer.Viewport().Width << " x " << buffer.Viewport().Height;
    EXPECT_EQ(ClientSize(viewer->Handle()), twice);
    const int frames = buffer.FrameCount();
    EXPECT_TRUE(PumpUntil([&] { return buffer.FrameCount() > frames; }));
}

} // namespace
