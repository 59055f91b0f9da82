// The picture the viewer's plot list makes in a window of a given size, as
// Mesa's software rasterizer (llvmpipe) places the points, and the comparison
// of a capture with it.
#pragma once

#include <cstdint>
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

// Pixels on which a driver may decide otherwise than the model: at most a few
// dozen of the 640,000. llvmpipe, modelled with the host's transform, differs
// on none.
inline constexpr int edgePixelAllowance = 32;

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
Span columns(float x, int width, int pointSize, Transform transform);
Span rowsFromTop(float y, int height, int pointSize, Transform transform);

enum class Axis { columns, rows };

// Whether points of this size on all the axis values leave no column (row)
// of a window `pixels` wide (high) uncovered.
bool coversEveryPixel(Axis axis, int pixels, int pointSize, Transform transform);

// The picture the viewer draws in a window of this size, points sized as it
// sizes them.
Image predicted(int width, int height, Distortion distortion = Distortion::none, Transform transform = hostTransform());

// Pixels that differ; every pixel when the sizes differ.
int differingPixels(const Image& shot, const Image& predicted);

}  // namespace picture
