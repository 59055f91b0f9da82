// The real viewer in a real window: real freeglut and Mesa's software OpenGL
// on a private Xvfb. Where a window manager would act (placing, resizing,
// closing the window), the test does what it would do, through Xlib.
#include "viewer.hpp"
#include "viewer_window.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using picture::differingPixels;
using picture::edgePixelAllowance;
using x_session::Image;
using x_session::Process;

using RealWindow = ViewerWindow;

// ---------------------------------------------------------------- cases

TEST_F(RealWindow, FirstFrameShowsThePredictedPicture) {
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    placeOnScreen();
    const Image predicted = prediction(800, 800);
    const int differing = waitForPicture(predicted);
    report("edge_pixels", differing, lastShot);
    EXPECT_LE(differing, edgePixelAllowance);
    EXPECT_EQ(lastShot.width, 800);
    EXPECT_EQ(lastShot.height, 800);

    // The same comparison would reject the picture drawn wrongly.
    for (const auto& [name, distortion] : picture::distortions) {
        const int wrong = differingPixels(lastShot, prediction(800, 800, distortion));
        EXPECT_GT(wrong, 4 * edgePixelAllowance) << name;
        std::cout << name << ": " << wrong << " pixels differ\n";
    }
    EXPECT_EQ(viewer->standardOutput(), "");
    EXPECT_EQ(viewer->standardError(), "");
}

TEST_F(RealWindow, SizeRequestFollowsTheGeometryOption) {
    ASSERT_NO_FATAL_FAILURE(start({{"-geometry", "300x200+40+30"}}));
    const Image predicted = prediction(800, 800);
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
    ASSERT_LE(waitForPicture(prediction(800, 800)), edgePixelAllowance);

    x_session::resizeWindow(x(), window, 500, 300);
    const int differing = waitForPicture(prediction(500, 300), 20s);  // seen up to 3.7 s under that load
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
    // The first ten redraws are a warm-up: under load the driver reached its
    // working set later (once on Debian 13 at most 147,196 KiB over them and
    // 149,580 KiB over the last ten, where alone it holds 149.3 MB from the
    // first ten on).
    highestOver(10);
    const long before = highestOver(10);
    highestOver(20);
    const long after = highestOver(10);
    std::cout << "resident memory: at most " << before << " KiB over redraws 11 to 20, " << after
              << " KiB over the last 10 of 50\n";
    EXPECT_LE(after - before, 2048) << "KiB grown over 50 redraws";
    EXPECT_LE(waitForPicture(prediction(500, 300), 5s), edgePixelAllowance);
}

TEST_F(RealWindow, CloseButtonEndsTheProcessWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    placeOnScreen();
    ASSERT_LE(waitForPicture(prediction(800, 800)), edgePixelAllowance);

    x_session::requestClose(x(), window);
    const auto closed = std::chrono::steady_clock::now();
    constexpr auto limit = 2s;  // seen up to 56 ms with a 2-thread CPU load beside the suite: 35x
    const std::optional<int> status = viewer->waitFor(limit);
    ASSERT_TRUE(status) << "still running " << limit.count() << " s after the close request";
    x_session::reportTime("exit after the close button", x_session::elapsedSince(closed), limit);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Sizes across the one past which one-pixel points no longer reach every
// column and row, and far beyond it; then back to where the picture is
// today's. The screen is 4K, so that every size can be read whole.
class LargeWindow : public ViewerWindow {
protected:
    LargeWindow() : ViewerWindow({3840, 2160}) {}
};

TEST_F(LargeWindow, PictureFillsTheWindowAtEverySize) {
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{1000, 1000}, {1001, 1001}, {1002, 1002}, {1280, 1024}, {1920, 1080},
                          {3840, 2160}, {3000, 150},  {120, 2100},  {800, 800}};
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    placeOnScreen();
    ASSERT_LE(waitForPicture(prediction(800, 800)), edgePixelAllowance);
    for (const auto& [width, height] : sizes) {
        x_session::resizeWindow(x(), window, width, height);
        const Image predicted = prediction(width, height);
        // Seen up to 4.6 s (3840 x 2160) with a 2-thread CPU load beside the suite: 4x.
        const int differing = waitForPicture(predicted, 20s);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        report(("edge_pixels_" + size).c_str(), differing, lastShot);
        EXPECT_LE(differing, edgePixelAllowance) << size;
        EXPECT_EQ(lastShot.width, width);
        EXPECT_EQ(lastShot.height, height);
        // One-pixel points would have left the stripes, and the comparison
        // sees them; up to 1000 pixels they are the same picture.
        const int striped = differingPixels(lastShot, prediction(width, height, picture::Distortion::onePixelPoints));
        std::cout << size << " with one-pixel points: " << striped << " pixels differ\n";
        if (std::max(width, height) > julia::sampleSteps) {
            EXPECT_GT(striped, 4 * edgePixelAllowance) << size;
        } else {
            EXPECT_EQ(striped, differing) << size;
        }
    }
    EXPECT_EQ(viewer->standardError(), "");
}

