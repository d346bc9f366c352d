// The GLX context on a real X server with GLX (Mesa under Xvfb): pixels, nesting, sharing, the
// destroy hook and the swap interval. Skipped without $DISPLAY or without GLX on it.
#include "Source/Platform/GLX/GLXContext.h"

// Before Xlib, whose None and Bool macros would clash with the test framework's names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/socket.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "Source/GLExtensions.h"
#include "Source/OpenGLRecording.h"
#include "Toolkit/X11/X11Display.h"
#include "Toolkit/X11/X11Errors.h"

namespace {

class GLXContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
        display_ = OpenX11Display();
        if (!display_) GTEST_SKIP() << "the display cannot be opened";
        if (!OpenGLAvailableOnDisplay()) GTEST_SKIP() << "no GLX on the display";
        RegisterGLXContextClass();
    }
    void TearDown() override {
        contexts_.clear();
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            XDestroyWindow(display_, *it);
        for (Colormap c : colormaps_)
            XFreeColormap(display_, c);
        if (display_) XSync(display_, False);
    }

    TGLContext& NewContext() {
        contexts_.push_back(ContextManager().NewContext());
        TGLContext& c = *contexts_.back();
        c.SetColorBits(24);
        c.SetDepthBits(24);
        c.SetOptions({soDoubleBuffered});
        return c;
    }

    // A window with the visual the context asks for, as the viewer makes it.
    Window MakeWindow(TGLContext& context, Window parent = 0) {
        const unsigned long visualID = context.ChooseVisualID();
        EXPECT_NE(visualID, 0u);
        XVisualInfo pattern{};
        pattern.visualid = visualID;
        int count = 0;
        XVisualInfo* info = XGetVisualInfo(display_, VisualIDMask, &pattern, &count);
        EXPECT_NE(info, nullptr);
        if (!info) return 0;
        Window root = RootWindow(display_, DefaultScreen(display_));
        XSetWindowAttributes attributes{};
        attributes.colormap = XCreateColormap(display_, root, info->visual, AllocNone);
        colormaps_.push_back(attributes.colormap);
        Window w = XCreateWindow(display_, parent ? parent : root, 0, 0, 32, 32, 0, info->depth, InputOutput,
                                 info->visual, CWColormap | CWBorderPixel, &attributes);
        XFree(info);
        XMapWindow(display_, w);
        XSync(display_, False);
        windows_.push_back(w);
        return w;
    }

    Window MakePlainWindow(Window parent = 0) {
        Window root = RootWindow(display_, DefaultScreen(display_));
        Window w = XCreateSimpleWindow(display_, parent ? parent : root, 0, 0, 64, 64, 0, 0, 0);
        windows_.push_back(w);
        return w;
    }

    Display* display_ = nullptr;
    std::vector<std::unique_ptr<TGLContext>> contexts_;
    std::vector<Window> windows_;
    std::vector<Colormap> colormaps_;
};

