// The point size the viewer picks, against the models of where each
// rasterizer puts points: at every width and height up to 8192, no column or
// row of the window without a sample.
#include "picture.hpp"
#include "viewer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using picture::Axis;
using picture::PointRule;
using picture::Rasterizer;
using picture::Ties;
using picture::Transform;

constexpr PointRule llvmpipe{Rasterizer::llvmpipe, Ties::awayFromZero};
constexpr PointRule llvmpipe25{Rasterizer::llvmpipe, Ties::toEven};
constexpr PointRule zink{Rasterizer::zink, Ties::awayFromZero};
constexpr PointRule zink25{Rasterizer::zink, Ties::toEven};
constexpr PointRule softpipe{Rasterizer::softpipe, Ties::awayFromZero};

constexpr int largestWindow = 8192;

struct RuleCase {
    picture::NamedRule rule;
    Transform transform;

    friend void PrintTo(const RuleCase& c, std::ostream* os) {
        *os << c.rule.name << (c.transform == Transform::fused ? ", fused" : ", separate");
    }
};

std::string caseName(const testing::TestParamInfo<RuleCase>& param) {
    std::string name = param.param.rule.name;
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }),
               name.end());
    return name + (param.param.transform == Transform::fused ? "Fused" : "Separate");
}

std::vector<RuleCase> everyRule() {
    std::vector<RuleCase> cases;
    for (const picture::NamedRule& rule : picture::pointRules) {
        for (const Transform transform : {Transform::separate, Transform::fused}) {
            cases.push_back({rule, transform});
        }
    }
    return cases;
}

class PointSize : public testing::TestWithParam<RuleCase> {};

// The size depends on the longer side only, and a larger point covers what a
// smaller one at the same place does: a window n pixels wide (high) at the
// size picked for n is the whole check.
TEST_P(PointSize, LeavesNoColumnOrRowBetweenSamples) {
    const PointRule rule = GetParam().rule.rule;
    const Transform transform = GetParam().transform;
    int gaps = 0;
    for (int pixels = 1; pixels <= largestWindow; ++pixels) {
        const int size = julia::pointSize(pixels, 1);
        for (const Axis axis : {Axis::columns, Axis::rows}) {
            if (!picture::coversEveryPixel(axis, pixels, size, rule, transform) && ++gaps <= 10) {
                ADD_FAILURE() << (axis == Axis::columns ? "columns" : "rows") << " of " << pixels << " at size "
                              << size;
            }
        }
    }
    EXPECT_EQ(gaps, 0);
}

