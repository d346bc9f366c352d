// Scene objects: orientation angles and their signs, the Direction/Up fallbacks, the transforms and
// their caches, change reports reaching the scene, tree operations and ownership, loading and copies.
#include "Source/GLScene.h"
#include "tests/Source/CoreTestHelpers.h"
#include "tests/Source/CountingScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Stands in for the camera class: the tree treats it as one.
class TFakeCamera : public TGLBaseSceneObject {
    // The fake camera answers true to IsCameraObject, so loading places it under the scene's
    // Cameras root rather than its Objects root.
    TABLETS_CLASS(TFakeCamera)
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    // Returning a TFakeCamera here means a child copied by CopyFrom is rebuilt as the same class,
    // which the copy tests check through ClassName.
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TFakeCamera(owner); }
    bool IsCameraObject() const override { return true; }
};

// Logs its destruction by name; may pose as a camera.
class TLoggedObject : public TGLSceneObject {
    TABLETS_CLASS(TLoggedObject)
public:
    // The log may be null. When it is null, the destructor records nothing. The camera flag only
    // changes what IsCameraObject answers.
    TLoggedObject(TComponent* owner, std::vector<std::string>* log, bool camera = false)
        : TGLSceneObject(owner), log_(log), camera_(camera) {}
    // NewInstance and Add<TLoggedObject> both use this single-argument form, so objects built this
    // way never log and never pose as cameras.
    explicit TLoggedObject(TComponent* owner) : TLoggedObject(owner, nullptr) {}
    // Each destroyed object appends its Name, so a test can read the order in which a parent
    // destroyed its children.
    ~TLoggedObject() override {
        if (log_ != nullptr) log_->push_back(Name());
    }
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TLoggedObject(owner); }
    bool IsCameraObject() const override { return camera_; }

private:
    std::vector<std::string>* log_;
    bool camera_;
};

// These are the sine and cosine of 10 degrees, the components expected after a single 10-degree
// turn, pitch or roll from the default frame (Direction along z, Up along y).
const float s10 = std::sin(10 * std::numbers::pi_v<float> / 180),
            c10 = std::cos(10 * std::numbers::pi_v<float> / 180);

// The main window's part: it lists every object; the scene holds the tree.
class SceneObjects : public ::testing::Test {
protected:
    // The form is the component owner of every object the tests create, and it lists them all;
    // ComponentCount reads that list.
    TComponent form{nullptr};
    // The scene is owned by the form and goes with it. One test deletes it early to check that
    // detached objects forget it.
    TCountingScene* scene = new TCountingScene(&form);

    // The new object is owned by the form and appended to the given parent. With no parent it is
    // appended to the scene's Objects root.
    template <typename T = TGLSceneObject> T* Add(TGLBaseSceneObject* parent = nullptr) {
        auto* object = new T(&form);
        (parent != nullptr ? parent : &scene->Objects())->AppendChild(object);
        return object;
    }
    // Rebuilds the transforms, as a frame does, so the next change reports again.
    static void Rebuild(TGLBaseSceneObject* object) { (void)object->WorldTransform(); }
};

// This writes the four floats little-endian, which is the raw byte form TFiler::ReadRaw takes for
// a "Coordinates" value when a stream is loaded.
std::vector<std::uint8_t> Bytes(const THomogVec4& v) {
    TMemoryStream s;
    WriteFloatsLE(s, &v.x, 4);
    return s.Bytes();
}

// ---- Orientation
// -------------------------------------------------------------------------------------------

TEST_F(SceneObjects, AnglesTurnAboutTheCurrentAxesInTheirOwnSense) {
    // Each case holds a pointer to one angle setter, so one loop can check all three senses.
    struct Case {
        const char* name;
        void (TGLBaseSceneObject::*set)(float);
        THomogVec4 direction, up;
    };
    const Case cases[] = {
        // Turning moves Direction from z toward x, about Up.
        {"turn", &TGLBaseSceneObject::SetTurnAngle, {s10, 0, c10, 0}, {0, 1, 0, 0}},
        // Pitching tilts Direction toward Up.
        {"pitch", &TGLBaseSceneObject::SetPitchAngle, {0, s10, c10, 0}, {0, c10, -s10, 0}},
        // Rolling tilts Up toward the right vector cross(Direction, Up) = (-1, 0, 0).
        {"roll", &TGLBaseSceneObject::SetRollAngle, {0, 0, 1, 0}, {-s10, c10, 0, 0}},
    };
    // A fresh object for each case starts from the default frame, so the angles of one case never
    // add onto another's.
    for (const auto& c : cases) {
        auto* object = Add();
        (object->*c.set)(10);
        EXPECT_TRUE(VecNear(object->Direction().Value(), c.direction, 1e-6f)) << c.name;
        EXPECT_TRUE(VecNear(object->Up().Value(), c.up, 1e-6f)) << c.name;
    }
}

