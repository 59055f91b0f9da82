// The application shell: window set-up constants and the drawing callbacks.
#pragma once

#include "escape.hpp"

namespace julia {

inline constexpr char windowTitle[] = "Julia";
inline constexpr int windowWidth = 800;
inline constexpr int windowHeight = 800;

// The 1001 samples on each axis lie 1000 steps apart across the window.
inline constexpr int sampleSteps = 1000;

// A point size that leaves no pixel of a width x height drawing area between
// samples, whatever rasterizer draws them. Up to 1000 pixels neighbours lie
// at least a pixel apart, and each sample has a pixel of its own. Past that
// they lie n / 1000 pixels apart; a point wider than that reaches its
// neighbour's pixels however the rasterizer rounds the positions or the
// point's corners (to whole pixels or to its own steps, either way at a
// tie), where a point just as wide can fall one pixel short. At 1001 pixels
// one-pixel points still cover every pixel on Mesa, but not on SwiftShader,
// which rounds each corner to 1/16 pixel.
constexpr int pointSize(int width, int height) {
    const int longest = width > height ? width : height;
    return longest <= sampleSteps ? 1 : longest / sampleSteps + 1;
}

// The program name GLUT is handed: the text after the last '/' or '\' of
// the name the process was started by (a suffix of the same string), or
// "julia-viewer" when the process was started without a name: with argc 0,
// which Linux turns into a single empty argument.
char* programName(char* invokedAs);

// The display callback: clears, sizes the points for the drawing area, draws
// every plot point in list order, flushes. The first call also flushes right
// after the clear.
void drawFrame();

// One plot point as a point primitive of its own.
void drawPoint(const PlotPoint& point);

}  // namespace julia
