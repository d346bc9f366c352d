// The scene and its lights: light slots and their reuse, the lights sent at the start of a frame, the
// light setters, buffer registration and change reports, progression, rays and selection names.
// OpenGL is the recording table.
#include "Source/GLObjects.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class SceneTest : public ::testing::Test {
protected:
    // The two lights of the built-in content.
    void AddBuiltInLights() {
        // The first light added takes the first free slot, GL_LIGHT0. The second takes GL_LIGHT1.
        light1 = scene.Objects().AddNewChild<TGLLightSource>();
        light1->Ambient().SetRGBA({0, 0, 1, 1});
        light1->Position().SetPoint(-1, -1, 0);
        light2 = scene.Objects().AddNewChild<TGLLightSource>();
        light2->Ambient().SetRGBA({0, 1, 0.498039f, 1});
        light2->Position().SetPoint(1, 1, 0);
        // light1 keeps its default style. Only light2 is made omni.
        light2->SetLightStyle(lsOmni);
    }
    // Only the enable and disable calls, as text, in the order they were recorded.
    std::vector<std::string> Switches() const { return rec.Texts({"glEnable", "glDisable"}); }

    // The recording table is declared first, so it is built before the scene and destroyed after
    // it.
    TGLRecordingTable rec;
    TComponent form{nullptr};
    TGLScene scene{&form};
    TGLLightSource* light1 = nullptr;
    TGLLightSource* light2 = nullptr;
};

TEST_F(SceneTest, TwoShiningLightsSwitchOnTheirSlotsAndTheRestOff) {
    AddBuiltInLights();
    EXPECT_EQ(GLenum(GL_LIGHT0), light1->LightID());
    EXPECT_EQ(GLenum(GL_LIGHT1), light2->LightID());
    // Eight OpenGL lights are offered. Each one is switched on or off exactly once, in slot order.
    scene.SetupLights(8);
    EXPECT_EQ(
        (std::vector<std::string>{"glEnable(GL_LIGHT0)", "glEnable(GL_LIGHT1)", "glDisable(GL_LIGHT2)",
                                  "glDisable(GL_LIGHT3)", "glDisable(GL_LIGHT4)", "glDisable(GL_LIGHT5)",
                                  "glDisable(GL_LIGHT6)", "glDisable(GL_LIGHT7)"}),
        Switches());
    // A spot light without a cone sends no direction or exponent; an omni light only its cut-off.
    EXPECT_EQ((std::vector<std::string>{
                  "glLightfv(GL_LIGHT0, GL_POSITION, {-1, -1, 0, 1})",
                  "glLightfv(GL_LIGHT0, GL_AMBIENT, {0, 0, 1, 1})",
                  "glLightfv(GL_LIGHT0, GL_DIFFUSE, {1, 1, 1, 1})",
                  "glLightfv(GL_LIGHT0, GL_SPECULAR, {0, 0, 0, 1})",
                  "glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, {180})",
                  "glLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, {1})",
                  "glLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, {0})",
                  "glLightfv(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, {0})",
                  "glLightfv(GL_LIGHT1, GL_POSITION, {1, 1, 0, 1})",
                  "glLightfv(GL_LIGHT1, GL_AMBIENT, {0, 1, 0.498039, 1})",
                  "glLightfv(GL_LIGHT1, GL_DIFFUSE, {1, 1, 1, 1})",
                  "glLightfv(GL_LIGHT1, GL_SPECULAR, {0, 0, 0, 1})",
                  "glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 180)",
                  "glLightfv(GL_LIGHT1, GL_CONSTANT_ATTENUATION, {1})",
                  "glLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, {0})",
                  "glLightfv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, {0})",
              }),
              rec.Texts({"glLightfv", "glLightf"}));
    // Every light starts from the view matrix, and the stack is balanced.
    EXPECT_EQ(rec.Count("glPushMatrix"), rec.Count("glPopMatrix"));
}

