// The real viewer under real window managers on a private Xvfb: openbox, a
// stacking one, and i3, a tiling one that gives the window a size of its own
// as soon as it appears.
#include "viewer_window.hpp"

#include <sys/wait.h>

#include <iostream>

namespace {

using namespace std::chrono_literals;
using picture::edgePixelAllowance;

class UnderWindowManager : public ViewerWindow {
protected:
    void startManager(const std::string& name) { manager.emplace(display, name); }

    x_session::Geometry size() const { return x_session::geometry(x(), window); }

    // Waits until the viewer has used no processor time for 200 ms.
    bool waitUntilIdle() {
        auto used = x_session::processorTime(viewer->pid());
        auto quietSince = std::chrono::steady_clock::now();
        return x_session::waitUntil(
            [&] {
                const auto now = x_session::processorTime(viewer->pid());
                if (now != used) {
                    used = now;
                    quietSince = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quietSince >= 200ms;
            },
            10s, 20ms);
    }

    std::optional<x_session::WindowManager> manager;
};

class EitherManager : public UnderWindowManager, public testing::WithParamInterface<const char*> {};

TEST_P(EitherManager, StartShowsTheWholePictureAndCloseEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(startManager(GetParam()));
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    const int differing = waitForWholePicture();
    report("edge_pixels", differing, lastShot);
    EXPECT_LE(differing, edgePixelAllowance);
    const x_session::Geometry g = size();
    std::cout << GetParam() << " gave the window " << g.width << " x " << g.height << "\n";
    if (std::string(GetParam()) == "openbox") {
        EXPECT_EQ(g.width, 800);
        EXPECT_EQ(g.height, 800);
    } else {
        EXPECT_NE(g.width, 800) << "i3 left the window at the size the viewer asked for";
    }

    x_session::closeThroughWindowManager(x(), window);
    const std::optional<int> status = viewer->waitFor(2s);
    ASSERT_TRUE(status) << "still running 2 s after the window manager closed the window";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(viewer->standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Managers, EitherManager, testing::Values("openbox", "i3"));

using Openbox = UnderWindowManager;

TEST_F(Openbox, MinimizeRestoreAndMaximizeShowTheWholePicture) {
    ASSERT_NO_FATAL_FAILURE(startManager("openbox"));
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    ASSERT_LE(waitForWholePicture(), edgePixelAllowance);

    x_session::minimize(x(), window);
    ASSERT_TRUE(x_session::waitForViewable(x(), window, false, 5s)) << "not minimized";
    x_session::activate(x(), window);
    ASSERT_TRUE(x_session::waitForViewable(x(), window, true, 5s)) << "not restored";
    EXPECT_LE(waitForWholePicture(10s), edgePixelAllowance) << "after restoring";
    EXPECT_EQ(lastShot.width, 800);

    x_session::maximize(x(), window);
    x_session::waitUntil([&] { return size().width != 800; }, 5s);
    const x_session::Geometry maximized = size();
    ASSERT_GT(maximized.width, 800) << "not maximized";
    // The picture stretched to the new size, predicted at that size.
    EXPECT_LE(waitForWholePicture(10s), edgePixelAllowance) << "after maximizing";
    EXPECT_EQ(lastShot.width, maximized.width);
    EXPECT_EQ(lastShot.height, maximized.height);
}

// Starts where a window manager changes the window's size before the first
// frame is shown. The fault they catch came in most but not all trials, so
// each case starts the viewer several times on one display.
struct TrialsCase {
    const char* what;
    const char* manager;
    bool iconic;  // start with -iconic, then restore
    int trials;

    friend void PrintTo(const TrialsCase& c, std::ostream* os) { *os << c.what; }
};

class Trials : public UnderWindowManager, public testing::WithParamInterface<TrialsCase> {};

TEST_P(Trials, EveryStartShowsTheWholePicture) {
    const TrialsCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startManager(c.manager));
    int wrong = 0;
    for (int trial = 1; trial <= c.trials; ++trial) {
        ASSERT_NO_FATAL_FAILURE(start({c.iconic ? std::vector<std::string>{"-iconic"} : std::vector<std::string>{}}));
        if (c.iconic) {
            ASSERT_TRUE(x_session::waitForIconic(x(), window, 10s)) << "trial " << trial << ": not iconic";
            // Restored the way a user would: later, once the viewer has
            // settled down to wait for events.
            ASSERT_TRUE(waitUntilIdle()) << "trial " << trial << ": the viewer kept busy";
            x_session::activate(x(), window);
            ASSERT_TRUE(x_session::waitForViewable(x(), window, true, 5s)) << "trial " << trial << ": not restored";
        }
        // A wrong picture stays wrong, so give up on it sooner than usual.
        const int differing = waitForWholePicture(10s);
        if (differing > edgePixelAllowance) {
            ++wrong;
            ADD_FAILURE() << "trial " << trial << ": " << differing << " of " << lastShot.width << " x "
                          << lastShot.height << " pixels differ";
        }
        viewer.reset();
        // Until the window has gone, a search for the next one could find it.
        while (x_session::findWindow(x(), "Julia", 0ms)) {
            std::this_thread::sleep_for(10ms);
        }
    }
    std::cout << c.what << ": " << wrong << " of " << c.trials << " starts showed a wrong picture\n";
}

INSTANTIATE_TEST_SUITE_P(Starts, Trials,
                         testing::Values(TrialsCase{"openbox, -iconic then restored", "openbox", true, 8},
                                         TrialsCase{"i3, a normal start", "i3", false, 12}));

}  // namespace
