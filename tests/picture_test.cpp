// The point size the viewer picks, against the model of where llvmpipe puts
// points: at every width and height up to 8192, the smallest size that leaves
// no column or row of the window without a sample.
#include "picture.hpp"
#include "viewer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using picture::Axis;
using picture::Transform;

constexpr int largestWindow = 8192;

// For every length from 1 to largestWindow, the smallest point size that
// covers every pixel along that axis; index 0 unused.
std::vector<int> smallestCoveringSizes(Axis axis, Transform transform) {
    std::vector<int> sizes(std::size_t{largestWindow} + 1, 0);
    for (int pixels = 1; pixels <= largestWindow; ++pixels) {
        int size = 1;
        while (!picture::coversEveryPixel(axis, pixels, size, transform)) {
            ++size;
        }
        sizes[static_cast<std::size_t>(pixels)] = size;
    }
    return sizes;
}

class PointSize : public testing::TestWithParam<Transform> {};

TEST_P(PointSize, IsTheSmallestThatLeavesNoPixelBetweenSamples) {
    const std::vector<int> columns = smallestCoveringSizes(Axis::columns, GetParam());
    const std::vector<int> rows = smallestCoveringSizes(Axis::rows, GetParam());
    // Where one-pixel points stop covering, and no stray pixel below it.
    EXPECT_EQ(columns[1001], 1);
    EXPECT_EQ(columns[1002], 2);
    EXPECT_EQ(rows[1001], 1);
    EXPECT_EQ(rows[1002], 2);
    int wrong = 0;
    for (int width = 1; width <= largestWindow; ++width) {
        for (int height = 1; height <= largestWindow; ++height) {
            const int needed =
                std::max(columns[static_cast<std::size_t>(width)], rows[static_cast<std::size_t>(height)]);
            const int picked = julia::pointSize(width, height);
            if (picked != needed && ++wrong <= 10) {
                ADD_FAILURE() << width << " x " << height << ": size " << picked << ", needs " << needed;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Transforms, PointSize, testing::Values(Transform::separate, Transform::fused),
                         [](const testing::TestParamInfo<Transform>& param) {
                             return param.param == Transform::fused ? "Fused" : "Separate";
                         });

// The rasterization rule on whole-pixel and half-pixel positions, where the
// edges decide: a point of odd size centred on a pixel, one of even size on
// a pixel edge, and the tie of a position exactly between two pixels.
struct SpanCase {
    float x;
    int size;
    picture::Span columns;
    picture::Span rowsFromTop;
};

TEST(Rasterization, PointsCoverTheSquareAroundThem) {
    // In a 256-pixel window, vertex coordinate v lands at 128 v + 128.
    const SpanCase cases[] = {
        {0.5f / 128 - 1, 1, {0, 0}, {255, 255}},   // the centre of the first pixel
        {0.5f / 128 - 1, 3, {-1, 1}, {254, 256}},  // reaching past the edges
        {1.0f / 128 - 1, 1, {1, 1}, {254, 254}},   // between two pixels: the right, the upper
        {1.0f / 128 - 1, 2, {0, 1}, {254, 255}},   // even size on an edge
        {1.25f / 128 - 1, 2, {0, 1}, {254, 255}}, {1.75f / 128 - 1, 2, {1, 2}, {253, 254}},
        {0.0f, 4, {126, 129}, {126, 129}},        {0.0f, 5, {126, 130}, {125, 129}},
    };
    for (const SpanCase& c : cases) {
        for (const Transform t : {Transform::separate, Transform::fused}) {
            const picture::Span across = picture::columns(c.x, 256, c.size, t);
            const picture::Span down = picture::rowsFromTop(c.x, 256, c.size, t);
            EXPECT_EQ(across.first, c.columns.first) << c.x << " size " << c.size;
            EXPECT_EQ(across.last, c.columns.last) << c.x << " size " << c.size;
            EXPECT_EQ(down.first, c.rowsFromTop.first) << c.x << " size " << c.size;
            EXPECT_EQ(down.last, c.rowsFromTop.last) << c.x << " size " << c.size;
        }
    }
}

}  // namespace
