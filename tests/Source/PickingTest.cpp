// Picking over the recording table: the pick list's orders and ownership, and the buffer's selection
// pass (its calls, the growing hit buffer, the records turned into hits, refusals and failures). The
// hit records are the ones a test hands the recording table; real picks are in PickRenderTest.cpp.
#include "Source/Base/XOpenGL.h"
#include "Source/GLObjects.h"
#include "Source/GLPickGeometry.h"
#include "Source/GLScene.h"
#include "Source/GLSkydome.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- The pick list

// The objects' names of the hits, in list order ("-" for a hit without object).
std::vector<std::string> HitNames(const TGLPickList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.HitObject(i) != nullptr ? list.HitObject(i)->Name() : "-");
    return names;
}

class PickList : public ::testing::Test {
protected:
    TGLDummyCube* Object(const std::string& name) {
        auto* object = new TGLDummyCube(&owner);
        object->SetName(name);
        return object;
    }
    TComponent owner{nullptr};
};

TEST_F(PickList, EachOrderSortsEveryAddedHit) {
    struct Hit {
        const char* name;
        float nearDepth, farDepth;
    };
    const std::vector<Hit> hits = {
        {"gamma", 0.5f, 0.6f}, {"Alpha", 0.7f, 0.8f}, {"beta", 0.1f, 0.9f}, {"DELTA", 0.3f, 0.4f}};
    struct Case {
        TPickOrder order;
        std::vector<std::string> want;
    };
    for (const Case& c : {Case{poNone, {"gamma", "Alpha", "beta", "DELTA"}},
                          Case{poByName, {"Alpha", "beta", "DELTA", "gamma"}},
                          Case{poByNearDepth, {"beta", "DELTA", "gamma", "Alpha"}},
                          Case{poByFarDepth, {"DELTA", "gamma", "Alpha", "beta"}}}) {
        SCOPED_TRACE(c.order);
        TGLPickList list(c.order);
        EXPECT_EQ(c.order, list.SortOrder());
        for (const Hit& h : hits)
            list.AddHit(Object(h.name), {}, h.nearDepth, h.farDepth);
        EXPECT_EQ(c.want, HitNames(list));
    }
}

// The quicksort swaps keys equal to its pivot: hits at one depth come out in the order it leaves them,
// which for two hits is the later one first.
TEST_F(PickList, EqualDepthsComeOutInTheQuicksortsOrder) {
    TGLPickList list(poByNearDepth);
    list.AddHit(Object("A"), {}, 0.5f, 0.5f);
    list.AddHit(Object("B"), {}, 0.5f, 0.5f);
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), HitNames(list));
    list.AddHit(Object("C"), {}, 0.5f, 0.5f);
    EXPECT_EQ((std::vector<std::string>{"C", "A", "B"}), HitNames(list));
    // A hit without object sorts by name as an empty one.
    TGLPickList byName(poByName);
    byName.AddHit(Object("a"), {}, 0, 0);
    byName.AddHit(nullptr, {}, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"-", "a"}), HitNames(byName));
}

TEST_F(PickList, RecordsAreOwnedCopiesAndOnlyPickListsCopyIn) {
    TGLPickList list(poByNearDepth);
    TPickSubObjects names{7, 9};
    TGLDummyCube* object = Object("tablet");
    list.AddHit(object, names, 0.25f, 0.75f);
    names.push_back(11);
    EXPECT_EQ((TPickSubObjects{7, 9}), list.Hit(0).HitNames);
    EXPECT_THROW(list.Hit(1), EListError);

    TGLPickList copy(poNone);
    copy.AddHit(nullptr, {}, 0, 0);
    copy.CopyFrom(list);
    ASSERT_EQ(1, copy.Count());
    EXPECT_NE(&list.Hit(0), &copy.Hit(0));
    EXPECT_EQ(object, copy.HitObject(0));
    EXPECT_EQ(0.25f, copy.Hit(0).NearDepth);
    EXPECT_EQ(0.75f, copy.Hit(0).FarDepth);
    EXPECT_EQ(poNone, copy.SortOrder());

    // A plain object list holds objects the pick list would free as its own.
    TPersistentObjectList plain;
    plain.Add(object);
    try {
        copy.CopyFrom(plain);
        ADD_FAILURE() << "copied from a plain list";
    } catch (const EConvertError& e) {
        EXPECT_STREQ("Cannot assign a TPersistentObjectList to a TGLPickList", e.what());
    }
    EXPECT_EQ(1, copy.Count());
    copy.Clear();
    EXPECT_EQ(0, copy.Count());
}

