// Textures over the recording table: the calls of a first drawing and of the drawings after it, what
// each setter makes the next drawing send again, replacing the picture or the image, texture-coordinate
// generation, the internal formats, and an upload that a pending OpenGL error aborts.
#include "Source/Base/XOpenGL.h"
#include "Source/GLContext.h"
#include "Source/GLErrors.h"
#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLStateCache.h"
#include "Source/GLTexture.h"
#include "Toolkit/Pictures.h"
#include "tests/Source/CountingScene.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Texts = std::vector<std::string>;

// A 24-bit bitmap whose every pixel is `rgb` (0xRRGGBB).
std::unique_ptr<TBitmap> Plain(int w, int h, std::uint32_t rgb) {
    auto bmp = std::make_unique<TBitmap>(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(rgb);
            row[x * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(rgb >> 16);
        }
    }
    return bmp;
}

// A frame's drawing set-up over the recording table: a current stub context whose extension table is
// filled from the answers given before it is made, and a state cache reset as a frame resets it.
class TextureDraw : public ::testing::Test {
protected:
    void SetUp() override {
        cache.ResetCache();
        rci.StateCache = &cache;
    }
    void TearDown() override {
        RouteTexCoordsToNull();
        // The objects go while the context is still current.
        scene.reset();
        context.reset();
    }
    // Makes the context current, after the test has set the answers its extension table reads.
    void Start(const std::string& version = "1.1", const std::string& extensions = "") {
        gl.SetString(GL_VERSION, version);
        gl.SetString(GL_EXTENSIONS, extensions);
        context = std::make_unique<TCurrentStubContext>();
        scene = std::make_unique<TCountingScene>(nullptr);
        tablet = scene->Objects().AddNewChild<TGLCube>();
        texture = &tablet->Material().Texture();
    }
    TGLPersistentImage& ImageOf(TGLTexture& t) { return dynamic_cast<TGLPersistentImage&>(t.Image()); }
    void SetPicture(TGLTexture& t, const TGraphic& g) { ImageOf(t).Picture().SetGraphic(&g); }
    Texts Enter() {
        gl.Clear();
        texture->EnterDraw(rci);
        return gl.Texts();
    }
    bool Uploaded() const { return gl.Count("gluBuild2DMipmaps") + gl.Count("glTexImage2D") > 0; }

    TGLRecordingTable gl;
    TGLStateCache cache;
    TRenderContextInfo rci;
    std::unique_ptr<TCurrentStubContext> context;
    std::unique_ptr<TCountingScene> scene;
    TGLCube* tablet = nullptr;
    TGLTexture* texture = nullptr;
};

