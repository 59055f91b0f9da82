#include "picture.hpp"

#include "escape.hpp"
#include "viewer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace picture {

namespace {

// The rasterizers' fixed point: 1/256 of a pixel, counted from a pixel's
// centre, as llvmpipe rounds the position itself and lavapipe the position
// from the centre. Exact in double for any window coordinate.
long snapped(float windowCoordinate, PointRule rule) {
    const double fromCentre = rule.rasterizer == Rasterizer::zink ? 0.5 : 0.0;
    const double steps = (static_cast<double>(windowCoordinate) - fromCentre) * 256.0;
    const double rounded = rule.ties == Ties::toEven ? std::nearbyint(steps) : std::round(steps);
    return static_cast<long>(rounded) - (rule.rasterizer == Rasterizer::zink ? 0 : 128);
}

long floorDiv256(long a) {
    return a >= 0 ? a / 256 : -((-a + 255) / 256);
}

long ceilDiv256(long a) {
    return -floorDiv256(-a);
}

// SwiftShader's point on one axis, in the offscreen buffer's own order.
Span swiftShaderSpan(float v, int pixels, int size, Ties ties) {
    const float half = static_cast<float>(size) / static_cast<float>(pixels);
    const auto sixteenths = [pixels, ties](float corner) {
        const float at = windowCoordinate(Axis::columns, corner, pixels, Transform::separate);
        const double steps = static_cast<double>(at) * 16.0;
        return static_cast<long>(ties == Ties::toEven ? std::nearbyint(steps) : std::round(steps));
    };
    // Centres 16k + 8 from the lower corner up to, not on, the upper one.
    const long lower = sixteenths(v - half) - 8;
    const long upper = sixteenths(v + half) - 8;
    const auto ceilDiv16 = [](long a) { return a >= 0 ? (a + 15) / 16 : -(-a / 16); };
    return {static_cast<int>(ceilDiv16(lower)), static_cast<int>(ceilDiv16(upper) - 1)};
}

}  // namespace

Transform hostTransform() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("fma") ? Transform::fused : Transform::separate;
#else
    return Transform::fused;
#endif
}

std::optional<PointRule> pointRuleFor(std::string_view renderer, std::string_view version) {
    // "4.5 (Compatibility Profile) Mesa 22.3.6"
    const std::size_t at = version.find("Mesa ");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    int release = 0;
    for (std::size_t i = at + 5; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i) {
        release = 10 * release + (version[i] - '0');
    }
    // Measured on 22 and 25 only; the change is taken to lie between them.
    const Ties ties = release >= 25 ? Ties::toEven : Ties::awayFromZero;
    if (renderer.starts_with("llvmpipe")) {
        return PointRule{Rasterizer::llvmpipe, ties};
    }
    if (renderer.starts_with("zink")) {
        return PointRule{Rasterizer::zink, ties};
    }
    if (renderer == "softpipe") {
        return PointRule{Rasterizer::softpipe, ties};
    }
    return std::nullopt;
}

// Window coordinate of a vertex coordinate v on an axis of n pixels: v times
// n/2 plus n/2, in float, as one fused operation or as two.
float windowCoordinate(Axis axis, float v, int pixels, Transform transform) {
    const float half = static_cast<float>(pixels) / 2.0f;
    const float along = axis == Axis::rows ? -v : v;
    if (transform == Transform::fused) {
        return std::fma(along, half, half);
    }
    const float scaled = along * half;
    return scaled + half;
}

Span covered(Axis axis, float windowCoordinate, int size, PointRule rule) {
    if (rule.rasterizer == Rasterizer::softpipe) {
        // In double, as softpipe adds its offsets.
        const double offset = size == 1 ? 0.0 : (axis == Axis::columns ? 0.75 : 0.25) - size / 2.0;
        const int first = static_cast<int>(std::trunc(static_cast<double>(windowCoordinate) + offset));
        return {first, first + size - 1};
    }
    const long at = snapped(windowCoordinate, rule);
    const long reach = 128L * size;
    if (axis == Axis::columns && rule.rasterizer == Rasterizer::llvmpipe) {
        return {static_cast<int>(floorDiv256(at - reach) + 1), static_cast<int>(floorDiv256(at + reach))};
    }
    return {static_cast<int>(ceilDiv256(at - reach)), static_cast<int>(ceilDiv256(at + reach) - 1)};
}

Span along(Axis axis, float v, int pixels, int size, PointRule rule, Transform transform) {
    if (rule.framebuffer == Framebuffer::window && rule.rasterizer != Rasterizer::swiftshader) {
        return covered(axis, windowCoordinate(axis, v, pixels, transform), size, rule);
    }
    // Offscreen, both axes as OpenGL counts them; llvmpipe's centres on the
    // square's lower edges count there, as for a window's rows.
    const Span span = rule.rasterizer == Rasterizer::swiftshader
                          ? swiftShaderSpan(v, pixels, size, rule.ties)
                          : covered(Axis::rows, windowCoordinate(Axis::columns, v, pixels, transform), size, rule);
    if (axis == Axis::columns) {
        return span;
    }
    // Shown the right way up: the buffer's bottom row is the picture's last.
    return {pixels - 1 - span.last, pixels - 1 - span.first};
}

Span columns(float x, int width, int size, PointRule rule, Transform transform) {
    return along(Axis::columns, x, width, size, rule, transform);
}

Span rowsFromTop(float y, int height, int size, PointRule rule, Transform transform) {
    return along(Axis::rows, y, height, size, rule, transform);
}

namespace {

bool coversEveryPixelMarked(Axis axis, int pixels, int size, PointRule rule, Transform transform) {
    std::vector<bool> hit(static_cast<std::size_t>(pixels), false);
    for (const float v : julia::axisValues()) {
        const Span span = along(axis, v, pixels, size, rule, transform);
        for (int i = std::max(span.first, 0); i <= std::min(span.last, pixels - 1); ++i) {
            hit[static_cast<std::size_t>(i)] = true;
        }
    }
    return std::find(hit.begin(), hit.end(), false) == hit.end();
}

}  // namespace

// The point size tests ask this over a million times. Taken in the order the
// points lie along the axis (left to right, top to bottom), each span starts
// no earlier than the one before, so the first pixel that no span so far
// reaches, once the next starts past it, is a gap: most calls end within the
// first few points. A rule that broke that order would be counted pixel by
// pixel instead.
bool coversEveryPixel(Axis axis, int pixels, int size, PointRule rule, Transform transform) {
    static const std::vector<float> ascending = [] {
        std::vector<float> values = julia::axisValues();
        std::sort(values.begin(), values.end());
        return values;
    }();
    int reach = -1;  // every pixel up to here is covered
    int previousFirst = std::numeric_limits<int>::min();
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        const float v = axis == Axis::columns ? ascending[i] : ascending[ascending.size() - 1 - i];
        const Span span = along(axis, v, pixels, size, rule, transform);
        if (span.first < previousFirst) {
            return coversEveryPixelMarked(axis, pixels, size, rule, transform);
        }
        previousFirst = span.first;
        if (span.first > reach + 1) {
            return false;
        }
        reach = std::max(reach, span.last);
        if (reach >= pixels - 1) {
            return true;
        }
    }
    return false;
}

// Every point on its pixels, the last one drawn on a pixel deciding its colour.
Image predicted(int width, int height, PointRule rule, Distortion distortion, Transform transform) {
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
        Span across = columns(x, width, pointSize, rule, transform);
        if (distortion == Distortion::shiftedOnePixel) {
            ++across.first;
            ++across.last;
        }
        const Span down = rowsFromTop(y, height, pointSize, rule, transform);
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