TEST_F(SceneObjects, TurnAngle25GivesTheFirstPanelsStoredDirection) {
    // The panel hangs directly under the Objects root, so its local and world frames coincide.
    auto* panel = Add<TGLCameraInvariantObject>();
    panel->SetTurnAngle(25);
    // The vectors stored for the first panel of the built-in content.
    EXPECT_TRUE(VecNear(panel->Direction().Value(), {0.42261827f, 4.535004e-08f, 0.90630776f, 0}, 2e-7f));
    EXPECT_TRUE(VecNear(panel->Up().Value(), {-1.3092262e-08f, 1, -1.03735545e-07f, 0}, 2e-7f));
    // The angle reads back exactly as it was set, not as re-derived from the vectors.
    EXPECT_FLOAT_EQ(25, panel->TurnAngle());
}

TEST_F(SceneObjects, EighteenTenDegreeStepsTurnHalfWayAndTheNextWraps) {
    auto* panel = Add<TGLCameraInvariantObject>();
    // The tablet is a child of the panel, so the angles set on it are local to the panel's frame.
    auto* tablet = Add(panel);
    for (int step = 1; step <= 18; ++step)
        tablet->SetTurnAngle(tablet->TurnAngle() + 10);
    EXPECT_TRUE(VecNear(tablet->Direction().Value(), {0, 0, -1, 0}, 1e-5f));
    EXPECT_TRUE(VecNear(tablet->Up().Value(), {0, 1, 0, 0}, 1e-6f));
    // Exact equality holds because the stored angle advances by plain additions of 10 and is not
    // recomputed from Direction.
    EXPECT_EQ(180.0f, tablet->TurnAngle());
    tablet->SetTurnAngle(tablet->TurnAngle() + 10);
    // 180 + 10 = 190 wraps to 190 - 360 = -170, so the stored angle stays in the range (-180,
    // 180].
    EXPECT_FLOAT_EQ(-170, tablet->TurnAngle());
    // At -170 degrees, Direction is (sin(-170), 0, cos(-170)) = (-sin 10, 0, -cos 10).
    EXPECT_TRUE(VecNear(tablet->Direction().Value(), {-s10, 0, -c10, 0}, 1e-5f));
}

TEST_F(SceneObjects, AnUnchangedAngleDoesNothing) {
    auto* object = Add();
    object->SetTurnAngle(30);
    // The transforms are rebuilt first because only the first edit after a rebuild reports.
    // Without this step, a wrongly sent report could go unseen.
    Rebuild(object);
    const int before = scene->reports;
    const THomogVec4 direction = object->Direction().Value();
    // Setting the same value again must neither report nor recompute the vectors; the vectors are
    // compared exactly below.
    object->SetTurnAngle(30);
    EXPECT_EQ(before, scene->reports);
    EXPECT_EQ(direction, object->Direction().Value());
}