// A tablet's first drawing: a new name bound directly, the parameters, the picture widened to 196 x 100
// and scaled to 256 x 128, all mipmap levels, then the bind through the cache (which has not seen the
// direct one) and the environment.
TEST_F(TextureDraw, TabletFirstDrawingFollowsTheWorkedPath) {
    Start("1.1", "GL_EXT_texture_filter_anisotropic");
    SetPicture(*texture, *Plain(193, 100, 0x336699));
    texture->SetDisabled(false);
    const Texts calls = Enter();
    const Texts expected = {
        "glEnable(GL_TEXTURE_2D)",
        "glGenTextures(1, out)",
        "glBindTexture(GL_TEXTURE_2D, 1)",
        "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
        "glPixelStorei(GL_UNPACK_ALIGNMENT, 4)",
        "glPixelStorei(GL_UNPACK_ROW_LENGTH, 0)",
        "glPixelStorei(GL_UNPACK_SKIP_ROWS, 0)",
        "glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1)",
        "glGetError()",
        "glGetIntegerv(GL_MAX_TEXTURE_SIZE, out)",
        "gluScaleImage(GL_RGBA, 196, 100, GL_UNSIGNED_BYTE, data[78400 bytes], 256, 128, GL_UNSIGNED_BYTE, "
        "out)",
        "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, 256, 128, GL_RGBA, GL_UNSIGNED_BYTE, data[131072 bytes])",
        "glGetError()",
        "glBindTexture(GL_TEXTURE_2D, 1)",
        "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)",
        "glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {0, 0, 0, 0})",
    };
    EXPECT_EQ(expected, calls);
    // Every pixel of the buffer the upload started from has the picture's colour and alpha 255.
    const std::vector<std::uint8_t> buffer = gl.Named("gluScaleImage")[0].args[4].bytes;
    ASSERT_EQ(196u * 100 * 4, buffer.size());
    for (std::size_t i = 0; i < buffer.size(); i += 4)
        ASSERT_EQ((std::vector<std::uint8_t>{0x33, 0x66, 0x99, 255}),
                  std::vector<std::uint8_t>(buffer.begin() + static_cast<long>(i),
                                            buffer.begin() + static_cast<long>(i) + 4));
    EXPECT_TRUE(texture->Changes().Empty());
    EXPECT_FALSE(ImageOf(*texture).HasBitmap32());

    // Later drawings only bind (the cache already has it) and set the environment.
    EXPECT_EQ((Texts{"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)",
                     "glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {0, 0, 0, 0})"}),
              Enter());
    gl.Clear();
    texture->LeaveDraw(rci);
    EXPECT_EQ((Texts{"glDisable(GL_TEXTURE_2D)"}), gl.Texts());
    EXPECT_EQ(mtcmMain, CurrentTexCoordMode());
}

// The sphere's texture: modulated, S repeating and T clamped (to the edge from OpenGL 1.2 on), its
// 150 x 130 picture widened to 152 and scaled to 256 x 256.
TEST_F(TextureDraw, SphereTextureClampsTAndScalesToSquare) {
    struct Case {
        std::string version;
        std::string clamp;
    };
    for (const Case& c : {Case{"1.1", "GL_CLAMP"}, Case{"1.2 Mesa", "GL_CLAMP_TO_EDGE"}}) {
        Start(c.version);
        SetPicture(*texture, *Plain(150, 130, 0x102030));
        texture->SetTextureMode(tmModulate);
        texture->SetTextureWrap(twHorizontal);
        texture->SetDisabled(false);
        const Texts calls = Enter();
        EXPECT_THAT(calls,
                    ::testing::Contains("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)"));
        EXPECT_THAT(
            calls, ::testing::Contains("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, " + c.clamp + ")"));
        EXPECT_THAT(calls, ::testing::Contains(
                               "gluScaleImage(GL_RGBA, 152, 130, GL_UNSIGNED_BYTE, data[79040 bytes], "
                               "256, 256, GL_UNSIGNED_BYTE, out)"));
        EXPECT_THAT(calls,
                    ::testing::Contains("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)"));
        TearDown();
    }
}

TEST_F(TextureDraw, MagFilterChangeSendsParametersAndUploadsAgain) {
    Start();
    SetPicture(*texture, *Plain(8, 8, 0xFFFFFF));
    texture->SetDisabled(false);
    Enter();
    const int reports = scene->reports;
    texture->SetMagFilter(maNearest);
    EXPECT_EQ(reports + 1, scene->reports);
    EXPECT_TRUE(texture->Changes().Contains(ParamsDirty));
    const Texts calls = Enter();
    EXPECT_EQ(0, gl.Count("glGenTextures"));
    EXPECT_THAT(calls, ::testing::Contains("glBindTexture(GL_TEXTURE_2D, 1)"));
    EXPECT_THAT(calls,
                ::testing::Contains("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)"));
    EXPECT_EQ(1, gl.Count("gluBuild2DMipmaps"));
    EXPECT_TRUE(texture->Changes().Empty());
    // An equal value changes nothing.
    texture->SetMagFilter(maNearest);
    EXPECT_TRUE(texture->Changes().Empty());
    Enter();
    EXPECT_FALSE(Uploaded());
}

