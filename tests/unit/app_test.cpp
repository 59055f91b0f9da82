// The application shell against recording doubles of GLUT and OpenGL: which
// calls it makes, in which order, with which values.
#include "allocation_counter.hpp"
#include "gl_recorder.hpp"
#include "viewer.hpp"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The viewer's own main, compiled under this name for the test.
int viewerMain(int argc, char* argv[]);

namespace {

using allocation_counter::Allocations;
using recorder::GlCall;
using recorder::Op;

// Runs the viewer's main with this command line; an empty one is a process
// started with argc == 0.
int runMain(std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return viewerMain(static_cast<int>(args.size()), argv.data());
}

// ---------------------------------------------------------------- start-up

struct StartupCase {
    const char* what;
    std::vector<std::string> commandLine;
    std::vector<std::string> glutArgv;

    friend void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.what; }
};

class StartupTest : public testing::TestWithParam<StartupCase> {
protected:
    void SetUp() override { recorder::reset(); }
};

TEST_P(StartupTest, HandsTheCommandLineToGlutAndOpensTheWindow) {
    const StartupCase& c = GetParam();
    int status = -1;
    const Allocations allocations = allocation_counter::during([&] { status = runMain(c.commandLine); });

    const recorder::Startup& s = recorder::startup;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"glutInit", "glutInitWindowSize", "glutCreateWindow",
                                                 "glutReshapeWindow", "glutDisplayFunc", "glutMainLoop"}));
    EXPECT_EQ(s.initArgc, static_cast<int>(c.glutArgv.size()));
    EXPECT_EQ(s.initArgv, c.glutArgv);
    EXPECT_TRUE(s.initArgvTerminated) << "argv[argc] must be a null pointer";
    // Created at its final size, whatever size -geometry asked for.
    EXPECT_EQ(s.initWindowWidth, 800);
    EXPECT_EQ(s.initWindowHeight, 800);
    EXPECT_EQ(s.windowTitle, "Julia");
    EXPECT_EQ(s.reshapeWidth, 800);
    EXPECT_EQ(s.reshapeHeight, 800);
    EXPECT_EQ(s.displayFunc, &julia::drawFrame);

    // Nothing is drawn or computed before the main loop runs the first frame.
    EXPECT_TRUE(recorder::glCalls.empty());
    EXPECT_TRUE(allocations.large.empty()) << "the plot list was built at start-up";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartupTest,
    testing::Values(
        StartupCase{"bare name", {"julia-viewer"}, {"julia-viewer"}},
        StartupCase{"absolute path", {"/usr/local/bin/julia-viewer"}, {"julia-viewer"}},
        StartupCase{"relative path", {"./build/julia-viewer"}, {"julia-viewer"}},
        StartupCase{"backslashes and an extension",
                    {"C:\\Program Files\\Julia\\julia-viewer.exe"},
                    {"julia-viewer.exe"}},
        StartupCase{"mixed separators, last one wins", {"a\\b/c\\viewer"}, {"viewer"}},
        StartupCase{"GLUT options pass unchanged",
                    {"/opt/jv/julia-viewer", "-geometry", "300x200", "-display", ":5"},
                    {"julia-viewer", "-geometry", "300x200", "-display", ":5"}},
        StartupCase{"unknown arguments pass unchanged",
                    {"bin/julia-viewer", "--no-such-option", "picture.png", ""},
                    {"julia-viewer", "--no-such-option", "picture.png", ""}},
        StartupCase{"argc 0", {}, {"julia-viewer"}},
        StartupCase{"empty program name, as Linux passes for argc 0", {"", "-sync"}, {"julia-viewer", "-sync"}}));

// ---------------------------------------------------------------- frames

constexpr std::size_t pointCount = std::size_t{1001} * 1001;
constexpr std::size_t callsPerFrame = 4 * pointCount + 4;

// The first frame also flushes once right after its glClear, so that the
// driver reads the window's size afresh before the points are drawn.
std::vector<GlCall> expectedFrame(const std::vector<julia::PlotPoint>& points, bool first) {
    std::vector<GlCall> calls;
    calls.reserve(callsPerFrame + 1);
    calls.push_back({Op::clear, GL_COLOR_BUFFER_BIT, 0, 0, 0});
    if (first) {
        calls.push_back({Op::flush, 0, 0, 0, 0});
    }
    // In the recorder's 800 x 800 viewport one-pixel points cover every pixel.
    calls.push_back({Op::getViewport, GL_VIEWPORT, 0, 0, 0});
    calls.push_back({Op::pointSize, 0, 1.0f, 0, 0});
    for (const julia::PlotPoint& p : points) {
        calls.push_back({Op::begin, GL_POINTS, 0, 0, 0});
        calls.push_back({Op::color, 0, p.color.r, p.color.g, p.color.b});
        calls.push_back({Op::vertex, 0, p.position.x, p.position.y, 0});
        calls.push_back({Op::end, 0, 0, 0, 0});
    }
    calls.push_back({Op::flush, 0, 0, 0, 0});
    return calls;
}

