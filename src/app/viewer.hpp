// The application shell: window set-up constants and the drawing callbacks.
#pragma once

#include "escape.hpp"

namespace julia {

inline constexpr char windowTitle[] = "Julia";
inline constexpr int windowWidth = 800;
inline constexpr int windowHeight = 800;

// The program name GLUT is handed: the text after the last '/' or '\' of
// the name the process was started by (a suffix of the same string), or
// "julia-viewer" when the process was started without a name: with argc 0,
// which Linux turns into a single empty argument.
char* programName(char* invokedAs);

// The display callback: clears, draws every plot point in list order,
// flushes. The first call also asks GLUT for one replay.
void drawFrame();

// One plot point as a point primitive of its own.
void drawPoint(const PlotPoint& point);

}  // namespace julia
