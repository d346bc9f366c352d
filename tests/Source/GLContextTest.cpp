// The abstract context, the manager and the handles, over a fake platform context whose hooks only
// note what they were asked to do, with the recording table standing in for OpenGL.
#include "Source/GLContext.h"

#include <gtest/gtest.h>

#include "Source/OpenGLRecording.h"

namespace {

// Shared log that the fake hooks append to as "verb name"; it outlives each test, so SetUp empties
// it, and tests compare it with an expected list to see which platform calls happened and in what
// order.
std::vector<std::string> events;

// Fake platform context: each hook only logs itself; creation remembers the device and reports
// software acceleration, and destruction forgets both.
class TFakeContext : public TGLContext {
public:
    explicit TFakeContext(std::string name = "A") : name_(std::move(name)) {}
    // Disposal is started here, while this class still exists, because virtual calls made from the
    // base destructor would no longer reach the hooks below.
    ~TFakeContext() override { DisposeNativeOnDestruction(); }
    bool IsCreated() const override { return created_; }
    void PresentFrame() override { events.push_back("present " + name_); }
    TWindowHandle DeviceOf() const override { return device_; }
    // When set, DoActivate throws before logging anything, so tests can check that a failed
    // activation leaves the count and the current context untouched.
    bool failActivation = false;

protected:
    void DoActivate() override {
        // LifeCycleErrors compares this text verbatim with what MakeCurrent lets through.
        if (failActivation) throw EGLContext("Context activation failed: 5, refused");
        events.push_back("activate " + name_);
    }
    void DoDeactivate() override { events.push_back("deactivate " + name_); }
    void DoCreateContext(TWindowHandle device) override {
        events.push_back("create " + name_);
        created_ = true;
        device_ = device;
        // NestedActivation expects akSoftware once created, and DisposingHands expects akUnknown
        // again after disposal.
        SetAccelKind(akSoftware);
    }
    void DoShareLists(TGLContext* other) override {
        // The cast holds because every context these tests share lists with is a TFakeContext.
        events.push_back("share " + name_ + " " + static_cast<TFakeContext*>(other)->name_);
    }
    void DoDestroyContext() override {
        events.push_back("destroy " + name_);
        created_ = false;
        device_ = 0;
    }

private:
    std::string name_;
    bool created_ = false;
    TWindowHandle device_ = 0;
};

class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    // Every test must end with no context current, which catches any unbalanced MakeCurrent or
    // DoneCurrent.
    void TearDown() override { EXPECT_EQ(CurrentGLContext(), nullptr); }
    TGLRecordingTable rec;
};

// Returns the message of a thrown Exception (or subclass) so EXPECT_EQ can compare texts; any
// other exception type propagates, and no throw yields "no exception".
template <typename F> std::string MessageOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no exception";
}

TEST_F(GLContextTest, StartsWithTheRequestedDefaults) {
    TFakeContext c;
    EXPECT_EQ(c.ColorBits(), 32);
    EXPECT_EQ(c.AlphaBits() + c.DepthBits() + c.StencilBits() + c.AccumBits() + c.AuxBuffers(), 0);
    EXPECT_EQ(c.AntiAliasing(), aaDefault);
    EXPECT_TRUE(c.Options().Empty());
    // A context not yet created reports akUnknown; only DoCreateContext sets a kind.
    EXPECT_EQ(c.AccelKind(), akUnknown);
    EXPECT_FALSE(c.IsActive());
}

