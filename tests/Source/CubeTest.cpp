// The cube's faces (order, winding, normals, texture orientation), its parts and normal direction, its
// stored size, and the dummy cube: invisible by default, its wireframe, amalgamation into a group list,
// the visibility veto, its sorting position and copies. OpenGL is the recording table.
#include "Source/Base/XOpenGL.h"
#include "Source/GLObjects.h"
#include "Source/GLStateCache.h"
#include "tests/Source/SceneTestHelpers.h"
#include "tests/Source/CountingScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One recorded corner: the last texture coordinate sent, paired with the vertex that followed it.
struct TCorner {
    float s = 0, t = 0;
    THomogVec4 position{};
};

struct TFace {
    THomogVec4 normal{};
    std::vector<TCorner> corners;
};

// The faces of one GL_QUADS block as the cube sent them: a normal opens a face, then texture
// coordinate and vertex pairs.
std::vector<TFace> RecordedFaces(const TGLRecordingTable& rec) {
    std::vector<TFace> faces;
    // pending carries the last texture coordinate over to each following vertex; with no
    // glTexCoord2fv calls at all, the corners keep s = t = 0.
    TCorner pending;
    for (const TGLCall& call : rec.Calls()) {
        if (call.name == "glNormal3f") {
            const std::vector<double> n = ScalarArgs(call);
            // A normal opens a new face; it is stored with w 0, as a direction.
            faces.push_back({{float(n[0]), float(n[1]), float(n[2]), 0}, {}});
        } else if (call.name == "glTexCoord2fv") {
            const THomogVec4 st = ArrayArg(call);
            pending.s = st.x;
            pending.t = st.y;
        } else if (call.name == "glVertex3f") {
            const std::vector<double> p = ScalarArgs(call);
            pending.position = {float(p[0]), float(p[1]), float(p[2]), 1};
            // This needs a glNormal3f before the first glVertex3f, because the corner is appended
            // to faces.back().
            faces.back().corners.push_back(pending);
        }
    }
    return faces;
}

// Gives the difference of two positions as a direction with w 0, used for the edge vectors of the
// winding checks.
THomogVec4 Sub(const THomogVec4& a, const THomogVec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0};
}

class CubeGeometry : public ::testing::Test {
protected:
    // Texture coordinates are routed to the main call for each test so glTexCoord2fv shows up in
    // the recording, and routed back to null afterwards.
    void SetUp() override { RouteTexCoordsToMain(); }
    void TearDown() override { RouteTexCoordsToNull(); }
    std::vector<TFace> Draw() {
        // Clearing first leaves only this BuildGeometry's calls to parse.
        rec.Clear();
        cube.BuildGeometry(rci);
        return RecordedFaces(rec);
    }
    TGLRecordingTable rec;
    TComponent form{nullptr};
    TGLCube cube{&form};
    TRenderContextInfo rci;
};