// A disabled texture switches texturing off, uploads nothing, routes coordinates to unit 0 and leaves
// texturing alone afterwards; enabling it rebuilds the owner's geometry and uploads at the next drawing.
TEST_F(TextureDraw, DisabledTextureSwitchesTexturingOffAndNeverUploads) {
    Start();
    SetPicture(*texture, *Plain(8, 8, 0xFFFFFF));
    cache.EnableState(gsTexture2D);
    RouteTexCoordsToNull();
    EXPECT_EQ((Texts{"glDisable(GL_TEXTURE_2D)"}), Enter());
    EXPECT_EQ(mtcmMain, CurrentTexCoordMode());
    EXPECT_EQ(0u, gl.LiveTextures().size());
    gl.Clear();
    texture->LeaveDraw(rci);
    EXPECT_TRUE(gl.Texts().empty());

    tablet->ClearStructureChanged();
    texture->SetDisabled(false);
    EXPECT_TRUE(tablet->Changes().Contains(ncGeometry));
    Enter();
    EXPECT_EQ(1, gl.Count("gluBuild2DMipmaps"));
}

// An enabled texture with an empty image binds a name with no contents.
TEST_F(TextureDraw, EmptyImageBindsANameWithoutContents) {
    Start();
    texture->SetDisabled(false);
    const Texts calls = Enter();
    EXPECT_THAT(calls, ::testing::Contains("glBindTexture(GL_TEXTURE_2D, 1)"));
    EXPECT_FALSE(Uploaded());
    EXPECT_TRUE(texture->Changes().Empty());
}

// An OpenGL error left pending by earlier calls aborts the upload; the texture stays marked, so the next
// drawing uploads instead of showing an empty texture until something else changes.
TEST_F(TextureDraw, PendingErrorAbortsTheUploadAndTheNextDrawingRetries) {
    Start();
    SetPicture(*texture, *Plain(8, 8, 0xFFFFFF));
    texture->SetDisabled(false);
    gl.QueueErrors({GL_INVALID_ENUM});
    EXPECT_THAT([&] { texture->EnterDraw(rci); }, ThrowsMessage<EOpenGLError>(StrEq("invalid enumerant")));
    EXPECT_FALSE(Uploaded());
    EXPECT_TRUE(texture->Changes().Contains(ImageDirty));
    EXPECT_FALSE(ImageOf(*texture).HasBitmap32());
    Enter();
    EXPECT_EQ(1, gl.Count("gluBuild2DMipmaps"));
    EXPECT_EQ(0, gl.Count("glGenTextures"));
    EXPECT_TRUE(texture->Changes().Empty());
}

// A gamma of 0, or a brightness or gamma that is not finite, fails every attempt and never leaves a
// half-corrected bitmap behind.
TEST_F(TextureDraw, BadGammaOrBrightnessFailsTheUploadEveryTime) {
    Start();
    SetPicture(*texture, *Plain(4, 4, 0x808080));
    texture->SetDisabled(false);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float brightness, gamma;
    };
    for (const Case& c : {Case{1, 0}, Case{inf, 1}, Case{1, inf}, Case{std::nanf(""), 1}}) {
        SCOPED_TRACE(testing::Message() << "brightness " << c.brightness << ", gamma " << c.gamma);
        texture->SetImageBrightness(c.brightness);
        texture->SetImageGamma(c.gamma);
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_THROW(texture->EnterDraw(rci), EAssertionFailed);
            EXPECT_FALSE(ImageOf(*texture).HasBitmap32());
        }
    }
}