// ---- The buffer's selection pass

// The stub buffer looking at two cubes.
class Picking : public StubBufferTest {
protected:
    void SetUp() override {
        StubBufferTest::SetUp();
        near = scene.Objects().AddNewChild<TGLCube>();
        far = scene.Objects().AddNewChild<TGLCube>();
        // The pass itself is what these tests look at (geometry picks are tested below).
        buffer.SetPickMethod(pmSelectionPass);
        rec.Clear();
    }

    GLuint NameOf(TGLBaseSceneObject* object) { return scene.SelectionName(object); }
    // The sizes given to glSelectBuffer, pass by pass.
    std::vector<double> SelectBufferSizes() const {
        std::vector<double> sizes;
        for (const TGLCall& call : rec.Named("glSelectBuffer"))
            sizes.push_back(call.args[0].value);
        return sizes;
    }

    TGLCube* near = nullptr;
    TGLCube* far = nullptr;
};

TEST_F(Picking, OnePassInSelectionModeAroundTheRectangle) {
    TRenderContextInfo seen;
    TMapTexCoordMode routing = mtcmUndefined;
    buffer.SetInitiateRendering([&](TObject*, TRenderContextInfo& rci) {
        seen = rci;
        routing = CurrentTexCoordMode();
    });
    const TMatrix4x4 projection = buffer.ProjectionMatrix();
    std::unique_ptr<TGLPickList> list = buffer.ObjectsInRect(TRect{100, 50, 110, 70}, 3);
    EXPECT_EQ(poByNearDepth, list->SortOrder());
    EXPECT_EQ(0, list->Count());

    std::vector<std::string> steps;
    for (const std::string& t : rec.Texts({"glSelectBuffer", "glRenderMode", "glInitNames", "glPushName",
                                           "glLoadName", "glFlush", "gluPickMatrix", "glFrustum"}))
        steps.push_back(t.substr(0, t.find('(')));
    EXPECT_EQ((std::vector<std::string>{"gluPickMatrix", "glFrustum", "glSelectBuffer", "glRenderMode",
                                        "glInitNames", "glPushName", "glLoadName", "glLoadName", "glLoadName",
                                        "glLoadName", "glFlush", "glRenderMode"}),
              steps);
    EXPECT_EQ((std::vector<std::string>{"glRenderMode(GL_SELECT)", "glRenderMode(GL_RENDER)"}),
              rec.Texts({"glRenderMode"}));
    EXPECT_EQ("glPushName(0)", rec.Texts({"glPushName"}).at(0));
    // Guess 3 counts as 8, doubled: room for 16 hits of 4 entries.
    EXPECT_EQ(std::vector<double>{64}, SelectBufferSizes());
    // The centre (integer halves) with y from the bottom, the size, the viewport.
    const TGLCall pick = rec.Named("gluPickMatrix").at(0);
    EXPECT_EQ((std::vector<double>{105, 420, 10, 20}), ScalarArgs(pick));
    EXPECT_EQ((THomogVec4{0, 0, 640, 480}), ArrayArg(pick));

    EXPECT_EQ(rpSelect, seen.Pass);
    EXPECT_TRUE(seen.SkipMaterials);
    EXPECT_EQ(96, seen.TargetDPI);
    EXPECT_EQ(mtcmNull, routing);
    // The pick matrix stays out of the buffer's projection; the view is the camera's.
    EXPECT_EQ(projection, buffer.ProjectionMatrix());
    EXPECT_TRUE(VecNear(buffer.EyePosition(), {0, 0, -2, 1}));
    EXPECT_FALSE(buffer.Rendering());
    EXPECT_FALSE(buffer.RenderingContext()->IsActive());
}

