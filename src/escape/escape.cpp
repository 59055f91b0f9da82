#include "escape.hpp"

namespace julia {

namespace {

// z*z as one complex product of z with itself; the real part is x*x - y*y,
// not (x + y)*(x - y), which rounds differently.
Complex square(Complex z) {
    return {z.re * z.re - z.im * z.im, z.re * z.im + z.im * z.re};
}

Complex add(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}

// |z| >= 2 tested as x*x + y*y >= 4: for every finite z both tests agree,
// because the square root of a float reaches 2.0f exactly when its argument
// reaches 4.0f, and this form needs no square root or exponent scaling.
bool escaped(Complex z) {
    return z.re * z.re + z.im * z.im >= escapeRadius * escapeRadius;
}

}  // namespace

std::vector<float> steppedRun(float first, float second, float end) {
    const float halfStep = (second - first) / 2.0f;
    const float limit = end + halfStep;
    const bool ascending = second >= first;
    const auto accepted = [&](float candidate) { return ascending ? candidate <= limit : candidate >= limit; };

    // Each candidate comes from the two before it, so rounding errors build
    // up along the run exactly as the axis values require.
    std::vector<float> run;
    float previous = first;
    float latest = second;
    if (accepted(previous)) {
        run.push_back(previous);
        while (accepted(latest)) {
            run.push_back(latest);
            const float next = (latest + latest) - previous;
            previous = latest;
            latest = next;
        }
    }
    return run;
}

const std::vector<float>& axisValues() {
    static const std::vector<float> values = [] {
        std::vector<float> axis = steppedRun(0.002f, 0.004f, 1.0f);
        const std::vector<float> descending = steppedRun(-0.002f, -0.004f, -1.0f);
        axis.insert(axis.end(), descending.begin(), descending.end());
        axis.push_back(0.0f);
        return axis;
    }();
    return values;
}

int escapeCount(Complex c) {
    Complex z{0.0f, 0.0f};
    int n = 0;
    while (!escaped(z) && n < iterationLimit) {
        z = add(square(z), c);
        ++n;
    }
    return n;
}

Color3 colorD(int n) {
    return n < blackThreshold ? blue : black;
}

std::vector<PlotPoint> buildPlotPoints() {
    const std::vector<float>& axis = axisValues();
    std::vector<PlotPoint> points;
    points.reserve(axis.size() * axis.size());
    for (const float x : axis) {
        for (const float y : axis) {
            const Complex c{x - realOffset, y};
            points.push_back({{x, y}, colorD(escapeCount(c))});
        }
    }
    return points;
}

const std::vector<PlotPoint>& plotPoints() {
    static const std::vector<PlotPoint> points = buildPlotPoints();
    return points;
}

}  // namespace julia
