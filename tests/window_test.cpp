// The real viewer in a real window: real freeglut and Mesa's software OpenGL
// on a private Xvfb. Where a window manager would act (placing, resizing,
// closing the window), the test does what it would do, through Xlib.
#include <gtest/gtest.h>

#include "predicted_picture.hpp"
#include "x_session.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using x_session::Image;
using x_session::Process;

const std::string viewerPath = JULIA_VIEWER_PATH;

using prediction::Distortion;
using prediction::differingPixels;
using prediction::edgePixelAllowance;
using prediction::predictedPicture;

// ---------------------------------------------------------------- fixture

class RealWindow : public testing::Test {
protected:
    Display* x() const { return display.connection(); }

    struct Start {
        std::vector<std::string> args;
        std::vector<std::string> environment = {};
        std::string argv0 = viewerPath;  // the name it is started by
        std::string workingDirectory = "";
    };

    // Starts the viewer and waits for its window.
    void start(const Start& how) {
        std::vector<std::string> argv{how.argv0};
        argv.insert(argv.end(), how.args.begin(), how.args.end());
        viewer.emplace(viewerPath, argv,
                       Process::Options{display.name(), how.workingDirectory, -1, how.environment});
        const auto found = x_session::findWindow(x(), "Julia", 10s);
        ASSERT_TRUE(found) << "no window titled Julia; stderr: " << viewer->standardError();
        window = *found;
    }

    // GLUT leaves its window at (-1, -1), one pixel off screen, for a window
    // manager to place; place it so that all of it can be read.
    void placeOnScreen() {
        x_session::moveWindow(x(), window, 0, 0);
    }