// Assigning tablet A's image to tablet B copies the picture only: B keeps its image object, settings and
// name, is marked for upload once, and uploads again at its next drawing without rebuilding geometry.
TEST_F(TextureDraw, AssigningAnotherTabletsImageCopiesThePictureOnly) {
    Start();
    TGLTexture& a = scene->Objects().AddNewChild<TGLCube>()->Material().Texture();
    SetPicture(a, *Plain(193, 100, 0xFF0000));
    SetPicture(*texture, *Plain(193, 100, 0x00FF00));
    texture->SetDisabled(false);
    texture->SetTextureMode(tmModulate);
    Enter();
    const TGLTextureImage* own = &texture->Image();
    const int reports = scene->reports;
    tablet->ClearStructureChanged();

    texture->SetImage(&a.Image());
    EXPECT_EQ(own, &texture->Image());
    EXPECT_EQ(reports + 1, scene->reports);
    EXPECT_TRUE(texture->Changes().Contains(ImageDirty));
    EXPECT_FALSE(tablet->Changes().Contains(ncGeometry));
    EXPECT_EQ(tmModulate, texture->TextureMode());
    EXPECT_FALSE(texture->Disabled());
    // A copy, not a share.
    EXPECT_NE(ImageOf(a).Picture().Graphic(), ImageOf(*texture).Picture().Graphic());

    const Texts calls = Enter();
    EXPECT_EQ(0, gl.Count("glGenTextures"));
    EXPECT_THAT(calls, ::testing::Contains("glBindTexture(GL_TEXTURE_2D, 1)"));
    const std::vector<std::uint8_t> buffer = gl.Named("gluScaleImage")[0].args[4].bytes;
    EXPECT_EQ((std::vector<std::uint8_t>{255, 0, 0, 255}),
              std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 4));

    // Assigning the same content again still uploads once more.
    texture->SetImage(&a.Image());
    Enter();
    EXPECT_EQ(1, gl.Count("gluBuild2DMipmaps"));
}

TEST_F(TextureDraw, ReplacingTheImageByNoneOrAnotherClass) {
    Start();
    SetPicture(*texture, *Plain(4, 4, 0));
    TGLBlankImage blank(nullptr);
    blank.SetWidth(30);
    texture->SetImage(&blank);
    ASSERT_STREQ("TGLBlankImage", texture->Image().ClassName());
    EXPECT_EQ(30, texture->Image().Width());
    EXPECT_EQ(texture, texture->Image().OwnerTexture());
    EXPECT_EQ("TGLBlankImage", texture->ImageClassName());

    texture->SetImage(nullptr);
    ASSERT_STREQ("TGLPersistentImage", texture->Image().ClassName());
    EXPECT_EQ(0, texture->Image().Width());

    texture->SetImageClassName("TGLCubeMapImage");
    EXPECT_STREQ("TGLCubeMapImage", texture->Image().ClassName());
    EXPECT_TRUE(texture->Changes().Contains(ImageDirty));
    EXPECT_THAT([&] { texture->SetImageClassName("TGLNoSuchImage"); },
                ThrowsMessage<Exception>(HasSubstr("TGLNoSuchImage")));
    EXPECT_STREQ("TGLCubeMapImage", texture->Image().ClassName());

    // Cube maps need their extension: without it nothing is enabled or bound, but the environment is set.
    texture->SetDisabled(false);
    EXPECT_EQ((Texts{"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)",
                     "glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {0, 0, 0, 0})"}),
              Enter());
}

TEST(TextureImages, RegistryKnowsTheFiveClassesByExactName) {
    const char* names[] = {"TGLBlankImage", "TGLPersistentImage", "TGLPicFileImage", "TGLCubeMapImage",
                           "TGLFloatDataImage"};
    for (const char* name : names) {
        const TGLTextureImageClass* cls = FindImageClass(name);
        ASSERT_NE(nullptr, cls) << name;
        EXPECT_STREQ(name, cls->create(nullptr)->ClassName());
    }
    EXPECT_EQ(nullptr, FindImageClass("tglblankimage"));
    EXPECT_EQ(nullptr, FindImageClass(""));
}