TEST_F(SceneTest, FewerOrMoreOpenGLLightsThanSlots) {
    AddBuiltInLights();
    // With only one OpenGL light, light2's slot is never touched, so there is neither an enable
    // nor a disable for it.
    scene.SetupLights(1);
    EXPECT_EQ(std::vector<std::string>{"glEnable(GL_LIGHT0)"}, Switches());
    rec.Clear();
    scene.SetupLights(10);
    // Slots past the eighth are switched too. Only the two lit slots are enabled, and the last
    // disable names GL_LIGHT0 + 9.
    EXPECT_EQ(10u, Switches().size());
    EXPECT_EQ(2, rec.Count("glEnable"));
    EXPECT_EQ(GL_LIGHT0 + 9, rec.Named("glDisable").back().args[0].value);
}

TEST_F(SceneTest, ALightThatDoesNotShineIsSwitchedOffUnderItsOwnId) {
    AddBuiltInLights();
    light1->SetShining(false);
    scene.SetupLights(2);
    // The light that does not shine is still switched off under its own id, GL_LIGHT0.
    EXPECT_EQ((std::vector<std::string>{"glDisable(GL_LIGHT0)", "glEnable(GL_LIGHT1)"}), Switches());
    // Only light2 sends parameters. Of its eight lines above, the cut-off goes through glLightf,
    // which leaves 7 glLightfv calls.
    EXPECT_EQ(7u, rec.Texts({"glLightfv"}).size());
}

TEST_F(SceneTest, FreedSlotsAreReusedAndANinthLightGetsNone) {
    AddBuiltInLights();
    // Deleting light1 frees slot 0, and the next light takes that slot.
    delete light1;
    auto* light3 = scene.Objects().AddNewChild<TGLLightSource>();
    EXPECT_EQ(GLenum(GL_LIGHT0), light3->LightID());
    EXPECT_EQ(GLenum(GL_LIGHT1), light2->LightID());

    // Lights keep their id out of a slot; a light in a subtree gets its slot with the subtree.
    auto* group = new TGLDummyCube(&form);
    auto* nested = group->AddNewChild<TGLLightSource>();
    // A light outside any scene has no slot, and its id is 0.
    EXPECT_EQ(0u, nested->LightID());
    scene.Objects().AppendChild(group);
    // Slots 0 and 1 are taken, so the nested light gets GL_LIGHT2 when its subtree joins.
    EXPECT_EQ(GLenum(GL_LIGHT2), nested->LightID());
    group->MoveToParent(nullptr);
    EXPECT_EQ(nullptr, scene.LightInSlot(2));
    EXPECT_EQ(GLenum(GL_LIGHT2), nested->LightID());
    delete group;

    std::vector<TGLLightSource*> more;
    for (int i = 0; i < 7; ++i)
        more.push_back(scene.Objects().AddNewChild<TGLLightSource>());
    // Six slots are free, 2 to 7. The sixth new light gets GL_LIGHT7, and the seventh gets none,
    // so its id is 0.
    EXPECT_EQ(GLenum(GL_LIGHT7), more[5]->LightID());
    EXPECT_EQ(0u, more[6]->LightID());
    scene.SetupLights(8);
    // All eight slots hold lights that shine, so every switch is an enable.
    EXPECT_EQ(8, rec.Count("glEnable"));
    // The light with no slot sends no parameters at all.
    for (const TGLCall& call : rec.Named("glLightfv"))
        EXPECT_NE("0", call.args[0].text);
}

TEST_F(SceneTest, ASpotWithAConeSendsItsDirectionAndExponent) {
    light1 = scene.Objects().AddNewChild<TGLLightSource>();
    light1->SetSpotCutOff(30);
    light1->SetSpotExponent(2);
    TGLCoordinates down(nullptr, {0, -1, 0, 1}, ckFree);
    // The direction is given with w equal to 1, and it is stored as a vector, with w equal to 0.
    light1->SetSpotDirection(down);
    EXPECT_EQ((THomogVec4{0, -1, 0, 0}), light1->SpotDirection().Value());
    scene.SetupLights(1);
    // Entries 4 to 6 of the glLightfv calls follow the position, ambient, diffuse and specular
    // entries.
    EXPECT_EQ((std::vector<std::string>{"glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, {0, -1, 0})",
                                        "glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, {2})",
                                        "glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, {30})"}),
              (std::vector<std::string>{rec.Texts({"glLightfv"})[4], rec.Texts({"glLightfv"})[5],
                                        rec.Texts({"glLightfv"})[6]}));
}

