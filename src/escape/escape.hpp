// The escape-time picture of z -> z^2 + c: sample grid, plot list, escape
// count and colour rule. Pure computation, no GL.
//
// Every operation here is an IEEE binary32 operation, rounded to nearest and
// stored as a float before it is used again: the axis values are defined bit
// for bit by that rule, and the escape counts near the edge of the set depend
// on it. The build turns off floating-point contraction for this reason.
#pragma once

#include <cfloat>
#include <limits>
#include <vector>

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried out in a wider format");

namespace julia {

struct Vertex2 {
    float x;
    float y;
};

struct Color3 {
    float r;
    float g;
    float b;
};

struct PlotPoint {
    Vertex2 position;
    Color3 color;
};

struct Complex {
    float re;
    float im;
};

inline constexpr float realOffset = 0.5f;
inline constexpr int iterationLimit = 40;
inline constexpr float escapeRadius = 2.0f;
inline constexpr int blackThreshold = 35;

inline constexpr Color3 blue{0.0f, 0.0f, 1.0f};
inline constexpr Color3 black{0.0f, 0.0f, 0.0f};

// The run first, second, ... where each value is (latest + latest) - previous,
// kept while it has not passed end by more than half a step.
std::vector<float> steppedRun(float first, float second, float end);

// The 1001 coordinates used on both axes: 0.002 up to 0.9999895, the same
// negated, then 0.0. Built on first use and kept until the process ends.
const std::vector<float>& axisValues();

// Smallest k in 0..39 with |z_k| >= 2 for z_0 = 0, z_{k+1} = z_k^2 + c;
// iterationLimit when there is none.
int escapeCount(Complex c);

// Blue below blackThreshold, black otherwise; defined for every integer.
Color3 colorD(int n);

// The 1001 x 1001 coloured samples in drawing order: x of axisValues() in the
// outer loop, y in the inner one, c = (x - realOffset, y), each coloured
// colorD(escapeCount(c)). Computed afresh on every call.
std::vector<PlotPoint> buildPlotPoints();

// The plot list the viewer draws: built by the first call, and the same
// storage, unchanged, on every later call until the process ends.
const std::vector<PlotPoint>& plotPoints();

}  // namespace julia
