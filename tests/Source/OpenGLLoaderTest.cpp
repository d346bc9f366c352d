// The loader against the system's libraries, and the recording table's answers against the real GLU.
#include "Source/OpenGLEntryPoints.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Source/OpenGLRecording.h"

namespace {

TEST(OpenGLLoader, FillsTheRealTableOnce) {
    // Both tests skip rather than fail when the system's OpenGL libraries cannot be loaded.
    if (!LoadOpenGL()) GTEST_SKIP() << "no OpenGL libraries on this machine";
    // A second call after a successful load must still return true.
    EXPECT_TRUE(LoadOpenGL());
    const TGLEntryPoints& real = RealGLEntryPoints();
    EXPECT_NE(real.glEnable, nullptr);
    EXPECT_NE(real.glSelectBuffer, nullptr);
    EXPECT_NE(real.gluPickMatrix, nullptr);
#if defined(_WIN32)
    EXPECT_NE(OpenGLLibrarySymbol("wglCreateContext"), nullptr);
#else
    EXPECT_NE(OpenGLLibrarySymbol("glXChooseFBConfig"), nullptr);
#endif
    EXPECT_EQ(OpenGLLibrarySymbol("glNoSuchFunction"), nullptr);
    // With no recording table in scope, the active table is the real table itself, at the same
    // address, not a copy.
    EXPECT_EQ(&ActiveGLEntryPoints(), &real);
    EXPECT_STREQ(GLEntryName(eiGlMultiTexCoord2fARB), "glMultiTexCoord2fARB");
    EXPECT_EQ(GLEntryIndexOf("gluPickMatrix"), eiGluPickMatrix);
    // An unknown name gives -1 rather than an index.
    EXPECT_EQ(GLEntryIndexOf("glNoSuchFunction"), -1);
}

TEST(OpenGLLoader, RecordedGLUTextsAreTheLibrarys) {
    if (!LoadOpenGL()) GTEST_SKIP() << "no OpenGL libraries on this machine";
    const GLenum errors[] = {GL_NO_ERROR,       GL_INVALID_ENUM,    GL_INVALID_VALUE, GL_INVALID_OPERATION,
                             GL_STACK_OVERFLOW, GL_STACK_UNDERFLOW, GL_OUT_OF_MEMORY, GL_TABLE_TOO_LARGE};
    for (GLenum e : errors) {
        const char* real = reinterpret_cast<const char*>(glu::ErrorString(e));
        // The first ErrorString call reaches the real GLU before this table exists, and the second
        // is answered by the recording table. The two texts must match for each of the eight
        // codes.
        TGLRecordingTable rec;
        const char* recorded = reinterpret_cast<const char*>(glu::ErrorString(e));
        ASSERT_NE(real, nullptr) << e;
        ASSERT_NE(recorded, nullptr) << e;
        EXPECT_STREQ(recorded, real) << e;
    }
}

} // namespace
