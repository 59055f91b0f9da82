// A test fixture around the real viewer on a private Xvfb: start it, find its
// window, wait until the window shows the predicted picture.
#pragma once

#include <gtest/gtest.h>

#include "picture.hpp"
// Last: Xlib defines macros such as None that clash with names in the others.
#include "x_session.hpp"

#include <iostream>
#include <map>

inline const std::string viewerPath = x_session::besideThisProgram(JULIA_VIEWER_PATH);

class ViewerWindow : public testing::Test {
protected:
    using Image = x_session::Image;

    explicit ViewerWindow(x_session::ScreenSize screen = {}, x_session::Server server = x_session::Server::xvfb)
        : display(screen, server) {}

    Display* x() const { return display.connection(); }

    // Without its X server the test cannot run here: skipped, with the reason.
    void SetUp() override {
        if (display.missing()) {
            GTEST_SKIP() << *display.missing();
        }
    }

    struct Start {
        std::vector<std::string> args;
        // The "= {}" keeps designated initializers that leave these out free
        // of -Wmissing-field-initializers.
        // NOLINTNEXTLINE(readability-redundant-member-init)
        std::vector<std::string> environment = {};
        std::string argv0 = viewerPath;  // the name it is started by
        // NOLINTNEXTLINE(readability-redundant-member-init)
        std::string workingDirectory = {};
        // Called often until the window is found.
        // NOLINTNEXTLINE(readability-redundant-member-init)
        std::function<void()> whileWaiting = {};
    };

    // Starts the viewer and waits for its window. The first start of a test
    // asks the driver the viewer gets which point rule it follows.
    void start(const Start& how) {
        std::vector<std::string> argv{how.argv0};
        argv.insert(argv.end(), how.args.begin(), how.args.end());
        std::vector<std::string> environment = display.clientEnvironment();
        environment.insert(environment.end(), how.environment.begin(), how.environment.end());
        if (!rule) {
            const x_session::Driver driver = x_session::probeDriver(display.name(), environment);
            rule = picture::pointRuleFor(driver.renderer, driver.version);
            ASSERT_TRUE(rule) << "no point rule for the driver \"" << driver.renderer << "\", \"" << driver.version
                              << "\"; probe's stderr: " << driver.error;
        }
        viewer.emplace(viewerPath, argv,
                       x_session::Process::Options{display.name(), how.workingDirectory, -1, environment});
        const auto started = std::chrono::steady_clock::now();
        const auto found = x_session::findWindow(x(), "Julia", windowLimit, how.whileWaiting);
        ASSERT_TRUE(found) << "no window titled Julia; stderr: " << viewer->standardError();
        x_session::reportTime("the viewer's window appeared", x_session::elapsedSince(started), windowLimit);
        window = *found;
    }

    // GLUT leaves its window at (-1, -1), one pixel off screen, for a window
    // manager to place; without one, place it so that all of it can be read.
    void placeOnScreen() { x_session::moveWindow(x(), window, 0, 0); }

    // The picture predicted at this size for the driver's rule.
    Image prediction(int width, int height, picture::Distortion distortion = picture::Distortion::none) const {
        return picture::predicted(width, height, *rule, distortion);
    }

    // Waits until the window shows the predicted picture (within the
    // allowance) and returns the number of pixels that still differ. The
    // 30 s: seen up to 4.4 s at 800 x 800 with a 2-thread CPU load beside the
    // suite at -j 2: 6x.
    int waitForPicture(const Image& predicted, std::chrono::seconds timeout = std::chrono::seconds{30}) {
        return waitFor([&](int, int) -> const Image& { return predicted; }, timeout);
    }

    // The same for the whole picture at whatever size the window has now, as
    // a window manager may change it.
    int waitForWholePicture(std::chrono::seconds timeout = std::chrono::seconds{30}) {
        return waitFor([&](int width, int height) -> const Image& { return wholePicture(width, height); }, timeout);
    }

    // The predicted picture at this size, made once per size.
    const Image& wholePicture(int width, int height) {
        auto [at, made] = predictions.try_emplace({width, height});
        if (made) {
            at->second = prediction(width, height);
        }
        return at->second;
    }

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
                return std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds{200};
            },
            idleLimit, std::chrono::milliseconds{20});
    }

    bool redraw() {
        const auto started = std::chrono::steady_clock::now();
        const bool redrawn = x_session::exposeAndWaitForRedraw(x(), window, redrawLimit);
        x_session::reportTime("a redraw", x_session::elapsedSince(started), redrawLimit);
        return redrawn;
    }

    // Seen up to 3.1 s (softpipe's first window) with a 2-thread CPU load
    // beside the suite at -j 2: 3x.
    static constexpr std::chrono::seconds windowLimit{10};
    // Seen up to 0.3 s under that load: 30x.
    static constexpr std::chrono::seconds idleLimit{10};
    // Up to the end of the frame before, on one rasterizer thread: seen up to
    // 3.4 s under that load: 4x.
    static constexpr std::chrono::seconds redrawLimit{15};

    x_session::PrivateDisplay display;
    std::optional<x_session::Process> viewer;
    Window window = 0;
    Image lastShot;
    std::optional<picture::PointRule> rule;

private:
    int waitFor(const x_session::Prediction& prediction, std::chrono::seconds timeout) {
        const auto running = [&] { return viewer->running(); };
        const auto started = std::chrono::steady_clock::now();
        const int differing = x_session::waitForPicture(x(), window, prediction, timeout, running, lastShot);
        x_session::reportTime(
            "the picture at " + std::to_string(lastShot.width) + " x " + std::to_string(lastShot.height),
            x_session::elapsedSince(started), timeout);
        return differing;
    }

    std::map<std::pair<int, int>, Image> predictions;
};

inline void report(const char* what, int differing, const x_session::Image& shot) {
    testing::Test::RecordProperty(what, differing);
    std::cout << what << ": " << differing << " of " << shot.rgb.size() << " pixels differ from the prediction\n";
}
