// The built-in content: its tree in stream order, the pictures embedded with it, and what loading it
// builds (every component with its stored values, references bound, separate picture copies).
#include "app/Content.h"

#include "Source/AsyncTimer.h"
#include "Source/GLCadencer.h"
#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLSkydome.h"
#include "Source/Platform/GLSceneViewer.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Pictures.h"
#include "Toolkit/StdCtrls.h"
#include "Toolkit/ToolkitClasses.h"
#include "Toolkit/NullToolkit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The component tree in stream order, with each component's class and the block it is nested in.
struct TRow {
    // The root row has an empty parent; every other row names the component whose block encloses
    // it.
    std::string name, className, parent;
};

// Builds the 54 expected rows: 7 leading rows, 4 dummy cubes each followed by their 9 cubes (40
// rows), the sphere and two more dummy cubes (3 rows), then the camera, two timers and the
// cadencer (4 rows).
std::vector<TRow> ExpectedTree() {
    std::vector<TRow> rows{{"Form1", "TForm1", ""},
                           {"GLSceneViewer1", "TGLSceneViewer", "Form1"},
                           {"Button1", "TButton", "Form1"},
                           {"GLScene1", "TGLScene", "Form1"},
                           {"GLEarthSkyDome1", "TGLEarthSkyDome", "GLScene1"},
                           {"GLLightSource1", "TGLLightSource", "GLScene1"},
                           {"GLLightSource2", "TGLLightSource", "GLScene1"}};
    for (int g = 1; g <= 4; ++g) {
        // Cubes are numbered across groups, so group 2's first cube is GLCube10 (9 * 1 + 1),
        // nested in GLDummyCube2.
        rows.push_back({Format("GLDummyCube%d", g), "TGLDummyCube", "GLScene1"});
        for (int k = 1; k <= 9; ++k)
            rows.push_back({Format("GLCube%d", 9 * (g - 1) + k), "TGLCube", Format("GLDummyCube%d", g)});
    }
    for (const char* n : {"GLSphere1", "GLDummyCube5", "GLDummyCube6"}) {
        std::string name = n;
        // Only GLSphere1 has its own class here; the other two names are dummy cubes that sit
        // directly in the scene.
        rows.push_back({name, name == "GLSphere1" ? "TGLSphere" : "TGLDummyCube", "GLScene1"});
    }
    rows.push_back({"GLCamera1", "TGLCamera", "GLScene1"});
    rows.push_back({"AsyncTimer1", "TAsyncTimer", "Form1"});
    rows.push_back({"AsyncTimer2", "TAsyncTimer", "Form1"});
    rows.push_back({"GLCadencer1", "TGLCadencer", "Form1"});
    return rows;
}

// Depth-first, parent before children, which reproduces stream order; each child row records the
// name of the object it was reached from.
void Flatten(const TContentObject& o, const std::string& parent, std::vector<TRow>& rows) {
    rows.push_back({o.name, o.className, parent});
    for (const auto& c : o.children)
        Flatten(c, o.name, rows);
}

TEST(BuiltInContent, HoldsTheWholeTreeInStreamOrder) {
    const TContentObject root = ParseContent(BuiltInContent());
    std::vector<TRow> rows;
    Flatten(root, "", rows);
    const std::vector<TRow> expected = ExpectedTree();
    // Asserting the length first stops the test before the loop could index past the end of either
    // vector.
    ASSERT_EQ(expected.size(), rows.size());
    // Pins the count on its own, so a wrong expected list cannot make both sides agree on a
    // different size.
    EXPECT_EQ(54u, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(expected[i].name, rows[i].name) << i;
        EXPECT_EQ(expected[i].className, rows[i].className) << rows[i].name;
        EXPECT_EQ(expected[i].parent, rows[i].parent) << rows[i].name;
    }
}

