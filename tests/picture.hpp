// The picture the viewer's plot list makes in a window of a given size, as
// Mesa's software rasterizer places the points, and the comparison of a
// capture with it.
#pragma once

#include <cstdint>
#include <vector>

namespace picture {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, rows from the top
};

// Pixels on which the driver may decide otherwise than the model: at most a
// few dozen of the 640,000.
inline constexpr int edgePixelAllowance = 32;

inline constexpr std::uint32_t blackPixel = 0x000000;
inline constexpr std::uint32_t bluePixel = 0x0000FF;

// Ways of getting the picture wrong, to show the comparison would notice.
enum class Distortion { none, mirrored, transposed, shiftedOnePixel, blackFrom36 };

struct NamedDistortion {
    const char* name;
    Distortion distortion;
};
inline constexpr NamedDistortion distortions[] = {{"mirrored", Distortion::mirrored},
                                                  {"transposed", Distortion::transposed},
                                                  {"shifted by one pixel", Distortion::shiftedOnePixel},
                                                  {"black from 36 on", Distortion::blackFrom36}};

Image predicted(int width, int height, Distortion distortion = Distortion::none);

// Pixels that differ; every pixel when the sizes differ.
int differingPixels(const Image& shot, const Image& predicted);

}  // namespace picture