// What each setter makes the next drawing send again, and that an equal value reports nothing.
TEST_F(TextureDraw, EachSetterMarksWhatMustBeSentAgain) {
    struct Case {
        const char* name;
        std::function<void(TGLTexture&)> set;
        TGLTextureChanges changes;
    };
    const TGLTextureChanges image{ImageDirty}, params{ParamsDirty}, none{};
    const Case cases[] = {
        {"ImageAlpha", [](TGLTexture& t) { t.SetImageAlpha(tiaOpaque); }, image},
        {"ImageBrightness", [](TGLTexture& t) { t.SetImageBrightness(2); }, image},
        {"ImageGamma", [](TGLTexture& t) { t.SetImageGamma(2); }, image},
        // Only a normal map uses the scale.
        {"NormalMapScale", [](TGLTexture& t) { t.SetNormalMapScale(1); }, none},
        {"TextureMode", [](TGLTexture& t) { t.SetTextureMode(tmBlend); }, params},
        {"TextureWrap", [](TGLTexture& t) { t.SetTextureWrap(twNone); }, params},
        {"TextureFormat", [](TGLTexture& t) { t.SetTextureFormat(tfNormalMap); }, params},
        {"NormalMapScale of a normal map", [](TGLTexture& t) { t.SetNormalMapScale(2); }, image},
        {"Compression", [](TGLTexture& t) { t.SetCompression(tcStandard); }, params},
        {"MinFilter", [](TGLTexture& t) { t.SetMinFilter(miLinear); }, params},
        {"MagFilter", [](TGLTexture& t) { t.SetMagFilter(maNearest); }, params},
        {"FilteringQuality", [](TGLTexture& t) { t.SetFilteringQuality(tfAnisotropic); }, params},
    };
    Start();
    texture->SetDisabled(false);
    for (const Case& c : cases) {
        Enter();
        ASSERT_TRUE(texture->Changes().Empty());
        const int reports = scene->reports;
        c.set(*texture);
        EXPECT_EQ(c.changes, texture->Changes()) << c.name;
        EXPECT_EQ(reports + (c.changes.Empty() ? 0 : 1), scene->reports) << c.name;
        c.set(*texture);
        EXPECT_EQ(reports + (c.changes.Empty() ? 0 : 1), scene->reports) << c.name << " again";
    }
    // EnvColor is copied without comparison; DiscardHandle gives the name back and marks everything.
    Enter();
    texture->SetEnvColor(texture->EnvColor());
    EXPECT_EQ(params, texture->Changes());
    texture->DiscardHandle();
    EXPECT_EQ((TGLTextureChanges{ImageDirty, ParamsDirty}), texture->Changes());
    EXPECT_TRUE(gl.LiveTextures().empty());
}