TEST(BuiltInContent, EmbedsTenBitmapPicturesOfTheirSizes) {
    struct TPictureCase {
        const char* name;
        std::int32_t width, height;
        std::size_t bytes;
    };
    // The nine tablet pictures share one width, height and byte size; the logo differs in all
    // three.
    std::vector<TPictureCase> cases;
    for (int k = 1; k <= 9; ++k)
        cases.push_back({nullptr, 193, 100, 58054});
    cases.push_back({"logo.bmp", 150, 130, 58814});
    std::vector<std::string> names;
    for (int k = 1; k <= 9; ++k)
        names.push_back(Format("tablet%d.bmp", k));
    names.push_back("logo.bmp");
    // The cases and names vectors are filled in the same order, so index i pairs a file name with
    // its expected size.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto file = EmbeddedFile(names[i]);
        // A missing file ends the test here, before the optional is dereferenced.
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(cases[i].bytes, file->size());
        TBitmap bitmap;
        // Decoding the bytes checks the stored header dimensions, not just the byte count.
        bitmap.LoadFromBMP(*file);
        EXPECT_EQ(cases[i].width, bitmap.Width());
        EXPECT_EQ(cases[i].height, bitmap.Height());
    }
}

// The Windows program carries its icon as a resource instead.
#if !defined(_WIN32)
TEST(BuiltInContent, CarriesTheLogosIconAtItsSixSizes) {
    const auto file = EmbeddedFile("tablets.ico");
    ASSERT_TRUE(file.has_value());
    // Each decoded image reports its own width, height and pixel array, and they are checked one
    // at a time.
    const auto images = ReadIconImages(*file);
    std::vector<int> sizes;
    for (const auto& image : images) {
        SCOPED_TRACE(image.Width);
        sizes.push_back(image.Width);
        EXPECT_EQ(image.Height, image.Width);
        // A white tile with rounded corners on a transparent ground.
        EXPECT_LT(image.Pixels.front() >> 24, 0x80u) << "the corner is mostly transparent";
        // For a square image of width w the array holds w * w pixels, so w * w / 2 + w / 2 is row
        // w / 2, column w / 2. For 16 that is 128 + 8 = 136, row 8, column 8.
        EXPECT_EQ(image.Pixels[image.Pixels.size() / 2 + image.Width / 2] >> 24, 0xFFu)
            << "the middle is opaque";
    }
    // The sizes must come out in this ascending order as well as all being present.
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128}));
}
#endif

// ---- Loading
// ------------------------------------------------------------------------------------------------

// A stand-in for the program's form: the class the content names, its handlers (which count their calls)
// and some of its fields.
class TForm1 : public TForm {
    TABLETS_CLASS(TForm1)
public:
    using TForm::TForm;
    // Filled by name through the Field registrations below, so after loading they point at the
    // created components.
    TGLSceneViewer* GLSceneViewer1 = nullptr;
    TGLCamera* GLCamera1 = nullptr;
    // Each handler appends its own name, so tests can check both which handlers fired and in what
    // order.
    std::vector<std::string> calls;
    void FormCreate(TObject*) { calls.push_back("FormCreate"); }
    void FormShow(TObject*) { calls.push_back("FormShow"); }
    void Button1Click(TObject*) { calls.push_back("Button1Click"); }
    void GLSceneViewer1MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
        calls.push_back("MouseDown");
    }
    void AsyncTimer1Timer(TObject*) { calls.push_back("AsyncTimer1Timer"); }
    void AsyncTimer2Timer(TObject*) { calls.push_back("AsyncTimer2Timer"); }
};

// Every fixture SetUp calls this. The lookup keeps TForm1 from being registered twice, while the
// toolkit, scene and viewer registrations run before it each time.
void RegisterForm1() {
    RegisterToolkitClasses();
    RegisterSceneClasses();
    RegisterGLSceneViewerClasses();
    if (TClassRegistry::Instance().Find("TForm1") != nullptr) return;
    // The method names must match the handler names stored in the content, and the field names
    // must match component names, or nothing would be bound.
    RegisterClass<TForm1, TForm>()
        .Method("FormCreate", &TForm1::FormCreate)
        .Method("FormShow", &TForm1::FormShow)
        .Method("Button1Click", &TForm1::Button1Click)
        .Method("GLSceneViewer1MouseDown", &TForm1::GLSceneViewer1MouseDown)
        .Method("AsyncTimer1Timer", &TForm1::AsyncTimer1Timer)
        .Method("AsyncTimer2Timer", &TForm1::AsyncTimer2Timer)
        .Field("GLSceneViewer1", &TForm1::GLSceneViewer1)
        .Field("GLCamera1", &TForm1::GLCamera1);
}