TEST_F(GLXContextTest, ClearsAndReadsBackThroughTheRealDriver) {
    TGLContext& c = NewContext();
    EXPECT_STREQ(c.ClassName(), "TGLXContext");
    const Window w = MakeWindow(c);
    c.CreateOnDevice(w);
    EXPECT_TRUE(c.IsCreated());
    EXPECT_EQ(c.DeviceOf(), w);
    EXPECT_NE(c.AccelKind(), akUnknown);
    c.MakeCurrent();
    EXPECT_TRUE(GLExtensions().gl.VERSION_1_1);
    EXPECT_TRUE(GLExtensions().glu.VERSION_1_1);
    gl::Viewport(0, 0, 32, 32);
    gl::ClearColor(1, 0.5f, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLubyte pixel[4] = {};
    gl::ReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_NO_THROW(CheckGLErrors());
    gl::Enable(0x1234); // not an enable: the driver reports it, the check turns it into an exception
    EXPECT_THROW(CheckGLErrors(), EOpenGLError);
    c.PresentFrame();
    c.DoneCurrent();
    EXPECT_EQ(CurrentGLContext(), nullptr);
}

TEST_F(GLXContextTest, NestedActivationOnTheRealThing) {
    TGLContext& c = NewContext();
    c.CreateOnDevice(MakeWindow(c));
    for (int i = 0; i < 3; ++i)
        c.MakeCurrent();
    EXPECT_EQ(CurrentGLContext(), &c);
    EXPECT_THROW(c.SetColorBits(16), EGLContext);
    for (int i = 0; i < 3; ++i)
        c.DoneCurrent();
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_THROW(c.DoneCurrent(), EGLContext);
}

TEST_F(GLXContextTest, AWindowThatIsNotThereIsAnErrorNotAnAbort) {
    TGLContext& c = NewContext();
    const Window bogus = MakePlainWindow();
    XDestroyWindow(display_, bogus);
    windows_.pop_back();
    XSync(display_, False);
    EXPECT_THROW(c.CreateOnDevice(bogus), EOSError);
    EXPECT_FALSE(c.IsCreated());
    // It can still be created on a real window afterwards.
    c.CreateOnDevice(MakeWindow(c));
    EXPECT_TRUE(c.IsCreated());
}

TEST_F(GLXContextTest, SharingContextsSeeTheSameNamesAndTakeThemOver) {
    TGLContext& a = NewContext();
    TGLContext& b = NewContext();
    a.CreateOnDevice(MakeWindow(a));
    b.CreateOnDevice(MakeWindow(b));
    int remade = 0;
    b.SetOnNativeRemade([&remade] { ++remade; });
    a.SetOnNativeRemade([] { ADD_FAILURE() << "only the partner is made again"; });
    a.ShareListsWith(&b);
    // GLX shares only from creation: the partner was made again, and whoever set it up is told.
    EXPECT_EQ(1, remade);
    TGLTextureHandle texture;
    a.MakeCurrent();
    texture.AllocateOnCurrent();
    gl::BindTexture(GL_TEXTURE_2D, texture.GLName());
    a.DoneCurrent();
    const GLuint name = texture.GLName();
    a.DisposeNative();
    EXPECT_EQ(texture.OwnerContext(), &b);
    EXPECT_EQ(texture.GLName(), name);
    b.MakeCurrent();
    EXPECT_TRUE(gl::IsTexture(name));
    b.DoneCurrent();
    texture.ReleaseHandle(); // b is made current for the deletion
    b.MakeCurrent();
    EXPECT_FALSE(gl::IsTexture(name));
    b.DoneCurrent();
}

TEST_F(GLXContextTest, SharingRefusesAPartnerItCannotRemakeSafely) {
    TGLContext& a = NewContext();
    TGLContext& b = NewContext();
    TGLContext& c = NewContext();
    TGLContext& idle = NewContext();
    a.CreateOnDevice(MakeWindow(a));
    b.CreateOnDevice(MakeWindow(b));
    c.CreateOnDevice(MakeWindow(c));
    TGLTextureHandle texture;
    b.MakeCurrent();
    texture.AllocateOnCurrent();
    gl::BindTexture(GL_TEXTURE_2D, texture.GLName());
    b.DoneCurrent();
    struct TCase {
        const char* what;
        TGLContext* partner;
        const char* message;
    };
    const TCase cases[] = {
        {"holds a texture", &b,
         "OS Error : The context to share with already holds OpenGL objects or shares them"},
        {"not created", &idle, "Context not created"},
    };
    for (const TCase& k : cases) {
        try {
            a.ShareListsWith(k.partner);
            ADD_FAILURE() << k.what << ": shared";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), k.message) << k.what;
        }
        EXPECT_FALSE(a.SharesWith(k.partner)) << k.what;
    }
    // b's texture lives on in b.
    b.MakeCurrent();
    EXPECT_TRUE(gl::IsTexture(texture.GLName()));
    b.DoneCurrent();
    // A partner that already shares with another context is refused too.
    b.ShareListsWith(&c);
    try {
        a.ShareListsWith(&c);
        ADD_FAILURE() << "shared";
    } catch (const EOSError&) {
    }
}

TEST_F(GLXContextTest, DestroyNoticeOfAnAncestorDisposesFirst) {
    TGLContext& c = NewContext();
    const Window parent = MakePlainWindow();
    const Window other = MakePlainWindow();
    const Window w = MakeWindow(c, parent);
    c.CreateOnDevice(w);
    TGLListHandle list;
    c.MakeCurrent();
    list.AllocateOnCurrent();
    c.DoneCurrent();
    EXPECT_NE(list.GLName(), 0u);

    NotifyWindowDestroying(other); // not an ancestor: nothing happens
    EXPECT_TRUE(c.IsCreated());
    NotifyWindowDestroying(parent);
    EXPECT_FALSE(c.IsCreated());
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    // Made again on the same window, it is tracked again.
    c.CreateOnDevice(w);
    NotifyWindowDestroying(w);
    EXPECT_FALSE(c.IsCreated());
}

