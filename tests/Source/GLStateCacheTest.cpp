// The state cache against the recording table: which requests reach OpenGL.
#include "Source/GLStateCache.h"

#include <gtest/gtest.h>

#include "Source/OpenGLRecording.h"

namespace {

const GLfloat black[4] = {0, 0, 0, 1};
const GLfloat grey[4] = {0.2f, 0.2f, 0.2f, 1};
const GLfloat greyHalfAlpha[4] = {0.2f, 0.2f, 0.2f, 0.5f};
const GLfloat white[4] = {1, 1, 1, 1};

// Each switch is sent only when it differs from the cached bit. The second enable of lighting and
// the disable of blend send nothing, and the same holds for the second disable, which leaves three
// calls.
TEST(GLStateCache, EnablesReachOpenGLOnlyOnChange) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    EXPECT_FALSE(cache.IsStateEnabled(gsLighting));
    cache.EnableState(gsLighting);
    cache.EnableState(gsLighting);
    cache.DisableState(gsBlend); // taken as disabled from the start
    cache.EnableState(gsTextureRect);
    cache.DisableState(gsLighting);
    cache.DisableState(gsLighting);
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{"glEnable(GL_LIGHTING)", "glEnable(GL_TEXTURE_RECTANGLE_NV)",
                                        "glDisable(GL_LIGHTING)"}));
    EXPECT_TRUE(cache.IsStateEnabled(gsTextureRect));
    // GLCachedStateEnum maps a cached-state member to the OpenGL constant the cache sends for it.
    EXPECT_EQ(GLCachedStateEnum(gsAlphaTest), GLenum(GL_ALPHA_TEST));
    EXPECT_EQ(GLCachedStateEnum(gsTextureCubeMap), GLenum(GL_TEXTURE_CUBE_MAP));
}

// The reset keeps the enabled bits, so fog, already on, is not sent again. It also keeps the flag
// that a non-identity texture matrix is loaded, so only the first ClearTextureMatrix goes out.
TEST(GLStateCache, ResetKeepsEnabledBitsAndTheTextureMatrixFlag) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    // A uniform scale by 2, so the cache marks the texture matrix as not the identity.
    const GLfloat m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    cache.EnableState(gsFog);
    cache.LoadTextureMatrix(m);
    cache.ResetCache();
    // Only the calls made after the reset are checked.
    rec.Clear();
    cache.EnableState(gsFog);
    cache.ClearTextureMatrix();
    cache.ClearTextureMatrix();
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glMatrixMode(GL_TEXTURE)", "glLoadIdentity()",
                                                     "glMatrixMode(GL_MODELVIEW)"}));
}

// The reset writes the default material to both faces and then the counter-clockwise front face.
// The list is compared whole, so the order is part of what is checked.
TEST(GLStateCache, ResetSendsDefaultsInOrder) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    cache.ResetCache();
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{
                               "glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                               "glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                               "glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, {0, 0, 0, 1})",
                               "glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, {0, 0, 0, 1})",
                               "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)",
                               "glFrontFace(GL_CCW)",
                           }));
}

// The arguments after the face are emission, ambient, diffuse, specular and shininess, as the
// back-face call below shows. Colours other than diffuse are compared on red, green and blue only.
TEST(GLStateCache, MaterialColorsCompareRGBExceptDiffuse) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    cache.ResetCache();
    // After the reset nothing matches: everything but the unchanged shininess goes out, in order.
    cache.ApplyMaterialColors(GL_FRONT, black, grey, grey, black, 0);
    // The total is the reset's five calls plus this call's four colours. The unchanged shininess 0
    // is not resent.
    EXPECT_EQ(rec.Texts({"glMaterialfv", "glMateriali"}).size(), 5u + 4u);
    rec.Clear();
    // Ambient, emission and specular differing only in alpha: nothing. Diffuse alpha: sent.
    const GLfloat blackHalfAlpha[4] = {0, 0, 0, 0.5f};
    // The diffuse here is the same grey as before, and the other three colours differ only in
    // alpha.
    cache.ApplyMaterialColors(GL_FRONT, blackHalfAlpha, greyHalfAlpha, grey, blackHalfAlpha, 0);
    EXPECT_TRUE(rec.Texts().empty());
    // Only the diffuse alpha changes, from 1 to 0.5, and that alone is enough to resend the
    // diffuse.
    cache.ApplyMaterialColors(GL_FRONT, black, grey, greyHalfAlpha, black, 0);
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{"glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.2, 0.2, 0.2, 0.5})"}));
    rec.Clear();
    // The back face has its own entries; shininess goes first.
    cache.ApplyMaterialColors(GL_BACK, white, grey, grey, black, 64);
    // The back face has not been written since the reset, so everything is sent. Shininess goes
    // first, then emission, ambient, diffuse and specular.
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{
                               "glMateriali(GL_BACK, GL_SHININESS, 64)",
                               "glMaterialfv(GL_BACK, GL_EMISSION, {1, 1, 1, 1})",
                               "glMaterialfv(GL_BACK, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                               "glMaterialfv(GL_BACK, GL_DIFFUSE, {0.2, 0.2, 0.2, 1})",
                               "glMaterialfv(GL_BACK, GL_SPECULAR, {0, 0, 0, 1})",
                           }));
    rec.Clear();
    // Bit-exact: -0 is not 0.
    const GLfloat negativeZero[4] = {-0.0f, 0, 0, 1};
    // Every other argument matches the back entries cached just above, so only the specular is
    // sent.
    cache.ApplyMaterialColors(GL_BACK, white, grey, grey, negativeZero, 64);
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glMaterialfv(GL_BACK, GL_SPECULAR, {-0, 0, 0, 1})"}));
}