THomogVec4 V(float x, float y, float z, float w) {
    return {x, y, z, w};
}

// Compares x, y, z and w one by one with float tolerance and tags each failure with the label and
// component index.
void ExpectVec(const THomogVec4& expected, const THomogVec4& actual, const std::string& what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ((&expected.x)[i], (&actual.x)[i]) << what << " [" << i << "]";
}

class BuiltInContentLoad : public NullToolkitTest {
protected:
    // Order matters: the null toolkit comes up first, TForm1 must be registered before reading so
    // the content's class names resolve, and the form is owned by the application object.
    void SetUp() override {
        NullToolkitTest::SetUp();
        RegisterForm1();
        form = new TForm1(app.get());
        ReadContent(*form, BuiltInContent());
    }
    // Throws on a missing name or a component of another class, so the test fails naming the
    // component instead of dereferencing null.
    template <typename T> T& C(const std::string& name) {
        auto* c = dynamic_cast<T*>(form->FindComponent(name));
        if (c == nullptr) throw Exception("no " + name);
        return *c;
    }
    TForm1* form = nullptr;
};

TEST_F(BuiltInContentLoad, BuildsTheFormWithItsStoredValuesAndHandlers) {
    EXPECT_EQ("Form1", form->Name());
    // The tree holds 54 objects, one of which is the form itself, leaving 53 components owned by
    // it.
    EXPECT_EQ(53, form->ComponentCount());
    EXPECT_EQ(bsNone, form->BorderStyle());
    EXPECT_EQ("Form1", form->Caption());
    EXPECT_EQ(1012, form->ClientWidth());
    EXPECT_EQ(685, form->ClientHeight());
    EXPECT_EQ(poScreenCenter, form->Position());
    EXPECT_EQ(clBtnFace, form->Color());

    auto& button = C<TButton>("Button1");
    EXPECT_EQ(form, button.Parent());
    // The rectangle is built from left, top, width and height: 472, 8, 49 and 25.
    EXPECT_EQ(Bounds(472, 8, 49, 25), button.BoundsRect());
    EXPECT_EQ("exit", button.Caption());
    EXPECT_TRUE(button.Font().Style().Contains(fsBold));
    EXPECT_EQ("MS Sans Serif", button.Font().Name());
    EXPECT_FALSE(button.ParentFont());
    EXPECT_EQ(1, button.TabOrder());

    auto& viewer = C<TGLSceneViewer>("GLSceneViewer1");
    EXPECT_EQ(form, viewer.Parent());
    EXPECT_EQ(Bounds(0, 0, 977, 641), viewer.BoundsRect());
    EXPECT_EQ(vsmSync, viewer.VSync());
    // The viewer is created before the button, so the button lies above it.
    EXPECT_EQ(&viewer, form->Controls(0));
    EXPECT_EQ(&button, form->Controls(1));

    // Handlers are the form's methods.
    form->OnCreate()(form);
    form->OnShow()(form);
    button.OnClick()(&button);
    viewer.OnMouseDown()(&viewer, mbLeft, {}, 1, 2);
    EXPECT_EQ((std::vector<std::string>{"FormCreate", "FormShow", "Button1Click", "MouseDown"}), form->calls);
    EXPECT_EQ(&viewer, form->GLSceneViewer1);
    EXPECT_EQ(&C<TGLCamera>("GLCamera1"), form->GLCamera1);
    // The loading state is over once ReadContent returns.
    EXPECT_FALSE(form->IsLoading());
}

TEST_F(BuiltInContentLoad, BindsReferencesStoredBeforeTheirTargets) {
    auto& camera = C<TGLCamera>("GLCamera1");
    auto& viewer = C<TGLSceneViewer>("GLSceneViewer1");
    // The viewer names its camera before the camera appears in the stream, so this binding can
    // only happen once the whole stream has been read.
    EXPECT_EQ(&camera, viewer.Camera());
    EXPECT_EQ(&C<TGLDummyCube>("GLDummyCube5"), camera.TargetObject());
    // The stored FieldOfView came before the camera was bound: the camera's focal length rules, and the
    // viewer derives its angle from it across the smaller dimension (641 pixels).
    EXPECT_FLOAT_EQ(50, camera.FocalLength());
    // The expected angle holds only with a 641-pixel height, the viewer's smaller dimension. A
    // change to the viewer's stored size or to the camera's focal length would move it.
    EXPECT_NEAR(162.27, viewer.FieldOfView(), 0.01);
    EXPECT_FLOAT_EQ(100, camera.DepthOfView());
    ExpectVec(V(0, 0, -2, 1), camera.Position().Value(), "camera position");

    auto& cadencer = C<TGLCadencer>("GLCadencer1");
    EXPECT_EQ(&C<TGLScene>("GLScene1"), cadencer.Scene());
    // The cadencer is loaded switched off, so the scene does not advance on its own during the
    // tests.
    EXPECT_FALSE(cadencer.Enabled());
}

