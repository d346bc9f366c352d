// The render traversal: the order children are drawn in, visibility, culling, display lists, selection
// names, materials, camera invariance, axes; and whole frames through a buffer and its camera, with the
// render record they fill. OpenGL is the recording table.
#include "Source/Base/XOpenGL.h"
#include "Source/GLObjects.h"
#include "Source/GLStateCache.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Global record of probe names in draw order, filled by TProbe::BuildGeometry; it outlives each
// test, so SetUp and Render clear it to make every check see one traversal only.
std::vector<std::string> drawn;

// Notes its name when its geometry is drawn; may pose as blended, never culled or listed.
class TProbe : public TGLBaseSceneObject {
    TABLETS_CLASS(TProbe)
public:
    // immediate adds osfImmediate, and passing false is what makes a probe go through a display
    // list (the list test below sees glNewList only then); neverCulled adds osfNeverCulled, which
    // keeps the probe at (9, 9, 9) drawn under object-based culling.
    explicit TProbe(TComponent* owner, bool immediate = true, bool neverCulled = false)
        : TGLBaseSceneObject(owner) {
        if (immediate) IncludeStyle(osfImmediate);
        if (neverCulled) IncludeStyle(osfNeverCulled);
    }
    // The throw comes before the name is noted, so a failing probe never shows in drawn; the empty
    // GL_POINTS pair still gives the recording table a glBegin to find inside compiled lists.
    void BuildGeometry(TRenderContextInfo&) override {
        if (fail) throw std::runtime_error("geometry failed");
        drawn.push_back(Name());
        gl::Begin(GL_POINTS);
        gl::End();
    }
    // Read by the osRenderBlendedLast sorting, which puts blended children after the opaque ones.
    bool IsBlended() const override { return blended; }
    bool blended = false;
    bool fail = false;
};

// Geometry with a texture coordinate, drawn through a display list.
class TTexturedProbe : public TGLBaseSceneObject {
    TABLETS_CLASS(TTexturedProbe)
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    // The coordinate reaches the recording only while texture coordinates are routed to the main
    // table: under the null routing the compiled list holds no glTexCoord2f, as the list test
    // below shows.
    void BuildGeometry(TRenderContextInfo&) override {
        gl::Begin(GL_POINTS);
        RoutedTexCoord2f(0.5f, 1);
        gl::Vertex3f(0, 0, 0);
        gl::End();
    }
};

class Traversal : public ::testing::Test {
protected:
    // The record points at this fixture's scene and state cache; sorting and culling defaults are
    // set here so each test starts from the same traversal rules whatever an earlier test changed.
    void SetUp() override {
        drawn.clear();
        rci.OwnerScene = &scene;
        rci.StateCache = &cache;
        rci.SortingMode = osRenderBlendedLast;
        rci.CullingMode = vcNone;
    }
    // The probe is owned by the fixture's form and appended as the parent's last child; only x, y
    // and z of the position are used.
    TProbe* Probe(TGLBaseSceneObject* parent, const std::string& name, THomogVec4 position = {0, 0, 0, 1},
                  bool immediate = true, bool neverCulled = false) {
        auto* probe = new TProbe(&form, immediate, neverCulled);
        probe->SetName(name);
        probe->Position().SetPoint(position.x, position.y, position.z);
        parent->AppendChild(probe);
        return probe;
    }
    // Both the name log and the call recording are emptied first, so expectations count only this
    // call's output; RenderNode draws the object itself before its children, which is why "parent"
    // always leads.
    void Render(TGLBaseSceneObject* object) {
        drawn.clear();
        rec.Clear();
        object->RenderNode(rci);
    }

    TGLRecordingTable rec;
    TCurrentStubContext current;
    TComponent form{nullptr};
    // Owned by the form, like every probe, so the whole tree goes with the fixture.
    TGLScene scene{&form};
    TGLStateCache cache;
    // The shared render record every Render call passes down; tests change its fields between
    // calls to switch pass, sorting, culling or proxy mode.
    TRenderContextInfo rci;
};

