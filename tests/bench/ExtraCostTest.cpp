/*
 * Checks the median, interval and verdict that ExtraCostOf draws from a set of differences.
 * Coverage works out, independently of the code under test, how likely a pair of ranks is to
 * enclose the true median, and Shuffled hides the order of the input. The tests go from the
 * interval's width, through its position against zero, to sets too small for a verdict.
 */
#include "bench/ExtraCost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The chance that the true median lies between the jth and kth smallest of
// n samples (ranks from 1): that between j and k - 1 of them fall below it,
// each with chance one half.
double Coverage(int n, int j, int k)
{
    // Each term is C(n, below) / 2^n, taken through logarithms because the factorials of n = 1000
    // overflow a double.
    double p = 0;
    for (int below = j; below < k; ++below) {
        p += std::exp(std::lgamma(n + 1.0) - std::lgamma(below + 1.0) - std::lgamma(n - below + 1.0) -
                      n * std::log(2.0));
    }
    return p;
}

std::vector<double> Shuffled(std::vector<double> values)
{
    // The fixed seed repeats the same order in each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    std::shuffle(values.begin(), values.end(), random);
    return values;
}

TEST(ExtraCostTest, TheIntervalHoldsTheMedianNineteenTimesInTwenty)
{
    // Samples 1..n, shuffled: each one's value is its rank, so the ends of
    // the interval are the ranks it chose.
    for (int n : {6, 7, 10, 50, 399, 400, 401, 1000}) {
        std::vector<double> samples(n);
        std::iota(samples.begin(), samples.end(), 1.0);
        const ExtraCost cost = ExtraCostOf(Shuffled(samples));
        EXPECT_DOUBLE_EQ(cost.median, (n + 1) / 2.0) << n << " samples";
        const int j = static_cast<int>(cost.low), k = static_cast<int>(cost.high);
        EXPECT_GE(Coverage(n, j, k), 0.95) << n << " samples, ranks " << j << " to " << k;
        // The interval must reach the middle ranks: 3 and 4 for n = 6, rank 4 on both sides for n
        // = 7.
        EXPECT_LE(j, (n + 1) / 2) << n << " samples";
        EXPECT_GE(k, (n + 2) / 2) << n << " samples";
        if (n >= 50) EXPECT_TRUE(j > 1 && k < n) << n << " samples: the whole range says nothing";
    }
}

TEST(ExtraCostTest, OnlyAnIntervalWhollyAboveZeroIsAFigure)
{
    struct Case {
        const char* what;
        double centre, spread;
        ExtraCost::Verdict verdict;
    };
    // 400 differences spread evenly over centre -+ spread.
    const Case cases[] = {
        {"well above zero", 30, 10, ExtraCost::Verdict::Measured},
        {"a positive median with noise reaching below zero", 5, 100, ExtraCost::Verdict::BelowNoise},
        {"the busy machine's -59.9 ns", -59.9, 300, ExtraCost::Verdict::BelowNoise},
        {"wholly below zero", -40, 10, ExtraCost::Verdict::BelowNoise},
        {"exactly zero", 0, 0, ExtraCost::Verdict::BelowNoise},
    };
    for (const Case& c : cases) {
        std::vector<double> differences;
        // i = 0 gives centre - spread and i = 399 gives centre + spread, so 30 and 10 run from 20
        // to 40.
        for (int i = 0; i < 400; ++i) differences.push_back(c.centre - c.spread + 2 * c.spread * i / 399.0);
        const ExtraCost cost = ExtraCostOf(Shuffled(differences));
        EXPECT_EQ(cost.verdict, c.verdict) << c.what;
        EXPECT_NEAR(cost.median, c.centre, 1e-9 + c.spread / 100) << c.what;
        EXPECT_LE(cost.low, cost.median) << c.what;
        EXPECT_GE(cost.high, cost.median) << c.what;
        if (cost.verdict == ExtraCost::Verdict::Measured) EXPECT_GT(cost.low, 0) << c.what;
    }
}

TEST(ExtraCostTest, FewSamplesGiveTheirWholeRangeAndNoFigure)
{
    EXPECT_EQ(ExtraCostOf({}).verdict, ExtraCost::Verdict::BelowNoise);
    const ExtraCost one = ExtraCostOf({7});
    EXPECT_EQ(one.median, 7);
    EXPECT_EQ(one.low, 7);
    EXPECT_EQ(one.high, 7);
    EXPECT_EQ(one.verdict, ExtraCost::Verdict::BelowNoise);
    // All five are positive, yet even their whole range covers the median with only 1 - 2/32 =
    // 0.9375, short of 0.95.
    const ExtraCost five = ExtraCostOf({4, 1, 9, 3, 8});
    EXPECT_EQ(five.median, 4);
    EXPECT_EQ(five.low, 1);
    EXPECT_EQ(five.high, 9);
    EXPECT_EQ(five.verdict, ExtraCost::Verdict::BelowNoise);
    // A sixth sample lifts the whole range to 1 - 2/64 = 0.96875, and its low end, 1, is above
    // zero.
    EXPECT_EQ(ExtraCostOf({4, 1, 9, 3, 8, 5}).verdict, ExtraCost::Verdict::Measured);
}

}  // namespace
