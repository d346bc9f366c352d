// Colours, face properties and materials: their change reports, stored forms and copies, and the
// OpenGL calls a material makes around drawing, read from the recording table.
#include "Source/Base/XOpenGL.h"
#include "Source/GLScene.h"
#include "Source/GLStateCache.h"
#include "Source/OpenGLRecording.h"
#include "tests/Source/CoreTestHelpers.h"
#include "tests/Source/CountingScene.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// A frame's drawing set-up: a recording table, a state cache reset as a frame resets it, and the
// render record pointing at it. Lighting and back-face culling are on, as in this system's frames.
class MaterialDraw : public ::testing::Test {
protected:
    // The enables come after the reset so the cache starts out believing lighting and culling are
    // on. Clearing the table afterwards leaves each test only its own calls.
    void SetUp() override {
        cache.ResetCache();
        cache.EnableState(gsLighting);
        cache.EnableState(gsCullFace);
        rci.StateCache = &cache;
        rci.CullBackFaces = true;
        gl.Clear();
    }
    // A textured EnterDraw sets the texture-coordinate mode, as checked below. Routing it back
    // after each test keeps one test's mode out of the next.
    void TearDown() override { RouteTexCoordsToNull(); }

    // The table is cleared first, so the returned texts are exactly the EnterDraw calls. They stay
    // in gl for Switches and BackLit.
    Texts Enter(TGLMaterial& material) {
        gl.Clear();
        material.EnterDraw(rci);
        return gl.Texts();
    }
    // LeaveDraw's result is handed back only when the caller asks for it.
    Texts Leave(TGLMaterial& material, bool* again = nullptr) {
        gl.Clear();
        const bool result = material.LeaveDraw(rci);
        if (again != nullptr) *again = result;
        return gl.Texts();
    }
    // The enables and disables of the last call, and whether the back faces got their colours.
    Texts Switches() const { return gl.Texts({"glEnable", "glDisable"}); }
    // Only calls aimed at GL_BACK alone count, since the first argument is compared as text and
    // GL_FRONT_AND_BACK does not match.
    bool BackLit() const {
        for (const auto& call : gl.Named("glMaterialfv"))
            if (call.args[0].text == "GL_BACK") return true;
        return false;
    }

    TGLRecordingTable gl;
    TGLStateCache cache;
    TRenderContextInfo rci;
};

// A default material's front colours in the cache's order: emission, ambient, diffuse, specular,
// then the fill mode. Shininess is missing because the reset leaves its default 0 cached.
const Texts defaultFrontLit = {"glMaterialfv(GL_FRONT, GL_EMISSION, {0, 0, 0, 1})",
                               "glMaterialfv(GL_FRONT, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                               "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                               "glMaterialfv(GL_FRONT, GL_SPECULAR, {0, 0, 0, 1})",
                               "glPolygonMode(GL_FRONT, GL_FILL)"};

TEST_F(MaterialDraw, DefaultTexturedPathSendsTheFrontFaceThenTheTexture) {
    // The texture takes its GL name in the current context.
    TCurrentStubContext context;
    TGLMaterial material(nullptr);
    material.Texture().SetDisabled(false);
    // A blended object drew before this one.
    cache.EnableState(gsBlend);
    cache.EnableState(gsAlphaTest);
    const Texts calls = Enter(material);
    Texts expected = defaultFrontLit;
    expected.push_back("glDisable(GL_BLEND)");
    expected.push_back("glDisable(GL_ALPHA_TEST)");
    // Strictly greater, because the texture's own set-up follows the material calls.
    ASSERT_GT(calls.size(), expected.size());
    // Only the leading calls are compared. The texture calls after them are checked separately.
    EXPECT_EQ(expected, Texts(calls.begin(), calls.begin() + static_cast<long>(expected.size())));
    // Then the texture's own set-up, which starts by switching 2D texturing on.
    EXPECT_EQ("glEnable(GL_TEXTURE_2D)", calls[expected.size()]);
    EXPECT_EQ(mtcmMain, CurrentTexCoordMode());

    // Starting at true lets the check show that LeaveDraw returned false.
    bool again = true;
    EXPECT_EQ(Texts{"glDisable(GL_TEXTURE_2D)"}, Leave(material, &again));
    EXPECT_FALSE(again);

    // The next object with an equal material costs no material call at all.
    const Texts second = Enter(material);
    // The cache already holds this material, so neither colours nor polygon mode are resent.
    for (const auto& call : second)
        EXPECT_EQ(std::string::npos, call.find("glMaterial")) << call;
    EXPECT_EQ(std::string::npos, second.front().find("glPolygonMode"));
}

