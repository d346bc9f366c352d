// The WGL context with the system's OpenGL (under Wine: Mesa through Wine's opengl32): pixels, the hidden
// utility window of the format search, nesting, sharing, the shader pipeline's core-profile context, the
// window hook that disposes of a context before
// its window, and the swap interval. Plain Win32 windows of the test's own, no toolkit. Skipped without
// OpenGL.
#include "Source/Platform/WGL/WGLContext.h"

#include <gtest/gtest.h>

#include "Toolkit/Win32/Win32Api.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Source/GLES/GLESPipeline.h"
#include "Source/GLExtensions.h"
#include "Source/OpenGLEntryPoints.h"
#include "tests/Source/StubGLContext.h"

namespace {

// What the test windows saw of their own destruction: whether the context on them was still there.
struct TDestroyRecord {
    HWND window;
    bool contextCreated;
};
std::vector<TDestroyRecord> destroyRecords;
TGLContext* watchedContext = nullptr;

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && watchedContext != nullptr)
        destroyRecords.push_back({window, watchedContext->IsCreated()});
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* TestWindowClass() {
    static const wchar_t* name = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.style = CS_OWNDC;
        cls.lpfnWndProc = TestWindowProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"TabletsWGLTestWindow";
        RegisterClassExW(&cls);
        return L"TabletsWGLTestWindow";
    }();
    return name;
}

class WGLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OpenGLAvailableOnWindows()) GTEST_SKIP() << "no OpenGL";
        RegisterWin32ContextClass();
        destroyRecords.clear();
        watchedContext = nullptr;
    }
    void TearDown() override {
        watchedContext = nullptr;
        contexts_.clear();
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            if (IsWindow(*it)) DestroyWindow(*it);
    }

    TGLContext& NewContext() {
        contexts_.push_back(ContextManager().NewContext());
        TGLContext& c = *contexts_.back();
        c.SetColorBits(24);
        c.SetDepthBits(24);
        c.SetOptions({soDoubleBuffered});
        return c;
    }

    HWND MakeWindow(HWND parent = nullptr, int size = 64) {
        const DWORD style = parent ? WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
                                   : WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        HWND w = CreateWindowExW(0, TestWindowClass(), L"", style, 0, 0, size, size, parent, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(w, nullptr);
        windows_.push_back(w);
        return w;
    }

    static TWindowHandle Handle(HWND w) { return reinterpret_cast<TWindowHandle>(w); }

    std::vector<std::unique_ptr<TGLContext>> contexts_;
    std::vector<HWND> windows_;
};

TEST_F(WGLContextTest, ClearsAndReadsBackThroughTheRealDriver) {
    TGLContext& c = NewContext();
    ASSERT_EQ(c.ClassName(), std::string("TGLWin32Context"));
    HWND w = MakeWindow();
    c.CreateOnDevice(Handle(w));
    ASSERT_TRUE(c.IsCreated());
    EXPECT_NE(c.AccelKind(), akUnknown);
    EXPECT_EQ(c.DeviceOf(), Handle(w));

    // The window now has the format the search took, with what was asked of it.
    auto& wgl = static_cast<TGLWin32Context&>(c);
    const int format = wgl.PixelFormat();
    ASSERT_GT(format, 0);
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixelFormat(dc), format);
    PIXELFORMATDESCRIPTOR pfd{};
    ASSERT_TRUE(DescribePixelFormat(dc, format, sizeof pfd, &pfd));
    ReleaseDC(w, dc);
    EXPECT_TRUE(pfd.dwFlags & PFD_SUPPORT_OPENGL);
    EXPECT_TRUE(pfd.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_TRUE(pfd.dwFlags & PFD_DRAW_TO_WINDOW);
    EXPECT_GE(pfd.cDepthBits, 24);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);

    c.MakeCurrent();
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    // The activation read the WGL extensions through the driver.
    EXPECT_TRUE(GLExtensions().wgl.ARB_extensions_string);
    EXPECT_TRUE(GLExtensions().gl.VERSION_1_1);
    gl::Viewport(0, 0, 64, 64);
    gl::ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    gl::ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    c.PresentFrame();
    c.DoneCurrent();
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    c.DisposeNative();
    EXPECT_FALSE(c.IsCreated());
    // Windows keeps the window's format: a new context on it takes the same.
    c.CreateOnDevice(Handle(w));
    EXPECT_EQ(wgl.PixelFormat(), format);
}