TEST_F(TextureDraw, CopyTakesTheSettingsAndAPictureCopy) {
    Start();
    TGLTexture& source = scene->Objects().AddNewChild<TGLCube>()->Material().Texture();
    SetPicture(source, *Plain(8, 4, 0x112233));
    source.SetDisabled(false);
    source.SetImageAlpha(tiaOpaque);
    source.SetTextureMode(tmReplace);
    source.SetTextureWrap(twVertical);
    source.SetTextureFormat(tfRGB);
    source.SetCompression(tcHighSpeed);
    source.SetMinFilter(miNearest);
    source.SetMagFilter(maNearest);
    source.SetMappingMode(tmmEyeLinear);
    source.MappingTCoordinates().SetRaw({0, 1, 0, 0});
    source.SetImageBrightness(2);
    source.SetImageGamma(3);
    source.EnvColor().SetRGBA({1, 1, 1, 1});
    source.SetFilteringQuality(tfAnisotropic);
    source.SetNormalMapScale(4);

    texture->CopyFrom(source);
    EXPECT_FALSE(texture->Disabled());
    EXPECT_EQ(tiaOpaque, texture->ImageAlpha());
    EXPECT_EQ(tmReplace, texture->TextureMode());
    EXPECT_EQ(twVertical, texture->TextureWrap());
    EXPECT_EQ(tfRGB, texture->TextureFormat());
    EXPECT_EQ(tcHighSpeed, texture->Compression());
    EXPECT_EQ(miNearest, texture->MinFilter());
    EXPECT_EQ(maNearest, texture->MagFilter());
    EXPECT_EQ(tmmEyeLinear, texture->MappingMode());
    EXPECT_EQ((THomogVec4{1, 0, 0, 0}), texture->MappingSCoordinates().Value());
    EXPECT_EQ((THomogVec4{0, 1, 0, 0}), texture->MappingTCoordinates().Value());
    EXPECT_EQ(8, texture->Image().Width());
    EXPECT_EQ((TGLTextureChanges{ImageDirty, ParamsDirty}), texture->Changes());
    // Not copied.
    EXPECT_EQ(1.0f, texture->ImageBrightness());
    EXPECT_EQ(1.0f, texture->ImageGamma());
    EXPECT_EQ((THomogVec4{0, 0, 0, 0}), texture->EnvColor().Color());
    EXPECT_EQ(tfIsotropic, texture->FilteringQuality());
    EXPECT_EQ(0.125f, texture->NormalMapScale());

    // A graphic or a picture goes to the image; anything else is refused.
    texture->CopyFrom(*Plain(12, 4, 0));
    EXPECT_EQ(12, texture->Image().Width());
    TPicture picture;
    picture.SetGraphic(Plain(16, 4, 0).get());
    texture->CopyFrom(picture);
    EXPECT_EQ(16, texture->Image().Width());
    EXPECT_THAT([&] { texture->CopyFrom(tablet->Material()); },
                ThrowsMessage<Exception>(StrEq("Cannot assign a TGLMaterial to a TGLTexture")));
    texture->Clear();
    EXPECT_TRUE(texture->Disabled());
    EXPECT_EQ(0, texture->Image().Width());
}

TEST_F(TextureDraw, MappingModesGenerateCoordinates) {
    struct Case {
        TGLTextureMappingMode mode;
        Texts calls;
    };
    const Case cases[] = {
        {tmmUser, {}},
        {tmmObjectLinear,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR)",
          "glTexGenfv(GL_S, GL_OBJECT_PLANE, {1, 0, 0, 0})",
          "glTexGenfv(GL_T, GL_OBJECT_PLANE, {1, 0, 0, 0})", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmEyeLinear,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)",
          "glTexGenfv(GL_S, GL_EYE_PLANE, {1, 0, 0, 0})", "glTexGenfv(GL_T, GL_EYE_PLANE, {1, 0, 0, 0})",
          "glEnable(GL_TEXTURE_GEN_S)", "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmSphere,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)"}},
        // Without the cube-map extension the cube-map modes generate nothing.
        {tmmCubeMapNormal, {}},
    };
    Start();
    texture->SetDisabled(false);
    Enter();
    for (const Case& c : cases) {
        texture->SetMappingMode(c.mode);
        Enter();
        EXPECT_EQ(c.calls, gl.Texts({"glTexGeni", "glTexGenfv", "glEnable"})) << c.mode;
        gl.Clear();
        texture->LeaveDraw(rci);
        const Texts off = c.mode == tmmUser
                              ? Texts{"glDisable(GL_TEXTURE_2D)"}
                              : Texts{"glDisable(GL_TEXTURE_2D)", "glDisable(GL_TEXTURE_GEN_S)",
                                      "glDisable(GL_TEXTURE_GEN_T)", "glDisable(GL_TEXTURE_GEN_R)"};
        EXPECT_EQ(off, gl.Texts()) << c.mode;
        cache.EnableState(gsTexture2D);
    }
}