// fcBufferDefault follows the buffer's CullBackFaces, fcCull always culls and fcNoCull never does.
// GL_CULL_FACE is switched only when the cache holds the other value. Whenever faces are not
// culled, the back faces get their own colours.
TEST_F(MaterialDraw, FaceCullingFollowsTheMaterialAndTheBuffer) {
    struct Case {
        TFaceCulling culling;
        bool cullEnabled, bufferCulls, lighting;
        Texts switches;
        bool backLit;
    };
    const Case cases[] = {
        {fcBufferDefault, true, true, true, {}, false},
        {fcBufferDefault, true, false, true, {"glDisable(GL_CULL_FACE)"}, true},
        {fcBufferDefault, false, true, true, {"glEnable(GL_CULL_FACE)"}, false},
        {fcBufferDefault, false, false, true, {}, true},
        {fcCull, true, false, true, {}, false},
        {fcCull, false, false, true, {"glEnable(GL_CULL_FACE)"}, false},
        {fcNoCull, true, true, true, {"glDisable(GL_CULL_FACE)"}, true},
        {fcNoCull, false, true, true, {}, true},
        // Back faces are lit through their properties even with lighting off.
        {fcNoCull, false, true, false, {}, true},
    };
    // Each case uses its own reset cache, so one case's switches cannot make the next one's calls
    // disappear.
    for (const auto& c : cases) {
        TGLStateCache fresh;
        fresh.ResetCache();
        if (c.cullEnabled) fresh.EnableState(gsCullFace);
        if (c.lighting) fresh.EnableState(gsLighting);
        rci.StateCache = &fresh;
        rci.CullBackFaces = c.bufferCulls;
        TGLMaterial material(nullptr);
        material.SetFaceCulling(c.culling);
        Enter(material);
        EXPECT_EQ(c.switches, Switches()) << c.culling << c.cullEnabled << c.bufferCulls;
        EXPECT_EQ(c.backLit, BackLit()) << c.culling << c.cullEnabled << c.bufferCulls;
        // Writing the back colours creates the back properties, which a material otherwise lacks
        // until first accessed.
        EXPECT_EQ(c.backLit, material.HasBackProperties());
        // With lighting off, the material sends its colour as a plain glColor4fv, once.
        EXPECT_EQ(c.lighting ? 0 : 1, gl.Count("glColor4fv"));
    }
}

// Blending modes switch on blend and alpha test and set a blend function. The alpha-test modes
// switch on only the alpha test with a GEQUAL threshold and restore GREATER 0 on leaving.
// IsBlendingMaterial is true exactly for the modes that enable GL_BLEND.
TEST_F(MaterialDraw, BlendingModesSetBlendAlphaTestAndTheirFunction) {
    struct Case {
        TBlendingMode mode;
        bool blended;
        Texts enter, leave;
    };
    const Case cases[] = {
        {bmOpaque, false, {}, {}},
        {bmTransparency,
         true,
         {"glEnable(GL_BLEND)", "glEnable(GL_ALPHA_TEST)",
          "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"},
         {}},
        {bmAdditive,
         true,
         {"glEnable(GL_BLEND)", "glEnable(GL_ALPHA_TEST)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE)"},
         {}},
        {bmAlphaTest50,
         false,
         {"glEnable(GL_ALPHA_TEST)", "glAlphaFunc(GL_GEQUAL, 0.5)"},
         {"glAlphaFunc(GL_GREATER, 0)"}},
        {bmAlphaTest100,
         false,
         {"glEnable(GL_ALPHA_TEST)", "glAlphaFunc(GL_GEQUAL, 1)"},
         {"glAlphaFunc(GL_GREATER, 0)"}},
        {bmModulate,
         true,
         {"glEnable(GL_BLEND)", "glEnable(GL_ALPHA_TEST)", "glBlendFunc(GL_DST_COLOR, GL_ZERO)"},
         {}},
    };
    for (const auto& c : cases) {
        TGLStateCache fresh;
        // Culling is already on, so the default culled material adds no culling switch to the
        // calls compared.
        fresh.EnableState(gsCullFace);
        rci.StateCache = &fresh;
        TGLMaterial material(nullptr);
        material.SetBlendingMode(c.mode);
        EXPECT_EQ(c.blended, material.IsBlendingMaterial()) << c.mode;
        Enter(material);
        EXPECT_EQ(c.enter, gl.Texts({"glEnable", "glDisable", "glBlendFunc", "glAlphaFunc"})) << c.mode;
        EXPECT_EQ(c.leave, Leave(material)) << c.mode;
        // A pass that skips blending leaves it all alone.
        TGLStateCache other;
        other.EnableState(gsCullFace);
        rci.StateCache = &other;
        rci.SkipBlending = true;
        Enter(material);
        EXPECT_TRUE(gl.Texts({"glEnable", "glDisable", "glBlendFunc", "glAlphaFunc"}).empty()) << c.mode;
        rci.SkipBlending = false;
    }
}