TEST_F(SceneTest, AParallelLightShinesAlongItsSpotDirectionInItsOwnWorldFrame) {
    auto* parent = scene.Objects().AddNewChild<TGLDummyCube>();
    parent->SetTurnAngle(90);
    light1 = parent->AddNewChild<TGLLightSource>();
    light1->SetLightStyle(lsParallel);
    light1->SetTurnAngle(90);
    light1->Position().SetPoint(7, 7, 7);
    scene.SetupLights(1);
    // A single glMultMatrixf places the parallel light's frame, so the direction is sent in the
    // light's own frame.
    const std::vector<TGLCall> mult = rec.Named("glMultMatrixf");
    ASSERT_EQ(1u, mult.size());
    const THomogVec4 sent = ArrayArg(rec.Named("glLightfv")[0]);
    EXPECT_EQ((THomogVec4{0, 0, -1, 0}), sent);
    // The direction OpenGL ends up with: turned a quarter by the light, another by its parent.
    const THomogVec4 shining = vg::Transform(sent, MatrixArg(mult[0]));
    EXPECT_TRUE(VecNear(shining, {0, 0, 1, 0}));
    // The translation row of the matrix that was sent is the light's world position.
    EXPECT_TRUE(VecNear(MatrixArg(mult[0])[3], light1->WorldPosition()));
}

TEST_F(SceneTest, SpotCutOffTakesOnlyConesOfUpTo90DegreesOrNone) {
    light1 = scene.Objects().AddNewChild<TGLLightSource>();
    struct Case {
        float set, expected;
    };
    // The cases run in order on one light. 120 means no cone, 180; -1 is ignored and leaves the
    // earlier 45; 90 and 180 are kept.
    for (const Case& c : {Case{120, 180}, Case{45, 45}, Case{-1, 45}, Case{90, 90}, Case{180, 180}}) {
        light1->SetSpotCutOff(c.set);
        EXPECT_EQ(c.expected, light1->SpotCutOff()) << c.set;
    }
}

// A buffer with a stub context and a camera in the scene, which registers at its first frame.
class SceneBuffers : public SceneTest {
protected:
    void SetUp() override {
        camera = scene.Cameras().AddNewChild<TGLCamera>();
        buffer.SetOnChange([this](TObject*) { ++changes; });
        buffer.CreateContextOn(1);
        buffer.SetCamera(camera);
        // Setting up the camera and the context may itself count changes, so the count restarts at
        // zero.
        changes = 0;
    }
    void TearDown() override { buffer.DestroyContext(); }
    TStubContextClass stub;
    TGLCamera* camera = nullptr;
    // The buffer is destroyed before the scene, which lives in the base fixture. It can therefore
    // still leave the scene as it goes.
    TGLSceneBuffer buffer{nullptr};
    int changes = 0;
};

TEST_F(SceneBuffers, ChangesReachABufferOnlyAfterItsFirstFrame) {
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    cube->SetCubeWidth(2);
    EXPECT_EQ(0, changes);
    // Editing the cube before any frame reaches nothing, because the buffer has not registered.
    EXPECT_EQ(0, scene.BufferCount());

    buffer.RenderFrame();
    ASSERT_EQ(1, scene.BufferCount());
    // The first registered buffer's context becomes the scene's base context.
    EXPECT_EQ(buffer.RenderingContext(), scene.BaseContext());
    cube->SetCubeWidth(3);
    EXPECT_EQ(1, changes);
    scene.BeginUpdate();
    cube->SetCubeWidth(4);
    cube->Position().SetX(1);
    scene.SetObjectsSorting(osNone);
    EXPECT_EQ(1, changes);
    scene.EndUpdate();
    // The size, position and sorting edits inside the scene's bracket arrive as a single change at
    // EndUpdate.
    EXPECT_EQ(2, changes);

    buffer.DestroyContext();
    EXPECT_EQ(0, scene.BufferCount());
    // With its context destroyed, the buffer is no longer registered, and it misses the edit.
    cube->SetCubeWidth(5);
    EXPECT_EQ(2, changes);
}