// Every face, seen from outside the box: outward normal, corners on the face, counter-clockwise
// winding, and the texture's lower-left corner at the face's lower left with s to the right and t up.
TEST_F(CubeGeometry, EveryFaceIsWoundAndTexturedAsSeenFromOutside) {
    // The sizes 2, 4 and 0.5 give half extents (1, 2, 0.25), so the axes can be told apart by
    // magnitude.
    cube.SetCubeWidth(2);
    cube.SetCubeHeight(4);
    cube.SetCubeDepth(0.5f);
    struct Expect {
        const char* face;
        THomogVec4 outward, up;
    };
    // Up is +y on the sides; on the top it points to the back edge, on the bottom to the front edge.
    const Expect expected[] = {
        {"front", {0, 0, 1, 0}, {0, 1, 0, 0}}, {"back", {0, 0, -1, 0}, {0, 1, 0, 0}},
        {"left", {-1, 0, 0, 0}, {0, 1, 0, 0}}, {"right", {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"top", {0, 1, 0, 0}, {0, 0, -1, 0}},  {"bottom", {0, -1, 0, 0}, {0, 0, 1, 0}}};
    const THomogVec4 half{1, 2, 0.25f, 0};
    for (TNormalDirection direction : {ndOutside, ndInside}) {
        cube.SetNormalDirection(direction);
        const std::vector<TFace> faces = Draw();
        ASSERT_EQ(6u, faces.size());
        for (int f = 0; f < 6; ++f) {
            const Expect& e = expected[f];
            SCOPED_TRACE(std::string(e.face) + (direction == ndInside ? " inside" : " outside"));
            const TFace& face = faces[static_cast<std::size_t>(f)];
            const float sign = direction == ndOutside ? 1.0f : -1.0f;
            EXPECT_TRUE(VecNear(face.normal, vg::Scale(e.outward, sign)));
            ASSERT_EQ(4u, face.corners.size());
            // For the front face, up (0, 1, 0) crossed with outward (0, 0, 1) gives (1, 0, 0).
            const THomogVec4 right = vg::Cross(e.up, e.outward); // the viewer's right, facing the face
            for (const TCorner& c : face.corners) {
                // On the face plane, at a corner of the box.
                EXPECT_FLOAT_EQ(vg::Dot(c.position, e.outward), std::fabs(vg::Dot(half, e.outward)));
                for (int a = 0; a < 3; ++a)
                    EXPECT_FLOAT_EQ(std::fabs(c.position[a]), half[a]);
                // s grows to the right, t upwards, 0 at the lower left.
                EXPECT_EQ(vg::Dot(c.position, right) > 0 ? 1.0f : 0.0f, c.s);
                EXPECT_EQ(vg::Dot(c.position, e.up) > 0 ? 1.0f : 0.0f, c.t);
            }
            // For each three consecutive corners, the cross product of the two edges must point
            // along the outward axis, that is, counter-clockwise seen from outside; % 4 wraps
            // round to check all four turns. The same check runs for inside normals, so they do
            // not reverse the winding.
            for (int i = 0; i < 4; ++i) {
                const THomogVec4& a = face.corners[static_cast<std::size_t>(i)].position;
                const THomogVec4& b = face.corners[static_cast<std::size_t>((i + 1) % 4)].position;
                const THomogVec4& c = face.corners[static_cast<std::size_t>((i + 2) % 4)].position;
                EXPECT_GT(vg::Dot(vg::Cross(Sub(b, a), Sub(c, b)), e.outward), 0) << "corner " << i;
            }
        }
    }
}

TEST_F(CubeGeometry, InsideNormalsChangeNothingButTheNormals) {
    const std::vector<TFace> outside = Draw();
    cube.SetNormalDirection(ndInside);
    const std::vector<TFace> inside = Draw();
    ASSERT_EQ(outside.size(), inside.size());
    // Faces come in the same order with the same corners and texture coordinates; only each normal
    // is negated.
    for (std::size_t f = 0; f < outside.size(); ++f) {
        EXPECT_TRUE(VecNear(inside[f].normal, vg::Scale(outside[f].normal, -1)));
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(outside[f].corners[i].position, inside[f].corners[i].position);
            EXPECT_EQ(outside[f].corners[i].s, inside[f].corners[i].s);
            EXPECT_EQ(outside[f].corners[i].t, inside[f].corners[i].t);
        }
    }
}

TEST_F(CubeGeometry, PartsSelectFacesInsideOneQuadsBlock) {
    // An empty part set still opens and closes the GL_QUADS block, with nothing between.
    cube.SetParts({});
    Draw();
    EXPECT_EQ((std::vector<std::string>{"glBegin(GL_QUADS)", "glEnd()"}), rec.Texts());

    cube.SetParts({cpFront});
    const std::vector<TFace> front = Draw();
    ASSERT_EQ(1u, front.size());
    EXPECT_EQ(4u, front[0].corners.size());
    // One face costs one normal and four texture coordinates, one per corner.
    EXPECT_EQ(1, rec.Count("glNormal3f"));
    EXPECT_EQ(4, rec.Count("glTexCoord2fv"));

    // Whatever the order of the set, faces come front, back, left, right, top, bottom.
    cube.SetParts({cpBottom, cpTop, cpLeft});
    const std::vector<TFace> three = Draw();
    ASSERT_EQ(3u, three.size());
    EXPECT_EQ((THomogVec4{-1, 0, 0, 0}), three[0].normal);
    EXPECT_EQ((THomogVec4{0, 1, 0, 0}), three[1].normal);
    EXPECT_EQ((THomogVec4{0, -1, 0, 0}), three[2].normal);
}

TEST_F(CubeGeometry, TextureCoordinatesFollowTheRouting) {
    RouteTexCoordsToNull();
    Draw();
    EXPECT_EQ(0, rec.Count("glTexCoord2fv"));
    // The 24 vertices are 6 faces of 4 corners, still sent when texture coordinates are routed to
    // null.
    EXPECT_EQ(24, rec.Count("glVertex3f"));
}