// Entering turns lighting off, sends the diffuse as a plain colour, and raises the suspend count.
// Leaving lowers the count and turns lighting back on.
TEST_F(MaterialDraw, NoLightingSuspendsLightingAndCountsTheSuspension) {
    TGLMaterial material(nullptr);
    material.SetMaterialOptions({moNoLighting});
    const Texts enter = Enter(material);
    EXPECT_EQ((Texts{"glDisable(GL_LIGHTING)", "glColor4fv({0.8, 0.8, 0.8, 1})",
                     "glPolygonMode(GL_FRONT, GL_FILL)"}),
              enter);
    EXPECT_EQ(1, rci.LightingSuspendCount);
    EXPECT_EQ(Texts{"glEnable(GL_LIGHTING)"}, Leave(material));
    EXPECT_EQ(0, rci.LightingSuspendCount);

    // Already off: nothing is counted and the front goes unlit; leaving still takes back a count that
    // another object raised, and so may switch lighting on.
    cache.DisableState(gsLighting);
    Enter(material);
    EXPECT_EQ(0, rci.LightingSuspendCount);
    EXPECT_EQ(1, gl.Count("glColor4fv"));
    // This stands in for a suspension raised by another object.
    rci.LightingSuspendCount = 1;
    EXPECT_EQ(Texts{"glEnable(GL_LIGHTING)"}, Leave(material));
    EXPECT_EQ(0, rci.LightingSuspendCount);

    // Fog is suspended the same way.
    TGLMaterial foggy(nullptr);
    foggy.SetMaterialOptions({moIgnoreFog});
    cache.EnableState(gsFog);
    Enter(foggy);
    EXPECT_EQ(1, rci.FogSuspendCount);
    EXPECT_EQ(Texts{"glEnable(GL_FOG)"}, Leave(foggy));
}

// The cache starts with both texture targets on, so any switch the material makes would show.
TEST_F(MaterialDraw, TextureStateIsTouchedOnlyByAnExistingTexture) {
    cache.EnableState(gsTexture2D);
    cache.EnableState(gsTextureRect);
    TGLMaterial untextured(nullptr);
    Enter(untextured);
    EXPECT_TRUE(Switches().empty());
    Leave(untextured);
    EXPECT_TRUE(Switches().empty());
    // Entering and leaving an untextured material does not create a texture.
    EXPECT_FALSE(untextured.HasTexture());

    // A disabled texture switches texturing off on entry and leaves it alone on exit.
    TGLMaterial disabled(nullptr);
    // Accessing Texture() creates it, and a new texture starts disabled.
    EXPECT_TRUE(disabled.Texture().Disabled());
    Enter(disabled);
    // Both targets are switched off, 2D and rectangle alike.
    EXPECT_EQ((Texts{"glDisable(GL_TEXTURE_2D)", "glDisable(GL_TEXTURE_RECTANGLE_NV)"}), Switches());
    EXPECT_TRUE(Leave(disabled).empty());
}

// ---- Colours, face properties, material values ------------------------------------------------------------

class Materials : public ::testing::Test {
protected:
    TComponent form{nullptr};
    TCountingScene* scene = new TCountingScene(&form);
    // Objects are appended to the scene, so their change reports reach the scene's counter.
    TGLSceneObject* object = Attach(new TGLSceneObject(&form));

    TGLSceneObject* Attach(TGLSceneObject* o) {
        scene->Objects().AppendChild(o);
        return o;
    }
};

