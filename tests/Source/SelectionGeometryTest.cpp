// Immediate geometry gathered during a selection pass: each block reaches OpenGL as one array, and the
// colour and normal current after the block are those the block sent last, as if it had been sent as is.
#include "Source/GLSelectionGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/OpenGLRecording.h"
#include "tests/Source/SceneTestHelpers.h"

namespace {

TEST(SelectionGeometry, ABlockLeavesItsLastColourAndNormalHeldForItsEnd) {
    struct Case {
        const char* what;
        std::function<void()> lastColour;
        THomogVec4 held;
    };
    const Case cases[] = {
        {"glColor4fv",
         [] {
             const GLfloat c[4] = {0, 1, 0, 0.5f};
             gl::Color4fv(c);
         },
         {0, 1, 0, 0.5f}},
        {"glColor3f", [] { gl::Color3f(0.25f, 0.5f, 0.75f); }, {0.25f, 0.5f, 0.75f, 1}},
        {"glColor3fv",
         [] {
             const GLfloat c[3] = {1, 0, 1};
             gl::Color3fv(c);
         },
         {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLRecordingTable rec;
        {
            const TSelectionGeometry selecting;
            rec.Clear();
            gl::Begin(GL_TRIANGLES);
            gl::Color3f(1, 0, 0);
            gl::Normal3f(1, 0, 0);
            gl::Vertex3f(0, 0, 0);
            c.lastColour();
            gl::Vertex3f(1, 0, 0);
            const GLfloat n[3] = {0, 0, -1};
            gl::Normal3fv(n);
            gl::Vertex3f(0, 1, 0);
            gl::End();
        }
        std::vector<std::string> names;
        for (const TGLCall& call : rec.Calls())
            names.push_back(call.name);
        // One colour and one normal, the last ones, before the array is drawn.
        const std::vector<std::string> block(names.begin(), names.begin() + 4);
        EXPECT_EQ((std::vector<std::string>{"glColor4fv", "glNormal3fv", "glVertexPointer", "glDrawArrays"}),
                  block);
        EXPECT_EQ(c.held, ArrayArg(rec.Named("glColor4fv").at(0)));
        EXPECT_EQ((THomogVec4{0, 0, -1, 0}), ArrayArg(rec.Named("glNormal3fv").at(0)));
        EXPECT_EQ(1, rec.Count("glColor4fv"));
        EXPECT_EQ(1, rec.Count("glNormal3fv"));
        EXPECT_EQ(0, rec.Count("glColor3f") + rec.Count("glColor3fv") + rec.Count("glNormal3f"));
    }
}

// Outside a block, colours go to OpenGL at once, as they are.
TEST(SelectionGeometry, ColoursOutsideABlockGoOnAtOnce) {
    TGLRecordingTable rec;
    const TSelectionGeometry selecting;
    rec.Clear();
    const GLfloat c[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    gl::Color4fv(c);
    ASSERT_EQ(1, rec.Count("glColor4fv"));
    EXPECT_EQ((THomogVec4{0.1f, 0.2f, 0.3f, 0.4f}), ArrayArg(rec.Named("glColor4fv").at(0)));
}

} // namespace