TEST_F(SceneObjects, RollByTurnsUpAboutDirectionAndDerivesTheStoredRoll) {
    auto* object = Add();
    // Rolling by 90 degrees turns Up from (0, 1, 0) about Direction z to (1, 0, 0). Direction
    // stays on z.
    object->RollBy(90);
    EXPECT_TRUE(VecNear(object->Up().Value(), {1, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(VecNear(object->Direction().Value(), {0, 0, 1, 0}, 1e-6f));
    // The derived roll is -90 because, as the roll case above shows, a positive roll tilts Up
    // toward -x.
    EXPECT_NEAR(-90, object->RollAngle(), 1e-4);
}

TEST_F(SceneObjects, DirectionAndUpFallBackWhenTheyCannotBuildAFrame) {
    struct Case {
        const char* name;
        void (*edit)(TGLBaseSceneObject&);
        THomogVec4 direction, up;
    };
    // h = sqrt(0.5) is each component of (1, 1, 0) after normalization, which is the expected Up
    // in the first case.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"up tilted", [](TGLBaseSceneObject& o) { o.Up().SetVector(1, 1, 0); }, {0, 0, 1, 0}, {h, h, 0, 0}},
        // Up parallel to Direction: the x axis stands in for the right vector.
        {"up along direction",
         [](TGLBaseSceneObject& o) { o.Up().SetVector(0, 0, 1); },
         {1, 0, 0, 0},
         {0, 0, 1, 0}},
        // Direction parallel to Up: the z axis stands in.
        {"direction along up",
         [](TGLBaseSceneObject& o) { o.Direction().SetVector(0, 1, 0); },
         {0, 1, 0, 0},
         {0, 0, -1, 0}},
        {"direction not unit",
         [](TGLBaseSceneObject& o) { o.Direction().SetVector(3, 0, 0); },
         {1, 0, 0, 0},
         {0, 1, 0, 0}},
        // Zero vectors arriving through a component become the default axis.
        {"zero direction",
         [](TGLBaseSceneObject& o) {
             // Moving Direction off its default first makes the zero write a real change, so the
             // fallback path is what the case exercises.
             o.Direction().SetVector(1, 0, 0);
             o.Direction().SetVector(0, 0, 0);
         },
         {0, 0, 1, 0},
         {0, 1, 0, 0}},
        {"zero up",
         [](TGLBaseSceneObject& o) {
             o.Up().SetVector(1, 0, 0);
             o.Up().SetVector(0, 0, 0);
         },
         {0, 0, 1, 0},
         {0, 1, 0, 0}},
    };
    // Every case starts from a fresh default object, so a fallback left over from one case cannot
    // mask another.
    for (const auto& c : cases) {
        auto* object = Add();
        c.edit(*object);
        EXPECT_TRUE(VecNear(object->Direction().Value(), c.direction, 1e-6f)) << c.name;
        EXPECT_TRUE(VecNear(object->Up().Value(), c.up, 1e-6f)) << c.name;
    }
}

TEST_F(SceneObjects, ZeroVectorsThroughThePropertiesAreIgnored) {
    auto* object = Add();
    Rebuild(object);
    const int before = scene->reports;
    // The component has no owner, a zero value and the vector kind; passing it to the setters must
    // change neither vector.
    TGLCoordinates zero(nullptr, {}, ckVector);
    object->SetDirection(zero);
    object->SetUp(zero);
    EXPECT_EQ(ZHmgVector, object->Direction().Value());
    EXPECT_EQ(YHmgVector, object->Up().Value());
    // An ignored zero vector also sends no report to the scene.
    EXPECT_EQ(before, scene->reports);
}

// ---- Transforms
// --------------------------------------------------------------------------------------------

TEST_F(SceneObjects, ScaleMakesChildrenFartherAndLargerAndInvertsGenerally) {
    auto* parent = Add();
    TGLCoordinates two(nullptr, {2, 2, 2, 0}, ckVector);
    // Scaling the parent by 2 doubles both the child's offset and its axes. The child at (1, 0, 0)
    // therefore lands at (2, 0, 0) plus the parent's (0, 0, 5).
    parent->SetScale(two);
    parent->Position().SetPoint(0, 0, 5);
    auto* child = Add(parent);
    child->Position().SetPoint(1, 0, 0);
    EXPECT_TRUE(VecNear(child->WorldPosition(), {2, 0, 5, 1}));
    // Row 0 of the world matrix is the child's x axis, and it carries the parent's scale of 2.
    EXPECT_TRUE(VecNear(child->WorldTransform()[0], {2, 0, 0, 0}));
    // With a scale in the chain, the cached inverse must match a full general inverse of the world
    // matrix.
    EXPECT_TRUE(MatrixNear(child->InverseWorldTransform(), vg::GeneralInverse(child->WorldTransform())));
    EXPECT_TRUE(
        MatrixNear(vg::Multiply(child->WorldTransform(), child->InverseWorldTransform()), IdentityHmgMatrix));
}

TEST_F(SceneObjects, UnscaledInverseAgreesWithTheGeneralInverse) {
    auto* parent = Add();
    parent->SetTurnAngle(30);
    parent->Position().SetPoint(1, 2, 3);
    auto* child = Add(parent);
    child->SetPitchAngle(-20);
    child->Position().SetPoint(0, -1, 4);
    // Only rotations and translations are involved here. The unscaled inverse must still equal the
    // general inverse.
    EXPECT_TRUE(MatrixNear(child->InverseWorldTransform(), vg::GeneralInverse(child->WorldTransform())));
    // A point in the child's frame goes to the world and back.
    const THomogVec4 p{0.5f, 0.25f, -1, 1};
    const THomogVec4 world = vg::Transform(p, child->WorldTransform());
    EXPECT_TRUE(VecNear(vg::Transform(world, child->InverseWorldTransform()), p));
    // The child's own origin lies inside it. A point 0.6 along its local z lies outside.
    EXPECT_TRUE(child->ContainsPoint(child->WorldPosition()));
    EXPECT_FALSE(child->ContainsPoint(vg::Transform({0, 0, 0.6f, 1}, child->WorldTransform())));
}

TEST_F(SceneObjects, AChildOfARootHasItsLocalTransformAsWorld) {
    // The root is moved, yet its child's world transform equals the child's local one, because a
    // root's own transform is not applied.
    scene->Objects().Position().SetPoint(10, 10, 10);
    auto* object = Add();
    object->Position().SetPoint(1, 2, 3);
    object->SetTurnAngle(45);
    EXPECT_EQ(object->LocalTransform(), object->WorldTransform());
    EXPECT_TRUE(VecNear(object->WorldPosition(), {1, 2, 3, 1}));
}

// A root's own transform counts for neither the world transform nor its inverse, so the two stay each
// other's inverse below a moved root, scaled or not, however deep.
TEST_F(SceneObjects, WorldAndInverseWorldAgreeBelowAMovedRoot) {
    scene->Objects().Position().SetPoint(10, -4, 7);
    scene->Objects().SetTurnAngle(30);
    auto* child = Add();
    child->Position().SetPoint(1, 2, 3);
    auto* grandchild = Add(child);
    grandchild->SetPitchAngle(15);
    grandchild->Position().SetPoint(0, 1, 0);
    // Both passes run on the same tree, so both the scaled and the unscaled inverse are checked
    // below the same moved root.
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "unscaled");
        TGLCoordinates scale(nullptr, scaled ? THomogVec4{2, 2, 2, 0} : THomogVec4{1, 1, 1, 0}, ckVector);
        child->SetScale(scale);
        // The check covers the direct child and the grandchild, whose world transforms inherit the
        // child's scale.
        for (TGLSceneObject* object : {child, grandchild})
            EXPECT_TRUE(MatrixNear(vg::Multiply(object->WorldTransform(), object->InverseWorldTransform()),
                                   IdentityHmgMatrix));
    }
}

