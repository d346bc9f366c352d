// The OpenGL error checks.
#include "Source/GLErrors.h"

#include <gtest/gtest.h>

#include "Source/OpenGLRecording.h"

namespace {

// Three errors are queued, so the check throws for the first one and keeps reading until the queue
// is empty: three reads return errors and a fourth returns none. The second check then finds
// nothing and does not throw.
TEST(GLErrors, CheckRaisesTheFirstErrorAndDrainsTheRest) {
    TGLRecordingTable rec;
    rec.QueueErrors({GL_INVALID_OPERATION, GL_INVALID_ENUM, GL_OUT_OF_MEMORY});
    try {
        CheckGLErrors();
        FAIL() << "no exception";
    } catch (const EOpenGLError& e) {
        EXPECT_STREQ(e.what(), "invalid operation");
        EXPECT_STREQ(e.ClassName(), "EOpenGLError");
    }
    EXPECT_EQ(rec.Count("glGetError"), 4);
    EXPECT_NO_THROW(CheckGLErrors());
}

// The twenty queued errors never run out within one call, so the read count shows the cap on each
// call.
TEST(GLErrors, ReadsAreBoundedWhenErrorsNeverStop) {
    TGLRecordingTable rec;
    rec.QueueErrors({1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280,
                     1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280});
    DrainGLErrors();
    EXPECT_EQ(rec.Count("glGetError"), 7);
    // This clears only the recorded calls. The thirteen errors still queued let the next check
    // throw.
    rec.Clear();
    EXPECT_THROW(CheckGLErrors(), EOpenGLError);
    EXPECT_EQ(rec.Count("glGetError"), 8); // the first read and at most seven more
}

// With no pending error, the drain and the check each stop after one read.
TEST(GLErrors, NothingPendingMeansOneRead) {
    TGLRecordingTable rec;
    DrainGLErrors();
    EXPECT_NO_THROW(CheckGLErrors());
    EXPECT_EQ(rec.Count("glGetError"), 2);
}

} // namespace
