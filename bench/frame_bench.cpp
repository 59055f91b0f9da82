// Drawing in a real GL context: a GLUT window on the display in DISPLAY
// (script/bench starts a private Xvfb), with Mesa's software rendering. Each
// iteration ends with glFinish, so the driver's work is measured too.
#include "escape.hpp"
#include "viewer.hpp"

#include <GL/glut.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// What drawFrame draws, as a flat array of floats: x, y, r, g, b per point.
std::vector<float> flatFrame() {
    std::vector<float> flat;
    for (const julia::PlotPoint& p : julia::plotPoints()) {
        flat.insert(flat.end(), {p.position.x, p.position.y, p.color.r, p.color.g, p.color.b});
    }
    return flat;
}

void BM_ReplayFrameBaseline(benchmark::State& state) {
    const std::vector<float> flat = flatFrame();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (std::size_t i = 0; i < flat.size(); i += 5) {
            glBegin(GL_POINTS);
            glColor3f(flat[i + 2], flat[i + 3], flat[i + 4]);
            glVertex2f(flat[i], flat[i + 1]);
            glEnd();
        }
        glFlush();
        glFinish();
    }
}

void BM_ReplayFrame(benchmark::State& state) {
    julia::plotPoints();  // the first frame is measured below
    for (auto _ : state) {
        julia::drawFrame();
        glFinish();
    }
}

// The first frame's work: the list computed from nothing, then drawn.
void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();  // as drawFrame's first call does
        const std::vector<julia::PlotPoint> points = julia::buildPlotPoints();
        for (const julia::PlotPoint& point : points) {
            julia::drawPoint(point);
        }
        glFlush();
        glFinish();
    }
}

BENCHMARK(BM_ReplayFrameBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(julia::windowWidth, julia::windowHeight);
    glutCreateWindow(julia::windowTitle);  // its GL context is now current
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