TEST_F(SceneObjects, MovingAParentInvalidatesTheWorldOfItsDescendants) {
    auto* parent = Add();
    auto* child = Add(parent);
    auto* grandchild = Add(child);
    grandchild->Position().SetPoint(0, 0, 1);
    EXPECT_TRUE(VecNear(grandchild->WorldPosition(), {0, 0, 1, 1}));
    // Row 3 of the inverse is the inverse translation. With no rotation, it is the negated world
    // position (0, 0, -1).
    EXPECT_TRUE(VecNear(grandchild->InverseWorldTransform()[3], {0, 0, -1, 1}));
    // Moving the parent two levels up must invalidate the grandchild's cached world matrix and its
    // inverse. Otherwise the old (0, 0, 1) values would be read.
    parent->Position().SetPoint(5, 0, 0);
    EXPECT_TRUE(VecNear(grandchild->WorldPosition(), {5, 0, 1, 1}));
    EXPECT_TRUE(VecNear(grandchild->InverseWorldTransform()[3], {-5, 0, -1, 1}));
    // sqrt(0.75) is the length of (0.5, 0.5, 0.5). Moving the parent leaves the child's bounding
    // radius unchanged.
    EXPECT_FLOAT_EQ(std::sqrt(0.75f), child->BoundingRadius());
}

