// The picture the viewer's plot list makes in a window of a given size, as
// each of Mesa's software rasterizers places the points, and as the browsers'
// WebGL does on the page, and the comparison of a capture with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace picture {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, rows from the top

    std::uint32_t& at(int row, int column) { return rgb[index(row, column)]; }
    std::uint32_t at(int row, int column) const { return rgb[index(row, column)]; }

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
    }
};

// Pixels on which a driver may decide otherwise than the model: none. Each
// rasterizer's rule, with the host's transform, gives every pixel.
inline constexpr int edgePixelAllowance = 0;

// Where a rasterizer puts a point of a whole size, read from captures of single
// points at every 1/1024 pixel (point_probe --points). Positions are window
// coordinates: across from the left edge, and down from the top edge, as Mesa
// turns its window's y around.
enum class Rasterizer {
    // Mesa's llvmpipe: the position in steps of 1/256 pixel; the pixels whose
    // centres lie in the s-pixel square around it, a centre on its right or
    // top edge counting, one on its left or bottom edge not.
    llvmpipe,
    // zink on lavapipe: steps of 1/256 pixel counted from a pixel's centre; a
    // centre on the square's left or top edge counts.
    zink,
    // softpipe: no steps. One pixel: the one the position lies in; a point of
    // size s >= 2 starts s/2 - 0.75 pixels left of it and s/2 - 0.25 above
    // it, cut towards zero.
    softpipe,
    // SwiftShader, Chromium's WebGL without a GPU (through ANGLE on Vulkan):
    // no snap of the position itself. The point's corners, the position -+
    // size/2 pixels, are each taken to the window in float (v -+ size/n in
    // normalized coordinates, times n/2, plus n/2, never fused) and snapped to
    // 1/16 pixel; the pixels whose centres lie from the lower corner up to,
    // not on, the upper one, counted as OpenGL counts them (rows from the
    // bottom).
    swiftshader,
};

// Where the rasterizer counts rows from. A window's buffer is turned around by
// Mesa, so that its rows count from the top. WebGL draws into a buffer of the
// browser's own, rows from the bottom as OpenGL counts them, which the page
// then shows the right way up; there llvmpipe's centre on the square's left
// or bottom edge counts, and one on its right or top edge does not.
enum class Framebuffer { window, offscreen };

// How a position exactly between two steps is rounded: away from zero in
// Mesa 22, to the even step in Mesa 25 and SwiftShader.
enum class Ties { awayFromZero, toEven };

struct PointRule {
    Rasterizer rasterizer;
    Ties ties;
    Framebuffer framebuffer = Framebuffer::window;
    bool operator==(const PointRule&) const = default;
};

struct NamedRule {
    const char* name;
    PointRule rule;
};
inline constexpr NamedRule pointRules[] = {
    {"llvmpipe", {Rasterizer::llvmpipe, Ties::awayFromZero}},
    {"llvmpipe, ties to even", {Rasterizer::llvmpipe, Ties::toEven}},
    {"zink", {Rasterizer::zink, Ties::awayFromZero}},
    {"zink, ties to even", {Rasterizer::zink, Ties::toEven}},
    {"softpipe", {Rasterizer::softpipe, Ties::awayFromZero}},
    // The browsers' WebGL: Chromium's, and Firefox's and WebKitGTK's on Mesa's
    // llvmpipe.
    {"SwiftShader", {Rasterizer::swiftshader, Ties::toEven, Framebuffer::offscreen}},
    {"llvmpipe, offscreen", {Rasterizer::llvmpipe, Ties::awayFromZero, Framebuffer::offscreen}},
    {"llvmpipe, offscreen, ties to even", {Rasterizer::llvmpipe, Ties::toEven, Framebuffer::offscreen}},
};

// The rule of the driver that reports this GL_RENDERER and GL_VERSION, or
// nothing for a driver not modelled.
std::optional<PointRule> pointRuleFor(std::string_view renderer, std::string_view version);

inline constexpr std::uint32_t blackPixel = 0x000000;
inline constexpr std::uint32_t bluePixel = 0x0000FF;

// Ways of getting the picture wrong, to show the comparison would notice.
enum class Distortion { none, mirrored, transposed, shiftedOnePixel, blackFrom36, onePixelPoints };

struct NamedDistortion {
    const char* name;
    Distortion distortion;
};
inline constexpr NamedDistortion distortions[] = {{"mirrored", Distortion::mirrored},
                                                  {"transposed", Distortion::transposed},
                                                  {"shifted by one pixel", Distortion::shiftedOnePixel},
                                                  {"black from 36 on", Distortion::blackFrom36}};

// How the driver maps a vertex coordinate to the window: a multiply, then an
// add, or one fused multiply-add, which llvmpipe's compiled code uses where
// the processor has it. The two place a point on different pixels where the
// position falls exactly between two of the rasterizer's 1/256-pixel steps.
enum class Transform { separate, fused };
Transform hostTransform();

// The pixels a point covers along one axis, first to last, inclusive; they
// may reach past the window's edges.
struct Span {
    int first;
    int last;
};
enum class Axis { columns, rows };
// For a point at this window coordinate on the axis, drawn into a window
// (rows from the top): the rules that snap the position itself.
Span covered(Axis axis, float windowCoordinate, int pointSize, PointRule rule);
// For a vertex coordinate v on an axis of this many pixels, under any rule;
// rows from the top of the picture as shown.
Span along(Axis axis, float v, int pixels, int pointSize, PointRule rule, Transform transform);
// For a vertex coordinate in a window of this size.
Span columns(float x, int width, int pointSize, PointRule rule, Transform transform);
Span rowsFromTop(float y, int height, int pointSize, PointRule rule, Transform transform);

// The window coordinate of vertex coordinate v on an axis of this many
// pixels; rows count from the top, so there it is that of -v.
float windowCoordinate(Axis axis, float v, int pixels, Transform transform);

// Whether points of this size on all the axis values leave no column (row)
// of a window `pixels` wide (high) uncovered.
bool coversEveryPixel(Axis axis, int pixels, int pointSize, PointRule rule, Transform transform);

// The picture the viewer draws in a window of this size, points sized as it
// sizes them.
Image predicted(int width, int height, PointRule rule, Distortion distortion = Distortion::none,
                Transform transform = hostTransform());

// Pixels that differ; every pixel when the sizes differ.
int differingPixels(const Image& shot, const Image& predicted);

}  // namespace picture
