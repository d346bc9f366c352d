// The recording table: what it logs, how it answers, and that it restores the table it replaced.
#include "Source/OpenGLRecording.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenGLRecording, LogsCallsWithReadableArguments) {
    // While rec is alive, every gl:: and glu:: call below goes to it and is logged, as the
    // expected texts show.
    TGLRecordingTable rec;
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const GLfloat n[3] = {0, 0, -1};
    const GLint viewport[4] = {0, 0, 640, 480};
    const GLuint names[2] = {3, 4};
    gl::Enable(GL_LIGHTING);
    gl::Materialfv(GL_FRONT, GL_AMBIENT, ambient);
    gl::Materiali(GL_BACK, GL_SHININESS, 12);
    gl::LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Only one value is logged here although ambient holds four: GL_SPOT_CUTOFF takes a single
    // float, so the count read follows the parameter name, not the array.
    gl::Lightfv(GL_LIGHT0, GL_SPOT_CUTOFF, ambient);
    // Mask bits are logged as names joined by " | " in ascending bit order, not as written.
    // GL_DEPTH_BUFFER_BIT (0x100) comes before GL_COLOR_BUFFER_BIT (0x4000), as with
    // GL_LIGHTING_BIT before GL_ENABLE_BIT below.
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::Begin(GL_TRIANGLE_STRIP);
    gl::Normal3fv(n);
    gl::Vertex3f(1.5f, -2, 0.1f);
    gl::End();
    gl::LoadMatrixf(m);
    gl::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    // The 0 stays a number here, while ColorMask's arguments are logged as GL_TRUE and GL_FALSE,
    // so naming depends on the parameter.
    gl::LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    gl::ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    gl::DeleteTextures(2, names);
    gl::MultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5f, 1);
    gl::BindTexture(GL_TEXTURE_RECTANGLE_NV, 7);
    gl::PushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    // PickMatrix takes a non-const GLint*, hence the const_cast. The four viewport values are
    // copied into the log.
    glu::PickMatrix(10, 20.5, 4, 4, const_cast<GLint*>(viewport));
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{
                               "glEnable(GL_LIGHTING)",
                               "glMaterialfv(GL_FRONT, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                               "glMateriali(GL_BACK, GL_SHININESS, 12)",
                               "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                               "glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, {0.2})",
                               "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
                               "glBegin(GL_TRIANGLE_STRIP)",
                               "glNormal3fv({0, 0, -1})",
                               "glVertex3f(1.5, -2, 0.1)",
                               "glEnd()",
                               "glLoadMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1})",
                               "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)",
                               "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)",
                               "glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0)",
                               "glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE)",
                               "glDeleteTextures(2, {3, 4})",
                               "glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5, 1)",
                               "glBindTexture(GL_TEXTURE_RECTANGLE_NV, 7)",
                               "glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT)",
                               "gluPickMatrix(10, 20.5, 4, 4, {0, 0, 640, 480})",
                           }));
    // Values stay available as numbers, copied at call time.
    const auto materials = rec.Named("glMaterialfv");
    // Named keeps only the calls with that name, in call order.
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].args[1].value, GL_AMBIENT);
    // The floats are kept as doubles. The expected vector is built from the same float literals,
    // so the comparison can be exact.
    EXPECT_EQ(materials[0].args[2].values, (std::vector<double>{0.2f, 0.2f, 0.2f, 1.0f}));
    EXPECT_EQ(rec.Texts({"glEnable", "glEnd"}),
              (std::vector<std::string>{"glEnable(GL_LIGHTING)", "glEnd()"}));
    EXPECT_EQ(rec.Count("glEnd"), 1);
}

TEST(OpenGLRecording, CopiesImageDataWithTheUnpackAlignment) {
    TGLRecordingTable rec;
    const std::uint8_t pixels[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    // With the default unpack alignment of 4, each 1-pixel RGB row of 3 bytes is padded to 4, so 2
    // rows make 8 bytes.
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE,
                   pixels); // rows of 3 padded to 4
    // With alignment 1 there is no padding: 2 rows of 3 bytes copy 6 bytes, {1, 2, 3, 0, 4, 5}.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    const auto uploads = rec.Named("glTexImage2D");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].Text(),
              "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, data[8 bytes])");
    EXPECT_EQ(uploads[1].args[8].bytes, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5}));
    // A null data pointer is logged as the text "nullptr" instead of copied bytes.
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(rec.Calls().back().args[8].text, "nullptr");
}