// ---- Change reports
// ----------------------------------------------------------------------------------------

TEST_F(SceneObjects, EditsBeforeARebuildReportOnceAndVisibilityAlways) {
    auto* object = Add();
    Rebuild(object);
    int before = scene->reports;
    object->Position().SetPoint(1, 0, 0);
    // The second edit finds the transform still stale from the first one, so it sends no further
    // report.
    object->Position().SetPoint(2, 0, 0);
    EXPECT_EQ(before + 1, scene->reports);
    // The transform is still stale; a visibility change reports anyway, an unchanged one does not.
    object->SetVisible(false);
    object->SetVisible(false);
    EXPECT_EQ(before + 2, scene->reports);
    // Once the transforms are rebuilt, the next position edit reports again, which makes the third
    // report.
    Rebuild(object);
    object->Position().SetX(3);
    EXPECT_EQ(before + 3, scene->reports);
}

TEST_F(SceneObjects, UpdateBracketsReportOnceAtTheEnd) {
    auto* object = Add();
    Rebuild(object);
    const int before = scene->reports;
    object->BeginUpdate();
    // The brackets nest, and only the outermost EndUpdate may report.
    object->BeginUpdate();
    object->SetVisible(false);
    object->SetShowAxes(true);
    object->EndUpdate();
    EXPECT_EQ(before, scene->reports);
    object->EndUpdate();
    // Two edits inside the bracket give a single report, sent when the outer bracket closes.
    EXPECT_EQ(before + 1, scene->reports);
    try {
        // An EndUpdate with no open bracket throws. The message is checked exactly.
        object->EndUpdate();
        FAIL() << "unbalanced EndUpdate";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ("Unbalanced Begin/EndUpdate", e.what());
    }
    // The count was left alone: a new bracket still works.
    object->BeginUpdate();
    object->EndUpdate();
    EXPECT_EQ(before + 2, scene->reports);
}

TEST_F(SceneObjects, StructureChangesReportOnceUnlessImmediate) {
    auto* object = Add();
    auto* root = &scene->Objects(); // roots draw immediately
    int before = scene->reports;
    object->ReportStructureChange(); // geometry is stale from creation
    EXPECT_EQ(before, scene->reports);
    // Clearing the flag lets the next report through. The report after it is swallowed, because
    // the flag is set again.
    object->ClearStructureChanged();
    object->ReportStructureChange();
    object->ReportStructureChange();
    EXPECT_EQ(before + 1, scene->reports);
    // A root reports on every call, so the two calls add two reports.
    root->ReportStructureChange();
    root->ReportStructureChange();
    EXPECT_EQ(before + 3, scene->reports);
}

// ---- Loading
// -----------------------------------------------------------------------------------------------

TEST_F(SceneObjects, LoadingStoresAnglesAndRawVectorsWithoutSideEffects) {
    const THomogVec4 direction{0.42261827f, 4.535004e-08f, 0.90630776f, 0};
    const THomogVec4 up{-1.3092262e-08f, 1, -1.03735545e-07f, 0};
    auto* panel = new TGLCameraInvariantObject(&form);
    // Loading starts before the parent is given, so the scene, not a tree node, is passed as the
    // parent component.
    panel->BeginLoading();
    panel->SetParentComponent(scene);
    const int before = scene->reports;
    // In stream order: Direction, Position (with w 0 on purpose), TurnAngle, Up.
    panel->SetReading(true);
    TFiler::ReadRaw(panel->Direction(), "Coordinates", Bytes(direction));
    TFiler::ReadRaw(panel->Position(), "Coordinates", Bytes({1.5f, 2, 0.5f, 0}));
    panel->SetTurnAngle(25);
    TFiler::ReadRaw(panel->Up(), "Coordinates", Bytes(up));
    panel->SetReading(false);
    // Nothing read during loading reports to the scene.
    EXPECT_EQ(before, scene->reports);
    panel->Loaded();
    // Loaded resolves the scene given as parent component to its Objects root.
    EXPECT_EQ(&scene->Objects(), panel->Parent());
    EXPECT_EQ(direction, panel->Direction().Value());
    EXPECT_EQ(up, panel->Up().Value());
    EXPECT_FLOAT_EQ(25, panel->TurnAngle());
    // End of loading makes the position a point.
    EXPECT_EQ((THomogVec4{1.5f, 2, 0.5f, 1}), panel->Position().Value());
    // The parent component reads back as the scene, not the root, so saving writes back what was
    // loaded.
    EXPECT_EQ(scene, panel->GetParentComponent());
}

