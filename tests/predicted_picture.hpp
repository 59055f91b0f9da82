// The picture the viewer's window should show, predicted from the plot list,
// and the comparison of a captured window with it.
#pragma once

#include "x_session.hpp"

#include <cstdint>

namespace prediction {

// Pixels on which the driver may decide otherwise than the model: at most a
// few dozen of the 640,000.
inline constexpr int edgePixelAllowance = 32;

inline constexpr std::uint32_t blackPixel = 0x000000;
inline constexpr std::uint32_t bluePixel = 0x0000FF;

// Where Mesa's software rasterizer puts a point of size 1 (column, and row
// counted from the top) in a window of this size.
int pixelColumn(float x, int width);
int pixelRowFromTop(float y, int height);

// Ways of getting the picture wrong, to show the comparison would notice.
enum class Distortion { none, mirrored, transposed, shiftedOnePixel, blackFrom36 };

// The picture the plot list makes in a window of this size: every point on
// its pixel, the last one drawn on a pixel deciding its colour.
x_session::Image predictedPicture(int width, int height, Distortion distortion = Distortion::none);

// All of them when the sizes differ.
int differingPixels(const x_session::Image& shot, const x_session::Image& predicted);

}  // namespace prediction