// The default diffuse red is 0.8, so setting 0.8 reports nothing. InitRGBA stores its value
// silently, and the count moves again only at SetRGBA.
TEST_F(Materials, ColourComponentsReportOnlyRealChanges) {
    TGLColor& diffuse = object->Material().FrontProperties().Diffuse();
    diffuse.SetRed(0.8f);
    EXPECT_EQ(0, scene->reports);
    diffuse.SetRed(0.5f);
    EXPECT_EQ(1, scene->reports);
    diffuse.InitRGBA({1, 1, 1, 1});
    EXPECT_EQ(1, scene->reports);
    diffuse.SetRGBA({1, 1, 1, 1});
    EXPECT_EQ(2, scene->reports);
    // A material change does not rebuild the object's geometry.
    object->ClearStructureChanged();
    object->Material().SetBlendingMode(bmTransparency);
    EXPECT_FALSE(object->Changes().Contains(ncGeometry));
}

TEST_F(Materials, AColourOwnedByAnObjectRebuildsItsGeometry) {
    // The colour's owner is the object, so its changes go through the object.
    TGLColor edge(object, {1, 1, 1, 1});
    int calls = 0;
    edge.SetChangeCallback([&](TObject*) { ++calls; });
    object->ClearStructureChanged();
    // One component change marks the geometry, reports to the scene and runs the callback once.
    edge.SetGreen(0);
    EXPECT_TRUE(object->Changes().Contains(ncGeometry));
    EXPECT_LT(0, scene->reports);
    EXPECT_EQ(1, calls);
    // Without an owner nothing happens, the callback included.
    TGLColor loose(nullptr, {0, 0, 0, 1}, [&](TObject*) { ++calls; });
    loose.SetBlue(1);
    EXPECT_EQ(1, calls);
}

// Enabling the texture is a single report, and it also marks the geometry.
TEST_F(Materials, TextureEnablingRebuildsTheOwnersGeometry) {
    object->ClearStructureChanged();
    object->Material().Texture().SetDisabled(false);
    EXPECT_TRUE(object->Changes().Contains(ncGeometry));
    EXPECT_EQ(1, scene->reports);
}

// Taking the texture away repaints; a texture in use also rebuilds the geometry that carried its
// coordinates. With no texture there is nothing to report.
TEST_F(Materials, TakingTheTextureAwayReportsIt) {
    struct Case {
        const char* what;
        bool hasTexture, enabled, reported, rebuilt;
    };
    for (const Case& c :
         {Case{"enabled texture", true, true, true, true}, Case{"disabled texture", true, false, true, false},
          Case{"no texture", false, false, false, false}}) {
        SCOPED_TRACE(c.what);
        // Each case has a fresh object, so an earlier case's texture does not carry over.
        TGLSceneObject* o = Attach(new TGLSceneObject(&form));
        if (c.hasTexture) o->Material().Texture().SetDisabled(!c.enabled);
        o->ClearStructureChanged();
        const int before = scene->reports;
        o->Material().SetTexture(nullptr);
        EXPECT_FALSE(o->Material().HasTexture());
        // Only reports made during SetTexture(nullptr) are counted.
        EXPECT_EQ(c.reported, scene->reports > before);
        EXPECT_EQ(c.rebuilt, o->Changes().Contains(ncGeometry));
    }
}

TEST(Colors, StoredFormIsRawLittleEndianAndReadWithoutAReport) {
    TGLUpdateAbleObject owner(nullptr);
    TGLFaceProperties face(&owner);
    // The callback counts any report that reading the stored form might make, and zero are
    // expected.
    int reports = 0;
    face.SetChangeCallback([&](TObject*) { ++reports; });
    const std::vector<std::uint8_t> stored = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f};
    TFiler::ReadRaw(face.Ambient(), "Color", stored);
    EXPECT_EQ((THomogVec4{1, 1, 0, 1}), face.Ambient().Color());
    EXPECT_EQ(0, reports);
    EXPECT_EQ(stored, TFiler::WriteRaw(face.Ambient(), "Color"));
    // Eleven bytes are fewer than the sixteen the stored form holds. The read fails and the colour
    // keeps its value.
    EXPECT_THROW(TFiler::ReadRaw(face.Ambient(), "Color", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}), EReadError);
    EXPECT_EQ((THomogVec4{1, 1, 0, 1}), face.Ambient().Color());
}