// Not larger than needed: one-pixel points up to 1000 pixels (800 x 800 is
// drawn as it always was), and past that at most one size above the smallest
// that covers.
TEST_P(PointSize, IsAtMostOneAboveTheSmallestThatCovers) {
    const PointRule rule = GetParam().rule.rule;
    const Transform transform = GetParam().transform;
    EXPECT_EQ(julia::pointSize(800, 800), 1);
    EXPECT_EQ(julia::pointSize(1000, 1000), 1);
    EXPECT_EQ(julia::pointSize(1001, 1), 2);
    EXPECT_EQ(julia::pointSize(1, 1001), 2);
    int tooLarge = 0;
    for (int pixels = 1; pixels <= largestWindow; ++pixels) {
        int smallest = 1;
        while (!picture::coversEveryPixel(Axis::columns, pixels, smallest, rule, transform) ||
               !picture::coversEveryPixel(Axis::rows, pixels, smallest, rule, transform)) {
            ++smallest;
        }
        const int picked = julia::pointSize(pixels, pixels);
        if (picked > smallest + 1 && ++tooLarge <= 10) {
            ADD_FAILURE() << pixels << ": size " << picked << ", covers from " << smallest;
        }
    }
    EXPECT_EQ(tooLarge, 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, PointSize, testing::ValuesIn(everyRule()), caseName);

// What holds the size for a rasterizer not modelled: past 1000 pixels the
// point is wider than the distance between neighbouring samples, as the
// driver computes their positions in float. A snap to steps of 1/256 pixel,
// whichever way it takes a tie, then leaves them at most as far apart as the
// point is wide, and so does a cut to whole pixels.
TEST(PointSizeForAnyRasterizer, ExceedsTheLargestDistanceBetweenNeighbours) {
    std::vector<float> axis = julia::axisValues();
    std::sort(axis.begin(), axis.end());
    double tightest = 1.0;  // smallest margin seen, in pixels
    for (int pixels = julia::sampleSteps + 1; pixels <= largestWindow; ++pixels) {
        for (const Transform transform : {Transform::separate, Transform::fused}) {
            double widest = 0.0;
            for (std::size_t i = 1; i < axis.size(); ++i) {
                const float from = picture::windowCoordinate(Axis::columns, axis[i - 1], pixels, transform);
                const float to = picture::windowCoordinate(Axis::columns, axis[i], pixels, transform);
                widest = std::max(widest, static_cast<double>(to) - from);
            }
            const double margin = julia::pointSize(pixels, 1) - widest;
            tightest = std::min(tightest, margin);
            if (margin <= 0) {
                ADD_FAILURE() << pixels << ": neighbours up to " << widest << " pixels apart, size "
                              << julia::pointSize(pixels, 1);
                return;
            }
        }
    }
    std::cout << "tightest margin: " << tightest << " pixels\n";
}

// The rules where they differ: on the 1/256-pixel steps and their ties, at
// pixel edges, and near the window's edge, where softpipe cuts towards zero.
struct SpanCase {
    PointRule rule;
    float at;  // window coordinate
    int size;
    picture::Span columns;
    picture::Span rowsFromTop;
};

TEST(Rasterization, PointsCoverThePixelsOfTheirRule) {
    constexpr float step = 1.0f / 256;
    const SpanCase cases[] = {
        // A centre on the square's edge: right or top for llvmpipe, left or top for zink.
        {llvmpipe, 1.0f, 1, {1, 1}, {0, 0}},
        {zink, 1.0f, 1, {0, 0}, {0, 0}},
        {llvmpipe, 20.5f, 2, {20, 21}, {19, 20}},
        {zink, 20.5f, 2, {19, 20}, {19, 20}},
        {llvmpipe, 20.5f, 3, {19, 21}, {19, 21}},
        // Half a step: up for Mesa 22's llvmpipe, to the even step for Mesa 25's,
        // away from zero around the pixel centre for zink.
        {llvmpipe, 21.0f + step / 2, 1, {21, 21}, {21, 21}},
        {llvmpipe25, 21.0f + step / 2, 1, {21, 21}, {20, 20}},
        {llvmpipe, step / 2, 1, {0, 0}, {0, 0}},
        {zink, step / 2, 1, {-1, -1}, {-1, -1}},
        {zink, 21.0f - step / 2, 1, {20, 20}, {20, 20}},
        {zink, 21.0f + step / 2, 1, {21, 21}, {21, 21}},
        {zink25, 21.0f + step / 2, 1, {20, 20}, {20, 20}},
        // softpipe: the pixel the position is in, or offsets cut towards zero.
        {softpipe, 20.99f, 1, {20, 20}, {20, 20}},
        {softpipe, 21.25f, 2, {21, 22}, {20, 21}},
        {softpipe, 21.2f, 2, {20, 21}, {20, 21}},
        {softpipe, 21.75f, 3, {21, 23}, {20, 22}},
        {softpipe, 0.26f, 3, {0, 2}, {0, 2}},
        {softpipe, 0.25f, 3, {0, 2}, {-1, 1}},
    };
    for (const SpanCase& c : cases) {
        const picture::Span across = picture::covered(Axis::columns, c.at, c.size, c.rule);
        const picture::Span down = picture::covered(Axis::rows, c.at, c.size, c.rule);
        const auto where = [&] {
            return std::to_string(static_cast<int>(c.rule.rasterizer)) + "/" +
                   std::to_string(static_cast<int>(c.rule.ties)) + " at " + std::to_string(c.at) + " size " +
                   std::to_string(c.size);
        };
        EXPECT_EQ(across.first, c.columns.first) << where();
        EXPECT_EQ(across.last, c.columns.last) << where();
        EXPECT_EQ(down.first, c.rowsFromTop.first) << where();
        EXPECT_EQ(down.last, c.rowsFromTop.last) << where();
    }
}

// The browsers' rules where they part from the desktop's, on an axis of 8
// pixels. At -0.75 the point's square is [0.5, 1.5] pixels: llvmpipe counts
// the centre on its right edge in a window, the one on its left edge in
// WebGL's buffer, whose rows run from the bottom. SwiftShader snaps the
// corners, v -+ 1/8 taken to the window, to 1/16 pixel; at -95/128 they fall
// halfway between steps, at 17/32 and 49/32 pixels, and go to the even ones.
TEST(Rasterization, BrowsersPutPointsWhereTheirWebGLDoes) {
    constexpr PointRule swiftShader{Rasterizer::swiftshader, Ties::toEven, picture::Framebuffer::offscreen};
    constexpr PointRule swiftShaderAwayFromZero{Rasterizer::swiftshader, Ties::awayFromZero,
                                                picture::Framebuffer::offscreen};
    constexpr PointRule llvmpipeOffscreen{Rasterizer::llvmpipe, Ties::awayFromZero, picture::Framebuffer::offscreen};
    struct Case {
        const char* what;
        PointRule rule;
        float v;
        picture::Span columns;
        picture::Span rowsFromTop;
    };
    const Case cases[] = {
        {"llvmpipe, window", llvmpipe, -0.75f, {1, 1}, {6, 6}},
        {"llvmpipe, offscreen", llvmpipeOffscreen, -0.75f, {0, 0}, {7, 7}},
        {"SwiftShader", swiftShader, -0.75f, {0, 0}, {7, 7}},
        {"SwiftShader, corners on ties", swiftShader, -95.0f / 128, {0, 0}, {7, 7}},
        // The same corners rounded the other way would light the next pixel.
        {"SwiftShader's corners away from zero", swiftShaderAwayFromZero, -95.0f / 128, {1, 1}, {6, 6}},
    };
    for (const Case& c : cases) {
        const picture::Span across = picture::along(Axis::columns, c.v, 8, 1, c.rule, Transform::separate);
        const picture::Span down = picture::along(Axis::rows, c.v, 8, 1, c.rule, Transform::separate);
        EXPECT_EQ(across.first, c.columns.first) << c.what;
        EXPECT_EQ(across.last, c.columns.last) << c.what;
        EXPECT_EQ(down.first, c.rowsFromTop.first) << c.what;
        EXPECT_EQ(down.last, c.rowsFromTop.last) << c.what;
    }
}

// Each browser's rule was read from its whole pictures, 0 pixels off at every
// size checked: Chromium's is SwiftShader's; Firefox's and WebKitGTK's are
// llvmpipe's in an offscreen buffer, with Mesa 22's ties away from zero (both
// load Debian 12's Mesa). That reading holds only where the sizes checked set
// the rule apart from its neighbours: the other ties, the other buffer and
// the other rasterizer each change some pixel at one of them.
TEST(Rasterization, TheBrowsersSizesTellTheirRulesApart) {
    constexpr PointRule llvmpipeOffscreen{Rasterizer::llvmpipe, Ties::awayFromZero, picture::Framebuffer::offscreen};
    constexpr PointRule swiftShader{Rasterizer::swiftshader, Ties::toEven, picture::Framebuffer::offscreen};
    struct Case {
        const char* what;
        PointRule read;
        PointRule neighbour;
        int width;
        int height;
    };
    const Case cases[] = {
        {"llvmpipe offscreen against ties to even",
         llvmpipeOffscreen,
         {Rasterizer::llvmpipe, Ties::toEven, picture::Framebuffer::offscreen},
         1002,
         1002},
        {"llvmpipe offscreen against a window's buffer", llvmpipeOffscreen, llvmpipe, 800, 800},
        {"llvmpipe offscreen against SwiftShader", llvmpipeOffscreen, swiftShader, 800, 800},
        {"SwiftShader against its corners away from zero",
         swiftShader,
         {Rasterizer::swiftshader, Ties::awayFromZero, picture::Framebuffer::offscreen},
         3840,
         2160},
    };
    for (const Case& c : cases) {
        EXPECT_GT(picture::differingPixels(picture::predicted(c.width, c.height, c.read),
                                           picture::predicted(c.width, c.height, c.neighbour)),
                  0)
            << c.what << " at " << c.width << " x " << c.height;
    }
}

// Why points are two pixels wide from 1001 pixels on: one-pixel points leave
// SwiftShader a column uncovered there, which Mesa's rasterizers do not.
TEST(Rasterization, OnePixelPointsLeaveSwiftShaderAGapAt1001) {
    constexpr PointRule swiftShader{Rasterizer::swiftshader, Ties::toEven, picture::Framebuffer::offscreen};
    EXPECT_FALSE(picture::coversEveryPixel(Axis::columns, 1001, 1, swiftShader, Transform::separate));
    EXPECT_TRUE(picture::coversEveryPixel(Axis::columns, 1001, 2, swiftShader, Transform::separate));
    EXPECT_TRUE(picture::coversEveryPixel(Axis::columns, 1001, 1, llvmpipe, Transform::separate));
    EXPECT_TRUE(picture::coversEveryPixel(Axis::columns, 1000, 1, swiftShader, Transform::separate));
}

// The strings the drivers report, as glxinfo -B shows them.
struct RendererCase {
    const char* renderer;
    const char* version;
    std::optional<PointRule> rule;
};

TEST(Rasterization, RuleFollowsTheRendererAndMesaRelease) {
    const RendererCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6", llvmpipe},
        {"llvmpipe (LLVM 19.1.7, 256 bits)", "4.5 (Compatibility Profile) Mesa 25.0.7-2+deb13u1", llvmpipe25},
        {"softpipe", "3.3 (Compatibility Profile) Mesa 22.3.6", softpipe},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", "4.6 (Compatibility Profile) Mesa 22.3.6", zink},
        {"zink Vulkan 1.4(llvmpipe (LLVM 19.1.7, 256 bits) (MESA_LLVMPIPE))",
         "4.6 (Compatibility Profile) Mesa 25.0.7-2+deb13u1", zink25},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "4.6 (Compatibility Profile) Mesa 22.3.6", std::nullopt},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5", std::nullopt},
    };
    for (const RendererCase& c : cases) {
        EXPECT_EQ(picture::pointRuleFor(c.renderer, c.version), c.rule) << c.renderer << ", " << c.version;
    }
}

}  // namespace
