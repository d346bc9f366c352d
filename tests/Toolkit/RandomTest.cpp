// The process-wide random generator: ranges, replay after a fixed seed, and the empty range.
#include "Toolkit/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(Random, IntegersCoverExactlyTheRangeBelowTheBound) {
    RandSeed(1);
    // For n = 1 only 0 may come. For n = 1000, the 20000 draws give about 20 hits per value, so a
    // value never seen means the range is not covered, not bad luck.
    for (std::int32_t n : {1, 2, 9, 1000}) {
        std::set<std::int32_t> seen;
        for (int i = 0; i < 20000; ++i) {
            const std::int32_t v = Random(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<std::size_t>(n), seen.size()) << "n = " << n;
    }
}

TEST(Random, AnEmptyOrNegativeRangeGivesZero) {
    EXPECT_EQ(0, Random(0));
    EXPECT_EQ(0, Random(-5));
}

TEST(Random, FloatsStayInTheHalfOpenUnitIntervalAndSpreadOverIt) {
    RandSeed(2);
    double lowest = 1, highest = 0, sum = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const double u = Random();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        sum += u;
    }
    // Each bound is near certain for a uniform source: the chance that all 100000 draws stay at or
    // above 0.001 is 0.999^100000, about e^-100.
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);
    EXPECT_NEAR(0.5, sum / n, 0.01);
}

TEST(Random, AFixedSeedReplaysAndTheClockSeedDoesNot) {
    auto draw = [] {
        std::vector<std::int32_t> v;
        for (int i = 0; i < 16; ++i)
            v.push_back(Random(1 << 30));
        return v;
    };
    RandSeed(42);
    const auto first = draw();
    RandSeed(42);
    EXPECT_EQ(first, draw());
    // Two clock seeds taken back to back are expected to differ; two equal runs of 16 draws below
    // 2^30 by chance are negligible.
    Randomize();
    const auto a = draw();
    Randomize();
    EXPECT_NE(a, draw());
}