TEST(Colors, PlatformColoursBecomeFloats) {
    struct Case {
        TColor color;
        float alpha;
        THomogVec4 expected;
    };
    // clBtnFace converts to 240/255 in each channel, as the case expects.
    const float c240 = 240.0f / 255.0f;
    // The low byte becomes red, the next green and the next blue. The alpha comes from the
    // argument, not the colour.
    const Case cases[] = {
        {clBlack, 0.5f, {0, 0, 0, 0.5f}},
        {clBtnFace, 1, {c240, c240, c240, 1}},
        {static_cast<TColor>(0x00336699), 1, {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1}},
        // The highest byte of a plain colour is ignored.
        {static_cast<TColor>(0x12336699), 0, {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ColorFromPlatform(c.color, c.alpha)) << std::hex << c.color;
}

TEST(FaceProperties, SettingAndCopyingTakeValuesIntoTheOwnObjects) {
    // Reports of an object without owner go nowhere; this one has one, so its callback runs.
    TGLUpdateAbleObject owner(nullptr);
    TGLFaceProperties target(&owner);
    int reports = 0;
    target.SetChangeCallback([&](TObject*) { ++reports; });
    // Kept to show that SetAmbient copies into the existing colour object rather than replacing
    // it.
    TGLColor* ambient = &target.Ambient();
    TGLColor red(nullptr, {1, 0, 0, 1});
    target.SetAmbient(red);
    EXPECT_EQ(ambient, &target.Ambient());
    EXPECT_EQ(red.Color(), target.Ambient().Color());
    EXPECT_EQ(1, reports);

    TGLFaceProperties source(nullptr);
    source.Emission().InitRGBA({0, 1, 0, 1});
    source.SetShininess(200); // above the range
    source.SetPolygonMode(pmLines);
    // The whole copy is a single report. Ambient takes the source's default grey, and the
    // shininess ends at 128.
    target.CopyFrom(source);
    EXPECT_EQ(2, reports);
    EXPECT_EQ((THomogVec4{0.2f, 0.2f, 0.2f, 1}), target.Ambient().Color());
    EXPECT_EQ((THomogVec4{0, 1, 0, 1}), target.Emission().Color());
    EXPECT_EQ(128, target.Shininess());
    EXPECT_EQ(pmLines, target.PolygonMode());
    // Unrelated sources are ignored.
    target.CopyFrom(red);
    EXPECT_EQ(2, reports);
}

TEST(MaterialValues, PartsAppearOnFirstAccessAndCopiesMirrorThem) {
    TGLMaterial material(nullptr);
    // Back properties do not exist until first accessed, and that access creates them with the
    // default diffuse.
    EXPECT_FALSE(material.HasBackProperties());
    EXPECT_EQ((THomogVec4{0.8f, 0.8f, 0.8f, 1}), material.BackProperties().Diffuse().Color());
    EXPECT_TRUE(material.HasBackProperties());

    TGLFaceProperties* front = &material.FrontProperties();
    TGLFaceProperties shiny(nullptr);
    shiny.SetShininess(64);
    // The values are copied into the existing front object, whose address stays the same.
    material.SetFrontProperties(shiny);
    EXPECT_EQ(front, &material.FrontProperties());
    EXPECT_EQ(64, material.FrontProperties().Shininess());

    material.Texture().SetDisabled(false);
    material.Texture().SetTextureMode(tmModulate);
    TGLMaterial copy(nullptr);
    // The copy is given back properties of its own first, so the later copy from plain can show
    // them being taken away.
    copy.BackProperties();
    copy.CopyFrom(material);
    EXPECT_TRUE(copy.HasBackProperties());
    ASSERT_TRUE(copy.HasTexture());
    EXPECT_FALSE(copy.Texture().Disabled());
    EXPECT_EQ(tmModulate, copy.Texture().TextureMode());
    EXPECT_EQ(64, copy.FrontProperties().Shininess());

    // A source without back properties or texture takes them away.
    TGLMaterial plain(nullptr);
    copy.CopyFrom(plain);
    EXPECT_FALSE(copy.HasBackProperties());
    EXPECT_FALSE(copy.HasTexture());

    // Passing null removes the texture.
    material.SetTexture(nullptr);
    EXPECT_FALSE(material.HasTexture());
}

} // namespace