TEST_F(BuiltInContentLoad, SetsTheTimersAndBindsTheirHandlers) {
    struct TTimerCase {
        const char* name;
        bool enabled;
        std::uint16_t interval;
        const char* handler;
    };
    // The two timers differ in enabled state and interval, and each is bound to a different
    // handler.
    const TTimerCase timers[] = {{"AsyncTimer1", false, 30, "AsyncTimer1Timer"},
                                 {"AsyncTimer2", true, 20, "AsyncTimer2Timer"}};
    for (const TTimerCase& t : timers) {
        auto& timer = C<TAsyncTimer>(t.name);
        EXPECT_EQ(t.enabled, timer.Enabled()) << t.name;
        EXPECT_EQ(t.interval, timer.Interval()) << t.name;
        EXPECT_EQ(tpNormal, timer.ThreadPriority()) << t.name;
        // Clearing before each tick leaves only that timer's handler in the record.
        form->calls.clear();
        timer.OnTimer()(&timer);
        EXPECT_EQ(std::vector<std::string>{t.handler}, form->calls) << t.name;
    }
    // Both stop before the form goes, so no tick reaches a half-destroyed form.
    C<TAsyncTimer>("AsyncTimer2").SetEnabled(false);
}

TEST_F(BuiltInContentLoad, PlacesSceneObjectsUnderTheirParents) {
    auto& scene = C<TGLScene>("GLScene1");
    std::vector<std::string> roots;
    // Only the scene's top-level objects are listed; the camera is checked separately below, and
    // the cubes are checked through their dummy-cube parents.
    for (int i = 0; i < scene.Objects().Count(); ++i)
        roots.push_back(scene.Objects().Children(i)->Name());
    EXPECT_EQ((std::vector<std::string>{"GLEarthSkyDome1", "GLLightSource1", "GLLightSource2", "GLDummyCube1",
                                        "GLDummyCube2", "GLDummyCube3", "GLDummyCube4", "GLSphere1",
                                        "GLDummyCube5", "GLDummyCube6"}),
              roots);
    ASSERT_EQ(1, scene.Cameras().Count());
    EXPECT_EQ("GLCamera1", scene.Cameras().Children(0)->Name());
    for (int n = 1; n <= 36; ++n) {
        auto& cube = C<TGLCube>(Format("GLCube%d", n));
        // Maps each cube to its group, e.g. n = 10 gives 9 / 9 + 1 = 2, GLDummyCube2.
        EXPECT_EQ(Format("GLDummyCube%d", (n - 1) / 9 + 1), cube.Parent()->Name()) << n;
        // The position inside the group, e.g. n = 10 gives 9 % 9 = 0, the first child.
        EXPECT_EQ((n - 1) % 9, cube.Index()) << n;
    }
}