TEST_F(SceneBuffers, TheFirstBuffersContextIsSharedWithTheOthers) {
    TGLSceneBuffer second(nullptr);
    second.CreateContextOn(2);
    second.SetCamera(camera);
    buffer.RenderFrame();
    second.RenderFrame();
    ASSERT_EQ(2, scene.BufferCount());
    EXPECT_TRUE(buffer.RenderingContext()->SharesWith(second.RenderingContext()));
    EXPECT_EQ(buffer.RenderingContext(), scene.BaseContext());
    scene.RemoveBuffer(&buffer);
    // Removing the first buffer hands the base context to the remaining one.
    EXPECT_EQ(second.RenderingContext(), scene.BaseContext());
    second.DestroyContext();
    EXPECT_EQ(nullptr, scene.BaseContext());
    EXPECT_EQ(0, scene.BufferCount());

    // A buffer whose context refuses to share is listed all the same, and leaves when it goes.
    buffer.RenderFrame();
    {
        TGLSceneBuffer refused(nullptr);
        refused.CreateContextOn(3);
        refused.SetCamera(camera);
        TStubContext::refuseSharing = true;
        EXPECT_THROW(refused.RenderFrame(), EGLContext);
        // The flag is static, so it is reset before leaving the block, where it would otherwise
        // reach later frames and tests.
        TStubContext::refuseSharing = false;
        EXPECT_EQ(2, scene.BufferCount());
    }
    // The refused buffer leaves the scene when it is destroyed at the end of the block.
    EXPECT_EQ(1, scene.BufferCount());
}

// A partner remade to share names starts from OpenGL's defaults: its buffer sets its states up again in
// the frame that shares, and only then.
TEST_F(SceneBuffers, ABufferWhoseContextWasRemadeSetsItsStatesUpAgain) {
    TGLSceneBuffer second(nullptr);
    second.SetSize(300, 200);
    second.CreateContextOn(2);
    second.SetCamera(camera);
    buffer.RenderFrame();
    second.RenderingContext()->MakeCurrent();
    // The state is enabled in the second context's cache before that context is remade to share.
    second.StateCache().EnableState(gsTexture2D);
    second.RenderingContext()->DoneCurrent();

    TStubContext::remakesPartner = true;
    rec.Clear();
    second.RenderFrame();
    EXPECT_TRUE(buffer.RenderingContext()->SharesWith(second.RenderingContext()));
    EXPECT_EQ((std::vector<std::string>{"glViewport(0, 0, 300, 200)"}), rec.Texts({"glViewport"}));
    // The remade context starts from the defaults, so the cache no longer reports the texture
    // state as enabled.
    EXPECT_FALSE(second.StateCache().IsStateEnabled(gsTexture2D));

    rec.Clear();
    second.RenderFrame();
    // The following frame does not set the viewport again, since the states were set up only in
    // the sharing frame.
    EXPECT_EQ(0, rec.Count("glViewport"));
    second.DestroyContext();
}

TEST_F(SceneBuffers, CameraBindingFollowsTheCamerasScene) {
    buffer.RenderFrame();
    EXPECT_EQ(1, scene.BufferCount());
    // A camera outside any scene cannot be bound; unbinding leaves the old scene.
    TGLCamera loose(&form);
    buffer.SetCamera(&loose);
    EXPECT_EQ(nullptr, buffer.Camera());
    EXPECT_EQ(0, scene.BufferCount());
    // Losing the camera reports one change to the buffer.
    EXPECT_EQ(1, changes);
    buffer.RenderFrame(); // a frame without a camera registers nowhere
    EXPECT_EQ(0, scene.BufferCount());

    TComponent otherForm(nullptr);
    TGLScene other(&otherForm);
    auto* otherCamera = other.Cameras().AddNewChild<TGLCamera>();
    buffer.SetCamera(otherCamera);
    buffer.RenderFrame();
    // Binding the other scene's camera moves the registration there at the next frame.
    EXPECT_EQ(1, other.BufferCount());
    // Destroying the bound camera unbinds it.
    delete otherCamera;
    EXPECT_EQ(nullptr, buffer.Camera());
    EXPECT_EQ(0, other.BufferCount());

    // A buffer that goes leaves its scene.
    {
        TGLSceneBuffer passing(nullptr);
        passing.CreateContextOn(3);
        passing.SetCamera(camera);
        passing.RenderFrame();
        EXPECT_EQ(1, scene.BufferCount());
    }
    // The buffer's destruction at the end of the block takes it out of the scene.
    EXPECT_EQ(0, scene.BufferCount());
}

