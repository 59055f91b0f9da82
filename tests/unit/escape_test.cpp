// The numeric core, checked against values worked out by hand in binary32 and
// against samples whose result changes when the arithmetic is fused or widened.
#include "escape.hpp"
#include "bit_cast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace {

using julia::Color3;
using julia::Complex;

std::uint32_t bits(float f) {
    return tests::bitCast<std::uint32_t>(f);
}

float fromBits(std::uint32_t u) {
    return tests::bitCast<float>(u);
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
    std::vector<std::uint32_t> out;
    out.reserve(values.size());
    for (const float v : values) {
        out.push_back(bits(v));
    }
    return out;
}

bool sameColor(Color3 a, Color3 b) {
    return bits(a.r) == bits(b.r) && bits(a.g) == bits(b.g) && bits(a.b) == bits(b.b);
}

// ---------------------------------------------------------------- steppedRun

struct RunCase {
    const char* what;
    float first, second, end;
    std::vector<float> expected;

    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }
};

class SteppedRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(SteppedRunTest, YieldsTheAcceptedCandidatesInOrder) {
    const RunCase& c = GetParam();
    EXPECT_EQ(bitsOf(julia::steppedRun(c.first, c.second, c.end)), bitsOf(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    SmallRuns, SteppedRunTest,
    testing::Values(RunCase{"ends within half a step past end", 1.0f, 2.0f, 5.0f, {1, 2, 3, 4, 5}},
                    RunCase{"stops before a candidate beyond the limit", 1.0f, 2.0f, 4.4f, {1, 2, 3, 4}},
                    RunCase{"a candidate equal to the limit is accepted", 0.0f, 2.0f, 3.0f, {0, 2, 4}},
                    RunCase{"descending when second is below first", 0.0f, -1.0f, -3.0f, {0, -1, -2, -3}},
                    RunCase{"descending limit is inclusive too", 0.0f, -2.0f, -3.0f, {0, -2, -4}},
                    RunCase{"first already beyond the limit gives nothing", 5.0f, 6.0f, 1.0f, {}},
                    RunCase{"second beyond the limit stops after first", 1.0f, 3.0f, 1.0f, {1}}));

TEST(SteppedRun, AxisRunsStopAfter500ValuesAndMirrorEachOther) {
    const std::vector<float> up = julia::steppedRun(0.002f, 0.004f, 1.0f);
    const std::vector<float> down = julia::steppedRun(-0.002f, -0.004f, -1.0f);
    ASSERT_EQ(up.size(), 500u);
    ASSERT_EQ(down.size(), 500u);
    // The 501st candidate, 1.0019895 (0x3F804131), lies beyond the limit 1.001.
    EXPECT_EQ(bits(up.back()), 0x3F7FFF50u);
    EXPECT_GT(fromBits(0x3F804131u), fromBits(0x3F8020C5u));
    EXPECT_EQ(bits((up[499] + up[499]) - up[498]), 0x3F804131u);
    for (std::size_t k = 0; k < up.size(); ++k) {
        ASSERT_EQ(bits(down[k]), bits(-up[k])) << "entry " << k;
    }
}

// ---------------------------------------------------------------- axisValues

TEST(AxisValues, MatchTheCheckValuesBitForBit) {
    const std::vector<float>& axis = julia::axisValues();
    ASSERT_EQ(axis.size(), 1001u);
    const struct {
        std::size_t entry;  // 1-based
        std::uint32_t pattern;
    } checks[] = {
        {1, 0x3B03126F},   {2, 0x3B83126F},   {3, 0x3BC49BA6},   {4, 0x3C03126E},    {5, 0x3C23D709},
        {10, 0x3CA3D707},  {100, 0x3E4CCCA6}, {250, 0x3EFFFF78}, {499, 0x3F7F7C3E},  {500, 0x3F7FFF50},
        {501, 0xBB03126F}, {502, 0xBB83126F}, {999, 0xBF7F7C3E}, {1000, 0xBF7FFF50}, {1001, 0x00000000},
    };
    for (const auto& check : checks) {
        EXPECT_EQ(bits(axis[check.entry - 1]), check.pattern) << "entry " << check.entry;
    }
}

TEST(AxisValues, AreDistinctMirroredAndStrictlyInsideTheSquare) {
    const std::vector<float>& axis = julia::axisValues();
    ASSERT_EQ(axis.size(), 1001u);
    for (std::size_t k = 1; k < 500; ++k) {
        EXPECT_LT(axis[k - 1], axis[k]) << "entry " << k + 1;
    }
    for (std::size_t k = 0; k < 500; ++k) {
        EXPECT_EQ(bits(axis[500 + k]), bits(-axis[k])) << "entry " << 501 + k;
    }
    const std::vector<std::uint32_t> patterns = bitsOf(axis);
    const std::set<std::uint32_t> distinct(patterns.begin(), patterns.end());
    EXPECT_EQ(distinct.size(), 1001u);
    EXPECT_EQ(distinct.count(0x80000000u), 0u) << "no negative zero";
    for (const float v : axis) {
        EXPECT_TRUE(v > -1.0f && v < 1.0f) << v;
    }
}

// ---------------------------------------------------------------- escapeCount

struct CountCase {
    const char* what;
    Complex c;
    int expected;

    friend void PrintTo(const CountCase& testCase, std::ostream* os) { *os << testCase.what; }
};

class EscapeCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(EscapeCountTest, CountsStepsUntilTheMagnitudeReachesTwo) {
    const CountCase& c = GetParam();
    EXPECT_EQ(julia::escapeCount(c.c), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, EscapeCountTest,
    testing::Values(CountCase{"z stays 0", {0.0f, 0.0f}, 40},
                    CountCase{"magnitude exactly 2 counts as escaped", {1.0f, 0.0f}, 2},
                    CountCase{"z1 = c on the circle of radius 2", {-2.0f, 0.0f}, 1},
                    CountCase{"z1 = c beyond the circle", {1.5f, 1.5f}, 1}, CountCase{"z1 = c = 2i", {0.0f, 2.0f}, 1},
                    CountCase{"exact iterates 0.5, 0.75, 1.0625, 1.62890625, 3.15...", {0.5f, 0.0f}, 5},
                    CountCase{"period two: -1, 0, -1, ...", {-1.0f, 0.0f}, 40},
                    CountCase{"preperiodic: i, -1 + i, -i, ...", {0.0f, 1.0f}, 40},
                    CountCase{"near the neck", {-0.75f, 0.1f}, 33}, CountCase{"real axis", {0.3f, 0.0f}, 12},
                    CountCase{"real axis, slow", {0.26f, 0.0f}, 30},
                    CountCase{"grid sample, blue only in binary32", {-1.0879948f, 0.25199914f}, 34},
                    CountCase{"its mirror image", {-1.0879948f, -0.25199914f}, 34}));

// a * b + c rounded once to binary32, as a fused multiply-add computes it.
// Not std::fma: MinGW-w64's fmaf is not correctly rounded. The product is
// exact in double; the sum is rounded to odd there (a correction of its last
// bit when it is inexact), which makes the rounding to float that follows
// come out as if from the exact sum.
float fusedMultiplyAdd(float a, float b, float c) {
    const double product = static_cast<double>(a) * static_cast<double>(b);
    const double addend = c;
    const double sum = product + addend;
    const double addendPart = sum - product;  // Knuth's two-sum: the exact error
    const double error = (product - (sum - addendPart)) + (addend - addendPart);
    auto bits = tests::bitCast<std::uint64_t>(sum);
    if (error != 0.0 && (bits & 1u) == 0) {
        // Rounded to even: the odd neighbour toward the exact sum instead.
        bits = (error > 0.0) == (sum > 0.0) ? bits + 1 : bits - 1;
    }
    return static_cast<float>(tests::bitCast<double>(bits));
}

TEST(FusedMultiplyAdd, RoundsOnceWhereRoundingTwiceWouldTie) {
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24, halfway between two floats; 2^-60
    // more or less decides the rounding, but is lost when rounded to double.
    const float a = 1.0f + 0x1p-12f;
    EXPECT_EQ(fusedMultiplyAdd(a, a, 0x1p-60f), 1.0f + 0x1p-11f + 0x1p-23f);
    EXPECT_EQ(fusedMultiplyAdd(a, a, -0x1p-60f), 1.0f + 0x1p-11f);
    EXPECT_EQ(fusedMultiplyAdd(a, a, 0.0f), 1.0f + 0x1p-11f);  // the tie, to even
    EXPECT_EQ(fusedMultiplyAdd(-a, a, 0x1p-60f), -(1.0f + 0x1p-11f));
    EXPECT_EQ(fusedMultiplyAdd(3.0f, 5.0f, -15.0f), 0.0f);
}

// Counts for the same c with one of the operations a compiler could fuse or
// widen done that way instead. Used only to show that a sample below is
// sensitive to that change.
enum class Deviation { fusedRealPart, fusedRealPartSwapped, fusedEscapeTest, doublePrecision };

int deviatingCount(Complex c, Deviation d) {
    if (d == Deviation::doublePrecision) {
        double x = 0.0;
        double y = 0.0;
        int n = 0;
        while (x * x + y * y < 4.0 && n < julia::iterationLimit) {
            const double re = x * x - y * y + c.re;
            y = x * y + y * x + c.im;
            x = re;
            ++n;
        }
        return n;
    }
    float x = 0.0f;
    float y = 0.0f;
    int n = 0;
    for (;;) {
        const float xx = x * x;
        const float yy = y * y;
        const float norm = d == Deviation::fusedEscapeTest ? fusedMultiplyAdd(x, x, yy) : xx + yy;
        if (norm >= 4.0f || n >= julia::iterationLimit) {
            return n;
        }
        const float re = d == Deviation::fusedRealPart          ? fusedMultiplyAdd(x, x, -yy)
                         : d == Deviation::fusedRealPartSwapped ? fusedMultiplyAdd(-y, y, xx)
                                                                : xx - yy;
        const float xy = x * y;
        y = (xy + xy) + c.im;
        x = re + c.re;
        ++n;
    }
}

struct SensitiveCase {
    const char* what;
    std::uint32_t re, im;  // c as bit patterns
    int expected;          // the binary32 count
    Deviation deviation;   // a way of computing that gives another count

    friend void PrintTo(const SensitiveCase& c, std::ostream* os) { *os << c.what; }
};

class PrecisionSensitiveTest : public testing::TestWithParam<SensitiveCase> {};

// These samples fail on a build that lets the compiler contract x*x - y*y or
// x*x + y*y into a fused multiply-add, or that widens the arithmetic.
TEST_P(PrecisionSensitiveTest, CountFollowsBinary32NotTheDeviation) {
    const SensitiveCase& s = GetParam();
    const Complex c{fromBits(s.re), fromBits(s.im)};
    EXPECT_EQ(julia::escapeCount(c), s.expected) << s.what;
    EXPECT_NE(deviatingCount(c, s.deviation), s.expected) << "sample no longer sensitive: " << s.what;
}

INSTANTIATE_TEST_SUITE_P(FoundBySearch, PrecisionSensitiveTest,
                         testing::Values(SensitiveCase{"grid, colour flips when x*x - y*y is fused", 0xBF8B436A,
                                                       0x3E810608, 34, Deviation::fusedRealPart},
                                         SensitiveCase{"same sample, fused the other way", 0xBF8B436A, 0x3E810608, 34,
                                                       Deviation::fusedRealPartSwapped},
                                         SensitiveCase{"same sample, colour flips in double", 0xBF8B436A, 0x3E810608,
                                                       34, Deviation::doublePrecision},
                                         SensitiveCase{"grid, fused x*x - y*y escapes a step early", 0xBF80C479,
                                                       0x3EA4DCF4, 36, Deviation::fusedRealPart},
                                         SensitiveCase{"grid, fused -y*y + x*x escapes a step early", 0x3EB22BF0,
                                                       0x3F28724A, 33, Deviation::fusedRealPartSwapped},
                                         SensitiveCase{"grid, double escapes a step late", 0x3D0B3EE0, 0x3F5BA552, 30,
                                                       Deviation::doublePrecision},
                                         SensitiveCase{"fused escape test misses the escape at step 19", 0xBE948BA0,
                                                       0xBF5853DF, 19, Deviation::fusedEscapeTest},
                                         SensitiveCase{"fused escape test misses the escape at step 2", 0x3E370510,
                                                       0xBF978665, 2, Deviation::fusedEscapeTest},
                                         SensitiveCase{"fused escape test sees |c| >= 2 too early", 0xBFE32601,
                                                       0xBF6C21CA, 2, Deviation::fusedEscapeTest}));

// ---------------------------------------------------------------- colorD

TEST(ColorD, BlueBelowThirtyFiveBlackFromThere) {
    const Color3 blue{0.0f, 0.0f, 1.0f};
    const Color3 black{0.0f, 0.0f, 0.0f};
    const struct {
        int n;
        Color3 expected;
    } cases[] = {
        {INT_MIN, blue}, {-5, blue},  {0, blue},   {1, blue},   {34, blue},
        {35, black},     {36, black}, {40, black}, {41, black}, {INT_MAX, black},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sameColor(julia::colorD(c.n), c.expected)) << "n = " << c.n;
    }
}

// ---------------------------------------------------------------- plotPoints

TEST(PlotPoints, RunColumnByColumnOverTheAxisValues) {
    const std::vector<julia::PlotPoint>& points = julia::plotPoints();
    ASSERT_EQ(points.size(), 1'002'001u);

    const struct {
        std::size_t index;
        float x, y;
    } checks[] = {
        {0, 0.002f, 0.002f},    {499, 0.002f, fromBits(0x3F7FFF50)}, {500, 0.002f, -0.002f},    {1000, 0.002f, 0.0f},
        {1001, 0.004f, 0.002f}, {500'500, -0.002f, 0.002f},          {1'001'000, 0.0f, 0.002f}, {1'002'000, 0.0f, 0.0f},
    };
    for (const auto& check : checks) {
        EXPECT_EQ(bits(points[check.index].position.x), bits(check.x)) << "index " << check.index;
        EXPECT_EQ(bits(points[check.index].position.y), bits(check.y)) << "index " << check.index;
    }

    const std::vector<float>& axis = julia::axisValues();
    for (std::size_t i = 0; i < axis.size(); ++i) {
        for (std::size_t j = 0; j < axis.size(); ++j) {
            const julia::Vertex2 p = points[i * axis.size() + j].position;
            ASSERT_TRUE(bits(p.x) == bits(axis[i]) && bits(p.y) == bits(axis[j])) << i << ", " << j;
        }
    }
}

TEST(PlotPoints, WholeGridHas594566BlueAnd407435Black) {
    const std::vector<float>& axis = julia::axisValues();
    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (const float x : axis) {
        for (const float y : axis) {
            const int n = julia::escapeCount({x - julia::realOffset, y});
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
        }
    }
    EXPECT_EQ(lowest, 2);
    EXPECT_EQ(highest, 40);

    const std::vector<julia::PlotPoint>& points = julia::plotPoints();
    const auto isBlue = [](const julia::PlotPoint& p) { return sameColor(p.color, {0.0f, 0.0f, 1.0f}); };
    const auto isBlack = [](const julia::PlotPoint& p) { return sameColor(p.color, {0.0f, 0.0f, 0.0f}); };
    const auto blue = std::count_if(points.begin(), points.end(), isBlue);
    const auto black = std::count_if(points.begin(), points.end(), isBlack);
    EXPECT_EQ(blue, 594'566);
    EXPECT_EQ(black, 407'435);
}

}  // namespace