TEST_F(WGLContextTest, TheFormatSearchReadsTheExtensionsOnAHiddenUtilityWindowThatItRemoves) {
    // Every window the thread creates and destroys meanwhile, seen through a CBT hook.
    struct TCreated {
        std::wstring className;
        LONG style, exStyle;
        HWND window;
    };
    static std::vector<TCreated> created;
    static std::vector<HWND> destroyed;
    created.clear();
    destroyed.clear();
    HHOOK cbt = SetWindowsHookExW(
        WH_CBT,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (code == HCBT_CREATEWND) {
                const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
                std::wstring name;
                if (HIWORD(reinterpret_cast<ULONG_PTR>(cs->lpszClass)) != 0) name = cs->lpszClass;
                created.push_back(
                    {name, cs->style, static_cast<LONG>(cs->dwExStyle), reinterpret_cast<HWND>(wParam)});
            } else if (code == HCBT_DESTROYWND) {
                destroyed.push_back(reinterpret_cast<HWND>(wParam));
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(cbt, nullptr);
    TGLContext& c = NewContext();
    HWND w = MakeWindow();
    const std::size_t before = created.size();
    c.CreateOnDevice(Handle(w));
    UnhookWindowsHookEx(cbt);

    ASSERT_EQ(created.size(), before + 1) << "one utility window, made during the search";
    const TCreated& utility = created.back();
    EXPECT_EQ(utility.className, L"GLSUtilWindow");
    EXPECT_TRUE(utility.style & WS_POPUP);
    EXPECT_FALSE(utility.style & WS_VISIBLE);
    EXPECT_TRUE(utility.exStyle & WS_EX_TOOLWINDOW);
    EXPECT_NE(std::find(destroyed.begin(), destroyed.end(), utility.window), destroyed.end());
    EXPECT_FALSE(IsWindow(utility.window));
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"GLSUtilWindow", &info));
    // The temporary context is gone with it: the real one is what is left, and nothing is current.
    EXPECT_TRUE(c.IsCreated());
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(GLExtensions().wgl.ARB_pixel_format);
}

TEST_F(WGLContextTest, TheSearchPutsBackTheBindingOfTheContextThatWasCurrent) {
    TGLContext& first = NewContext();
    first.CreateOnDevice(Handle(MakeWindow()));
    first.MakeCurrent();
    const HGLRC bound = wglGetCurrentContext();
    TGLContext& second = NewContext();
    second.CreateOnDevice(Handle(MakeWindow()));
    EXPECT_EQ(wglGetCurrentContext(), bound);
    EXPECT_EQ(CurrentGLContext(), &first);
    gl::ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    gl::ReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    first.DoneCurrent();
}

TEST_F(WGLContextTest, NestedActivationOnTheRealThing) {
    TGLContext& c = NewContext();
    c.CreateOnDevice(Handle(MakeWindow()));
    for (int i = 0; i < 3; ++i)
        c.MakeCurrent();
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    for (int i = 0; i < 3; ++i)
        c.DoneCurrent();
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    try {
        c.DoneCurrent();
        FAIL() << "a fourth DoneCurrent must raise";
    } catch (const EGLContext& e) {
        EXPECT_STREQ(e.what(), "Unbalanced context activations");
    }
}