TEST_F(Picking, PickCentresRoundTowardsZero) {
    struct Case {
        TRect rect;
        std::vector<double> want;
    };
    for (const Case& c : {Case{{-3, -3, 0, 0}, {-1, 481, 3, 3}}, Case{{5, 6, 2, 1}, {3, 477, 3, 5}},
                          Case{{7, 8, 7, 8}, {7, 472, 0, 0}}}) {
        rec.Clear();
        buffer.ObjectsInRect(c.rect, 1);
        EXPECT_EQ(c.want, ScalarArgs(rec.Named("gluPickMatrix").at(0)));
    }
}

TEST_F(Picking, RecordsBecomeHitsNearestFirst) {
    const GLuint nearName = NameOf(near), farName = NameOf(far);
    rec.SetRenderModeResult(3);
    rec.SetSelectionRecords({
        1, 0x80000000u, 0x90000000u, farName, // one name
        3, 0, 0xFFFFFFFFu, nearName, 7, 9,    // the object's name and two more
        1, 5, 6, 999,                         // a name that stands for no object
    });
    std::unique_ptr<TGLPickList> list = buffer.ObjectsInRect(TRect{0, 0, 640, 480}, 3);
    ASSERT_EQ(3, list->Count());
    EXPECT_EQ(near, list->HitObject(0));
    EXPECT_EQ(0.0f, list->Hit(0).NearDepth);
    EXPECT_EQ(1.0f, list->Hit(0).FarDepth);
    EXPECT_EQ((TPickSubObjects{7, 9}), list->Hit(0).HitNames);
    EXPECT_EQ(nullptr, list->HitObject(1));
    EXPECT_EQ(static_cast<float>(2.0L / 2147483647.0L), list->Hit(1).NearDepth);
    EXPECT_EQ(far, list->HitObject(2));
    EXPECT_TRUE(list->Hit(2).HitNames.empty());
    EXPECT_EQ(static_cast<float>(0x40000000L / 2147483647.0L), list->Hit(2).NearDepth);
    EXPECT_EQ(static_cast<float>(0x48000000L / 2147483647.0L), list->Hit(2).FarDepth);

    EXPECT_EQ(near, buffer.ObjectAt(320, 240));
    // 64 doubled, then four entries a hit.
    EXPECT_EQ(512, SelectBufferSizes().back());
    EXPECT_EQ((std::vector<double>{320, 240, 2, 2}), ScalarArgs(rec.Named("gluPickMatrix").back()));
}

TEST_F(Picking, TheHitBufferDoublesUntilTheRecordsFit) {
    // 40 records of 4 entries overflow room for 64 and for 128 entries.
    std::vector<GLuint> records;
    for (GLuint i = 0; i < 40; ++i)
        records.insert(records.end(), {1, 1000 - i, 2000, NameOf(i % 2 ? near : far)});
    rec.SetRenderModeResult(40);
    rec.SetSelectionRecords(records);
    std::unique_ptr<TGLPickList> list = buffer.ObjectsInRect(TRect{0, 0, 10, 10}, 3);
    EXPECT_EQ((std::vector<double>{64, 128, 256}), SelectBufferSizes());
    EXPECT_EQ(3, rec.Count("glInitNames"));
    ASSERT_EQ(40, list->Count());
    EXPECT_EQ(near, list->HitObject(0)); // the last record has the smallest depth
    for (int i = 1; i < list->Count(); ++i)
        EXPECT_LE(list->Hit(i - 1).NearDepth, list->Hit(i).NearDepth);

    // Guesses below 8 count as 8.
    rec.SetSelectionRecords({});
    rec.SetRenderModeResult(0);
    for (int guess : {-5, 0, 8}) {
        rec.Clear();
        buffer.ObjectsInRect(TRect{0, 0, 10, 10}, guess);
        EXPECT_EQ(std::vector<double>{64}, SelectBufferSizes()) << "guess " << guess;
    }
}

