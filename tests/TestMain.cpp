// The entry point of every test suite: GoogleTest's own, except for how a run that skipped tests ends.
// ctest knows only the exit code, so a suite in which some tests skipped (no display, no OpenGL) and none
// failed ends with the code it reports as "skipped", never as passed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
// SKIP_RETURN_CODE of every suite in tests/CMakeLists.txt.
constexpr int kSuiteSkippedExitCode = 77;
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.skipped_test_count() > 0) {
        std::printf("%d of %d tests skipped: the suite counts as skipped\n", unit.skipped_test_count(),
                    unit.test_to_run_count());
        return kSuiteSkippedExitCode;
    }
    return result;
}
