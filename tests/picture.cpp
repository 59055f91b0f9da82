#include "picture.hpp"

#include "escape.hpp"

#include <cmath>
#include <utility>

namespace picture {

namespace {

// Where Mesa's software rasterizer puts a point of size 1. The viewport maps
// x to x * w/2 + w/2 in float, in a frame whose rows run from the top; the
// rasterizer snaps (coordinate - 0.5) to 1/256 of a pixel and fills the pixel
// whose centre lies in the pixel-sized square around the point. A centre on
// the square's right or top edge counts as inside, one on its left or bottom
// edge does not, so a point exactly between two pixels lands on the
// right-hand one and on the upper one.
int pixelColumn(float x, int width) {
    const float half = static_cast<float>(width) / 2.0f;
    const float wx = x * half + half;
    const long snapped = std::lround((wx - 0.5f) * 256.0f);
    return static_cast<int>((snapped + 128) >> 8);
}

int pixelRowFromTop(float y, int height) {
    const float half = static_cast<float>(height) / 2.0f;
    const float wy = -y * half + half;
    const long snapped = std::lround((wy - 0.5f) * 256.0f);
    return static_cast<int>((snapped + 127) >> 8);
}

}  // namespace

// Every point on its pixel, the last one drawn on a pixel deciding its colour.
Image predicted(int width, int height, Distortion distortion) {
    const auto columns = static_cast<std::size_t>(width);
    Image picture{width, height, std::vector<std::uint32_t>(columns * static_cast<std::size_t>(height), blackPixel)};
    for (const julia::PlotPoint& point : julia::plotPoints()) {
        float x = point.position.x;
        float y = point.position.y;
        bool blue = point.color.b == 1.0f;
        switch (distortion) {
        case Distortion::none:
            break;
        case Distortion::mirrored:
            x = -x;
            break;
        case Distortion::transposed:
            std::swap(x, y);
            break;
        case Distortion::shiftedOnePixel:
            break;
        case Distortion::blackFrom36:
            blue = julia::escapeCount({x - julia::realOffset, y}) < 36;
            break;
        }
        int column = pixelColumn(x, width);
        if (distortion == Distortion::shiftedOnePixel) {
            ++column;
        }
        const int row = pixelRowFromTop(y, height);
        if (column >= 0 && column < width && row >= 0 && row < height) {
            picture.rgb[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)] =
                blue ? bluePixel : blackPixel;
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