TEST_F(SceneObjects, LoadingPutsCamerasUnderTheCameraRoot) {
    auto* camera = new TFakeCamera(&form);
    // A camera object given the scene as parent component is placed under the Cameras root.
    camera->SetParentComponent(scene);
    auto* object = new TGLSceneObject(&form);
    object->SetParentComponent(scene);
    auto* child = new TGLSceneObject(&form);
    // An object given another object as parent component becomes that object's child.
    child->SetParentComponent(object);
    EXPECT_EQ(&scene->Cameras(), camera->Parent());
    EXPECT_EQ(&scene->Objects(), object->Parent());
    EXPECT_EQ(object, child->Parent());
    EXPECT_EQ(object, child->GetParentComponent());
    std::vector<TComponent*> stored;
    // GetChildren lists the children as components, here exactly the one child.
    object->GetChildren([&](TComponent* c) { stored.push_back(c); });
    EXPECT_EQ(std::vector<TComponent*>{child}, stored);
}

// ---- Tree
// --------------------------------------------------------------------------------------------------

TEST_F(SceneObjects, TreeOperationsKeepParentSceneAndOrder) {
    auto* a = Add();
    auto* b = Add();
    auto* c = Add(a);
    EXPECT_EQ(scene, c->Scene());
    EXPECT_EQ(a, c->Parent());

    // Moving c takes it out of a's list before appending it to b's.
    c->MoveToParent(b);
    EXPECT_EQ(b, c->Parent());
    EXPECT_EQ(0, a->Count());
    EXPECT_TRUE(a->HasChildList()); // an emptied list stays

    auto* d = Add(b);
    auto* e = Add(b);
    // An index below zero clamps to the first place. b's order goes from [c, d, e] to [e, c, d].
    e->SetChildIndex(-5);
    EXPECT_EQ(0, e->Index());
    // An index past the end clamps to the last place, giving [e, d, c]; that is why d is at 1 and
    // c at 2.
    c->SetChildIndex(99);
    EXPECT_EQ(2, c->Index());
    EXPECT_EQ(1, d->Index());

    // Inserting at 1 gives [e, a, d, c].
    b->InsertChild(1, a); // a leaves the root first
    EXPECT_EQ(b, a->Parent());
    EXPECT_EQ(-1, scene->Objects().IndexOfChild(a));
    EXPECT_EQ(1, b->IndexOfChild(a));

    // Removing with keepChildren moves the removed child's children up.
    a->AppendChild(new TGLSceneObject(&form));
    // a's one child moves up into b. b then holds e, d and c plus that child, while a is left
    // empty and parentless.
    b->RemoveChild(a, true);
    EXPECT_EQ(nullptr, a->Parent());
    EXPECT_EQ(0, a->Count());
    EXPECT_EQ(4, b->Count());

    // RemoveChild kept a's scene. Only moving a to no parent clears it.
    a->MoveToParent(nullptr);
    EXPECT_EQ(nullptr, a->Scene());
    // a is still listed by the form, and deleting it takes it out of that list.
    delete a;
}

TEST_F(SceneObjects, DestructionTakesObjectsOutOfEveryList) {
    auto* parent = Add();
    auto* child = Add(parent);
    // The count includes the scene and every object created so far.
    const int listed = form.ComponentCount();
    delete child;
    EXPECT_EQ(0, parent->Count());
    EXPECT_EQ(listed - 1, form.ComponentCount());
    Add(parent);
    Add(parent);
    delete parent; // destroys its children
    // After deleting the child, the count is listed - 1. Adding two makes it listed + 1. Deleting
    // the parent with its two children removes three, which gives listed - 2.
    EXPECT_EQ(listed - 2, form.ComponentCount());
    EXPECT_EQ(0, scene->Objects().Count());
}