TEST_F(Picking, ADriverThatNeverStopsOverflowingEndsWithAnError) {
    rec.SetRenderModeResult(-1);
    TGLPickList list(poByNearDepth);
    try {
        buffer.SelectObjects(TRect{0, 0, 10, 10}, list, 3);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ("Too many hits for the selection buffer", e.what());
    }
    EXPECT_EQ(std::int64_t{1} << 22, static_cast<std::int64_t>(SelectBufferSizes().back()));
    EXPECT_FALSE(buffer.Rendering());
    EXPECT_FALSE(buffer.RenderingContext()->IsActive());
}

TEST_F(Picking, RecordsRunningPastTheBufferAreNotRead) {
    rec.SetRenderModeResult(3);
    // The second record claims more names than the buffer holds.
    std::vector<GLuint> records = {1, 10, 20, NameOf(near), 60, 30, 40};
    records.resize(64, 5);
    rec.SetSelectionRecords(records);
    std::unique_ptr<TGLPickList> list = buffer.ObjectsInRect(TRect{0, 0, 10, 10}, 3);
    ASSERT_EQ(1, list->Count());
    EXPECT_EQ(near, list->HitObject(0));
}

TEST_F(Picking, WithoutACameraTheListStaysAndNothingIsDrawn) {
    buffer.SetCamera(nullptr);
    rec.Clear();
    TGLPickList list(poByNearDepth);
    list.AddHit(near, {}, 0, 1);
    buffer.SelectObjects(TRect{0, 0, 10, 10}, list, 3);
    EXPECT_EQ(1, list.Count());
    EXPECT_EQ(nullptr, buffer.ObjectAt(5, 5));
    EXPECT_EQ(0, rec.TotalCount());
}

// With a camera, the list given is emptied first: it holds this pick's hits only.
TEST_F(Picking, AListGivenWithHitsHoldsOnlyThisPicksHits) {
    rec.SetRenderModeResult(1);
    rec.SetSelectionRecords({1, 0, 0, NameOf(far)});
    TGLPickList list(poByNearDepth);
    list.AddHit(near, {}, 0, 0.5f);
    list.AddHit(target, {}, 0.1f, 0.2f);
    buffer.SelectObjects(TRect{0, 0, 10, 10}, list, 3);
    ASSERT_EQ(1, list.Count());
    EXPECT_EQ(far, list.HitObject(0));

    // No hits at all: the list ends empty.
    rec.SetRenderModeResult(0);
    rec.SetSelectionRecords({});
    list.AddHit(near, {}, 0, 0.5f);
    buffer.SelectObjects(TRect{0, 0, 10, 10}, list, 3);
    EXPECT_EQ(0, list.Count());
}

TEST_F(Picking, APickDuringAFrameIsRefused) {
    std::string message;
    buffer.SetInitiateRendering([&](TObject*, TRenderContextInfo&) {
        try {
            buffer.ObjectAt(1, 1);
        } catch (const EAssertionFailed& e) {
            message = e.what();
        }
    });
    buffer.RenderFrame();
    EXPECT_EQ("Already rendering", message);
    EXPECT_EQ(0, rec.Count("glSelectBuffer"));
}

TEST_F(Picking, AFailedPassLeavesSelectionModeAndReleasesEverything) {
    const TMatrix4x4 projection = buffer.ProjectionMatrix();
    buffer.SetInitiateRendering(
        [](TObject*, TRenderContextInfo&) { throw std::runtime_error("hook failed"); });
    EXPECT_THROW(buffer.ObjectAt(10, 10), std::runtime_error);
    // OpenGL is back in render mode, so it no longer writes into the freed hit buffer.
    EXPECT_EQ("glRenderMode(GL_RENDER)", rec.Texts({"glRenderMode"}).back());
    EXPECT_FALSE(buffer.Rendering());
    EXPECT_FALSE(buffer.RenderingContext()->IsActive());
    EXPECT_EQ(projection, buffer.ProjectionMatrix());

    buffer.SetInitiateRendering({});
    rec.SetRenderModeResult(1);
    rec.SetSelectionRecords({1, 0, 0, NameOf(far)});
    EXPECT_EQ(far, buffer.ObjectAt(10, 10));
}

