// Drawing in a real GL context: GLUT windows on the display in DISPLAY
// (script/bench starts a private Xvfb), with Mesa's software rendering. Each
// iteration ends with glFinish, so the driver's work is measured too. The
// replays run at 800 x 800, where points are one pixel, and in windows of a
// 1080p and a 4K screen, where they grow to fill the window.
#include "escape.hpp"
#include "viewer.hpp"

#include <GL/glut.h>
#include <benchmark/benchmark.h>

#include <map>
#include <utility>
#include <vector>

namespace {

// Makes current a window of this size, created on first use: a new context
// takes its viewport from its window, as GLUT's reshape would set it.
void useWindow(int width, int height) {
    static std::map<std::pair<int, int>, int> windows;
    auto [at, made] = windows.try_emplace({width, height}, 0);
    if (made) {
        glutInitWindowSize(width, height);
        at->second = glutCreateWindow(julia::windowTitle);
    }
    glutSetWindow(at->second);
}

void useWindow(const benchmark::State& state) {
    useWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// What drawFrame draws, as a flat array of floats: x, y, r, g, b per point.
std::vector<float> flatFrame() {
    std::vector<float> flat;
    for (const julia::PlotPoint& p : julia::plotPoints()) {
        flat.insert(flat.end(), {p.position.x, p.position.y, p.color.r, p.color.g, p.color.b});
    }
    return flat;
}

// The same points at the same size, from a flat array, with the point size
// set once.
void BM_ReplayFrameBaseline(benchmark::State& state) {
    useWindow(state);
    const std::vector<float> flat = flatFrame();
    glPointSize(
        static_cast<GLfloat>(julia::pointSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))));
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
    useWindow(state);
    julia::plotPoints();  // the first frame is measured below
    for (auto _ : state) {
        julia::drawFrame();
        glFinish();
    }
}

// The first frame's work: the list computed from nothing, then drawn.
void BM_FirstFrame(benchmark::State& state) {
    useWindow(julia::windowWidth, julia::windowHeight);
    glPointSize(1.0f);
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

// Width and height of the window each replay draws in.
void windowSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height"})->Args({800, 800})->Args({1920, 1080})->Args({3840, 2160});
}

BENCHMARK(BM_ReplayFrameBaseline)->Apply(windowSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayFrame)->Apply(windowSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