TEST_F(CubeGeometry, NegativeWidthMirrorsTheBoxAndItsExtents) {
    cube.SetCubeWidth(-2);
    // Half extents keep the sign: a width of -2 gives x = -1, while the default height and depth
    // of 1 give 0.5.
    EXPECT_EQ((THomogVec4{-1, 0.5f, 0.5f, 0}), cube.UnscaledHalfExtents());
    const std::vector<TFace> faces = Draw();
    // The front face keeps its normal, but its winding seen from outside turns clockwise.
    const auto& c = faces[0].corners;
    EXPECT_EQ((THomogVec4{0, 0, 1, 0}), faces[0].normal);
    EXPECT_LT(vg::Dot(vg::Cross(Sub(c[1].position, c[0].position), Sub(c[2].position, c[1].position)),
                      THomogVec4{0, 0, 1, 0}),
              0);
}

std::vector<std::uint8_t> FloatBytes(std::initializer_list<float> values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    // Copies the floats' in-memory bytes in order, as WriteRaw is expected to emit them; an empty
    // list skips the memcpy.
    if (!bytes.empty()) std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

TEST(Cube, StoresItsSizeOnlyWhenNotAllOnes) {
    TComponent form(nullptr);
    TGLCube cube(&form);
    // Collect lists the stored properties. CubeSize is listed even at the default size but carries
    // no data until a dimension differs from 1.
    const TFiler filer = TFiler::Collect(cube);
    ASSERT_NE(nullptr, filer.Find("CubeSize"));
    EXPECT_FALSE(filer.Find("CubeSize")->hasData);
    cube.SetCubeHeight(3);
    EXPECT_TRUE(TFiler::Collect(cube).Find("CubeSize")->hasData);
    // The stored order is width, height, depth.
    EXPECT_EQ(FloatBytes({1, 3, 1}), TFiler::WriteRaw(cube, "CubeSize"));
}

TEST(Cube, ReadsTheTabletSizeRawAndReportsOnlyRealChanges) {
    TComponent form(nullptr);
    TCountingScene scene(&form);
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    scene.reports = 0;
    const std::vector<std::uint8_t> tablet = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
                                              0x80, 0x3F, 0xCD, 0xCC, 0xCC, 0x3D};
    // Reading the raw block sets all three sizes without a single report reaching the scene.
    TFiler::ReadRaw(*cube, "CubeSize", tablet);
    EXPECT_EQ(0, scene.reports);
    EXPECT_EQ(1.0f, cube->CubeWidth());
    EXPECT_EQ(1.0f, cube->CubeHeight());
    EXPECT_EQ(0.1f, cube->CubeDepth());
    EXPECT_TRUE(VecNear(cube->UnscaledHalfExtents(), {0.5f, 0.5f, 0.05f, 0}));
    // Writing the size back gives the same bytes that were read.
    EXPECT_EQ(tablet, TFiler::WriteRaw(*cube, "CubeSize"));

    // Setting each property to the value it already holds reports nothing; only the two real
    // changes below count.
    cube->SetCubeDepth(0.1f);
    cube->SetParts(AllCubeParts);
    cube->SetNormalDirection(ndOutside);
    EXPECT_EQ(0, scene.reports);
    cube->SetCubeDepth(0.2f);
    cube->SetParts({cpFront});
    EXPECT_EQ(2, scene.reports);
}

// ---- Dummy cube

// A dummy cube with one cube under it, in a scene, drawn with a context current.
class DummyCube : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy is placed at (1, 2, 3) with one default cube under it. The render info carries
        // the scene and a state cache, with culling off and materials skipped.
        dummy = scene.Objects().AddNewChild<TGLDummyCube>();
        dummy->Position().SetPoint(1, 2, 3);
        child = dummy->AddNewChild<TGLCube>();
        rci.OwnerScene = &scene;
        rci.StateCache = &cache;
        rci.SortingMode = osRenderBlendedLast;
        rci.CullingMode = vcNone;
        rci.SkipMaterials = true;
        rec.Clear();
    }
    std::vector<std::string> Draw() {
        rec.Clear();
        // Renders the dummy's subtree once and keeps only the calls that show what was drawn,
        // compiled, called or named.
        dummy->RenderNode(rci);
        return rec.Texts({"glBegin", "glNewList", "glEndList", "glCallList", "glLoadName"});
    }
    TGLRecordingTable rec;
    // Keeps a stub context current for the fixture's lifetime; the no-context test releases it and
    // makes it current again.
    TCurrentStubContext current;
    TComponent form{nullptr};
    TGLScene scene{&form};
    TGLStateCache cache;
    TRenderContextInfo rci;
    TGLDummyCube* dummy = nullptr;
    TGLCube* child = nullptr;
};