TEST(OpenGLRecording, AnswersQueriesFromSetValuesAndDefaults) {
    TGLRecordingTable rec;
    // Unset strings fall back to defaults: version "1.1" and empty extensions.
    EXPECT_STREQ(reinterpret_cast<const char*>(gl::GetString(GL_VERSION)), "1.1");
    EXPECT_STREQ(reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS)), "");
    rec.SetString(GL_VENDOR, "Test vendor");
    rec.SetGLUString(GLU_EXTENSIONS, "GLU_EXT_TEXTURE");
    EXPECT_STREQ(reinterpret_cast<const char*>(gl::GetString(GL_VENDOR)), "Test vendor");
    EXPECT_STREQ(reinterpret_cast<const char*>(glu::GetString(GLU_EXTENSIONS)), "GLU_EXT_TEXTURE");

    // Queued errors come back first in, first out, then GL_NO_ERROR once the queue is empty.
    rec.QueueErrors({GL_INVALID_ENUM, GL_OUT_OF_MEMORY});
    EXPECT_EQ(gl::GetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gl::GetError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(gl::GetError(), GLenum(GL_NO_ERROR));
    EXPECT_STREQ(reinterpret_cast<const char*>(glu::ErrorString(GL_INVALID_VALUE)), "invalid value");

    GLint v[4] = {-1, -1, -1, -1};
    // GL_MAX_LIGHTS answers 8 without being set, and a value set with SetIntegers replaces the
    // answer for its name.
    gl::GetIntegerv(GL_MAX_LIGHTS, v);
    EXPECT_EQ(v[0], 8);
    rec.SetIntegers(GL_BLUE_BITS, {5});
    gl::GetIntegerv(GL_BLUE_BITS, v);
    EXPECT_EQ(v[0], 5);
    // A Viewport call updates the GL_VIEWPORT answer itself.
    gl::Viewport(1, 2, 300, 200);
    gl::GetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ((std::vector<GLint>(v, v + 4)), (std::vector<GLint>{1, 2, 300, 200}));

    // List names are handed out as consecutive ranges from 1: two lists take 1 and 2, so the next
    // single list starts at 3.
    EXPECT_EQ(gl::GenLists(2), 1u);
    EXPECT_EQ(gl::GenLists(1), 3u);
    GLuint tex[2] = {};
    // Texture names also start at 1. Deleting 2 makes IsTexture(2) false, 9 was never generated,
    // and only 1 stays live.
    gl::GenTextures(2, tex);
    EXPECT_EQ(tex[0], 1u);
    EXPECT_EQ(tex[1], 2u);
    EXPECT_TRUE(gl::IsTexture(2));
    gl::DeleteTextures(1, &tex[1]);
    EXPECT_FALSE(gl::IsTexture(2));
    EXPECT_FALSE(gl::IsTexture(9));
    EXPECT_EQ(rec.LiveTextures(), (std::vector<GLuint>{1}));

    // Enable state is tracked per capability, and one never enabled reads false.
    gl::Enable(GL_FOG);
    EXPECT_TRUE(gl::IsEnabled(GL_FOG));
    EXPECT_FALSE(gl::IsEnabled(GL_BLEND));
}

TEST(OpenGLRecording, SelectionRecordsArriveWhenLeavingSelectMode) {
    TGLRecordingTable rec;
    // The hit count RenderMode returns on leaving select mode is set here. The record is one name
    // count (1), the near and far depths (100, 200) and the name 42.
    rec.SetRenderModeResult(1);
    rec.SetSelectionRecords({1, 100, 200, 42});
    GLuint buffer[8] = {};
    gl::SelectBuffer(8, buffer);
    // Entering select mode returns 0 and writes nothing: buffer[3] is still 0 until the mode is
    // left.
    EXPECT_EQ(gl::RenderMode(GL_SELECT), 0);
    EXPECT_EQ(buffer[3], 0u);
    EXPECT_EQ(gl::RenderMode(GL_RENDER), 1);
    EXPECT_EQ((std::vector<GLuint>(buffer, buffer + 4)), (std::vector<GLuint>{1, 100, 200, 42}));

    // Records that do not fit are cut off, and the hit count says the buffer overflowed.
    GLuint small[3] = {};
    // The 4-word record does not fit in 3 words: the first three are copied and RenderMode returns
    // -1 in place of the hit count.
    gl::SelectBuffer(3, small);
    gl::RenderMode(GL_SELECT);
    EXPECT_EQ(gl::RenderMode(GL_RENDER), -1);
    EXPECT_EQ((std::vector<GLuint>(small, small + 3)), (std::vector<GLuint>{1, 100, 200}));
}