TEST_F(GLContextTest, RequestedValuesCannotChangeWhileActive) {
    TFakeContext c;
    c.CreateOnDevice(7);
    // Setters are refused only while the context is active; this one comes before MakeCurrent and
    // sticks, as the check for 24 below shows.
    c.SetDepthBits(24); // inactive: fine
    c.MakeCurrent();
    const std::vector<std::function<void()>> setters = {
        [&] { c.SetColorBits(16); },      [&] { c.SetAlphaBits(8); },        [&] { c.SetDepthBits(16); },
        [&] { c.SetStencilBits(8); },     [&] { c.SetAccumBits(16); },       [&] { c.SetAuxBuffers(1); },
        [&] { c.SetAntiAliasing(aa4x); }, [&] { c.SetOptions({soStereo}); },
    };
    // Every setter must throw the same message, and none may have changed its value by the time
    // DoneCurrent is called.
    for (const auto& set : setters)
        EXPECT_EQ(MessageOf(set), "Cannot alter an active context");
    c.DoneCurrent();
    EXPECT_EQ(c.ColorBits(), 32);
    EXPECT_EQ(c.DepthBits(), 24);
    EXPECT_EQ(c.AntiAliasing(), aaDefault);
    EXPECT_TRUE(c.Options().Empty());
}

TEST_F(GLContextTest, NestedActivationReachesThePlatformOnceEachWay) {
    TFakeContext c;
    c.CreateOnDevice(7);
    EXPECT_EQ(c.AccelKind(), akSoftware);
    EXPECT_EQ(c.DeviceOf(), 7u);
    // Three nested activations, yet the log shows a single "activate A": the count nests and the
    // platform is bound only once.
    for (int i = 0; i < 3; ++i)
        c.MakeCurrent();
    EXPECT_EQ(CurrentGLContext(), &c);
    for (int i = 0; i < 3; ++i)
        c.DoneCurrent();
    EXPECT_FALSE(c.IsActive());
    EXPECT_EQ(CurrentGLContext(), nullptr);
    // A fourth DoneCurrent beyond the three is refused rather than taking the count below zero.
    EXPECT_EQ(MessageOf([&] { c.DoneCurrent(); }), "Unbalanced context activations");
    EXPECT_EQ(events, (std::vector<std::string>{"create A", "activate A", "deactivate A"}));
    // The count stayed at 0: one activation is balanced again.
    c.MakeCurrent();
    c.DoneCurrent();
}

TEST_F(GLContextTest, LifeCycleErrors) {
    TFakeContext a("A"), b("B");
    EXPECT_EQ(MessageOf([&] { a.MakeCurrent(); }), "Context not created");
    EXPECT_EQ(MessageOf([&] { a.ShareListsWith(&b); }), "Context not created");
    a.CreateOnDevice(1);
    // A second creation is refused whether it targets a device or is offscreen.
    EXPECT_EQ(MessageOf([&] { a.CreateOnDevice(1); }), "Context already created");
    EXPECT_EQ(MessageOf([&] { a.CreateOffscreen(1, 8, 8); }), "Context already created");
    // A failed activation leaves the count and the current context as they were.
    a.failActivation = true;
    EXPECT_EQ(MessageOf([&] { a.MakeCurrent(); }), "Context activation failed: 5, refused");
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(CurrentGLContext(), nullptr);
}

TEST_F(GLContextTest, AnotherContextBecomesCurrentWithoutTouchingTheFirstCount) {
    TFakeContext a("A"), b("B");
    a.CreateOnDevice(1);
    b.CreateOnDevice(2);
    a.MakeCurrent();
    // The switch to b logs no "deactivate A": a keeps its count of one while b becomes current.
    b.MakeCurrent();
    EXPECT_EQ(CurrentGLContext(), &b);
    EXPECT_TRUE(a.IsActive());
    b.DoneCurrent();
    // a still counts one activation but is not the current context: nesting on it now is a
    // programming error.
    EXPECT_THROW(a.MakeCurrent(), EAssertionFailed);
    EXPECT_EQ(events,
              (std::vector<std::string>{"create A", "create B", "activate A", "activate B", "deactivate B"}));
}