TEST_F(DummyCube, DrawsOnlyItsChildrenInItsFrame) {
    // Only the child's quads are drawn; the dummy itself adds no geometry.
    EXPECT_EQ(std::vector<std::string>{"glBegin(GL_QUADS)"}, Draw());
    const std::vector<TGLCall> mult = rec.Named("glMultMatrixf");
    // There are two matrix multiplies, one per node. The first is the dummy's, whose translation
    // row is (1, 2, 3, 1).
    ASSERT_EQ(2u, mult.size());
    EXPECT_TRUE(VecNear(MatrixArg(mult[0])[3], {1, 2, 3, 1}));
}

TEST_F(DummyCube, ShowsItsWireframeWhenVisibleAtRunTime) {
    child->SetVisible(false);
    // A size of -2 gives the same wireframe as 2: the half extents stay (1, 1, 1), where the cube
    // kept the sign of a negative width.
    for (float size : {2.0f, -2.0f}) {
        SCOPED_TRACE(size);
        dummy->SetCubeSize(size);
        dummy->SetVisibleAtRunTime(true);
        dummy->EdgeColor().SetRGBA({1, 0, 0, 1});
        EXPECT_TRUE(VecNear(dummy->UnscaledHalfExtents(), {1, 1, 1, 0}));
        // With the child hidden, the wireframe is one line strip and one set of lines.
        EXPECT_EQ((std::vector<std::string>{"glBegin(GL_LINE_STRIP)", "glBegin(GL_LINES)"}), Draw());
        const std::vector<TGLCall> vertices = rec.Named("glVertex3f");
        // 16 vertices with every coordinate at ±1, so each lies on a corner of the 2-unit box.
        ASSERT_EQ(16u, vertices.size());
        for (const TGLCall& v : vertices)
            for (double c : ScalarArgs(v))
                EXPECT_EQ(1.0, std::fabs(c));
        // The attributes are pushed once and popped last, so the stipple, colour and lighting
        // changes end with the wireframe.
        EXPECT_EQ(1, rec.Count("glPushAttrib"));
        EXPECT_EQ("glPopAttrib()", rec.Texts({"glPushAttrib", "glPopAttrib"}).back());
        EXPECT_EQ((std::vector<std::string>{"glLineStipple(1, 52428)"}), rec.Texts({"glLineStipple"}));
        EXPECT_EQ((std::vector<std::string>{"glColor4fv({1, 0, 0, 1})"}), rec.Texts({"glColor4fv"}));
        EXPECT_EQ((std::vector<std::string>{"glDisable(GL_LIGHTING)"}), rec.Texts({"glDisable"}));
    }
}

TEST_F(DummyCube, AVisibilityVetoHidesTheWholeSubtreeInEveryPass) {
    bool visible = false;
    int asked = 0;
    dummy->SetOnVisibilityDetermination([&](TObject* sender, TRenderContextInfo&) {
        EXPECT_EQ(dummy, sender);
        ++asked;
        return visible;
    });
    // With the veto answering false, the colour pass draws nothing at all.
    EXPECT_TRUE(Draw().empty());
    rci.Pass = rpSelect;
    // Only the dummy's own name is loaded; the cube under it never gets one.
    EXPECT_EQ(std::vector<std::string>{"glLoadName(1)"}, Draw());
    visible = true;
    EXPECT_EQ((std::vector<std::string>{"glLoadName(1)", "glLoadName(2)", "glBegin(GL_QUADS)"}), Draw());
    // The handler is asked once per Draw, three times in all.
    EXPECT_EQ(3, asked);
}

TEST_F(DummyCube, AmalgamationCompilesTheSubtreeOnceUntilItsOwnStructureChanges) {
    dummy->SetAmalgamate(true);
    // Amalgamation marks the dummy as altering states.
    EXPECT_TRUE(dummy->ObjectStyle().Contains(osfAltersStates));
    // The first draw compiles the subtree into list 1 and then calls it; CompilingGroup is false
    // again afterwards.
    EXPECT_EQ((std::vector<std::string>{"glNewList(1, GL_COMPILE)", "glBegin(GL_QUADS)", "glEndList()",
                                        "glCallList(1)"}),
              Draw());
    EXPECT_FALSE(rci.CompilingGroup);
    EXPECT_EQ(std::vector<std::string>{"glCallList(1)"}, Draw());
    // A change inside the subtree alone keeps the old list.
    child->SetCubeWidth(3);
    EXPECT_EQ(std::vector<std::string>{"glCallList(1)"}, Draw());
    // A change to the dummy's own size drops list 1 and compiles list 2.
    dummy->SetCubeSize(2);
    EXPECT_EQ((std::vector<std::string>{"glNewList(2, GL_COMPILE)", "glBegin(GL_QUADS)", "glEndList()",
                                        "glCallList(2)"}),
              Draw());
    // Turning amalgamation off releases the list and the state flag, and the subtree is drawn
    // directly again.
    dummy->SetAmalgamate(false);
    EXPECT_FALSE(dummy->HasGroupList());
    EXPECT_FALSE(dummy->ObjectStyle().Contains(osfAltersStates));
    EXPECT_EQ(std::vector<std::string>{"glBegin(GL_QUADS)"}, Draw());
}