TEST(OpenGLRecording, TracksTheMatrixStacks) {
    TGLRecordingTable rec;
    GLfloat m[16];
    // Before any matrix call, the projection matrix reads as the identity.
    gl::GetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ((std::vector<GLfloat>(m, m + 16)),
              (std::vector<GLfloat>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    gl::Translatef(1, 2, 3);
    gl::PushMatrix();
    gl::Scalef(2, 2, 2);
    gl::Rotatef(90, 0, 0, 1);
    gl::GetFloatv(GL_MODELVIEW_MATRIX, m);
    // Translation, then scale 2, then a quarter turn about z: x goes to 2y.
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[1], 2, 1e-6);
    EXPECT_NEAR(m[4], -2, 1e-6);
    // Scale and rotation multiply on the right, so the translation (1, 2, 3) stays in m[12..14].
    EXPECT_EQ(m[12], 1);
    EXPECT_EQ(m[14], 3);
    // Popping brings back the matrix pushed after the translation: m[0] is 1 again and m[13] is
    // still 2.
    gl::PopMatrix();
    gl::GetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[13], 2);
    gl::MatrixMode(GL_PROJECTION);
    // With n = 1 and f = 3 on an identity projection: m[10] = -(f+n)/(f-n) = -2, m[11] = -1, and
    // m[14] = -2fn/(f-n) = -3.
    gl::Frustum(-1, 1, -1, 1, 1, 3);
    gl::GetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[10], -2);
    EXPECT_EQ(m[11], -1);
    EXPECT_EQ(m[14], -3);
    // A set answer wins over the tracked matrix.
    rec.SetFloats(GL_PROJECTION_MATRIX, std::vector<GLfloat>(16, 7.0f));
    gl::GetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[5], 7);
}

TEST(OpenGLRecording, ScopesRestoreThePreviousTableAndAbsenceIsPerTable) {
    // The table active before either scope, which must be active again after both.
    TGLEntryPoints* before = &ActiveGLEntryPoints();
    {
        TGLRecordingTable outer;
        // An entry is present by default in a recording table.
        EXPECT_TRUE(gl::HasMultiTexCoord2fARB());
        // SetAbsent marks the entry missing for this table only: the inner counting table reports
        // it present again.
        outer.SetAbsent("glMultiTexCoord2fARB");
        EXPECT_FALSE(gl::HasMultiTexCoord2fARB());
        EXPECT_FALSE(gl::Has(&TGLEntryPoints::glMultiTexCoord2fARB));
        {
            // A counting table counts calls by name without storing them: 3 calls in total, 2 of
            // them glEnable, and an empty call list.
            TGLCountingTable inner;
            EXPECT_TRUE(gl::HasMultiTexCoord2fARB());
            gl::Enable(GL_FOG);
            gl::Enable(GL_FOG);
            gl::Vertex3f(0, 0, 0);
            EXPECT_EQ(inner.Count("glEnable"), 2);
            EXPECT_EQ(inner.TotalCount(), 3);
            EXPECT_TRUE(inner.Calls().empty());
        }
        // The inner table's scope has ended, so outer is active again. Its log holds only this
        // call, not the ones the inner table counted.
        gl::Disable(GL_FOG);
        EXPECT_EQ(outer.Texts(), (std::vector<std::string>{"glDisable(GL_FOG)"}));
        // Clear empties both the log and the counts.
        outer.Clear();
        EXPECT_EQ(outer.Count("glDisable"), 0);
    }
    EXPECT_EQ(&ActiveGLEntryPoints(), before);
}

TEST(OpenGLRecording, ScaleImageSamplesByteImages) {
    TGLRecordingTable rec;
    const std::uint8_t in[8] = {10, 20, 30, 40, 50, 60, 70, 80}; // 2 x 1 RGBA
    std::uint8_t out[16] = {};                                   // 4 x 1 RGBA
    // ScaleImage returns 0, and widening 2 pixels to 4 repeats each source pixel twice: pixel 0
    // fills outputs 0 and 1, pixel 1 fills outputs 2 and 3.
    EXPECT_EQ(glu::ScaleImage(GL_RGBA, 2, 1, GL_UNSIGNED_BYTE, in, 4, 1, GL_UNSIGNED_BYTE, out), 0);
    EXPECT_EQ((std::vector<std::uint8_t>(out, out + 16)),
              (std::vector<std::uint8_t>{10, 20, 30, 40, 10, 20, 30, 40, 50, 60, 70, 80, 50, 60, 70, 80}));
}

} // namespace
