// The application shell: window set-up constants and the drawing callbacks.
#pragma once

#include "escape.hpp"

namespace julia {

inline constexpr char windowTitle[] = "Julia";
inline constexpr int windowWidth = 800;
inline constexpr int windowHeight = 800;

// The 1001 samples on each axis lie 1000 steps apart across the window.
inline constexpr int sampleSteps = 1000;

// The smallest whole point size that leaves no pixel of a width x height
// drawing area between samples. Samples lie n / 1000 pixels apart on an axis
// of n pixels. A point of odd size s covers the s pixels centred on the pixel
// nearest its sample; the rounding to that pixel drifts by less than one pixel
// over the whole axis, so neighbours stay at most s pixels apart up to
// n = 1000 s + 1. A point of even size is centred on the pixel edge nearest
// its sample, and there the drift opens a gap one pixel sooner, past 1000 s.
constexpr int pointSize(int width, int height) {
    const int longest = width > height ? width : height;
    int size = 1;
    while (size * sampleSteps + size % 2 < longest) {
        ++size;
    }
    return size;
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