// Draws through a display list of its own, unless a group list is being compiled.
class TListedObject : public TGLBaseSceneObject {
    TABLETS_CLASS(TListedObject)
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    void BuildGeometry(TRenderContextInfo&) override {
        gl::Begin(GL_POINTS);
        gl::End();
    }
};

TEST_F(DummyCube, ObjectsInsideAGroupListDrawPlainGeometry) {
    child->MoveToParent(nullptr);
    delete child;
    dummy->AddNewChild<TListedObject>();
    // The expected record has one glNewList: inside the group compile, the object emits its
    // GL_POINTS block directly.
    dummy->SetAmalgamate(true);
    EXPECT_EQ((std::vector<std::string>{"glNewList(1, GL_COMPILE)", "glBegin(GL_POINTS)", "glEndList()",
                                        "glCallList(1)"}),
              Draw());
}

TEST_F(DummyCube, AmalgamationWithoutAContextFailsNamingTheClass) {
    // With the stub context released, amalgamation fails. CompilingGroup must still be false after
    // the throw, and the context is made current again for the rest of the fixture.
    current.context.DoneCurrent();
    dummy->SetAmalgamate(true);
    try {
        dummy->RenderNode(rci);
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ("Handle=0 for TGLDummyCube", e.what());
    }
    EXPECT_FALSE(rci.CompilingGroup);
    current.context.MakeCurrent();
}

TEST_F(DummyCube, SettingAmalgamateToItsValueDoesNothing) {
    dummy->SetAmalgamate(true);
    Draw();
    dummy->SetAmalgamate(true);
    EXPECT_TRUE(dummy->HasGroupList());
    dummy->SetAmalgamate(false);
    dummy->SetAmalgamate(true);
    dummy->SetAmalgamate(false);
    EXPECT_FALSE(dummy->HasGroupList());
    // Only one list is ever deleted. Setting true twice compiles nothing new, the first switch-off
    // deletes the drawn list, and the later true–false pair, with no draw between, leaves no list
    // to delete.
    EXPECT_EQ(1, rec.Count("glDeleteLists"));
}

TEST_F(DummyCube, SortsByTheMeanOfItsChildren) {
    // With one child at the dummy's local origin, the mean is the dummy's own position.
    EXPECT_TRUE(VecNear(dummy->SortingPosition(), {1, 2, 3, 1}));
    child->Position().SetPoint(1, 0, 0);
    // The inner group counts as one child through its own mean (1, 4, 5), so the outer mean is
    // ((2, 2, 3) + (1, 4, 5)) / 2 = (1.5, 3, 4), not the mean of all three cubes.
    auto* inner = dummy->AddNewChild<TGLDummyCube>();
    inner->AddNewChild<TGLCube>()->Position().SetPoint(0, 4, 0);
    inner->AddNewChild<TGLCube>()->Position().SetPoint(0, 0, 4);
    // Children in world coordinates: (2, 2, 3), and the inner group's mean of (1, 6, 3) and (1, 2, 7).
    EXPECT_TRUE(VecNear(dummy->SortingPosition(), {1.5f, 3, 4, 1}));
}

TEST_F(DummyCube, CopiesLeaveAmalgamationAlone) {
    TGLDummyCube source(&form);
    source.SetCubeSize(3);
    source.EdgeColor().SetRGBA({0, 1, 0, 1});
    source.SetVisibleAtRunTime(true);
    source.SetAmalgamate(true);
    source.SetCamInvarianceMode(cimPosition);
    dummy->CopyFrom(source);
    EXPECT_EQ(3.0f, dummy->CubeSize());
    EXPECT_EQ((THomogVec4{0, 1, 0, 1}), dummy->EdgeColor().Color());
    EXPECT_TRUE(dummy->VisibleAtRunTime());
    EXPECT_EQ(cimPosition, dummy->CamInvarianceMode());
    // Size, edge colour, run-time visibility and invariance mode are copied, but amalgamation
    // stays off on the target.
    EXPECT_FALSE(dummy->Amalgamate());
}

} // namespace