// ---------------------------------------------------------------- every rasterizer

// Mesa's three software rasterizers, chosen as a user would choose them.
struct RasterizerCase {
    const char* name;
    std::vector<std::string> environment;
    picture::Rasterizer rasterizer;

    friend void PrintTo(const RasterizerCase& c, std::ostream* os) { *os << c.name; }
};

// A screen that holds every size whole, and a runtime directory of the
// test's own, which lavapipe's Vulkan wants.
class Rasterizers : public ViewerWindow, public testing::WithParamInterface<RasterizerCase> {
protected:
    Rasterizers() : ViewerWindow({5120, 3200}) {
        std::string pattern = std::filesystem::temp_directory_path() / "julia-rasterizer-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            runtimeDirectory = pattern;
        }
        environment = GetParam().environment;
        environment.push_back("XDG_RUNTIME_DIR=" + runtimeDirectory);
    }
    void SetUp() override {
        ViewerWindow::SetUp();
        if (const auto missing = x_session::missingZink();
            !IsSkipped() && GetParam().rasterizer == picture::Rasterizer::zink && missing) {
            GTEST_SKIP() << *missing;
        }
    }
    ~Rasterizers() override {
        viewer.reset();
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDirectory, ignored);
    }

    std::string runtimeDirectory;
    std::vector<std::string> environment;
};

// The model against the driver's own placing of single points, probed at
// every 1/1024 pixel across whole pixels and at both edges of the window.
TEST_P(Rasterizers, ModelPutsSinglePointsWhereTheDriverDoes) {
    std::vector<std::string> withDisplay = display.clientEnvironment();
    withDisplay.insert(withDisplay.end(), environment.begin(), environment.end());
    const x_session::Driver driver = x_session::probeDriver(display.name(), withDisplay, true);
    const std::optional<picture::PointRule> found = picture::pointRuleFor(driver.renderer, driver.version);
    ASSERT_TRUE(found) << "no point rule for \"" << driver.renderer << "\", \"" << driver.version
                       << "\": " << driver.error;
    ASSERT_EQ(found->rasterizer, GetParam().rasterizer) << driver.renderer;
    // and any frame the driver lost and the probe drew again
    std::cout << driver.renderer << ", " << driver.version << "\n" << driver.error;

    constexpr int side = 64;  // the probe's window
    std::istringstream lines(driver.points);
    int probed = 0;
    int differing = 0;
    int size = 0;
    char axis = 0;
    int k = 0;
    picture::Span seen{};
    while (lines >> size >> axis >> k >> seen.first >> seen.last) {
        ++probed;
        const picture::Span span = picture::covered(axis == 'c' ? picture::Axis::columns : picture::Axis::rows,
                                                    static_cast<float>(k) / 1024, size, *found);
        picture::Span model{std::max(span.first, 0), std::min(span.last, side - 1)};
        if (model.first > model.last) {
            model = {0, -1};
        }
        if ((model.first != seen.first || model.last != seen.last) && ++differing <= 10) {
            ADD_FAILURE() << "size " << size << " at " << k << "/1024 " << (axis == 'c' ? "across" : "down")
                          << ": the driver " << seen.first << ".." << seen.last << ", the model " << model.first << ".."
                          << model.last;
        }
    }
    // Six sizes, two axes, 7170 positions each.
    EXPECT_EQ(probed, 6 * 2 * 7170) << driver.error;
    EXPECT_EQ(differing, 0) << "of " << probed;
}