TEST_F(SceneObjects, AnObjectTakenOutOfTheTreeForgetsItsSceneWhenTheSceneGoes) {
    auto* kept = Add();
    auto* child = Add(kept);
    // Removing without keepChildren takes the whole subtree, child included, out of the tree.
    scene->Objects().RemoveChild(kept, false);
    EXPECT_EQ(scene, kept->Scene()); // taking it out alone keeps the scene
    // Deleting the scene must clear the scene of the detached object and of its child.
    delete scene;
    EXPECT_EQ(nullptr, kept->Scene());
    EXPECT_EQ(nullptr, child->Scene());
    // This edit would normally report to the scene. With the scene gone, it must go nowhere.
    kept->Position().SetPoint(1, 0, 0);
    delete kept; // must not reach the destroyed scene
}

TEST_F(SceneObjects, DeletingChildrenDestroysCamerasFirstKeepingTheirChildren) {
    std::vector<std::string> log;
    auto* group = Add();
    auto named = [&](TGLBaseSceneObject* parent, const char* name, bool camera = false) {
        auto* o = new TLoggedObject(&form, &log, camera);
        o->SetName(name);
        parent->AppendChild(o);
        return o;
    };
    named(group, "first");
    auto* camera = named(group, "camera", true);
    // underCamera is a child of the camera, not of the group.
    named(camera, "underCamera");
    named(group, "last");
    group->DeleteAllChildren();
    // The camera is destroyed first. The others follow in reverse order, with underCamera ahead of
    // last and first.
    EXPECT_EQ((std::vector<std::string>{"camera", "underCamera", "last", "first"}), log);
    EXPECT_EQ(0, group->Count());
}

TEST_F(SceneObjects, ProgressRunsChildrenLastToFirstThenTheObject) {
    std::vector<TObject*> order;
    auto* parent = Add();
    auto* first = Add(parent);
    auto* second = Add(parent);
    for (TGLBaseSceneObject* o : {parent, first, second})
        o->SetOnProgress([&order](TObject* sender, double delta, double now) {
            // Every handler receives the delta and the current time unchanged.
            EXPECT_EQ(0.5, delta);
            EXPECT_EQ(3.0, now);
            order.push_back(sender);
        });
    parent->AdvanceTime({0.5, 3.0});
    // The children run from last to first, and the parent runs after them.
    EXPECT_EQ((std::vector<TObject*>{second, first, parent}), order);
}

TEST(SceneRoot, RequiresASceneOwner) {
    TComponent form(nullptr);
    try {
        // A root whose owner is not a scene fails its assertion while it is being constructed.
        TGLSceneRootObject root(&form);
        FAIL() << "a root outside a scene";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ("Assertion failure", e.what());
    }
    // The failed construction leaves nothing in the form's component list.
    EXPECT_EQ(0, form.ComponentCount());
}

// ---- Copies
// ------------------------------------------------------------------------------------------------

TEST_F(SceneObjects, CopiesTakeTheTransformApartAndCloneChildren) {
    // A TLoggedObject built this way has no log, so its copies and their destruction log nothing.
    auto* source = Add<TLoggedObject>();
    source->SetTurnAngle(40);
    source->Position().SetPoint(1, 2, 3);
    TGLCoordinates scale(nullptr, {1, 2, 3, 0}, ckVector);
    source->SetScale(scale);
    source->SetShowAxes(true);
    source->SetTagFloat(2.5f);
    source->Material().SetBlendingMode(bmAdditive);
    source->SetHint("hint");
    auto* child = Add<TFakeCamera>(source);
    child->Position().SetPoint(0, 1, 0);

    auto* copy = Add();
    // CopyFrom takes the transform apart into position, angles and scale. It copies the flags,
    // tag, material and hint, and clones the children through NewInstance.
    copy->CopyFrom(*source);
    EXPECT_TRUE(MatrixNear(copy->LocalTransform(), source->LocalTransform()));
    EXPECT_TRUE(VecNear(copy->Scale().Value(), {1, 2, 3, 0}));
    EXPECT_FLOAT_EQ(40, copy->TurnAngle());
    EXPECT_TRUE(copy->ShowAxes());
    EXPECT_EQ(2.5f, copy->TagFloat());
    EXPECT_EQ(bmAdditive, copy->Material().BlendingMode());
    EXPECT_EQ("hint", copy->Hint());
    ASSERT_EQ(1, copy->Count());
    EXPECT_STREQ("TFakeCamera", copy->Children(0)->ClassName());
    // The copied child is a new object of the same class, not the source's child moved over.
    EXPECT_NE(child, copy->Children(0));
    // The position comes back as a point, with w equal to 1.
    EXPECT_TRUE(VecNear(copy->Children(0)->Position().Value(), {0, 1, 0, 1}));
}