TEST_F(TextureDraw, InternalFormatFollowsFormatAndCompression) {
    struct Case {
        TGLTextureFormat format;
        TGLTextureCompression compression;
        bool extension;
        std::string internal, hint;
    };
    const Case cases[] = {
        {tfDefault, tcDefault, false, "GL_RGBA8", ""},
        {tfRGB, tcStandard, false, "GL_RGB8", ""},
        {tfRGBA16, tcNone, true, "GL_RGBA4", ""},
        {tfLuminanceAlpha, tcDefault, true, "GL_LUMINANCE8_ALPHA8", ""},
        {tfIntensity, tcHighQuality, true, "GL_COMPRESSED_INTENSITY_ARB", "GL_NICEST"},
        {tfRGB16, tcHighSpeed, true, "GL_COMPRESSED_RGB_ARB", "GL_FASTEST"},
        {tfAlpha, tcStandard, true, "GL_COMPRESSED_ALPHA_ARB", "GL_DONT_CARE"},
        {tfNormalMap, tcNone, false, "GL_RGB8", ""},
        // Float formats are never compressed; without their extension they take the NV names.
        {tfRGBAFloat16, tcStandard, true, "GL_FLOAT_RGBA16_NV", ""},
        {tfRGBAFloat32, tcNone, false, "GL_FLOAT_RGBA32_NV", ""},
    };
    for (const Case& c : cases) {
        Start("1.1", c.extension ? "GL_ARB_texture_compression" : "");
        texture->SetTextureFormat(c.format);
        texture->SetCompression(c.compression);
        gl.Clear();
        EXPECT_EQ(c.internal, GLEnumName(static_cast<GLenum>(texture->ChooseInternalFormat()))) << c.internal;
        EXPECT_EQ(c.hint.empty() ? Texts{} : Texts{"glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, " + c.hint + ")"},
                  gl.Texts())
            << c.internal;
        TearDown();
    }
}

// The picture's bottom-left pixel, the first of the buffer, is the colour keyed out.
TEST_F(TextureDraw, TopLeftPointTransparencyKeysOnTheBottomLeftPixel) {
    Start();
    auto picture = Plain(4, 2, 0x0000FF);
    picture->ScanLine(1)[0] = 0x10; // bottom-left pixel: R 0, G 0, B 0x10
    picture->ScanLine(1)[2] = 0x00;
    picture->ScanLine(0)[2] = 0x00; // top-left: the same colour
    picture->ScanLine(0)[0] = 0x10;
    SetPicture(*texture, *picture);
    texture->SetImageAlpha(tiaTopLeftPointColorTransparent);
    texture->SetMinFilter(miLinear);
    texture->SetDisabled(false);
    Enter();
    const std::vector<std::uint8_t> data = gl.Named("glTexImage2D")[0].args[8].bytes;
    ASSERT_EQ(32u, data.size());
    std::vector<int> alpha;
    for (std::size_t i = 3; i < data.size(); i += 4)
        alpha.push_back(data[i]);
    EXPECT_EQ((std::vector<int>{0, 255, 255, 255, 0, 255, 255, 255}), alpha);
}

// Cube maps, with their extension: six square faces of one size upload to the six face targets in
// order; faces of other sizes upload nothing. Leaving resets the texture matrix.
TEST_F(TextureDraw, CubeMapUploadsSixFacesWhenTheyAreSquareAndAlike) {
    Start("1.3", "GL_ARB_texture_cube_map");
    texture->SetImageClassName("TGLCubeMapImage");
    auto& cube = dynamic_cast<TGLCubeMapImage&>(texture->Image());
    for (int f = 0; f < 6; ++f)
        cube.Picture(static_cast<TGLCubeMapImage::TFace>(f)).SetGraphic(Plain(8, 8, 0x010101 * f).get());
    texture->SetMinFilter(miLinear);
    texture->SetMappingMode(tmmCubeMapReflection);
    texture->SetDisabled(false);
    const Texts calls = Enter();
    std::vector<std::string> targets;
    for (const TGLCall& call : gl.Named("glTexImage2D"))
        targets.push_back(call.args[0].text);
    EXPECT_EQ((std::vector<std::string>{"GL_TEXTURE_CUBE_MAP_POSITIVE_X", "GL_TEXTURE_CUBE_MAP_NEGATIVE_X",
                                        "GL_TEXTURE_CUBE_MAP_POSITIVE_Y", "GL_TEXTURE_CUBE_MAP_NEGATIVE_Y",
                                        "GL_TEXTURE_CUBE_MAP_POSITIVE_Z", "GL_TEXTURE_CUBE_MAP_NEGATIVE_Z"}),
              targets);
    EXPECT_THAT(calls, ::testing::Contains("glEnable(GL_TEXTURE_CUBE_MAP)"));
    EXPECT_THAT(calls, ::testing::Contains("glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP)"));
    gl.Clear();
    texture->LeaveDraw(rci);
    EXPECT_EQ((Texts{"glDisable(GL_TEXTURE_CUBE_MAP)", "glMatrixMode(GL_TEXTURE)", "glLoadIdentity()",
                     "glMatrixMode(GL_MODELVIEW)", "glDisable(GL_TEXTURE_GEN_S)",
                     "glDisable(GL_TEXTURE_GEN_T)", "glDisable(GL_TEXTURE_GEN_R)"}),
              gl.Texts());

    cube.PictureNZ().SetGraphic(Plain(8, 4, 0).get());
    Enter();
    EXPECT_EQ(0, gl.Count("glTexImage2D"));
}