TEST_F(BuiltInContentLoad, SetsTheLightsAndPanels) {
    auto& l1 = C<TGLLightSource>("GLLightSource1");
    auto& l2 = C<TGLLightSource>("GLLightSource2");
    ExpectVec(V(0, 0, 1, 1), l1.Ambient().Color(), "light 1 ambient");
    // The middle component is checked with float tolerance, since it is stored as a fraction
    // rather than a whole value.
    ExpectVec(V(0, 1, 0.498039f, 1), l2.Ambient().Color(), "light 2 ambient");
    ExpectVec(V(-1, -1, 0, 1), l1.Position().Value(), "light 1 position");
    ExpectVec(V(1, 1, 0, 1), l2.Position().Value(), "light 2 position");
    EXPECT_EQ(lsSpot, l1.LightStyle());
    EXPECT_EQ(lsOmni, l2.LightStyle());
    EXPECT_FLOAT_EQ(180, l1.SpotCutOff());
    EXPECT_FLOAT_EQ(1, l2.ConstAttenuation());

    struct TPanel {
        THomogVec4 direction, position;
        float turn;
    };
    // The x and z of each direction are the sine and cosine of the panel's turn: sin 25° ≈ 0.4226
    // and cos 25° ≈ 0.9063, and for 30° they are 0.5 and 0.8660. A negative turn flips the sign of
    // x.
    const TPanel panels[] = {{V(0.42261827f, 4.535004e-08f, 0.90630776f, 0), V(1.5f, 2, 0.5f, 1), 25},
                             {V(-0.42261827f, 0, 0.9063078f, 0), V(-1.5f, 2, 0.5f, 1), -25},
                             {V(0.5f, 0, 0.8660254f, 0), V(2, -2, 0.5f, 1), 30},
                             {V(-0.5f, 0, 0.8660254f, 0), V(-2, -2, 0.5f, 1), -30}};
    // Panels are matched to table rows by their number, GLDummyCube1 to row 0.
    for (int g = 1; g <= 4; ++g) {
        auto& panel = C<TGLDummyCube>(Format("GLDummyCube%d", g));
        // Loading stores the angle and leaves the stored direction as it is.
        ExpectVec(panels[g - 1].direction, panel.Direction().Value(), panel.Name());
        ExpectVec(panels[g - 1].position, panel.Position().Value(), panel.Name());
        EXPECT_FLOAT_EQ(panels[g - 1].turn, panel.TurnAngle());
        EXPECT_FLOAT_EQ(1, panel.CubeSize());
    }
    // Only the first panel's up vector is checked; its near-zero x and z are the stored values
    // kept as they are.
    ExpectVec(V(-1.3092262e-08f, 1, -1.03735545e-07f, 0), C<TGLDummyCube>("GLDummyCube1").Up().Value(), "up");
    ExpectVec(V(0, 0, 0, 1), C<TGLDummyCube>("GLDummyCube5").Position().Value(), "target");
}

TEST_F(BuiltInContentLoad, GivesEveryTabletItsOwnCopyOfItsPicture) {
    // A 3 by 3 grid with 1.1 spacing. Every panel repeats the same layout, so GLCube1 and GLCube10
    // share a local position under different parents.
    const float grid[9][2] = {{1.1f, 1.1f}, {0, 1.1f},     {-1.1f, 1.1f}, {1.1f, 0},     {0, 0},
                              {-1.1f, 0},   {1.1f, -1.1f}, {0, -1.1f},    {-1.1f, -1.1f}};
    for (int n = 1; n <= 36; ++n) {
        SCOPED_TRACE(n);
        auto& cube = C<TGLCube>(Format("GLCube%d", n));
        // k picks the grid cell, e.g. n = 14 gives 13 % 9 = 4, the centre cell (0, 0).
        const int k = (n - 1) % 9;
        ExpectVec(V(grid[k][0], grid[k][1], 2, 1), cube.Position().Value(), "position");
        ExpectVec(V(-2.8005022e-08f, 0, 1, 0), cube.Direction().Value(), "direction");
        EXPECT_FLOAT_EQ(1, cube.CubeWidth());
        EXPECT_FLOAT_EQ(1, cube.CubeHeight());
        EXPECT_FLOAT_EQ(0.1f, cube.CubeDepth());
        TGLTexture& texture = cube.Material().Texture();
        EXPECT_FALSE(texture.Disabled());
        EXPECT_EQ(tmDecal, texture.TextureMode());
        auto& image = dynamic_cast<TGLPersistentImage&>(texture.Image());
        // Every tablet picture keeps the 193 by 100 size of the embedded tablet bitmaps.
        EXPECT_EQ(193, image.Picture().Width());
        EXPECT_EQ(100, image.Picture().Height());
    }
    // Tablets n and n + 9 show the same picture, each from a picture of its own.
    for (int n = 1; n <= 27; ++n) {
        auto& a =
            dynamic_cast<TGLPersistentImage&>(C<TGLCube>(Format("GLCube%d", n)).Material().Texture().Image());
        auto& b = dynamic_cast<TGLPersistentImage&>(
            C<TGLCube>(Format("GLCube%d", n + 9)).Material().Texture().Image());
        // Different picture objects and different graphics show that loading did not share one
        // decoded image between the two cubes.
        EXPECT_NE(&a.Picture(), &b.Picture()) << n;
        EXPECT_NE(a.Picture().Graphic(), b.Picture().Graphic()) << n;
        // Writing each picture's data out must give identical bytes, so the pictures are equal in
        // content though separate in memory.
        EXPECT_EQ(TFiler::WriteRaw(a.Picture(), "Data"), TFiler::WriteRaw(b.Picture(), "Data")) << n;
    }
    auto& first = dynamic_cast<TGLPersistentImage&>(C<TGLCube>("GLCube1").Material().Texture().Image());
    auto& second = dynamic_cast<TGLPersistentImage&>(C<TGLCube>("GLCube2").Material().Texture().Image());
    // Neighbouring cubes in one panel carry different pictures, so the equality above is not just
    // every picture being the same.
    EXPECT_NE(TFiler::WriteRaw(first.Picture(), "Data"), TFiler::WriteRaw(second.Picture(), "Data"));
}