TEST_F(Traversal, ChildrenAreDrawnInTheOrderTheSortingModeAsks) {
    TProbe* parent = Probe(&scene.Objects(), "parent");
    // Distances from the eye at the origin: a 3, b 1 (blended), c 2, d 4 (blended).
    Probe(parent, "a", {3, 0, 0, 1});
    Probe(parent, "b", {0, 1, 0, 1})->blended = true;
    Probe(parent, "c", {0, 0, -2, 1});
    Probe(parent, "d", {0, -4, 0, 1})->blended = true;
    struct Case {
        TGLObjectsSorting mode;
        std::vector<std::string> order;
    };
    // Worked distances from the origin: a 3, b 1, c 2, d 4. Farthest first gives d a c b, nearest
    // first b c a d; blended last keeps opaque a and c in insertion order, then the blended ones
    // farthest first, d (4) before b (1).
    const Case cases[] = {
        {osNone, {"parent", "a", "b", "c", "d"}},
        {osRenderFarthestFirst, {"parent", "d", "a", "c", "b"}},
        {osRenderNearestFirst, {"parent", "b", "c", "a", "d"}},
        {osRenderBlendedLast, {"parent", "a", "c", "d", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        rci.SortingMode = c.mode;
        Render(parent);
        EXPECT_EQ(c.order, drawn);
        // The object's own mode wins over the record's, for its children only.
        rci.SortingMode = osNone;
        // The same case through the parent's own sorting mode, with the record set to osNone, must
        // give the same order and leave the record's mode unchanged afterwards.
        parent->SetObjectsSorting(c.mode);
        Render(parent);
        EXPECT_EQ(c.order, drawn);
        EXPECT_EQ(osNone, rci.SortingMode);
        // Back to osInherited so the next case is ruled by the record again.
        parent->SetObjectsSorting(osInherited);
    }
    // With several children to sort, an inherited mode in the record itself has nothing to inherit
    // from, and the traversal asserts.
    rci.SortingMode = osInherited;
    EXPECT_THROW(Render(parent), EAssertionFailed);
}

TEST_F(Traversal, ARangeOfOneChildIsDrawnUnsortedAndInvisibleSubtreesAreSkipped) {
    TProbe* parent = Probe(&scene.Objects(), "parent");
    TProbe* a = Probe(parent, "a");
    Probe(a, "a1");
    Probe(parent, "b");
    rci.SortingMode = osInherited; // never consulted for a single child
    // Indices are first and last child, inclusive: (1, 1) draws only "b", and (1, 0) is an empty
    // range that draws nothing.
    parent->DrawChildren(1, 1, rci);
    EXPECT_EQ(std::vector<std::string>{"b"}, drawn);
    drawn.clear();
    parent->DrawChildren(1, 0, rci);
    EXPECT_TRUE(drawn.empty());

    rci.SortingMode = osNone;
    // Hiding a also hides its child a1, since the walk skips an invisible subtree whole.
    a->SetVisible(false);
    Render(parent);
    EXPECT_EQ((std::vector<std::string>{"parent", "b"}), drawn);
}

TEST_F(Traversal, EachObjectDrawsInItsOwnFrameAndLoadsItsNameWhenSelecting) {
    TProbe* parent = Probe(&scene.Objects(), "parent", {1, 2, 3, 1});
    TProbe* child = Probe(parent, "child", {0, 0, 1, 1});
    Render(parent);
    // Each object pushes, multiplies in its local transform, draws, draws its children inside that
    // frame, then pops; the child's push and pop nest inside the parent's.
    EXPECT_EQ((std::vector<std::string>{"glPushMatrix()", "glMultMatrixf", "glBegin(GL_POINTS)", "glEnd()",
                                        "glPushMatrix()", "glMultMatrixf", "glBegin(GL_POINTS)", "glEnd()",
                                        "glPopMatrix()", "glPopMatrix()"}),
              [&] {
                  std::vector<std::string> texts;
                  for (const TGLCall& call : rec.Calls())
                      texts.push_back(call.name == "glMultMatrixf" ? call.name : call.Text());
                  return texts;
              }());
    EXPECT_EQ(parent->LocalTransform(), MatrixArg(rec.Named("glMultMatrixf")[0]));
    EXPECT_EQ(child->LocalTransform(), MatrixArg(rec.Named("glMultMatrixf")[1]));

    // In the selection pass every object loads its own name before drawing; the scene maps each
    // name back to the object.
    rci.Pass = rpSelect;
    Render(parent);
    const std::vector<TGLCall> names = rec.Named("glLoadName");
    ASSERT_EQ(2u, names.size());
    const auto name = [](const TGLCall& call) { return static_cast<std::uint32_t>(call.args[0].value); };
    EXPECT_EQ(parent, scene.ObjectOfSelectionName(name(names[0])));
    EXPECT_EQ(child, scene.ObjectOfSelectionName(name(names[1])));

    // Through a proxy the name is pushed above the proxy's own, and popped after.
    rci.ViaProxy = true;
    // Through a proxy no glLoadName is issued, only a push of the child's name and the matching
    // pop.
    Render(child);
    EXPECT_EQ((std::vector<std::string>{"glPushName(" + std::to_string(name(names[1])) + ")", "glPopName()"}),
              rec.Texts({"glPushName", "glPopName", "glLoadName"}));
}

TEST_F(Traversal, GeometryIsCompiledOnceAndRecompiledUnderTheSameName) {
    // Not immediate, so its geometry goes into a display list.
    TProbe* listed = Probe(&scene.Objects(), "listed", {0, 0, 0, 1}, false);
    const auto lists = [&] { return rec.Texts({"glNewList", "glEndList", "glCallList", "glBegin"}); };
    Render(listed);
    // First render compiles list 1 with GL_COMPILE and then calls it; the second only calls it;
    // after ReportStructureChange the list is rebuilt under the same number 1.
    EXPECT_EQ((std::vector<std::string>{"glNewList(1, GL_COMPILE)", "glBegin(GL_POINTS)", "glEndList()",
                                        "glCallList(1)"}),
              lists());
    Render(listed);
    EXPECT_EQ(std::vector<std::string>{"glCallList(1)"}, lists());
    listed->ReportStructureChange();
    Render(listed);
    EXPECT_EQ((std::vector<std::string>{"glNewList(1, GL_COMPILE)", "glBegin(GL_POINTS)", "glEndList()",
                                        "glCallList(1)"}),
              lists());

    // A failing build still closes the list.
    listed->ReportStructureChange();
    // The throw comes after glNewList, so no glBegin is recorded, yet glEndList is still issued
    // before the exception leaves the render.
    listed->fail = true;
    EXPECT_THROW(Render(listed), std::runtime_error);
    EXPECT_EQ((std::vector<std::string>{"glNewList(1, GL_COMPILE)", "glEndList()"}), lists());
}

// A selection pass drops texture coordinates: a list compiled then must not stand in for the geometry
// in the frames that follow, which need them.
TEST_F(Traversal, AListCompiledWhileTexCoordsGoNowhereServesOnlyWhileTheyStillDo) {
    auto* textured = new TTexturedProbe(&form);
    scene.Objects().AppendChild(textured);
    const auto lists = [&] { return rec.Texts({"glNewList", "glTexCoord2f", "glCallList"}); };
    const std::vector<std::string> compiledBare = {"glNewList(1, GL_COMPILE)", "glCallList(1)"};
    const std::vector<std::string> compiledWithCoords = {"glNewList(1, GL_COMPILE)", "glTexCoord2f(0.5, 1)",
                                                         "glCallList(1)"};
    // Compiled under the null routing the list lacks coordinates; it is reused while the routing
    // stays null, but switching to main must compile it again, now with glTexCoord2f(0.5, 1).
    RouteTexCoordsToNull();
    Render(textured);
    EXPECT_EQ(compiledBare, lists());
    Render(textured);
    EXPECT_EQ(std::vector<std::string>{"glCallList(1)"}, lists());
    RouteTexCoordsToMain();
    Render(textured);
    EXPECT_EQ(compiledWithCoords, lists());
    // A list with coordinates serves every pass, as before.
    RouteTexCoordsToNull();
    // A list compiled with coordinates is then reused under either routing.
    Render(textured);
    EXPECT_EQ(std::vector<std::string>{"glCallList(1)"}, lists());
    RouteTexCoordsToMain();
    Render(textured);
    EXPECT_EQ(std::vector<std::string>{"glCallList(1)"}, lists());
    // Ends with the null routing the test set at its start.
    RouteTexCoordsToNull();
}

// Planes of the box -1 <= x, y, z <= 1 in the record's frustum.
void BoxFrustum(TRenderContextInfo& rci) {
    const THomogVec4 planes[6] = {{1, 0, 0, 1}, {0, -1, 0, 1}, {-1, 0, 0, 1},
                                  {0, 1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
        rci.Clip.FrustumPlanes[i] = planes[i];
}

TEST_F(Traversal, ObjectBasedCullingTestsEachObjectsOwnSphere) {
    BoxFrustum(rci);
    rci.CullingMode = vcObjectBased;
    TGLBaseSceneObject& root = scene.Objects();
    Probe(&root, "inside", {0, 0, 0, 1});
    // Its sphere reaches from 1.8 - 0.866 = 0.934 to 2.666 on x, overlapping the box's x <= 1, so
    // it is drawn.
    Probe(&root, "touching", {1.8f, 0, 0, 1}); // radius 0.866
    TProbe* outside = Probe(&root, "outside", {5, 0, 0, 1});
    Probe(outside, "back inside", {-5, 0, 0, 1});
    Probe(&root, "never culled", {9, 9, 9, 1}, true, true);
    rci.SortingMode = osNone;
    // Object-based culling tests each object alone: "outside" at x = 5 is dropped, but its child
    // at -5 relative to it sits at the world origin and is still drawn.
    Render(&root);
    EXPECT_EQ((std::vector<std::string>{"inside", "touching", "back inside", "never culled"}), drawn);

    // The hierarchy's box includes the children's, so a group is kept for what it carries.
    rci.CullingMode = vcHierarchical;
    Render(&root);
    // Hierarchical culling tests a box that includes the children's, so "outside" is kept because
    // its child is inside.
    EXPECT_EQ((std::vector<std::string>{"inside", "touching", "outside", "back inside", "never culled"}),
              drawn);
    // Moved to 5 relative, the child stands at world x = 10, and now both the group and its child
    // are culled.
    outside->Children(0)->Position().SetPoint(5, 0, 0);
    Render(&root);
    EXPECT_EQ((std::vector<std::string>{"inside", "touching", "never culled"}), drawn);

    // An object's own mode rules its children.
    rci.CullingMode = vcObjectBased;
    // The root's own vcNone rules its children, so all five probes are drawn, and the record's
    // mode is left as it was.
    root.SetVisibilityCulling(vcNone);
    Render(&root);
    EXPECT_EQ(5u, drawn.size());
    EXPECT_EQ(vcObjectBased, rci.CullingMode);
}

TEST_F(Traversal, MaterialsAreAppliedOutsideTheSelectionPass) {
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    Render(cube);
    // Drawing the cube applies its material and marks it as the scene's currently rendered object;
    // with SkipMaterials no glMaterialfv is issued but the geometry is still drawn once.
    EXPECT_GT(rec.Count("glMaterialfv"), 0);
    EXPECT_EQ(cube, scene.CurrentlyRenderedObject());
    rci.SkipMaterials = true;
    Render(cube);
    EXPECT_EQ(0, rec.Count("glMaterialfv"));
    EXPECT_EQ(1, rec.Count("glBegin"));
}

TEST_F(Traversal, CameraInvariantObjectsDrawAroundTheEyeOrFixedToIt) {
    TGLSceneBuffer buffer(nullptr);
    TMatrix4x4 view = IdentityHmgMatrix;
    // The view moves the world 10 along -z, matching an eye at (0, 0, 10).
    view[3] = {0, 0, -10, 1};
    buffer.PushViewMatrix(view);
    rci.OwnerBuffer = &buffer;
    rci.ViewMatrixRef = &buffer.ViewMatrixRef();
    rci.EyePosition = {0, 0, 10, 1};
    auto* sky = scene.Objects().AddNewChild<TGLDummyCube>();
    sky->SetCamInvarianceMode(cimPosition);
    sky->Position().SetPoint(0, 1, 0);
    TMatrix4x4 seenByChild{};
    class TWatcher : public TProbe {
    public:
        TWatcher(TComponent* owner, TGLSceneBuffer& buffer, TMatrix4x4& seen)
            : TProbe(owner), buffer_(buffer), seen_(seen) {}
        // Keeps the buffer's model-view as the child sees it while drawing, to show which matrix
        // the children receive.
        void BuildGeometry(TRenderContextInfo&) override { seen_ = buffer_.ModelViewMatrix(); }

    private:
        TGLSceneBuffer& buffer_;
        TMatrix4x4& seen_;
    };
    sky->AppendChild(new TWatcher(&form, buffer, seenByChild));
    // glGetFloatv on the model-view matrix returns sixteen 3s, a value no computed matrix here
    // has, so finding it in the child's view proves the children got the read-back matrix.
    rec.SetFloats(GL_MODELVIEW_MATRIX, std::vector<GLfloat>(16, 3.0f));
    Render(sky);
    std::vector<std::string> steps;
    for (const TGLCall& call : rec.Calls())
        if (call.name != "glBegin" && call.name != "glEnd") steps.push_back(call.name);
    // The object's own step, then the invariant frame built from the view and the eye, read back for the
    // children, who step in their own frames inside it.
    EXPECT_EQ((std::vector<std::string>{"glPushMatrix", "glMultMatrixf", "glPushMatrix", "glLoadMatrixf",
                                        "glTranslatef", "glMultMatrixf", "glGetFloatv", "glPushMatrix",
                                        "glMultMatrixf", "glPopMatrix", "glPopMatrix", "glPopMatrix"}),
              steps);
    // cimPosition rebuilds the frame from the view and translates by the eye position (0, 0, 10)
    // before the object's own transform.
    EXPECT_EQ(std::vector<std::string>{"glTranslatef(0, 0, 10)"}, rec.Texts({"glTranslatef"}));
    EXPECT_EQ(view, MatrixArg(rec.Named("glLoadMatrixf")[0]));
    EXPECT_EQ(sky->LocalTransform(), MatrixArg(rec.Named("glMultMatrixf")[1]));
    EXPECT_EQ(3.0f, seenByChild[2][1]); // the matrix read back is the children's view
    // After the render the buffer's model-view is the view it had before.
    EXPECT_EQ(view, buffer.ModelViewMatrix());

    sky->SetCamInvarianceMode(cimOrientation);
    Render(sky);
    // cimOrientation starts from identity and flips y and z instead of loading the view.
    EXPECT_EQ((std::vector<std::string>{"glLoadIdentity()", "glScalef(1, -1, -1)"}),
              rec.Texts({"glLoadIdentity", "glScalef", "glLoadMatrixf"}));
    buffer.PopViewMatrix();
}

TEST_F(Traversal, AFailingDrawLeavesNoMatrixOrNameBehind) {
    TGLSceneBuffer buffer(nullptr);
    rci.OwnerBuffer = &buffer;
    rci.ViewMatrixRef = &buffer.ViewMatrixRef();
    auto* group = scene.Objects().AddNewChild<TGLDummyCube>();
    // The failing probe sits under a group, so each invariance mode and pass has pushed its
    // matrices and names before the throw.
    Probe(group, "failing")->fail = true;
    struct Case {
        TGLCameraInvarianceMode mode;
        TRenderPass pass;
        bool viaProxy;
    };
    const Case cases[] = {{cimNone, rpDraw, false},
                          {cimNone, rpSelect, true},
                          {cimPosition, rpDraw, false},
                          {cimOrientation, rpSelect, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        group->SetCamInvarianceMode(c.mode);
        rci.Pass = c.pass;
        rci.ViaProxy = c.viaProxy;
        EXPECT_THROW(Render(group), std::runtime_error);
        EXPECT_EQ(rec.Count("glPushMatrix"), rec.Count("glPopMatrix"));
        EXPECT_EQ(rec.Count("glPushName"), rec.Count("glPopName"));
        // Popping an empty view stack asserts, so the throw proves any view the group pushed was
        // popped again.
        EXPECT_THROW(buffer.PopViewMatrix(), EAssertionFailed); // the buffer's view stack is empty again
    }
}

// ---- Whole frames

class Frames : public StubBufferTest {
protected:
    // Clears the global name log, which probes in these frames may also fill.
    void SetUp() override {
        drawn.clear();
        StubBufferTest::SetUp();
    }
};

TEST_F(Frames, AFrameProjectsViewsLightsAndDrawsTheTree) {
    auto* light = scene.Objects().AddNewChild<TGLLightSource>();
    light->Position().SetPoint(0, 3, 0);
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    cube->Position().SetPoint(0, 0, 1);
    buffer.RenderFrame();
    std::vector<std::string> steps;
    for (const TGLCall& call : rec.Calls()) {
        const std::string& n = call.name;
        if (n == "glFrustum" || n == "gluLookAt" || (n == "glEnable" && call.args[0].text == "GL_LIGHT0") ||
            n == "glColorMask" || n == "glBegin" || n == "glAlphaFunc" || n == "glClear")
            steps.push_back(n == "glFrustum" || n == "gluLookAt" ? n : call.Text());
    }
    // One frame: clear both buffers, set projection and view, enable the light, unmask colour,
    // draw the cube's quads, then reset the colour mask and alpha function at the end of the
    // traversal.
    EXPECT_EQ(
        (std::vector<std::string>{
            "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)", "glFrustum", "gluLookAt",
            "glEnable(GL_LIGHT0)", "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)", "glBegin(GL_QUADS)",
            "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)", "glAlphaFunc(GL_GREATER, 0)"}),
        steps);
    EXPECT_TRUE(VecNear(buffer.EyePosition(), {0, 0, -2, 1}));
    EXPECT_NEAR(0.5905512f, camera->NearPlane(), 1e-6);
    EXPECT_EQ(camera, scene.CurrentCamera());
    EXPECT_EQ(&buffer, scene.CurrentBuffer());
    // The frame ends with alpha testing on and blending off.
    EXPECT_TRUE(buffer.StateCache().IsStateEnabled(gsAlphaTest));
    EXPECT_FALSE(buffer.StateCache().IsStateEnabled(gsBlend));
}

// On a screen of more than 96 dpi the viewport has as many more pixels and the camera is told the screen's
// resolution: frames and picks run with it as TargetDPI, and the view is the one 640 x 480 pixels show at
// 96 dpi. A resolution below 1 counts as 96.
TEST_F(Frames, TheScreensResolutionKeepsTheViewOfTheViewportsPhysicalSize) {
    struct Case {
        int dpi, width, height, wantDPI;
    };
    // Width and height grow with dpi / 96: at 120 dpi, 640 x 120 / 96 = 800 and 480 x 120 / 96 =
    // 600. Zero and negative resolutions read back as 96.
    const Case cases[] = {{96, 640, 480, 96},    {120, 800, 600, 120}, {144, 960, 720, 144},
                          {192, 1280, 960, 192}, {0, 640, 480, 96},    {-5, 640, 480, 96}};
    int seenDPI = 0;
    buffer.SetInitiateRendering([&](TObject*, TRenderContextInfo& rci) { seenDPI = rci.TargetDPI; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        buffer.SetScreenDPI(c.dpi);
        EXPECT_EQ(c.wantDPI, buffer.ScreenDPI());
        buffer.SetSize(c.width, c.height);
        rec.Clear();
        buffer.RenderFrame();
        EXPECT_EQ(c.wantDPI, seenDPI);
        EXPECT_EQ(c.wantDPI, buffer.TargetDPI());
        ASSERT_EQ(1u, rec.Named("glFrustum").size());
        const std::vector<double> frustum = ScalarArgs(rec.Named("glFrustum").at(0));
        // The same frustum for every case: the half width is 0.5 and the half height 0.5 x 480 /
        // 640 = 0.375, so more pixels do not widen the view.
        const std::vector<double> want = {-0.5, 0.5, -0.375, 0.375, 0.5905512, 100.5905512};
        ASSERT_EQ(want.size(), frustum.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(want[i], frustum[i], 1e-6) << i;

        // A pick from the objects' geometry (nothing reaches the driver) and a selection pass alike.
        seenDPI = 0;
        rec.Clear();
        (void)buffer.ObjectAt(c.width / 2, c.height / 2);
        EXPECT_EQ(c.wantDPI, seenDPI);
        EXPECT_TRUE(rec.Calls().empty());
        // The selection-pass pick does reach GL, with one frustum whose near plane matches the
        // frame's.
        buffer.SetPickMethod(pmSelectionPass);
        seenDPI = 0;
        (void)buffer.ObjectAt(c.width / 2, c.height / 2);
        buffer.SetPickMethod(pmGeometry);
        EXPECT_EQ(c.wantDPI, seenDPI);
        ASSERT_EQ(1u, rec.Named("glFrustum").size());
        EXPECT_NEAR(0.5905512, ScalarArgs(rec.Named("glFrustum").at(0)).at(4), 1e-6);
    }
}

// Telling the buffer another resolution asks for a frame; the same one does not.
TEST_F(Frames, AnotherScreenResolutionAsksForAFrame) {
    int changes = 0;
    buffer.SetOnChange([&](TObject*) { ++changes; });
    // 96 is already the buffer's resolution, so no change is reported.
    buffer.SetScreenDPI(96);
    EXPECT_EQ(0, changes);
    buffer.SetScreenDPI(144);
    EXPECT_EQ(1, changes);
}

TEST_F(Frames, TheRenderRecordDescribesTheView) {
    TRenderContextInfo seen;
    // The callback copies the record as the frame hands it over, so its fields can be checked
    // after the frame.
    buffer.SetInitiateRendering([&](TObject* sender, TRenderContextInfo& rci) {
        EXPECT_EQ(&buffer, sender);
        seen = rci;
    });
    buffer.RenderFrame();
    EXPECT_EQ(&scene, seen.OwnerScene);
    EXPECT_EQ(&buffer, seen.OwnerBuffer);
    EXPECT_EQ(&buffer.ViewMatrixRef(), seen.ViewMatrixRef);
    EXPECT_EQ(640, seen.ViewportWidth);
    EXPECT_EQ(480, seen.ViewportHeight);
    EXPECT_EQ(96, seen.TargetDPI);
    EXPECT_EQ(rpDraw, seen.Pass);
    EXPECT_EQ(osRenderBlendedLast, seen.SortingMode);
    EXPECT_EQ(vcNone, seen.CullingMode);
    EXPECT_FALSE(seen.SkipMaterials);
    EXPECT_TRUE(seen.CullBackFaces);
    EXPECT_TRUE(VecNear(seen.EyePosition, {0, 0, -2, 1}));
    EXPECT_TRUE(VecNear(seen.EyeDirection, {0, 0, 1, 0}));
    EXPECT_TRUE(VecNear(seen.EyeUp, {0, 1, 0, 0}));
    EXPECT_TRUE(VecNear(seen.SceneAmbient, {0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(seen.EyePosition, seen.Clip.ClipOrigin);
    EXPECT_NEAR(1.0583333, seen.Clip.ViewPortRadius, 1e-5);
    EXPECT_NEAR(100.5905512, seen.Clip.FarDistance, 1e-4);
    // Unit normals, pointing into the frustum: its centre line is inside every plane, the eye is not
    // inside the near plane, and the frustum's edges lie on the side planes.
    for (const THomogVec4& plane : seen.Clip.FrustumPlanes) {
        EXPECT_NEAR(1, vg::Length(plane), 1e-5);
        // A point on the centre line, 12 ahead of the eye at z = -2, lies inside every plane;
        // plane 4 leaves the eye outside, and plane 5 leaves z = 200, past the far distance,
        // outside.
        EXPECT_GT(vg::PlaneDistance(plane, {0, 0, 10, 1}), 0);
    }
    EXPECT_LT(vg::PlaneDistance(seen.Clip.FrustumPlanes[4], {0, 0, -2, 1}), 0);
    EXPECT_LT(vg::PlaneDistance(seen.Clip.FrustumPlanes[5], {0, 0, 200, 1}), 0);
    // The camera looks along +z from z = -2, so the screen's right is world -x; at depth 10 the half width
    // is 10 * 0.5 / near.
    const float halfWidth = 10 * 0.5f / 0.5905512f;
    EXPECT_NEAR(0, vg::PlaneDistance(seen.Clip.FrustumPlanes[2], {-halfWidth, 0, 8, 1}), 1e-3);
    EXPECT_NEAR(0, vg::PlaneDistance(seen.Clip.FrustumPlanes[0], {halfWidth, 0, 8, 1}), 1e-3);
}

TEST_F(Frames, ASelectionPassMasksColourAndSkipsMaterials) {
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    buffer.RenderingContext()->MakeCurrent();
    // Drawn as a selection pass only, without RenderFrame, so the recording holds just this pass.
    buffer.DrawPasses(buffer.Viewport(), 96, rpSelect, nullptr);
    buffer.RenderingContext()->DoneCurrent();
    EXPECT_EQ((std::vector<std::string>{"glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)",
                                        "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)"}),
              rec.Texts({"glColorMask"}));
    // Between the masks, while the tree is walked, no material is applied.
    int masks = 0, materials = 0;
    for (const TGLCall& call : rec.Calls()) {
        masks += call.name == "glColorMask";
        // masks == 1 means after the first glColorMask (colour off) and before the second (colour
        // on).
        materials += masks == 1 && call.name == "glMaterialfv";
    }
    EXPECT_EQ(0, materials);
    const std::vector<TGLCall> names = rec.Named("glLoadName");
    // The cube's name is the third loaded, after the root's and the target's.
    ASSERT_EQ(3u, names.size()); // the root, the target, the cube
    EXPECT_EQ(cube, scene.ObjectOfSelectionName(static_cast<std::uint32_t>(names[2].args[0].value)));
}

// An object that fails mid-pass must not leave colour writes masked or the end-of-traversal states
// undone: the following frames would clear nothing and draw with whatever the failed one left.
TEST_F(Frames, AFailingObjectStillLeavesColourWritesOnAndTheTraversalStatesReset) {
    auto* failing = new TProbe(&form);
    failing->fail = true;
    scene.Objects().AppendChild(failing);
    for (TRenderPass pass : {rpSelect, rpDraw}) {
        SCOPED_TRACE(static_cast<int>(pass));
        rec.Clear();
        // Blending is turned on beforehand, so finding it off afterwards shows the
        // end-of-traversal reset still ran despite the throw.
        buffer.StateCache().EnableState(gsBlend);
        buffer.RenderingContext()->MakeCurrent();
        EXPECT_THROW(buffer.DrawPasses(buffer.Viewport(), 96, pass, nullptr), std::runtime_error);
        buffer.RenderingContext()->DoneCurrent();
        const std::vector<std::string> masks = rec.Texts({"glColorMask"});
        ASSERT_FALSE(masks.empty());
        EXPECT_EQ("glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)", masks.back());
        EXPECT_EQ(std::vector<std::string>{"glAlphaFunc(GL_GREATER, 0)"}, rec.Texts({"glAlphaFunc"}));
        EXPECT_TRUE(buffer.StateCache().IsStateEnabled(gsAlphaTest));
        EXPECT_FALSE(buffer.StateCache().IsStateEnabled(gsBlend));
    }
}

TEST_F(Frames, NamesCompiledIntoAGroupListStillNameTheirObjectsInLaterPasses) {
    auto* before = scene.Objects().AddNewChild<TGLCube>();
    auto* group = scene.Objects().AddNewChild<TGLDummyCube>();
    // Amalgamated, the group compiles its children, names included, into a single list during the
    // first pass.
    group->SetAmalgamate(true);
    auto* inside = group->AddNewChild<TGLCube>();
    buffer.RenderingContext()->MakeCurrent();
    buffer.DrawPasses(buffer.Viewport(), 96, rpSelect, nullptr);
    const std::vector<TGLCall> names = rec.Named("glLoadName");
    ASSERT_FALSE(names.empty());
    // The last name loaded is the one inside the group's list, which belongs to inside.
    const auto insideName = static_cast<std::uint32_t>(names.back().args[0].value); // inside the list
    // The next pass walks fewer objects before the group and replays the list without naming anew.
    before->SetVisible(false);
    rec.Clear();
    buffer.DrawPasses(buffer.Viewport(), 96, rpSelect, nullptr);
    buffer.RenderingContext()->DoneCurrent();
    // The second pass replays the list without compiling anew, and the name compiled into it still
    // maps to inside, even though fewer objects were named before the group this time.
    EXPECT_EQ(1, rec.Count("glCallList"));
    EXPECT_EQ(0, rec.Count("glNewList"));
    EXPECT_EQ(inside, scene.ObjectOfSelectionName(insideName));
}

TEST_F(Frames, ABaseObjectLimitsTheFrameToItsSubtree) {
    auto* group = scene.Objects().AddNewChild<TGLDummyCube>();
    group->AddNewChild<TGLCube>();
    scene.Objects().AddNewChild<TGLCube>();
    // Only the group's subtree is drawn, so only its cube issues a glBegin; the sibling cube is
    // left out.
    buffer.RenderFrame(group);
    EXPECT_EQ(1, rec.Count("glBegin"));
}

TEST_F(Frames, AxesReachAsFarAsTheCameraSees) {
    target->SetShowAxes(true);
    camera->SetDepthOfView(40);
    buffer.RenderFrame();
    const std::vector<TGLCall> vertices = rec.Named("glVertex3f");
    // Twelve vertices: three axes, each drawn as two segments of two vertices, one per colour.
    ASSERT_EQ(12u, vertices.size());
    // Vertex 1 ends the first, negative x segment at the camera's depth of view, 40; vertex 11
    // ends the last, positive z segment.
    EXPECT_EQ((std::vector<double>{-40, 0, 0}), ScalarArgs(vertices[1]));
    EXPECT_EQ((std::vector<double>{0, 0, 40}), ScalarArgs(vertices[11]));
    // Each axis is drawn in half intensity on one segment and full intensity on the other: red for
    // x, green for y, blue for z.
    EXPECT_EQ((std::vector<std::string>{"glColor3f(0.5, 0, 0)", "glColor3f(1, 0, 0)", "glColor3f(0, 0.5, 0)",
                                        "glColor3f(0, 1, 0)", "glColor3f(0, 0, 0.5)", "glColor3f(0, 0, 1)"}),
              rec.Texts({"glColor3f"}));
}

TEST_F(Frames, FogIsSwitchedForEveryPass) {
    // Keeps only fog enables and disables recorded after gluLookAt, ignoring any state set before
    // the view.
    const auto afterView = [&] {
        const std::vector<std::string> texts = rec.Texts({"gluLookAt", "glEnable", "glDisable"});
        std::vector<std::string> fog;
        bool viewed = false;
        for (const std::string& t : texts) {
            // rfind with position 0 tests that the text starts with "gluLookAt".
            viewed = viewed || t.rfind("gluLookAt", 0) == 0;
            if (viewed && t.find("GL_FOG") != std::string::npos) fog.push_back(t);
        }
        return fog;
    };
    buffer.RenderFrame();
    // With fog off the frame still disables it explicitly and sets no fog parameters; with fog on
    // it enables fog and sets start 10 and end 1000.
    EXPECT_EQ(std::vector<std::string>{"glDisable(GL_FOG)"}, afterView());
    EXPECT_EQ(0, rec.Count("glFogf"));
    buffer.SetFogEnable(true);
    rec.Clear();
    buffer.RenderFrame();
    EXPECT_EQ(std::vector<std::string>{"glEnable(GL_FOG)"}, afterView());
    EXPECT_EQ((std::vector<std::string>{"glFogf(GL_FOG_START, 10)", "glFogf(GL_FOG_END, 1000)"}),
              rec.Texts({"glFogf"}));
}

} // namespace