// The driver keeps every vertex buffer its selection path draws from, so immediate geometry reaches it
// as arrays in client memory while selecting; a list compiled during the pass still gets its vertices.
TEST_F(Picking, ImmediateGeometryIsSelectedFromClientArrays) {
    auto* dome = scene.Objects().AddNewChild<TGLSkyDome>();
    dome->SetOptions({}); // compiled into a list
    buffer.RenderFrame();
    // Vertices per block of one frame, of the immediate cubes only (the dome's list is compiled).
    std::vector<double> frameBlocks;
    int vertices = -1;
    for (const TGLCall& call : rec.Calls()) {
        if (call.name == "glNewList") vertices = -2;
        if (call.name == "glEndList") vertices = -1;
        if (vertices == -2) continue;
        if (call.name == "glBegin") vertices = 0;
        if (call.name.rfind("glVertex", 0) == 0 && call.name != "glVertexPointer" && vertices >= 0)
            ++vertices;
        if (call.name == "glEnd") frameBlocks.push_back(vertices);
    }
    ASSERT_EQ(2u, frameBlocks.size());

    dome->SetOptions({}); // stale again: the pass compiles it
    rec.Clear();
    buffer.ObjectAt(10, 10);
    std::vector<double> drawn;
    for (const TGLCall& call : rec.Named("glDrawArrays"))
        drawn.push_back(call.args[2].value);
    EXPECT_EQ(frameBlocks, drawn);
    const std::vector<std::string> order =
        rec.Texts({"glPushClientAttrib", "glEnableClientState", "glNewList", "glBegin", "glEndList",
                   "glRenderMode", "glPopClientAttrib"});
    ASSERT_LE(6u, order.size());
    // The recording table names the bit by its other meaning (GL_POINT_BIT has the same value).
    EXPECT_EQ(GL_CLIENT_VERTEX_ARRAY_BIT, rec.Named("glPushClientAttrib").at(0).args[0].value);
    EXPECT_EQ(0u, order[0].find("glPushClientAttrib"));
    EXPECT_EQ("glEnableClientState(GL_VERTEX_ARRAY)", order[1]);
    EXPECT_EQ("glPopClientAttrib()", order.back());
    // Blocks only inside the compiled list, and OpenGL's vertices there too.
    const std::vector<std::string> calls = rec.Texts();
    int blocks = 0;
    bool inList = false;
    for (const std::string& t : calls) {
        if (t.rfind("glNewList", 0) == 0) inList = true;
        if (t.rfind("glEndList", 0) == 0) inList = false;
        if (t.rfind("glBegin", 0) == 0) {
            EXPECT_TRUE(inList);
            ++blocks;
        }
    }
    EXPECT_GT(blocks, 0);
    // Outside the list, a block's colours and normals reach OpenGL once each, the last ones, at its end.
    inList = false;
    std::string previous;
    for (const std::string& t : calls) {
        const std::string name = t.substr(0, t.find('('));
        if (name == "glNewList") inList = true;
        if (name == "glEndList") inList = false;
        if (!inList && name == "glVertexPointer") {
            EXPECT_EQ(0u, previous.rfind("glNormal3fv", 0)) << "the cube's last normal before its array";
        }
        if (!inList) {
            EXPECT_NE("glNormal3f", name);
        }
        previous = t;
    }
    for (const TGLCall& call : rec.Named("glVertexPointer"))
        EXPECT_EQ("glVertexPointer(4, GL_FLOAT, 0,", call.Text().substr(0, 31));

    // The table is the recording one again: a frame sends its blocks as before (and compiles the dome
    // once more, with texture coordinates).
    rec.Clear();
    buffer.RenderFrame();
    EXPECT_LE(2, rec.Count("glBegin"));
    EXPECT_EQ(0, rec.Count("glDrawArrays"));
}

// ---- Geometry picks and the selection pass they fall back to

// An object whose geometry is a display list compiled elsewhere: a geometry pick cannot see into it.
class TForeignListObject : public TGLSceneObject {
public:
    using TGLSceneObject::TGLSceneObject;
    unsigned ObtainGeometryList(TRenderContextInfo&) override { return 77; }
};