TEST_F(GLContextTest, RegistrationIsCheckedBothWays) {
    // Contexts register themselves on construction, so the count rises by one while c lives.
    const int before = ContextManager().ContextCount();
    {
        TFakeContext c;
        EXPECT_EQ(ContextManager().ContextCount(), before + 1);
        // Adding an already registered context throws, and so does dropping one that is not
        // registered.
        EXPECT_EQ(MessageOf([&] { ContextManager().AddContext(&c); }), "Invalid context registration");
        ContextManager().DropContext(&c);
        EXPECT_EQ(MessageOf([&] { ContextManager().DropContext(&c); }), "Invalid context registration");
        // Re-registered so that the destructor's deregistration succeeds and the count returns to
        // before.
        ContextManager().AddContext(&c); // back, for its destructor
    }
    EXPECT_EQ(ContextManager().ContextCount(), before);
}

TEST_F(GLContextTest, NewContextMakesOneOfTheFirstRegisteredClass) {
    TGLContextManager& m = ContextManager();
    m.RegisterContextClass("first", [] { return std::make_unique<TFakeContext>("first"); });
    m.RegisterContextClass("second", [] { return std::make_unique<TFakeContext>("second"); });
    // The first factory for a name is kept, so NewContext below logs "create first", never "create
    // again".
    m.RegisterContextClass("first", [] { return std::make_unique<TFakeContext>("again"); }); // ignored
    auto c = m.NewContext();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Manager(), &m);
    c->CreateOnDevice(3);
    EXPECT_EQ(events.back(), "create first");
    m.UnregisterContextClass("first");
    m.UnregisterContextClass("second");
    // With every class unregistered, NewContext has nothing to build and returns nullptr.
    EXPECT_EQ(m.NewContext(), nullptr);
}

TEST_F(GLContextTest, HandlesAllocateInTheCurrentContextAndReleaseThere) {
    TFakeContext a;
    a.CreateOnDevice(1);
    TGLListHandle list;
    TGLTextureHandle texture;
    a.MakeCurrent();
    // The recording table hands out 1 as the first name of each kind, and the current context
    // becomes the owner.
    list.AllocateOnCurrent();
    texture.AllocateOnCurrent();
    EXPECT_EQ(list.GLName(), 1u);
    EXPECT_EQ(texture.GLName(), 1u);
    EXPECT_EQ(list.OwnerContext(), &a);
    rec.Clear();
    list.ReleaseHandle();
    texture.ReleaseHandle();
    list.ReleaseHandle(); // nameless: nothing
    a.DoneCurrent();
    // Each release drains errors before its deletion and checks after it; the texture also asks
    // glIsTexture first; the second list release adds nothing because the handle is already
    // nameless.
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{"glGetError()", "glDeleteLists(1, 1)", "glGetError()", "glGetError()",
                                        "glIsTexture(1)", "glDeleteTextures(1, {1})", "glGetError()"}));
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(list.OwnerContext(), nullptr);
}

TEST_F(GLContextTest, AllocationNeedsACurrentContextAndNoName) {
    TGLListHandle list;
    // Without a current context, allocation is an assertion failure, as is a second allocation on
    // a handle that already has a name.
    EXPECT_THROW(list.AllocateOnCurrent(), EAssertionFailed);
    TFakeContext a;
    a.CreateOnDevice(1);
    a.MakeCurrent();
    list.AllocateOnCurrent();
    EXPECT_THROW(list.AllocateOnCurrent(), EAssertionFailed);
    a.DoneCurrent();
}