TEST_F(SceneBuffers, TheRegistrationFollowsACameraThatMovesToAnotherScene) {
    TComponent otherForm(nullptr);
    TGLScene other(&otherForm);
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    buffer.RenderFrame();
    camera->MoveToParent(&other.Cameras());
    // The frame after the camera moved re-registers the buffer with the camera's new scene.
    buffer.RenderFrame();
    EXPECT_EQ(0, scene.BufferCount());
    EXPECT_EQ(1, other.BufferCount());
    changes = 0;
    cube->SetCubeWidth(2);
    // The old scene's cube no longer reaches this buffer.
    EXPECT_EQ(0, changes);

    // A camera taken out of every scene: unbinding still leaves the scene the buffer registered with.
    camera->MoveToParent(nullptr);
    buffer.SetCamera(nullptr);
    EXPECT_EQ(0, other.BufferCount());

    // A scene destroyed while a buffer is registered with it is never reached again.
    {
        TGLScene passing(&otherForm);
        camera->MoveToParent(&passing.Cameras());
        buffer.SetCamera(camera);
        buffer.RenderFrame();
        EXPECT_EQ(1, passing.BufferCount());
        // The camera is moved back before the passing scene is destroyed, so it survives the
        // block.
        camera->MoveToParent(&scene.Cameras());
    }
    buffer.SetCamera(nullptr);
    buffer.SetCamera(camera);
    // Unbinding and binding again must not touch the destroyed scene. The next frame registers
    // with the first scene.
    buffer.RenderFrame();
    EXPECT_EQ(1, scene.BufferCount());
}

TEST_F(SceneBuffers, SortingAndCullingReportChangesAndInheritedMeansTheDefault) {
    buffer.RenderFrame();
    scene.SetObjectsSorting(osRenderBlendedLast);
    scene.SetVisibilityCulling(vcNone);
    // These values are the ones already in effect, so setting them sends no change.
    EXPECT_EQ(0, changes);
    scene.SetObjectsSorting(osRenderFarthestFirst);
    scene.SetVisibilityCulling(vcObjectBased);
    EXPECT_EQ(2, changes);
    scene.SetObjectsSorting(osInherited);
    scene.SetVisibilityCulling(vcInherited);
    EXPECT_EQ(osRenderBlendedLast, scene.ObjectsSorting());
    EXPECT_EQ(vcNone, scene.VisibilityCulling());
    // Inherited reads back as the default values, yet each of the two settings still reports.
    EXPECT_EQ(4, changes);
    // EndUpdate with no open BeginUpdate throws.
    EXPECT_THROW(scene.EndUpdate(), EAssertionFailed);
}

TEST_F(SceneTest, ChangesWithoutABufferGoNowhere) {
    AddBuiltInLights();
    light1->SetDiffuse(light2->Ambient());
    // The diffuse colour takes light2's ambient values.
    EXPECT_EQ((THomogVec4{0, 1, 0.498039f, 1}), light1->Diffuse().Color());
    EXPECT_EQ(0, scene.BufferCount());
}

TEST_F(SceneTest, ProgressReachesBothRootsObjects) {
    std::vector<std::string> log;
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    cube->SetOnProgress(
        [&](TObject*, double dt, double t) { log.push_back("cube " + std::to_string(dt + t)); });
    camera->SetOnProgress(
        [&](TObject*, double dt, double t) { log.push_back("camera " + std::to_string(dt + t)); });
    scene.AdvanceScene(0.25, 2);
    // 0.25 + 2 gives 2.25. The Objects root's cube runs before the Cameras root's camera.
    EXPECT_EQ((std::vector<std::string>{"cube 2.250000", "camera 2.250000"}), log);
}

