#include "picture.hpp"

#include "escape.hpp"
#include "viewer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace picture {

namespace {

// Window coordinate of a vertex coordinate v on an axis of n pixels: v times
// n/2 plus n/2, in float, as one fused operation or as two.
float windowCoordinate(float v, int pixels, Transform transform) {
    const float half = static_cast<float>(pixels) / 2.0f;
    if (transform == Transform::fused) {
        return std::fma(v, half, half);
    }
    const float scaled = v * half;
    return scaled + half;
}

// The rasterizer's fixed point: 1/256 of a pixel, rounded half away from zero.
long snapped(float windowCoordinate) {
    return std::lround((windowCoordinate - 0.5f) * 256.0f);
}

long floorDiv256(long a) {
    return a >= 0 ? a / 256 : -((-a + 255) / 256);
}

long ceilDiv256(long a) {
    return -floorDiv256(-a);
}

}  // namespace

Transform hostTransform() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("fma") ? Transform::fused : Transform::separate;
#else
    return Transform::fused;
#endif
}

// A point of size s covers the pixels whose centres lie in the s-pixel square
// around the snapped position. A centre on the square's right edge counts as
// inside, one on its left edge does not; rows run from the top, and there a
// centre on the square's top edge counts, one on its bottom edge does not.
Span columns(float x, int width, int size, Transform transform) {
    const long at = snapped(windowCoordinate(x, width, transform));
    const long reach = 128L * size;
    return {static_cast<int>(floorDiv256(at - reach) + 1), static_cast<int>(floorDiv256(at + reach))};
}

Span rowsFromTop(float y, int height, int size, Transform transform) {
    const long at = snapped(windowCoordinate(-y, height, transform));
    const long reach = 128L * size;
    return {static_cast<int>(ceilDiv256(at - reach)), static_cast<int>(ceilDiv256(at + reach) - 1)};
}

bool coversEveryPixel(Axis axis, int pixels, int size, Transform transform) {
    std::vector<bool> covered(static_cast<std::size_t>(pixels), false);
    for (const float v : julia::axisValues()) {
        const Span span =
            axis == Axis::columns ? columns(v, pixels, size, transform) : rowsFromTop(v, pixels, size, transform);
        for (int i = std::max(span.first, 0); i <= std::min(span.last, pixels - 1); ++i) {
            covered[static_cast<std::size_t>(i)] = true;
        }
    }
    return std::find(covered.begin(), covered.end(), false) == covered.end();
}

// Every point on its pixels, the last one drawn on a pixel deciding its colour.
Image predicted(int width, int height, Distortion distortion, Transform transform) {
    Image picture{
        width, height,
        std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), blackPixel)};
    const int size = julia::pointSize(width, height);
    for (const julia::PlotPoint& point : julia::plotPoints()) {
        float x = point.position.x;
        float y = point.position.y;
        bool blue = point.color.b == 1.0f;
        switch (distortion) {
        case Distortion::none:
        case Distortion::shiftedOnePixel:
        case Distortion::onePixelPoints:
            break;
        case Distortion::mirrored:
            x = -x;
            break;
        case Distortion::transposed:
            std::swap(x, y);
            break;
        case Distortion::blackFrom36:
            blue = julia::escapeCount({x - julia::realOffset, y}) < 36;
            break;
        }
        const int pointSize = distortion == Distortion::onePixelPoints ? 1 : size;
        Span across = columns(x, width, pointSize, transform);
        if (distortion == Distortion::shiftedOnePixel) {
            ++across.first;
            ++across.last;
        }
        const Span down = rowsFromTop(y, height, pointSize, transform);
        const std::uint32_t colour = blue ? bluePixel : blackPixel;
        for (int row = std::max(down.first, 0); row <= std::min(down.last, height - 1); ++row) {
            for (int column = std::max(across.first, 0); column <= std::min(across.last, width - 1); ++column) {
                picture.at(row, column) = colour;
            }
        }
    }
    return picture;
}

int differingPixels(const Image& shot, const Image& predicted) {
    if (shot.width != predicted.width || shot.height != predicted.height) {
        return shot.width * shot.height;
    }
    int differing = 0;
    for (std::size_t i = 0; i < shot.rgb.size(); ++i) {
        differing += shot.rgb[i] != predicted.rgb[i];
    }
    return differing;
}

}  // namespace picture