TEST_F(GLContextTest, DisposingHandsNamesToASharingPartnerOrDeletesThem) {
    TFakeContext a("A"), b("B");
    a.CreateOnDevice(1);
    b.CreateOnDevice(2);
    a.ShareListsWith(&b);
    EXPECT_TRUE(b.SharesWith(&a));
    TGLListHandle list;
    TGLTextureHandle texture;
    a.MakeCurrent();
    list.AllocateOnCurrent();
    texture.AllocateOnCurrent();
    a.DoneCurrent();

    rec.Clear();
    // a has a sharing partner, so its names pass to b unchanged: nothing is deleted, the owners
    // become b, and the sharing link is dropped.
    a.DisposeNative();
    EXPECT_FALSE(a.IsCreated());
    EXPECT_EQ(a.AccelKind(), akUnknown);
    EXPECT_EQ(list.OwnerContext(), &b);
    EXPECT_EQ(texture.OwnerContext(), &b);
    EXPECT_EQ(list.GLName(), 1u);
    EXPECT_TRUE(rec.Texts().empty()); // nothing deleted
    EXPECT_FALSE(b.SharesWith(&a));

    // b has no partner left: its names go, the handle objects stay, nameless.
    b.DisposeNative();
    // Exactly one deletion of each kind; the handle objects survive with name 0.
    EXPECT_EQ(rec.Count("glDeleteLists"), 1);
    EXPECT_EQ(rec.Count("glDeleteTextures"), 1);
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(texture.OwnerContext(), nullptr);
    rec.Clear();
    list.ReleaseHandle();
    EXPECT_TRUE(rec.Texts().empty());

    // An orphaned handle may allocate again in another context.
    TFakeContext c("C");
    c.CreateOnDevice(3);
    c.MakeCurrent();
    // A handle left with no name and no owner allocates in c like a new one.
    list.AllocateOnCurrent();
    EXPECT_EQ(list.OwnerContext(), &c);
    c.DoneCurrent();
}

// The visit switches the binding directly: the context that was current keeps its activations, however
// deep, and is bound again afterwards.
TEST_F(GLContextTest, ReleaseFromAnUnrelatedCurrentContextVisitsTheOwner) {
    // Depth 1 and 2 give the same events: b's nesting does not change how often A is bound,
    // unbound or B bound again.
    for (int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        TFakeContext a("A"), b("B");
        a.CreateOnDevice(1);
        b.CreateOnDevice(2);
        TGLListHandle list;
        a.MakeCurrent();
        list.AllocateOnCurrent();
        a.DoneCurrent();
        for (int i = 0; i < depth; ++i)
            b.MakeCurrent();
        events.clear();
        rec.Clear();
        list.ReleaseHandle();
        EXPECT_EQ(events, (std::vector<std::string>{"activate A", "deactivate A", "activate B"}));
        EXPECT_EQ(rec.Count("glDeleteLists"), 1);
        EXPECT_EQ(CurrentGLContext(), &b);
        for (int i = 0; i < depth; ++i)
            b.DoneCurrent();
        EXPECT_EQ(CurrentGLContext(), nullptr);
    }
}

// An owner still active further out while another context is current is bound for the deletion and then
// left as it was found: active, not current.
TEST_F(GLContextTest, ReleaseWhileTheOwnerIsActiveButNotCurrent) {
    // true: b is current on top of a's activation; false: b has ended, nothing is current and a is
    // still active.
    for (bool otherCurrent : {true, false}) {
        SCOPED_TRACE(otherCurrent);
        TFakeContext a("A"), b("B");
        a.CreateOnDevice(1);
        b.CreateOnDevice(2);
        TGLListHandle list;
        a.MakeCurrent();
        list.AllocateOnCurrent();
        b.MakeCurrent();
        if (!otherCurrent) b.DoneCurrent();
        events.clear();
        list.ReleaseHandle();
        EXPECT_EQ(0u, list.GLName());
        EXPECT_EQ(otherCurrent ? &b : nullptr, CurrentGLContext());
        // With b current, A is bound and then B is bound again without deactivating A; with
        // nothing current, A is bound and deactivated.
        const std::vector<std::string> expected =
            otherCurrent ? std::vector<std::string>{"activate A", "activate B"}
                         : std::vector<std::string>{"activate A", "deactivate A"};
        EXPECT_EQ(expected, events);
        if (otherCurrent) b.DoneCurrent();
        // A's destruction ends its outstanding activation with it.
    }
}