// The stub buffer looking at a unit cube at the origin (the middle of its 640 x 480 view).
class GeometryPicking : public StubBufferTest {
protected:
    void SetUp() override {
        StubBufferTest::SetUp();
        cube = scene.Objects().AddNewChild<TGLCube>();
        foreign = scene.Objects().AddNewChild<TForeignListObject>();
        foreign->Position().SetPoint(5, 0, 0);
        rec.Clear();
    }
    TGLCube* cube = nullptr;
    TForeignListObject* foreign = nullptr;
};

// A pick is a selection pass only while an object that cannot be taken is drawn, and for that pick only.
TEST_F(GeometryPicking, ASelectionPassOnlyForAPickThatMeetsAForeignList) {
    struct Case {
        const char* what;
        bool foreignVisible;
        bool selectionPass;
    };
    for (const Case& c : {Case{"every object taken", false, false}, Case{"a foreign list", true, true},
                          Case{"the foreign list hidden again", false, false}}) {
        SCOPED_TRACE(c.what);
        foreign->SetVisible(c.foreignVisible);
        rec.Clear();
        rec.SetRenderModeResult(1);
        rec.SetSelectionRecords({1, 0, 0, scene.SelectionName(foreign)});
        const int passes = buffer.SelectionPasses();
        TGLBaseSceneObject* picked = buffer.ObjectAt(320, 240);
        EXPECT_EQ(c.selectionPass ? 1 : 0, buffer.SelectionPasses() - passes);
        if (c.selectionPass) {
            // The pass's answer: the hit records the driver wrote.
            EXPECT_EQ(foreign, picked);
            EXPECT_EQ((std::vector<std::string>{"glRenderMode(GL_SELECT)", "glRenderMode(GL_RENDER)"}),
                      rec.Texts({"glRenderMode"}));
            EXPECT_EQ(1, rec.Count("glCallList"));
        } else {
            // Worked out from the cube's own geometry, with nothing sent to OpenGL.
            EXPECT_EQ(cube, picked);
            EXPECT_EQ(0, rec.TotalCount());
            EXPECT_EQ(nullptr, buffer.ObjectAt(5, 5));
        }
        EXPECT_FALSE(buffer.Rendering());
    }
}

// The preparation after the first frame takes the geometry, and makes a selection pass only for a scene
// that will need one.
TEST_F(GeometryPicking, PreparationMakesASelectionPassOnlyWhenAPickWillNeedOne) {
    for (bool foreignVisible : {false, true}) {
        SCOPED_TRACE(foreignVisible);
        foreign->SetVisible(foreignVisible);
        buffer.CreateContextOn(1);
        rec.Clear();
        EXPECT_FALSE(buffer.SelectionPrepared());
        const int passes = buffer.SelectionPasses();
        buffer.PrepareSelection();
        EXPECT_TRUE(buffer.SelectionPrepared());
        EXPECT_EQ(foreignVisible ? 1 : 0, buffer.SelectionPasses() - passes);
        EXPECT_EQ(foreignVisible, rec.Count("glRenderMode") > 0);
        if (!foreignVisible) {
            EXPECT_NE(nullptr, cube->PickGeometry());
        }
    }
}

// The geometry is taken once and kept until the object's next structure change.
TEST_F(GeometryPicking, GeometryIsKeptUntilTheNextStructureChange) {
    foreign->SetVisible(false);
    EXPECT_EQ(cube, buffer.ObjectAt(320, 240));
    const TPickGeometry* taken = cube->PickGeometry();
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(cube, buffer.ObjectAt(321, 240));
    EXPECT_EQ(taken, cube->PickGeometry());
    // Turned and moved: the same geometry in a new place.
    cube->SetTurnAngle(45);
    cube->Position().SetPoint(0.5f, 0, 0);
    EXPECT_EQ(cube, buffer.ObjectAt(320, 240));
    EXPECT_EQ(taken, cube->PickGeometry());
    // Narrowed: taken again, and the middle of the view is now beside it.
    cube->SetCubeWidth(0.1f);
    EXPECT_EQ(nullptr, cube->PickGeometry());
    cube->SetTurnAngle(0);
    EXPECT_EQ(nullptr, buffer.ObjectAt(320, 240));
    EXPECT_NE(nullptr, cube->PickGeometry());
    EXPECT_EQ(0, buffer.SelectionPasses());
}

} // namespace