// The viewer's picture to the pixel, at the sizes where the point size
// changes, where a rule one size too small left a black column or row, and
// at common screens.
TEST_P(Rasterizers, PictureIsTheModelsToThePixel) {
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{800, 800},  {1001, 1001}, {1002, 1002}, {1920, 1080},
                          {3001, 300}, {300, 3001},  {5001, 200},  {3840, 2160}};
    // On screen from the start: softpipe ends the process on a window partly
    // off screen, as GLUT leaves it.
    ASSERT_NO_FATAL_FAILURE(start({{"-geometry", "+0+0"}, environment}));
    ASSERT_EQ(rule->rasterizer, GetParam().rasterizer);
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        if (width != 800) {
            x_session::resizeWindow(x(), window, width, height);
        }
        // softpipe at 3840 x 2160: seen up to 24 s with a 2-thread CPU load
        // beside the suite: 3x.
        const int differing = waitForPicture(prediction(width, height), 75s);
        report(("edge_pixels_" + size).c_str(), differing, lastShot);
        EXPECT_LE(differing, edgePixelAllowance) << size;
        EXPECT_EQ(lastShot.width, width);
        EXPECT_EQ(lastShot.height, height);
        // The set touches no edge: a column or row all black is a gap.
        EXPECT_EQ(x_session::blackLines(lastShot), 0) << size;
    }
    EXPECT_EQ(viewer->standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Mesa, Rasterizers,
                         testing::Values(RasterizerCase{"llvmpipe", {}, picture::Rasterizer::llvmpipe},
                                         RasterizerCase{"softpipe",
                                                        {"GALLIUM_DRIVER=softpipe", "LIBGL_ALWAYS_SOFTWARE=1"},
                                                        picture::Rasterizer::softpipe},
                                         RasterizerCase{"zink",
                                                        {"MESA_LOADER_DRIVER_OVERRIDE=zink", "LIBGL_ALWAYS_SOFTWARE=1"},
                                                        picture::Rasterizer::zink}),
                         [](const testing::TestParamInfo<RasterizerCase>& param) {
                             return std::string(param.param.name);
                         });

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
        ASSERT_NO_FATAL_FAILURE(start({c.args, {}, "./" + path.filename().string(), path.parent_path().string()}));
    } else {
        ASSERT_NO_FATAL_FAILURE(start({c.args}));
    }
    placeOnScreen();
    EXPECT_LE(waitForPicture(prediction(800, 800)), edgePixelAllowance);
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
    const auto started = std::chrono::steady_clock::now();
    constexpr auto limit = 10s;  // seen up to 0.14 s with a 2-thread CPU load beside the suite
    const std::optional<int> status = viewer.waitFor(limit);
    ASSERT_TRUE(status) << "still running";
    x_session::reportTime("exit without a display", x_session::elapsedSince(started), limit);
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
                    NoDisplayCase{"unreachable -display", {viewerPath, "-display", ":4095.0"}, std::nullopt, ":4095.0"},
                    NoDisplayCase{"unreachable DISPLAY", {viewerPath}, ":4095", ":4095"},
                    NoDisplayCase{"started with argc 0", {}, std::nullopt, ""}));

// ---------------------------------------------------------------- hostile command lines

// A command line is either taken, and the window shows the whole picture at
// 800 x 800, or refused by GLUT with its message and a non-zero status. It
// never ends the process by a signal.
struct HostileCase {
    const char* what;
    std::vector<std::string> args;
    std::string glutRefusal;  // empty: the window shows the picture

    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }
};

class Hostile : public RealWindow, public testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, CommandLineGivesThePictureOrGlutsRefusal) {
    const HostileCase& c = GetParam();
    if (!c.glutRefusal.empty()) {
        Process refused(
            viewerPath,
            [&] {
                std::vector<std::string> argv{viewerPath};
                argv.insert(argv.end(), c.args.begin(), c.args.end());
                return argv;
            }(),
            Process::Options{display.name(), "", -1});
        const auto started = std::chrono::steady_clock::now();
        constexpr auto limit = 10s;  // seen up to 0.1 s with a 2-thread CPU load beside the suite
        const std::optional<int> status = refused.waitFor(limit);
        ASSERT_TRUE(status) << "still running";
        x_session::reportTime("GLUT's refusal", x_session::elapsedSince(started), limit);
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_NE(WEXITSTATUS(*status), 0);
        EXPECT_EQ(refused.standardError(), "freeglut (julia-viewer): " + c.glutRefusal + "\n");
        return;
    }
    ASSERT_NO_FATAL_FAILURE(start({c.args}));
    placeOnScreen();
    EXPECT_LE(waitForPicture(prediction(800, 800)), edgePixelAllowance);
    const x_session::Geometry g = x_session::geometry(x(), window);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 800);
    ASSERT_TRUE(viewer->running()) << "ended with wait status " << *viewer->waitFor(0ms);
    EXPECT_EQ(viewer->standardError(), "");
}