TEST_F(GLContextTest, ReleaseFromASharingContextDeletesDirectly) {
    TFakeContext a("A"), b("B");
    a.CreateOnDevice(1);
    b.CreateOnDevice(2);
    a.ShareListsWith(&b);
    TGLTextureHandle texture;
    a.MakeCurrent();
    texture.AllocateOnCurrent();
    a.DoneCurrent();
    b.MakeCurrent();
    events.clear();
    texture.ReleaseHandle();
    // a and b share names, so b deletes the texture itself with no activation events.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(rec.Count("glDeleteTextures"), 1);
    b.DoneCurrent();
}

TEST_F(GLContextTest, DisposeNativeRestoresTheContextThatWasCurrent) {
    for (int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        TFakeContext a("A"), b("B");
        a.CreateOnDevice(1);
        b.CreateOnDevice(2);
        for (int i = 0; i < depth; ++i)
            b.MakeCurrent();
        events.clear();
        a.DisposeNative();
        // A is bound to delete its names, unbound and destroyed, and then B, which was current, is
        // bound again once.
        EXPECT_EQ(events,
                  (std::vector<std::string>{"activate A", "deactivate A", "destroy A", "activate B"}));
        EXPECT_EQ(CurrentGLContext(), &b);
        for (int i = 0; i < depth; ++i)
            b.DoneCurrent();
        EXPECT_EQ(CurrentGLContext(), nullptr);
    }
}

// A handle that stays with its context when it dies, whose deletion can be made to fail.
class TStayingHandle : public TGLVirtualHandle {
public:
    // Returning false keeps this handle out of the hand-over to a sharing partner, so disposal
    // must delete it in a.
    bool CanMoveToSharedContext() const override { return false; }
};

TEST_F(GLContextTest, AFailedDeletionLeavesDisposeNativeConsistent) {
    TFakeContext a("A"), b("B");
    a.CreateOnDevice(1);
    b.CreateOnDevice(2);
    a.ShareListsWith(&b);
    TStayingHandle staying;
    staying.SetOnCreateName([](TGLVirtualHandle*, GLuint& name) { name = 7; });
    // Name 7 gets the handle listed by a, and its deletion handler throws, so disposing a meets a
    // failure midway.
    staying.SetOnDeleteName([](TGLVirtualHandle*, GLuint&) { throw Exception("refused"); });
    TGLListHandle moving;
    a.MakeCurrent();
    staying.AllocateOnCurrent();
    moving.AllocateOnCurrent();
    a.DoneCurrent();

    // The exception from the deletion handler comes out of DisposeNative unchanged.
    EXPECT_EQ(MessageOf([&] { a.DisposeNative(); }), "refused");
    // Not left current, the failed handle nameless, the moved one listed by its new owner only.
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(staying.GLName(), 0u);
    EXPECT_EQ(staying.OwnerContext(), nullptr);
    EXPECT_EQ(moving.OwnerContext(), &b);

    // A second disposal finds nothing of the first one's handles.
    events.clear();
    rec.Clear();
    // The second disposal binds, unbinds and destroys A, and finds neither handle to delete again.
    a.DisposeNative();
    EXPECT_FALSE(a.IsCreated());
    EXPECT_EQ(events, (std::vector<std::string>{"activate A", "deactivate A", "destroy A"}));
    EXPECT_EQ(moving.OwnerContext(), &b);
    b.MakeCurrent();
    moving.ReleaseHandle();
    b.DoneCurrent();
    // The moved list, released from b, gives exactly one list deletion.
    EXPECT_EQ(rec.Count("glDeleteLists"), 1);
}