TEST_F(BuiltInContentLoad, SetsTheSphereAndTheSky) {
    auto& sphere = C<TGLSphere>("GLSphere1");
    EXPECT_FLOAT_EQ(0.4f, sphere.Radius());
    EXPECT_EQ(10, sphere.Slices());
    EXPECT_EQ(10, sphere.Stacks());
    EXPECT_FLOAT_EQ(-10, sphere.TurnAngle());
    EXPECT_FLOAT_EQ(-25, sphere.PitchAngle());
    ExpectVec(V(0, -2.5f, 1.5f, 1), sphere.Position().Value(), "sphere position");
    // The direction and up vectors come from the stored turn of -10 and pitch of -25; for example,
    // the y of the direction is -sin 25° ≈ -0.4226.
    ExpectVec(V(-0.15737866f, -0.42261827f, 0.8925389f, 0), sphere.Direction().Value(), "sphere direction");
    ExpectVec(V(-0.07338687f, 0.90630776f, 0.41619778f, 0), sphere.Up().Value(), "sphere up");
    TGLTexture& texture = sphere.Material().Texture();
    EXPECT_EQ(tmModulate, texture.TextureMode());
    EXPECT_EQ(twHorizontal, texture.TextureWrap());
    EXPECT_FALSE(texture.Disabled());
    // The texture's normal-map scale is compared alongside its mode, wrap and enabled state.
    EXPECT_FLOAT_EQ(0.2f, texture.NormalMapScale());
    auto& logo = dynamic_cast<TGLPersistentImage&>(texture.Image());
    // The sphere carries the 150 by 130 logo picture, not a tablet picture.
    EXPECT_EQ(150, logo.Picture().Width());
    EXPECT_EQ(130, logo.Picture().Height());

    auto& sky = C<TGLEarthSkyDome>("GLEarthSkyDome1");
    EXPECT_EQ(0, sky.Bands().Count());
    ASSERT_EQ(2, sky.Stars().Count());
    // Each star stores one value for its right ascension, declination and magnitude: 10 for the
    // first star and 1 for the second.
    const float stars[2] = {10, 1};
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(stars[i], sky.Stars().Items(i)->RA());
        EXPECT_FLOAT_EQ(stars[i], sky.Stars().Items(i)->Dec());
        EXPECT_FLOAT_EQ(stars[i], sky.Stars().Items(i)->Magnitude());
        EXPECT_EQ(clBlack, sky.Stars().Items(i)->Color());
    }
    EXPECT_FLOAT_EQ(40, sky.SunElevation());
    EXPECT_FLOAT_EQ(15, sky.Turbidity());
    ExpectVec(V(1, 1, 0, 1), sky.SunZenithColor().Color(), "sun zenith");
    ExpectVec(V(0, 0.2f, 1, 0), sky.DeepColor().Color(), "deep");
    // The option set must hold exactly this one flag, not merely contain it.
    EXPECT_EQ(TEarthSkydomeOptions{esoFadeStarsWithSun}, sky.ExtendedOptions());
    EXPECT_EQ(48, sky.Slices());
    EXPECT_EQ(24, sky.Stacks());
}

} // namespace