TEST_F(WGLContextTest, AWindowThatIsNotThereIsAnOSErrorAndLeavesNothingCreated) {
    TGLContext& c = NewContext();
    HWND w = MakeWindow();
    DestroyWindow(w);
    try {
        c.CreateOnDevice(Handle(w));
        FAIL() << "creation on a destroyed window must raise";
    } catch (const EOSError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("OS Error : ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(c.IsCreated());
    // And the context is still good for a real window.
    c.CreateOnDevice(Handle(MakeWindow()));
    EXPECT_TRUE(c.IsCreated());
}

TEST_F(WGLContextTest, SharingContextsSeeTheSameNamesAndTakeThemOver) {
    TGLContext& a = NewContext();
    TGLContext& b = NewContext();
    a.CreateOnDevice(Handle(MakeWindow()));
    b.CreateOnDevice(Handle(MakeWindow()));
    TGLTextureHandle texture;
    a.MakeCurrent();
    texture.AllocateOnCurrent();
    gl::BindTexture(GL_TEXTURE_2D, texture.GLName());
    a.DoneCurrent();
    const GLuint name = texture.GLName();
    ASSERT_NE(name, 0u);

    a.ShareListsWith(&b);
    EXPECT_TRUE(a.SharesWith(&b));
    b.MakeCurrent();
    EXPECT_EQ(gl::IsTexture(name), GL_TRUE) << "b sees a's texture";
    b.DoneCurrent();

    // a goes: the texture moves to b with its name.
    a.DisposeNative();
    EXPECT_EQ(texture.OwnerContext(), &b);
    EXPECT_EQ(texture.GLName(), name);
    b.MakeCurrent();
    EXPECT_EQ(gl::IsTexture(name), GL_TRUE);
    b.DoneCurrent();
    texture.ReleaseHandle();
    EXPECT_EQ(texture.GLName(), 0u);
}

// With soShaderPipeline: an OpenGL 3.3 core-profile context whose activation installs the pipeline's table
// (and whose deactivation takes it away), whose search for a second context leaves the current one's table
// in place, and which shares by being made again, pipeline and all, with the names of its partner.
TEST_F(WGLContextTest, TheShaderPipelineDrawsOnACoreContextThatSharesByBeingMadeAgain) {
    const auto pipelineContext = [&]() -> TGLContext& {
        TGLContext& c = NewContext();
        c.SetOptions({soDoubleBuffered, soShaderPipeline});
        return c;
    };
    TGLContext& a = pipelineContext();
    try {
        a.CreateOnDevice(Handle(MakeWindow()));
    } catch (const EGLContext& e) {
        GTEST_SKIP() << e.what();
    }
    const auto drawnByThePipeline = [] {
        return std::string(reinterpret_cast<const char*>(gl::GetString(GL_VERSION))) == "1.1 shader pipeline";
    };
    const auto coreProfile = [] {
        GLint profile = 0;
        RealGLEntryPoints().glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        return (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    };
    EXPECT_EQ(a.PartialPresentOffered(), ppNone) << "the pipeline has no pixel copy to the front buffer";

    a.MakeCurrent();
    EXPECT_TRUE(drawnByThePipeline());
    EXPECT_TRUE(coreProfile());
    gl::Viewport(0, 0, 64, 64);
    gl::ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    gl::ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[2], 255);
    TGLTextureHandle texture;
    texture.AllocateOnCurrent();
    gl::BindTexture(GL_TEXTURE_2D, texture.GLName());
    const GLuint name = texture.GLName();
    ASSERT_NE(name, 0u);

    // Made while a is current: the format search's temporary context comes and goes, and a's table with
    // its binding is there again after it.
    TGLContext& b = pipelineContext();
    b.CreateOnDevice(Handle(MakeWindow()));
    EXPECT_EQ(CurrentGLContext(), &a);
    EXPECT_TRUE(drawnByThePipeline());
    EXPECT_EQ(gl::GetError(), GLenum(GL_NO_ERROR));
    a.DoneCurrent();
    EXPECT_EQ(&ActiveGLEntryPoints(), &RealGLEntryPoints());

    // b has drawn (its pipeline holds objects of its own) before it takes a's names.
    b.MakeCurrent();
    EXPECT_TRUE(drawnByThePipeline());
    b.DoneCurrent();
    int remade = 0;
    b.SetOnNativeRemade([&] { ++remade; });
    a.ShareListsWith(&b);
    EXPECT_EQ(remade, 1);
    EXPECT_TRUE(a.SharesWith(&b));
    b.MakeCurrent();
    EXPECT_TRUE(drawnByThePipeline());
    EXPECT_TRUE(coreProfile());
    EXPECT_EQ(gl::IsTexture(name), GL_TRUE) << "b sees a's texture";
    gl::Viewport(0, 0, 64, 64);
    gl::ClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    gl::ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(gl::GetError(), GLenum(GL_NO_ERROR));
    b.DoneCurrent();

    // A partner with names of its own in use would lose them: refused, and left as it was.
    TGLContext& c = pipelineContext();
    c.CreateOnDevice(Handle(MakeWindow()));
    TGLTextureHandle own;
    c.MakeCurrent();
    own.AllocateOnCurrent();
    c.DoneCurrent();
    EXPECT_THROW(a.ShareListsWith(&c), EOSError);
    EXPECT_FALSE(a.SharesWith(&c));
    c.MakeCurrent();
    EXPECT_TRUE(drawnByThePipeline());
    c.DoneCurrent();
    own.ReleaseHandle();
    texture.ReleaseHandle();
}

TEST_F(WGLContextTest, SharingWithAnotherKindOfContextIsRefused) {
    TGLContext& a = NewContext();
    a.CreateOnDevice(Handle(MakeWindow()));
    TStubContext::Reset();
    TStubContext stub;
    stub.CreateOnDevice(1);
    try {
        a.ShareListsWith(&stub);
        FAIL() << "sharing with a stub must raise";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Incompatible contexts");
    }
    EXPECT_FALSE(a.SharesWith(&stub));
}

TEST_F(WGLContextTest, TheWindowHookDisposesOfTheContextBeforeItsWindowGoes) {
    HWND top = MakeWindow(nullptr, 128);
    HWND child = MakeWindow(top, 64);
    HWND other = MakeWindow();
    TGLContext& c = NewContext();
    TGLContext& elsewhere = NewContext();
    c.CreateOnDevice(Handle(child));
    elsewhere.CreateOnDevice(Handle(other));
    TGLListHandle list;
    c.MakeCurrent();
    list.AllocateOnCurrent();
    c.DoneCurrent();
    ASSERT_NE(list.GLName(), 0u);

    watchedContext = &c;
    DestroyWindow(top);
    watchedContext = nullptr;
    // The top window's WM_DESTROY comes first, and the hook sees it before the window does: the context
    // on the child was gone when each of the two windows heard of its end.
    ASSERT_EQ(destroyRecords.size(), 2u);
    EXPECT_EQ(destroyRecords[0].window, top);
    EXPECT_FALSE(destroyRecords[0].contextCreated);
    EXPECT_EQ(destroyRecords[1].window, child);
    EXPECT_FALSE(destroyRecords[1].contextCreated);
    EXPECT_FALSE(c.IsCreated());
    EXPECT_EQ(list.GLName(), 0u) << "the list was deleted while its context was there";
    EXPECT_EQ(list.OwnerContext(), nullptr);
    EXPECT_TRUE(elsewhere.IsCreated()) << "a context on an unrelated window stays";
}

TEST_F(WGLContextTest, TheWindowHookAlsoServesTheContextsOwnWindow) {
    HWND w = MakeWindow();
    TGLContext& c = NewContext();
    c.CreateOnDevice(Handle(w));
    watchedContext = &c;
    DestroyWindow(w);
    watchedContext = nullptr;
    ASSERT_EQ(destroyRecords.size(), 1u);
    EXPECT_FALSE(destroyRecords[0].contextCreated);
    EXPECT_FALSE(c.IsCreated());
}

TEST_F(WGLContextTest, SwapIntervalReadsBackWhatWasSet) {
    TGLContext& c = NewContext();
    c.CreateOnDevice(Handle(MakeWindow()));
    c.MakeCurrent();
    if (!c.SwapIntervalSupported()) {
        c.DoneCurrent();
        GTEST_SKIP() << "no WGL_EXT_swap_control";
    }
    c.SetSwapInterval(1);
    EXPECT_EQ(c.SwapInterval(), 1);
    c.SetSwapInterval(0);
    EXPECT_EQ(c.SwapInterval(), 0);
    c.DoneCurrent();
}

} // namespace