TEST_F(GLContextTest, VirtualHandlesAskUserCode) {
    TFakeContext a;
    a.CreateOnDevice(1);
    GLuint deleted = 0;
    TGLVirtualHandle handle;
    handle.SetOnCreateName([](TGLVirtualHandle*, GLuint& name) { name = 42; });
    handle.SetOnDeleteName([&](TGLVirtualHandle*, GLuint& name) { deleted = name; });
    a.MakeCurrent();
    handle.AllocateOnCurrent();
    EXPECT_EQ(handle.GLName(), 42u);
    handle.ReleaseHandle();
    EXPECT_EQ(deleted, 42u);
    // Without a creation handler the name stays 0 and the handle is not listed anywhere.
    TGLVirtualHandle empty;
    // a is current, but with no creation handler the name stays 0 and no context lists the handle.
    empty.AllocateOnCurrent();
    EXPECT_EQ(empty.GLName(), 0u);
    EXPECT_EQ(empty.OwnerContext(), nullptr);
    a.DoneCurrent();
}

TEST_F(GLContextTest, DeletionErrorsSurfaceAndLeaveTheHandleNameless) {
    TFakeContext a;
    a.CreateOnDevice(1);
    TGLListHandle list;
    a.MakeCurrent();
    list.AllocateOnCurrent();
    // The first queued value answers the drain before deletion and the second answers the check
    // after it, so the release throws yet clears the name.
    rec.QueueErrors({GL_NO_ERROR, GL_INVALID_VALUE}); // the drain sees none, the check sees one
    EXPECT_EQ(MessageOf([&] { list.ReleaseHandle(); }), "invalid value");
    EXPECT_EQ(list.GLName(), 0u);
    a.DoneCurrent();
}

TEST_F(GLContextTest, AHandleWhoseReleaseFailsStillDiesQuietly) {
    // Each way the release in a destructor can fail: an OpenGL error, user code, and making the owner
    // current for the deletion.
    const std::vector<std::function<void(TFakeContext&, TGLVirtualHandle&)>> failures = {
        [&](TFakeContext&, TGLVirtualHandle&) {
            rec.QueueErrors({GL_NO_ERROR, GL_INVALID_VALUE});
        },
        [](TFakeContext&, TGLVirtualHandle& h) {
            h.SetOnDeleteName([](TGLVirtualHandle*, GLuint&) { throw Exception("refused"); });
        },
        [](TFakeContext& owner, TGLVirtualHandle&) { owner.failActivation = true; },
    };
    for (const auto& fail : failures) {
        TFakeContext a("A"), b("B");
        a.CreateOnDevice(1);
        b.CreateOnDevice(2);
        auto handle = std::make_unique<TGLVirtualHandle>();
        handle->SetOnCreateName([](TGLVirtualHandle*, GLuint& name) { name = 5; });
        a.MakeCurrent();
        handle->AllocateOnCurrent();
        a.DoneCurrent();
        b.MakeCurrent();
        // The failure is set up while b is current, so the release in the destructor has to reach
        // a to delete.
        fail(a, *handle);
        // The destructor releases the handle; each failure must be swallowed, leaving a inactive
        // and b still current.
        handle.reset(); // a failure here must not end the process
        EXPECT_FALSE(a.IsActive());
        EXPECT_EQ(CurrentGLContext(), &b);
        b.DoneCurrent();
        // Cleared so that a's own destructor can still activate it to dispose.
        a.failActivation = false;
    }
}

TEST_F(GLContextTest, TexturesThatAreNoLongerTexturesAreNotDeleted) {
    TFakeContext a;
    a.CreateOnDevice(1);
    TGLTextureHandle texture;
    a.MakeCurrent();
    texture.AllocateOnCurrent();
    GLuint name = texture.GLName();
    // Deleted directly, so the name no longer denotes a texture; the release's glIsTexture check
    // sees this and issues no glDeleteTextures.
    gl::DeleteTextures(1, &name); // behind the handle's back
    rec.Clear();
    texture.ReleaseHandle();
    EXPECT_EQ(rec.Count("glDeleteTextures"), 0);
    a.DoneCurrent();
}

} // namespace