// Index of the first call where the recording departs from the expectation.
std::size_t firstDifference(const std::vector<GlCall>& recorded, std::size_t from,
                            const std::vector<GlCall>& expected) {
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (from + k >= recorded.size() || !(recorded[from + k] == expected[k])) {
            return k;
        }
    }
    return expected.size();
}

TEST(Frames, FirstFrameBuildsThePictureAndLaterFramesReplayIt) {
    recorder::reset();
    ASSERT_EQ(runMain({"julia-viewer"}), 0);
    const auto display = recorder::startup.displayFunc;
    ASSERT_NE(display, nullptr);
    recorder::glCalls.reserve(2 * callsPerFrame + 1);

    // The first frame has one flush more than later ones; no frame asks GLUT
    // for another (the doubles have no glutPostRedisplay to call).
    const Allocations first = allocation_counter::during(display);
    const std::size_t firstFrameCalls = callsPerFrame + 1;
    ASSERT_EQ(recorder::glCalls.size(), firstFrameCalls);
    const Allocations second = allocation_counter::during(display);
    ASSERT_EQ(recorder::glCalls.size(), firstFrameCalls + callsPerFrame);

    // The first frame allocates the whole list at once; the second computes
    // and allocates nothing at all.
    EXPECT_EQ(first.large, std::vector<std::size_t>{pointCount * sizeof(julia::PlotPoint)});
    EXPECT_EQ(sizeof(julia::PlotPoint), 20u);
    EXPECT_EQ(second.count, 0u);

    const std::vector<julia::PlotPoint>& points = julia::plotPoints();
    const std::vector<GlCall> expectedFirst = expectedFrame(points, true);
    const std::size_t firstFrameAt = firstDifference(recorder::glCalls, 0, expectedFirst);
    EXPECT_EQ(firstFrameAt, firstFrameCalls)
        << "first frame departs at call " << firstFrameAt << ": " << recorder::glCalls[firstFrameAt] << " instead of "
        << expectedFirst[firstFrameAt];
    const std::size_t secondFrameAt = firstDifference(recorder::glCalls, firstFrameCalls, expectedFrame(points, false));
    EXPECT_EQ(secondFrameAt, callsPerFrame) << "second frame departs at call " << secondFrameAt;

    // Spot checks that do not go through the plot list.
    EXPECT_EQ(recorder::glCalls[1], (GlCall{Op::flush, 0, 0, 0, 0}));
    EXPECT_EQ(recorder::glCalls[6], (GlCall{Op::vertex, 0, 0.002f, 0.002f, 0}));
    EXPECT_EQ(recorder::glCalls[firstFrameCalls - 3], (GlCall{Op::vertex, 0, 0.0f, 0.0f, 0}));
    EXPECT_EQ(recorder::glCalls[firstFrameCalls - 4], (GlCall{Op::color, 0, 0.0f, 0.0f, 0.0f}))
        << "c = -0.5 lies inside the set";
    EXPECT_EQ(recorder::glCalls[firstFrameCalls + 1], (GlCall{Op::getViewport, GL_VIEWPORT, 0, 0, 0}))
        << "only the first frame flushes before its points";
}

// The points are sized from the drawing area GL reports, width and height
// alike, at the sizes where one more pixel needs a larger point.
struct PointSizeCase {
    int width;
    int height;
    float pointSize;
};

TEST(Frames, PointSizeFollowsTheViewport) {
    const PointSizeCase cases[] = {{800, 800, 1},   {1000, 1000, 1}, {1001, 1, 2},    {1, 1001, 2},
                                   {1999, 1999, 2}, {2000, 600, 3},  {2999, 2999, 3}, {3000, 3000, 4},
                                   {3001, 300, 4},  {1920, 1080, 2}, {1916, 1053, 2}, {3840, 2160, 4},
                                   {5001, 200, 6},  {500, 7001, 8},  {8192, 8192, 9}, {0, 0, 1}};
    for (const PointSizeCase& c : cases) {
        recorder::reset();
        recorder::viewport[2] = c.width;
        recorder::viewport[3] = c.height;
        julia::drawFrame();
        // After the clear, and after the first frame's early flush.
        const auto query = std::find(recorder::glCalls.begin(), recorder::glCalls.end(),
                                     GlCall{Op::getViewport, GL_VIEWPORT, 0, 0, 0});
        ASSERT_LE(query - recorder::glCalls.begin(), 2);
        ASSERT_NE(query + 1, recorder::glCalls.end());
        EXPECT_EQ(query[1], (GlCall{Op::pointSize, 0, c.pointSize, 0, 0})) << c.width << " x " << c.height;
    }
}

}  // namespace