// SetDiffuseAlpha compares its alpha with the cached diffuse and resends the full colour with the
// new alpha. Here the cached diffuse is white, so alpha 1 sends nothing, 0.25 sends {1, 1, 1,
// 0.25}, and the repeat sends nothing.
TEST(GLStateCache, SetDiffuseAlphaSendsTheWholeCachedDiffuse) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    cache.ApplyMaterialColors(GL_FRONT, black, grey, white, black, 0);
    rec.Clear();
    cache.SetDiffuseAlpha(GL_FRONT, 1);
    cache.SetDiffuseAlpha(GL_FRONT, 0.25f);
    cache.SetDiffuseAlpha(GL_FRONT, 0.25f);
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glMaterialfv(GL_FRONT, GL_DIFFUSE, {1, 1, 1, 0.25})"}));
    rec.Clear();
    cache.ApplyMaterialColors(GL_FRONT, black, grey, white, black, 0); // alpha 1 again differs from 0.25
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glMaterialfv(GL_FRONT, GL_DIFFUSE, {1, 1, 1, 1})"}));
}

// The mode is cached per face. The first FRONT call is sent and the repeat is not. FRONT_AND_BACK
// is sent because the back is unknown. BACK and the second FRONT_AND_BACK then match. After
// ForgetPolygonModes, BACK is sent again.
TEST(GLStateCache, PolygonModesPerFace) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    cache.ApplyPolygonMode(GL_FRONT, GL_LINE);
    cache.ApplyPolygonMode(GL_FRONT, GL_LINE);
    cache.ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE); // back differs
    cache.ApplyPolygonMode(GL_BACK, GL_LINE);
    cache.ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    cache.ForgetPolygonModes();
    cache.ApplyPolygonMode(GL_BACK, GL_LINE);
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glPolygonMode(GL_FRONT, GL_LINE)",
                                                     "glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)",
                                                     "glPolygonMode(GL_BACK, GL_LINE)"}));
}

// Bindings are kept per texture unit. Unit 1's binding of name 5 is sent even though unit 0
// already holds 5. After ForgetTextureBindings the unchanged binding on unit 0 is sent once more.
TEST(GLStateCache, TextureBindingsPerUnitUntilForgotten) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    cache.BindTexture(0, GL_TEXTURE_2D, 0); // nothing cached yet, so even name 0 is bound
    cache.BindTexture(0, GL_TEXTURE_2D, 5);
    cache.BindTexture(0, GL_TEXTURE_2D, 5);
    cache.BindTexture(1, GL_TEXTURE_2D, 5);
    cache.ForgetTextureBindings();
    cache.BindTexture(0, GL_TEXTURE_2D, 5);
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{
                               "glBindTexture(GL_TEXTURE_2D, 0)", "glBindTexture(GL_TEXTURE_2D, 5)",
                               "glBindTexture(GL_TEXTURE_2D, 5)", "glBindTexture(GL_TEXTURE_2D, 5)"}));
}

// Every flip toggles between clockwise and counter-clockwise and is sent. After three flips the
// face is clockwise, so DefaultFrontFace sends counter-clockwise.
TEST(GLStateCache, FrontFaceFlipsAndDefaults) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    cache.FlipFrontFace();
    cache.FlipFrontFace();
    cache.FlipFrontFace();
    cache.DefaultFrontFace();
    cache.FlipFrontFace();
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)", "glFrontFace(GL_CW)",
                                        "glFrontFace(GL_CCW)", "glFrontFace(GL_CW)"}));
}

// The load is wrapped in a switch to the texture matrix mode and back to modelview. That keeps
// later matrix calls aimed at the modelview stack.
TEST(GLStateCache, LoadTextureMatrixReturnsToModelView) {
    TGLRecordingTable rec;
    TGLStateCache cache;
    cache.ClearTextureMatrix(); // already the identity
    // The identity with 0.5 in element 12, which is the x translation in OpenGL's column order.
    const GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    cache.LoadTextureMatrix(m);
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{"glMatrixMode(GL_TEXTURE)",
                                        "glLoadMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1})",
                                        "glMatrixMode(GL_MODELVIEW)"}));
}

} // namespace