TEST(TextureImages, BlankImageSizesAndDirtiness) {
    TGLUpdateAbleObject owner(nullptr);
    TGLTexture texture(&owner);
    texture.SetImageClassName("TGLBlankImage");
    auto& blank = dynamic_cast<TGLBlankImage&>(texture.Image());
    EXPECT_EQ(256, blank.Width());
    int reports = 0;
    texture.SetChangeCallback([&](TObject*) { ++reports; });
    blank.SetWidth(0);
    blank.SetHeight(-3);
    EXPECT_EQ(1, blank.Width());
    EXPECT_EQ(1, blank.Height());
    EXPECT_EQ(2, reports);
    // Sizes from content are bounded, so the buffer cannot exhaust memory.
    blank.SetWidth(std::numeric_limits<std::int32_t>::max());
    blank.SetHeight(8193);
    EXPECT_EQ(8192, blank.Width());
    EXPECT_EQ(8192, blank.Height());
    blank.SetHeight(1);
    blank.SetWidth(5);
    const TGLBitmap32& b = blank.AcquireBitmap32(GL_TEXTURE_2D);
    EXPECT_EQ(8, b.Width());
    EXPECT_EQ(1, b.Height());
    EXPECT_EQ(32u, b.DataSize());
}

// A picture file is read when the texture first needs it, under the name the handler gives; a file that
// cannot be read or of an unknown kind fails with a message naming it.
TEST(TextureImages, PictureFileIsReadWhenNeeded) {
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "h8b_picture.bmp";
    {
        const std::vector<std::uint8_t> bytes = Plain(6, 3, 0x112233)->SaveToBMP();
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    TGLUpdateAbleObject owner(nullptr);
    TGLTexture texture(&owner);
    texture.SetImageClassName("TGLPicFileImage");
    auto& image = dynamic_cast<TGLPicFileImage&>(texture.Image());
    image.SetPictureFileName("elsewhere.bmp");
    texture.SetOnTextureNeeded([&](TObject*, std::string& name) { name = path; });
    const TGLBitmap32& b = image.AcquireBitmap32(GL_TEXTURE_2D);
    EXPECT_EQ(8, b.Width());
    EXPECT_EQ(3, b.Height());
    EXPECT_EQ(0x11, b.Data()[0]);
    std::remove(path.c_str());

    image.DropBitmap32();
    texture.SetOnTextureNeeded({});
    image.SetPictureFileName(dir + "h8b_missing.bmp");
    EXPECT_THAT([&] { image.AcquireBitmap32(GL_TEXTURE_2D); },
                ThrowsMessage<EInvalidGraphic>(HasSubstr("h8b_missing.bmp")));
    image.SetPictureFileName(dir + "h8b_picture.gif");
    EXPECT_THAT([&] { image.AcquireBitmap32(GL_TEXTURE_2D); },
                ThrowsMessage<EInvalidGraphic>(HasSubstr(".gif")));
}

} // namespace