TEST_F(GLXContextTest, SwapIntervalReadsBackWhatWasSet) {
    TGLContext& c = NewContext();
    c.CreateOnDevice(MakeWindow(c));
    c.MakeCurrent();
    if (!c.SwapIntervalSupported()) {
        // A display without swap control (Xvfb's): a request is dropped quietly, the interval is unknown.
        EXPECT_NO_THROW(c.SetSwapInterval(1));
        EXPECT_EQ(c.SwapInterval(), -1);
        c.DoneCurrent();
        return;
    }
    c.SetSwapInterval(1);
    EXPECT_EQ(c.SwapInterval(), 1);
    c.SetSwapInterval(0);
    EXPECT_EQ(c.SwapInterval(), 0);
    c.DoneCurrent();
}

} // namespace

namespace {

// The recording table's matrix tracking must build what the driver builds.
// The X server gone while a frame is shown or the drawable is asked about: the program ends at once
// with the lost-display line, as on every other path, rather than hanging, dying of a broken pipe, or
// going on without a display.
TEST_F(GLXContextTest, ALostDisplayDuringASwapOrADrawableQueryEndsWithTheLostDisplayLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* step;
        std::function<void(TGLXContext&)> run;
    };
    const Case cases[] = {
        {"swap", [](TGLXContext& c) { c.PresentFrame(); }},
        {"drawable size", [](TGLXContext& c) { (void)c.DrawableSize(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        EXPECT_EXIT(
            {
                auto& c = static_cast<TGLXContext&>(NewContext());
                c.CreateOnDevice(MakeWindow(c));
                c.MakeCurrent();
                gl::Clear(GL_COLOR_BUFFER_BIT);
                InstallX11ErrorHandlers(display_);
                shutdown(ConnectionNumber(display_), SHUT_RDWR);
                for (int i = 0; i < 8; ++i)
                    k.run(c);
                std::fprintf(stderr, "still running\n");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "^tablets: lost the connection to the X server\n$");
    }
}

// The X server gone before a context's GLX set-up (killed as the program starts): the driver's first
// requests would find no answer, so the connection is checked first and the program ends with the
// lost-display line rather than a crash inside the driver.
TEST_F(GLXContextTest, ALostDisplayBeforeTheGLXSetUpEndsWithTheLostDisplayLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* step;
        std::function<void(TGLXContext&, Window)> run;
    };
    const Case cases[] = {
        {"choosing the visual", [](TGLXContext& c, Window) { (void)c.ChooseVisualID(); }},
        {"creating the context", [](TGLXContext& c, Window w) { c.CreateOnDevice(w); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        EXPECT_EXIT(
            {
                auto& c = static_cast<TGLXContext&>(NewContext());
                // A window of the screen's own visual: nothing of GLX is asked before the step.
                const Window w =
                    XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 8, 8, 0, 0, 0);
                XSync(display_, False);
                InstallX11ErrorHandlers(display_);
                shutdown(ConnectionNumber(display_), SHUT_RDWR);
                try {
                    k.run(c, w);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "raised %s\n", e.what());
                }
                std::fprintf(stderr, "still running\n");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "^tablets: lost the connection to the X server\n$");
    }
}

TEST_F(GLXContextTest, RecordedMatricesMatchTheDriver) {
    TGLContext& c = NewContext();
    c.CreateOnDevice(MakeWindow(c));
    GLint viewport[4] = {0, 0, 640, 480};
    auto build = [&] {
        gl::MatrixMode(GL_PROJECTION);
        gl::LoadIdentity();
        glu::PickMatrix(100, 200, 3, 4, viewport);
        glu::Perspective(45, 4.0 / 3.0, 0.5, 100);
        gl::Frustum(-1, 2, -0.5, 1, 1, 10);
        gl::Ortho(-3, 1, -1, 2, -1, 5);
        glu::Ortho2D(0, 2, 0, 1);
        gl::MatrixMode(GL_MODELVIEW);
        gl::LoadIdentity();
        glu::LookAt(1, 2, 3, 0, 0, 0, 0, 1, 0);
        gl::PushMatrix();
        gl::Translatef(1, -2, 0.5f);
        gl::Rotatef(33, 1, 2, 3);
        gl::PopMatrix();
        gl::Rotated(-70, 0.3, 0, 1);
        gl::Scalef(2, 0.5f, -1);
        const GLfloat m[16] = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 3, 2, 1, 1};
        gl::MultMatrixf(m);
        std::vector<GLfloat> out(32);
        gl::GetFloatv(GL_PROJECTION_MATRIX, out.data());
        gl::GetFloatv(GL_MODELVIEW_MATRIX, out.data() + 16);
        return out;
    };
    c.MakeCurrent();
    const std::vector<GLfloat> driver = build();
    c.DoneCurrent();
    TGLRecordingTable rec;
    const std::vector<GLfloat> recorded = build();
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(recorded[i], driver[i], 1e-4 * (1 + std::abs(driver[i]))) << i;
}

} // namespace