// The source of a copy may be one of the children the copy replaces, or lie below one: what is copied is
// the source as it was, and nothing is read from it after the old children are gone.
TEST_F(SceneObjects, ACopyFromItsOwnSubtreeTakesTheSourceAsItWas) {
    // At depth 1, the source is a direct child of the target. At depth 2, it is a grandchild. In
    // both cases it is destroyed with the target's old children.
    for (int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        auto* target = Add<TLoggedObject>();
        TGLBaseSceneObject* parent = target;
        if (depth == 2) parent = Add(target);
        auto* source = Add<TLoggedObject>(parent);
        source->Position().SetPoint(4, 5, 6);
        source->SetTagFloat(1.5f);
        source->SetHint("inner");
        source->Material().SetBlendingMode(bmAdditive);
        Add<TFakeCamera>(source)->Position().SetPoint(0, 0, 9);
        target->CopyFrom(*source);
        EXPECT_TRUE(VecNear(target->Position().Value(), {4, 5, 6, 1}));
        EXPECT_EQ(1.5f, target->TagFloat());
        EXPECT_EQ("inner", target->Hint());
        EXPECT_EQ(bmAdditive, target->Material().BlendingMode());
        ASSERT_EQ(1, target->Count());
        EXPECT_STREQ("TFakeCamera", target->Children(0)->ClassName());
        EXPECT_TRUE(VecNear(target->Children(0)->Position().Value(), {0, 0, 9, 1}));
        // The cloned child joins the target's scene.
        EXPECT_EQ(scene, target->Children(0)->Scene());
    }
}

TEST_F(SceneObjects, ACopyFromAnotherSceneGivesTheOldChildrensLightsBack) {
    auto* target = Add();
    auto* light = new TGLLightSource(&form);
    target->AppendChild(light);
    // The light took the first free slot when it joined the scene through the target.
    ASSERT_EQ(light, scene->LightInSlot(0));
    auto* elsewhere = new TGLScene(&form);
    auto* source = new TGLSceneObject(&form);
    elsewhere->Objects().AppendChild(source);
    // Replacing the target's children deletes the light, which frees its slot in the old scene.
    // The target then follows the source into the other scene.
    target->CopyFrom(*source);
    EXPECT_EQ(0, target->Count());
    EXPECT_EQ(nullptr, scene->LightInSlot(0));
    EXPECT_EQ(elsewhere, target->Scene());
}

TEST(Persistence, CopiesBetweenUnrelatedClassesNameBothClasses) {
    TGLColor color(nullptr);
    TGLCoordinates coords(nullptr, {}, ckFree);
    TGLMaterial material(nullptr);
    TGLSceneObject object(nullptr);
    struct Case {
        TPersistent* target;
        const TPersistent* source;
        const char* message;
    };
    const Case cases[] = {
        {&coords, &color, "Cannot assign a TGLColor to a TGLCoordinates"},
        {&color, &coords, "Cannot assign a TGLCoordinates to a TGLColor"},
        {&material, &color, "Cannot assign a TGLColor to a TGLMaterial"},
        {&object, &material, "Cannot assign a TGLMaterial to a TGLSceneObject"},
        {&material.Texture(), &material, "Cannot assign a TGLMaterial to a TGLTexture"},
    };
    for (const auto& c : cases) {
        try {
            // A copy between unrelated classes throws EConvertError. The message names the source
            // class first and the target class second.
            c.target->CopyFrom(*c.source);
            ADD_FAILURE() << c.message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

} // namespace