    // Waits until the window shows the predicted picture (within the
    // allowance) and returns the number of pixels that still differ.
    int waitForPicture(const Image& predicted, std::chrono::seconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int differing = predicted.width * predicted.height;  // until a capture says otherwise
        while (std::chrono::steady_clock::now() < deadline && viewer->running()) {
            if (const auto shot = x_session::capture(x(), window)) {
                lastShot = *shot;
                differing = differingPixels(*shot, predicted);
                if (differing <= edgePixelAllowance) {
                    return differing;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return differing;
    }

    bool redraw() { return x_session::exposeAndWaitForRedraw(x(), window, 10s); }

    x_session::PrivateDisplay display;
    std::optional<Process> viewer;
    Window window = 0;
    Image lastShot;
};

void report(const char* what, int differing, const Image& shot) {
    testing::Test::RecordProperty(what, differing);
    std::cout << what << ": " << differing << " of " << shot.rgb.size()
              << " pixels differ from the prediction\n";
}

// ---------------------------------------------------------------- cases

TEST_F(RealWindow, FirstFrameShowsThePredictedPicture) {
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    placeOnScreen();
    const Image predicted = predictedPicture(800, 800);
    const int differing = waitForPicture(predicted);
    report("edge_pixels", differing, lastShot);
    EXPECT_LE(differing, edgePixelAllowance);
    EXPECT_EQ(lastShot.width, 800);
    EXPECT_EQ(lastShot.height, 800);

    // The same comparison would reject the picture drawn wrongly.
    for (const auto& [name, distortion] : {std::pair{"mirrored", Distortion::mirrored},
                                           std::pair{"transposed", Distortion::transposed},
                                           std::pair{"shifted by one pixel", Distortion::shiftedOnePixel},
                                           std::pair{"black from 36 on", Distortion::blackFrom36}}) {
        const int wrong = differingPixels(lastShot, predictedPicture(800, 800, distortion));
        EXPECT_GT(wrong, 4 * edgePixelAllowance) << name;
        std::cout << name << ": " << wrong << " pixels differ\n";
    }
    EXPECT_EQ(viewer->standardOutput(), "");
    EXPECT_EQ(viewer->standardError(), "");
}

TEST_F(RealWindow, SizeRequestFollowsTheGeometryOption) {
    ASSERT_NO_FATAL_FAILURE(start({{"-geometry", "300x200+40+30"}}));
    const Image predicted = predictedPicture(800, 800);
    const int differing = waitForPicture(predicted);
    EXPECT_LE(differing, edgePixelAllowance);
    const x_session::Geometry g = x_session::geometry(x(), window);
    // GLUT acted on the option (the position is its), then the viewer's
    // request made the drawing area 800 x 800.
    EXPECT_EQ(g.x, 40);
    EXPECT_EQ(g.y, 30);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 800);
}

TEST_F(RealWindow, ResizeStretchesTheKeptPictureAndRedrawsKeepMemoryFlat) {
    // Mesa's rasterizer threads take tens of MiB of their own at unforeseeable
    // moments; rasterizing on the viewer's thread leaves only its own memory.
    ASSERT_NO_FATAL_FAILURE(start({{}, {"LP_NUM_THREADS=0"}}));
    placeOnScreen();
    ASSERT_LE(waitForPicture(predictedPicture(800, 800)), edgePixelAllowance);

    x_session::resizeWindow(x(), window, 500, 300);
    const int differing = waitForPicture(predictedPicture(500, 300), 20s);
    report("edge_pixels_500x300", differing, lastShot);
    EXPECT_LE(differing, edgePixelAllowance);
    EXPECT_EQ(lastShot.width, 500);
    EXPECT_EQ(lastShot.height, 300);

    // A picture computed and kept again per frame would add 20 MB each time,
    // a leak a little at every redraw. The driver frees and maps again a
    // buffer of about 26 MB between some frames, so a single reading can
    // land in such a dip: compare the highest readings of the first ten and
    // of the last ten redraws.
    const auto highestOver = [&](int redraws) {
        long highest = 0;
        for (int i = 0; i < redraws; ++i) {
            if (!redraw()) {
                ADD_FAILURE() << "no redraw";
                break;
            }
            highest = std::max(highest, x_session::residentKiB(viewer->pid()));
        }
        return highest;
    };
    const long before = highestOver(10);
    highestOver(30);
    const long after = highestOver(10);
    std::cout << "resident memory: at most " << before << " KiB over the first 10 redraws, " << after
              << " KiB over the last 10 of 50\n";
    EXPECT_LE(after - before, 2048) << "KiB grown over 50 redraws";
    EXPECT_LE(waitForPicture(predictedPicture(500, 300), 5s), edgePixelAllowance);
}

TEST_F(RealWindow, CloseButtonEndsTheProcessWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    placeOnScreen();
    ASSERT_LE(waitForPicture(predictedPicture(800, 800)), edgePixelAllowance);

    x_session::requestClose(x(), window);
    const std::optional<int> status = viewer->waitFor(2s);
    ASSERT_TRUE(status) << "still running 2 s after the close request";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

struct LaunchCase {
    const char* what;
    std::vector<std::string> args;
    bool fromItsDirectory;  // started as ./julia-viewer rather than by its full path

    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.what; }
};

class Launch : public RealWindow, public testing::WithParamInterface<LaunchCase> {};

TEST_P(Launch, DrawsTheSamePicture) {
    const LaunchCase& c = GetParam();
    if (c.fromItsDirectory) {
        const std::filesystem::path path(viewerPath);
        ASSERT_NO_FATAL_FAILURE(
            start({c.args, {}, "./" + path.filename().string(), path.parent_path().string()}));
    } else {
        ASSERT_NO_FATAL_FAILURE(start({c.args}));
    }
    placeOnScreen();
    EXPECT_LE(waitForPicture(predictedPicture(800, 800)), edgePixelAllowance);
    EXPECT_EQ(x_session::geometry(x(), window).width, 800);
    EXPECT_EQ(viewer->standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Launch,
    testing::Values(LaunchCase{"arguments GLUT does not know", {"--frobnicate", "picture.png", "-x"}, false},
                    LaunchCase{"started from its own directory", {}, true}));

// ---------------------------------------------------------------- no display

struct NoDisplayCase {
    const char* what;
    std::vector<std::string> argv;  // empty: started with argc == 0
    std::optional<std::string> display;
    std::string expectedDisplayInMessage;

    friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.what; }
};

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {};

// GLUT reports it and ends the process; the viewer adds nothing of its own.
TEST_P(NoDisplay, GlutReportsItAndTheProcessFailsCleanly) {
    const NoDisplayCase& c = GetParam();
    Process viewer(viewerPath, c.argv, Process::Options{c.display, "", -1});
    const std::optional<int> status = viewer.waitFor(10s);
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_FALSE(WCOREDUMP(*status));
    EXPECT_NE(WEXITSTATUS(*status), 0);
    // GLUT names the program by the last component of the name it was started by.
    EXPECT_EQ(viewer.standardError(),
              "freeglut (julia-viewer): failed to open display '" + c.expectedDisplayInMessage + "'\n");
    EXPECT_EQ(viewer.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoDisplay,
    testing::Values(NoDisplayCase{"no DISPLAY", {viewerPath}, std::nullopt, ""},
                    NoDisplayCase{"unreachable -display",
                                  {viewerPath, "-display", ":4095.0"},
                                  std::nullopt,
                                  ":4095.0"},
                    NoDisplayCase{"unreachable DISPLAY", {viewerPath}, ":4095", ":4095"},
                    NoDisplayCase{"started with argc 0", {}, std::nullopt, ""}));

}  // namespace