TEST_F(SceneTest, ARayHitsTheNearestVisibleObject) {
    auto* near = scene.Objects().AddNewChild<TGLCube>();
    near->Position().SetPoint(0, 0, 2);
    auto* group = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* far = group->AddNewChild<TGLCube>();
    far->Position().SetPoint(0, 0, 5);
    THomogVec4 point{}, normal{};
    EXPECT_EQ(near, scene.RayIntersect({0, 0, 0, 1}, {0, 0, 1, 0}, &point, &normal));
    // The unit cube centred at z = 2 is first hit on its near face, at 1.5, and the normal there
    // faces back along -z.
    EXPECT_TRUE(VecNear(point, {0, 0, 1.5f, 1}));
    EXPECT_TRUE(VecNear(normal, {0, 0, -1, 0}));
    near->SetVisible(false);
    // Once the near cube is hidden, the ray reaches the cube nested in the group, hitting it at 5
    // - 0.5.
    EXPECT_EQ(far, scene.RayIntersect({0, 0, 0, 1}, {0, 0, 1, 0}, &point, nullptr));
    EXPECT_TRUE(VecNear(point, {0, 0, 4.5f, 1}));
    // A ray along y meets nothing. The point and normal outputs may be null.
    EXPECT_EQ(nullptr, scene.RayIntersect({0, 0, 0, 1}, {0, 1, 0, 0}, nullptr, nullptr));
}

TEST_F(SceneTest, SelectionNamesAreUniqueNonZeroAndForgetDepartedObjects) {
    auto* a = scene.Objects().AddNewChild<TGLCube>();
    auto* b = scene.Objects().AddNewChild<TGLCube>();
    const std::uint32_t na = scene.SelectionName(a);
    const std::uint32_t nb = scene.SelectionName(b);
    EXPECT_NE(0u, na);
    EXPECT_NE(na, nb);
    // Asking again returns the same name, not a new one.
    EXPECT_EQ(na, scene.SelectionName(a));
    EXPECT_EQ(a, scene.ObjectOfSelectionName(na));
    EXPECT_EQ(b, scene.ObjectOfSelectionName(nb));
    EXPECT_EQ(nullptr, scene.ObjectOfSelectionName(0));
    // A name that was never handed out maps to no object.
    EXPECT_EQ(nullptr, scene.ObjectOfSelectionName(nb + 1));
    delete a;
    // A deleted object's name is forgotten, while the other names stay valid.
    EXPECT_EQ(nullptr, scene.ObjectOfSelectionName(na));
    EXPECT_EQ(b, scene.ObjectOfSelectionName(nb));
}

// An object drawn in a second scene (through a proxy) is named there too: each scene answers with its own
// name, however the two alternate, and an object that left and came back gets a new one.
TEST_F(SceneTest, EachSceneKeepsItsOwnNameForAnObject) {
    TGLScene other{nullptr};
    auto* filler = other.Objects().AddNewChild<TGLCube>();
    auto* a = scene.Objects().AddNewChild<TGLCube>();
    const std::uint32_t here = scene.SelectionName(a);
    // The filler is named in the other scene first, so the object's name there cannot coincide
    // with the filler's.
    const std::uint32_t inOther = other.SelectionName(filler);
    const std::uint32_t there = other.SelectionName(a);
    EXPECT_NE(inOther, there);
    // Both rounds alternate between the scenes. Each scene keeps answering with its own name for
    // the object.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(here, scene.SelectionName(a));
        EXPECT_EQ(there, other.SelectionName(a));
    }
    EXPECT_EQ(a, scene.ObjectOfSelectionName(here));
    EXPECT_EQ(a, other.ObjectOfSelectionName(there));
    EXPECT_EQ(filler, other.ObjectOfSelectionName(inOther));

    scene.Objects().RemoveChild(a, false);
    scene.Objects().AppendChild(a);
    const std::uint32_t again = scene.SelectionName(a);
    // Leaving and rejoining the scene gives the object a new name, and the old name no longer
    // resolves.
    EXPECT_NE(here, again);
    EXPECT_EQ(nullptr, scene.ObjectOfSelectionName(here));
    EXPECT_EQ(a, scene.ObjectOfSelectionName(again));
}

TEST_F(SceneTest, ObjectsThatLeaveTheSceneAreNoLongerItsCurrentOnes) {
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    scene.SetCurrentlyRenderedObject(cube);
    scene.SetCurrentCamera(camera);
    delete cube;
    // Deleting the object clears it as the scene's current rendered object.
    EXPECT_EQ(nullptr, scene.CurrentlyRenderedObject());
    // A camera taken out stays alive (the scene still owns it) but is no longer the scene's.
    camera->MoveToParent(nullptr);
    EXPECT_EQ(nullptr, scene.CurrentCamera());
}

} // namespace