const std::string hundredKilobytes(std::size_t{100} * 1024, 'g');

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Hostile,
    testing::Values(
        HostileCase{"huge geometry", {"-geometry", "99999999x99999999"}, ""},
        HostileCase{"geometry overflowing 32 bits", {"-geometry", "4294967297x4294967297+4294967297+1"}, ""},
        HostileCase{"zero geometry", {"-geometry", "0x0"}, ""},
        HostileCase{"geometry without numbers", {"-geometry", "x"}, ""},
        HostileCase{"negative zero position", {"-geometry", "-0-0"}, ""},
        HostileCase{"far negative position", {"-geometry", "-99999999-99999999"}, ""},
        HostileCase{"malformed position", {"-geometry", "+-5"}, ""},
        HostileCase{"geometry of 100 kB", {"-geometry", hundredKilobytes}, ""},
        HostileCase{"repeated options",
                    {"-geometry", "300x300", "-geometry", "500x500+10+10", "-iconic", "-iconic"},
                    ""},
        HostileCase{"an argument of 100 kB", {hundredKilobytes}, ""},
        HostileCase{"-display without a value", {"-display"}, "-display parameter must be followed by display name"},
        HostileCase{"-geometry without a value",
                    {"-geometry"},
                    "-geometry parameter must be followed by window geometry settings"},
        HostileCase{"display name of 100 kB",
                    {"-display", hundredKilobytes},
                    "failed to open display '" + hundredKilobytes + "'"}));

// ---------------------------------------------------------------- lost X server

struct LostServerCase {
    const char* what;
    bool duringFirstFrame;  // or once the picture is shown and the viewer idles
    // Xlib notices the loss at the viewer's next call to it: at once when
    // idle, once the frame's computation is done during the first frame, which
    // takes seconds in a build without optimization (CMAKE_BUILD_TYPE=None
    // and no flags).
    std::chrono::seconds limit;
    // Of the viewer's processor time after the loss: what load cannot
    // stretch, unlike the time until its end.
    std::chrono::milliseconds processorLimit;

    friend void PrintTo(const LostServerCase& c, std::ostream* os) { *os << c.what; }
};

class LostServer : public RealWindow, public testing::WithParamInterface<LostServerCase> {};

TEST_P(LostServer, ViewerEndsSoonAfter) {
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    placeOnScreen();
    if (GetParam().duringFirstFrame) {
        // After start-up the first frame is all the work there is: once the
        // viewer has spent 100 ms on it, it is inside it (the frame takes
        // several times that).
        const auto busySince = x_session::processorTime(viewer->pid());
        const auto started = std::chrono::steady_clock::now();
        constexpr auto frameLimit = 10s;  // seen up to 0.43 s under that load: 23x
        ASSERT_TRUE(x_session::waitUntil([&] { return x_session::processorTime(viewer->pid()) - busySince >= 100ms; },
                                         frameLimit, 5ms))
            << "the first frame did not start";
        x_session::reportTime("100 ms of the first frame", x_session::elapsedSince(started), frameLimit);
    } else {
        ASSERT_LE(waitForPicture(prediction(800, 800)), edgePixelAllowance);
        ASSERT_TRUE(redraw());
        // The redraw is under way once its first pixels show: idle is when
        // it is done.
        const auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntilIdle()) << "the viewer kept busy";
        x_session::reportTime("the viewer idle", x_session::elapsedSince(since), idleLimit);
    }
    const auto usedBefore = x_session::processorTime(viewer->pid());
    display.stopServer();
    const auto lost = std::chrono::steady_clock::now();
    const std::optional<int> status = viewer->waitFor(GetParam().limit);
    ASSERT_TRUE(status) << "still running " << GetParam().limit.count() << " s after the X server went away";
    x_session::reportTime("exit after the X server went away", x_session::elapsedSince(lost), GetParam().limit);
    const auto usedAfter = *viewer->processorTimeUsed() - usedBefore;
    x_session::reportTime("processor time after the X server went away", usedAfter, GetParam().processorLimit);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_NE(WEXITSTATUS(*status), 0);
    EXPECT_LE(usedAfter, GetParam().processorLimit);
}

INSTANTIATE_TEST_SUITE_P(Moments, LostServer,
                         // Seen with a 2-thread CPU load beside them: 0.35 s and
                         // 0.1 s of processor time during the first frame (1.7 s
                         // in a build without optimization), 98 ms and 38 ms
                         // when idle.
                         testing::Values(LostServerCase{"during the first frame", true, 10s, 5s},
                                         LostServerCase{"when idle", false, 1s, 300ms}));

}  // namespace
