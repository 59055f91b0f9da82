// The real viewer under real window managers: openbox, a stacking one, i3, a
// tiling one that gives the window a size of its own as soon as it appears,
// xfwm4, Xfce's, with its compositor on, and mutter, GNOME's, both as the X11
// window manager on a private Xvfb (where it still has an X11 backend) and as
// a headless Wayland compositor whose XWayland shows the window.
#include "viewer_window.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string_view>

namespace {

using namespace std::chrono_literals;
using picture::edgePixelAllowance;
using x_session::Server;

struct Desktop {
    const char* name;
    const char* manager;  // on the private Xvfb; none where the compositor manages the windows
    Server server;
    x_session::ScreenSize screen;
    bool tiles;  // gives the window a size of its own

    friend void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }
};

constexpr x_session::ScreenSize square{1024, 1024};
constexpr x_session::ScreenSize fullHd{1920, 1080};

constexpr Desktop openbox{"openbox", "openbox", Server::xvfb, square, false};
constexpr Desktop openboxFullHd{"openbox on 1920 x 1080", "openbox", Server::xvfb, fullHd, false};
constexpr Desktop i3{"i3", "i3", Server::xvfb, square, true};
constexpr Desktop i3FullHd{"i3 on 1920 x 1080", "i3", Server::xvfb, fullHd, true};
constexpr Desktop xfwm4{"xfwm4", "xfwm4", Server::xvfb, square, false};
constexpr Desktop xfwm4FullHd{"xfwm4 on 1920 x 1080", "xfwm4", Server::xvfb, fullHd, false};
constexpr Desktop mutterX11{"mutter on X11", "mutter", Server::xvfb, fullHd, false};
constexpr Desktop mutterWayland{"mutter on Wayland, through XWayland", nullptr, Server::mutterWayland, fullHd, false};

// A test name's part from a description: "i3 on 1920 x 1080" as
// "i3_on_1920_x_1080", so that a case keeps its name when others are added.
std::string nameOf(const std::string& description) {
    std::string name;
    for (const char c : description) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

std::string desktopName(const testing::TestParamInfo<Desktop>& info) {
    return nameOf(info.param.name);
}

// "bbbxw" as "b3 x1 w1".
std::string runs(const std::string& sequence) {
    std::string out;
    for (std::size_t i = 0; i < sequence.size();) {
        const std::size_t end = sequence.find_first_not_of(sequence[i], i);
        const std::size_t length = (end == std::string::npos ? sequence.size() : end) - i;
        if (!out.empty()) {
            out += ' ';
        }
        out += sequence[i];
        out += std::to_string(length);
        i += length;
    }
    return out;
}

// Where a frame drawn for another size than the window's shows in it.
enum class Anchor { lowerLeft, upperLeft };

// Pixels of the capture off from the picture for an earlier size placed at
// this corner of the window, black where it does not reach.
int offFromEarlier(const x_session::Image& shot, const x_session::Image& earlier, Anchor anchor) {
    const int down = anchor == Anchor::lowerLeft ? earlier.height - shot.height : 0;
    int differing = 0;
    for (int row = 0; row < shot.height; ++row) {
        const int from = row + down;
        for (int column = 0; column < shot.width; ++column) {
            const bool inside = from >= 0 && from < earlier.height && column < earlier.width;
            const std::uint32_t expected = inside ? earlier.at(from, column) : picture::blackPixel;
            differing += shot.at(row, column) != expected;
        }
    }
    return differing;
}

// A frame drawn while the window's size changed again (i3 tiles a window,
// then gives it its title bar) is the whole picture for a size the window
// was given before, until the frame GLUT then asks for. It has that size's
// viewport, and shows from the window's lower left corner when the driver
// had already sized its buffer for the new size, from the upper left when it
// had not: then the buffer of the size before is put at the window's origin.
bool drawnForAnEarlierSize(const x_session::Image& shot, const std::set<std::pair<int, int>>& sizesGiven,
                           const x_session::Prediction& wholePicture) {
    for (const auto& [width, height] : sizesGiven) {
        if (width == shot.width && height == shot.height) {
            continue;
        }
        const x_session::Image& earlier = wholePicture(width, height);
        for (const Anchor anchor : {Anchor::lowerLeft, Anchor::upperLeft}) {
            if (offFromEarlier(shot, earlier, anchor) <= edgePixelAllowance) {
                return true;
            }
        }
    }
    return false;
}

class UnderWindowManager : public ViewerWindow {
protected:
    explicit UnderWindowManager(const Desktop& on) : ViewerWindow(on.screen, on.server), desktop(on) {}

    void SetUp() override {
        ViewerWindow::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (desktop.manager != nullptr) {
            if (const auto missing = x_session::WindowManager::missing(desktop.manager)) {
                GTEST_SKIP() << *missing;
            }
            if (desktop.manager == std::string_view("mutter") && !x_session::mutterHasX11Backend()) {
                GTEST_SKIP() << "this mutter has no X11 backend (no --x11 in its --help)";
            }
            manager.emplace(display, desktop.manager);
            std::cout << desktop.manager << " started in " << manager->startTime().count() << " ms\n";
        }
    }

    x_session::Geometry size() const { return x_session::geometry(x(), window); }

    // Starts the viewer and from then on notes every size its window is given.
    void launch(const std::vector<std::string>& args) {
        // Every size counts, also those a manager gives before the window can
        // be found by its title: each new top-level window is watched from
        // its creation on.
        const Window root = DefaultRootWindow(x());
        XSelectInput(x(), root, SubstructureNotifyMask);
        std::map<Window, std::pair<int, int>> created;
        const auto watchNewWindows = [&] {
            for (XEvent event; XCheckTypedWindowEvent(x(), root, CreateNotify, &event);) {
                XSelectInput(x(), event.xcreatewindow.window, StructureNotifyMask);
                created[event.xcreatewindow.window] = {event.xcreatewindow.width, event.xcreatewindow.height};
            }
            XFlush(x());
        };
        ASSERT_NO_FATAL_FAILURE(start({args, {}, viewerPath, {}, watchNewWindows}));
        XSelectInput(x(), root, NoEventMask);
        XSelectInput(x(), window, StructureNotifyMask);
        const x_session::Geometry g = size();
        sizesGiven = {{g.width, g.height}};
        if (const auto at = created.find(window); at != created.end()) {
            sizesGiven.insert(at->second);
        }
        ++starts;
    }

    // Keeps a wrong capture as a PNG in the test's working directory, named
    // after the test, the start and the capture's size, with a note
    // of the sizes the window was given beside it. Returns the PNG's name.
    std::string keep(const Image& shot) {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace_if(
            name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
        name +=
            "_start" + std::to_string(starts) + "_" + std::to_string(shot.width) + "x" + std::to_string(shot.height);
        std::ofstream note(name + ".txt");
        note << "capture " << shot.width << " x " << shot.height << "; sizes the window was given:";
        for (const auto& [width, height] : sizesGiven) {
            note << " " << width << "x" << height;
        }
        note << "\n";
        return x_session::savePng(shot, name + ".png") ? name + ".png" : "(not written)";
    }

    // What the captures of one start showed, in order.
    struct Watched {
        // Per capture b: black, w: the whole picture, s: the whole picture
        // drawn for a size the manager changed during the frame, x: wrong.
        std::string sequence;
        int wrong = 0;
        int firstWrongDiffering = 0;            // pixels off in the first wrong capture
        std::string kept;                       // the PNG of the first wrong capture
        std::chrono::milliseconds wrongFor{0};  // from a wrong capture to the next right one, summed
        std::chrono::milliseconds took{0};      // from the start of the watch to its end
        bool whole() const { return !sequence.empty() && sequence.back() == 'w'; }
        bool right() const { return wrong == 0 && whole(); }

        friend std::ostream& operator<<(std::ostream& os, const Watched& w) {
            os << runs(w.sequence) << " in " << w.took.count() << " ms";
            if (w.wrong > 0) {
                os << "; " << w.wrong << " wrong captures (the first with " << w.firstWrongDiffering
                   << " pixels off, kept as " << w.kept << "), wrong for " << w.wrongFor.count() << " ms";
            }
            return os << (w.whole() ? "" : "; never the whole picture");
        }
    };

    bool drawnForAnEarlierSize(const Image& shot) {
        return ::drawnForAnEarlierSize(
            shot, sizesGiven, [&](int width, int height) -> const Image& { return wholePicture(width, height); });
    }

    // Captures the window as fast as the server hands it over, from the
    // moment it can be read until it shows the whole picture.
    Watched watchUntilWhole(std::chrono::seconds timeout) {
        Watched seen;
        const auto started = std::chrono::steady_clock::now();
        auto wrongSince = std::chrono::steady_clock::time_point::max();  // max: not wrong now
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!seen.whole() && std::chrono::steady_clock::now() < deadline && viewer->running()) {
            for (XEvent event; XCheckTypedWindowEvent(x(), window, ConfigureNotify, &event);) {
                sizesGiven.insert({event.xconfigure.width, event.xconfigure.height});
            }
            const auto shot = x_session::capture(x(), window);
            if (!shot) {
                std::this_thread::sleep_for(1ms);  // not viewable yet
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            lastShot = *shot;
            char mark = 'b';
            int differing = 0;
            // Until the first frame's clear the window shows what the server
            // put there: under mutter 48 one pixel of its frame's colour was
            // seen. Such a capture, before any black one and with no blue in
            // it, is no picture of the viewer's.
            const bool drawnBefore = seen.sequence.find_first_not_of('u') != std::string::npos;
            const auto isBlack = [](std::uint32_t p) { return p == picture::blackPixel; };
            const auto isBlue = [](std::uint32_t p) { return p == picture::bluePixel; };
            const bool allBlack = std::all_of(shot->rgb.begin(), shot->rgb.end(), isBlack);
            const bool anyBlue = std::any_of(shot->rgb.begin(), shot->rgb.end(), isBlue);
            if (!allBlack && !drawnBefore && !anyBlue) {
                mark = 'u';
            } else if (!allBlack) {
                differing = picture::differingPixels(*shot, wholePicture(shot->width, shot->height));
                mark = differing <= edgePixelAllowance ? 'w' : drawnForAnEarlierSize(*shot) ? 's' : 'x';
            }
            if (mark == 'x') {
                if (seen.wrong++ == 0) {
                    seen.firstWrongDiffering = differing;
                    seen.kept = keep(*shot);
                }
                wrongSince = std::min(wrongSince, now);
            }
            if (mark != 'x' && wrongSince < now) {
                seen.wrongFor += std::chrono::duration_cast<std::chrono::milliseconds>(now - wrongSince);
                wrongSince = std::chrono::steady_clock::time_point::max();
            }
            seen.sequence += mark;
        }
        seen.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        return seen;
    }

    const Desktop desktop;
    std::optional<x_session::WindowManager> manager;
    std::set<std::pair<int, int>> sizesGiven;
    int starts = 0;
};

class OnDesktop : public UnderWindowManager, public testing::WithParamInterface<Desktop> {
protected:
    OnDesktop() : UnderWindowManager(GetParam()) {}
};

using AnyDesktop = OnDesktop;

TEST_P(AnyDesktop, StartShowsTheWholePictureAndCloseEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch({}));
    // Seen up to 5.0 s (xfwm4) with a 2-thread CPU load beside the suite at
    // -j 2: 6x.
    const Watched seen = watchUntilWhole(30s);
    x_session::reportTime("the whole picture under " + std::string(desktop.name), seen.took, 30s);
    std::cout << "captures: " << seen << "\n";
    EXPECT_TRUE(seen.right()) << seen;
    const x_session::Geometry g = size();
    std::cout << desktop.name << " gave the window " << g.width << " x " << g.height << "\n";
    if (desktop.tiles) {
        EXPECT_NE(g.width, 800) << "the window was left at the size the viewer asked for";
    } else {
        EXPECT_EQ(g.width, 800);
        EXPECT_EQ(g.height, 800);
    }

    const auto closed = std::chrono::steady_clock::now();
    x_session::closeThroughWindowManager(x(), window);
    // Seen up to 0.36 s with a 2-thread CPU load beside the suite: 28x.
    const std::optional<int> status = viewer->waitFor(10s);
    ASSERT_TRUE(status) << "still running 10 s after the window manager closed the window";
    x_session::reportTime("exit after the manager's close", x_session::elapsedSince(closed), 10s);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(viewer->standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Managers, AnyDesktop, testing::Values(openbox, i3, i3FullHd, xfwm4, mutterX11, mutterWayland),
                         desktopName);

using StackingDesktop = OnDesktop;

TEST_P(StackingDesktop, MinimizeRestoreAndMaximizeShowTheWholePicture) {
    ASSERT_NO_FATAL_FAILURE(start({{}}));
    ASSERT_LE(waitForWholePicture(), edgePixelAllowance);

    // Seen up to 0.34 s minimizing, 76 ms restoring, 1.1 s maximizing and
    // 2.5 s for a picture after one, with a 2-thread CPU load beside the
    // suite at -j 2: 4x and more.
    x_session::minimize(x(), window);
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(x_session::waitForIconic(x(), window, 5s)) << "not minimized";
    x_session::reportTime("minimized", x_session::elapsedSince(asked), 5s);
    x_session::activate(x(), window);
    asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(x_session::waitForViewable(x(), window, true, 5s)) << "not restored";
    x_session::reportTime("restored", x_session::elapsedSince(asked), 5s);
    EXPECT_LE(waitForWholePicture(10s), edgePixelAllowance) << "after restoring";
    EXPECT_EQ(lastShot.width, 800);

    x_session::maximize(x(), window);
    asked = std::chrono::steady_clock::now();
    x_session::waitUntil([&] { return size().width != 800; }, 5s);
    x_session::reportTime("maximized", x_session::elapsedSince(asked), 5s);
    const x_session::Geometry maximized = size();
    std::cout << desktop.name << " maximized the window to " << maximized.width << " x " << maximized.height << "\n";
    ASSERT_GT(maximized.width, 800) << "not maximized";
    // The picture stretched to the new size, predicted at that size.
    EXPECT_LE(waitForWholePicture(10s), edgePixelAllowance) << "after maximizing";
    EXPECT_EQ(lastShot.width, maximized.width);
    EXPECT_EQ(lastShot.height, maximized.height);
}

// On a 1920 x 1080 screen the maximized window is larger than the grid: the
// points grow to fill it.
INSTANTIATE_TEST_SUITE_P(Managers, StackingDesktop,
                         testing::Values(openbox, openboxFullHd, xfwm4, xfwm4FullHd, mutterX11, mutterWayland),
                         desktopName);

// Starts where a window manager changes the window's size before the first
// frame is shown. The fault they catch came in most but not all trials, so
// each case starts the viewer several times on one display. The window is
// captured as fast as the server allows from the moment it can be read until
// it shows the whole picture: a corner of the picture, even for one capture
// before a replay corrects it, is a wrong start.
struct TrialsCase {
    Desktop desktop;
    bool iconic;  // start with -iconic, then restore
    int trials;

    friend void PrintTo(const TrialsCase& c, std::ostream* os) {
        *os << c.desktop.name << (c.iconic ? ", -iconic then restored" : ", a normal start");
    }
};

class Trials : public UnderWindowManager, public testing::WithParamInterface<TrialsCase> {
protected:
    Trials() : UnderWindowManager(GetParam().desktop) {}
};

TEST_P(Trials, EveryCaptureIsBlackOrTheWholePicture) {
    const TrialsCase& c = GetParam();
    int wrong = 0;
    for (int trial = 1; trial <= c.trials; ++trial) {
        ASSERT_NO_FATAL_FAILURE(launch(c.iconic ? std::vector<std::string>{"-iconic"} : std::vector<std::string>{}));
        if (c.iconic) {
            // Seen up to 0.21 s under that load: 48x.
            auto since = std::chrono::steady_clock::now();
            ASSERT_TRUE(x_session::waitForIconic(x(), window, 10s)) << "trial " << trial << ": not iconic";
            x_session::reportTime("iconic", x_session::elapsedSince(since), 10s);
            // Restored the way a user would: later, once the viewer has
            // settled down to wait for events.
            since = std::chrono::steady_clock::now();
            ASSERT_TRUE(waitUntilIdle()) << "trial " << trial << ": the viewer kept busy";
            x_session::reportTime("the viewer idle", x_session::elapsedSince(since), idleLimit);
            x_session::activate(x(), window);
        }
        // A wrong picture may stay wrong, so give up on it sooner than usual:
        // seen up to 5.0 s (i3) with a 2-thread CPU load beside the suite at
        // -j 2: 3x.
        constexpr auto watchLimit = 15s;
        const Watched seen = watchUntilWhole(watchLimit);
        x_session::reportTime("the whole picture in a trial", seen.took, watchLimit);
        std::cout << "trial " << trial << ": " << seen << "; sizes given:";
        for (const auto& [width, height] : sizesGiven) {
            std::cout << " " << width << "x" << height;
        }
        std::cout << "\n";
        if (!seen.right()) {
            ++wrong;
            ADD_FAILURE() << "trial " << trial << " at " << lastShot.width << " x " << lastShot.height << ": " << seen;
        }
        viewer.reset();
        // Until the window has gone, a search for the next one could find it.
        ASSERT_TRUE(x_session::waitUntil([&] { return !x_session::findWindow(x(), "Julia", 0ms); }, 10s))
            << "trial " << trial << ": the window stayed after its viewer ended";
    }
    std::cout << testing::PrintToString(c) << ": " << wrong << " of " << c.trials << " starts showed a wrong picture\n";
}

std::string trialsName(const testing::TestParamInfo<TrialsCase>& info) {
    return nameOf(info.param.desktop.name) + (info.param.iconic ? "_iconic" : "");
}

INSTANTIATE_TEST_SUITE_P(Starts, Trials,
                         testing::Values(TrialsCase{openbox, true, 8}, TrialsCase{i3, false, 12},
                                         TrialsCase{i3FullHd, false, 12}, TrialsCase{xfwm4, false, 12},
                                         TrialsCase{xfwm4FullHd, true, 8}),
                         trialsName);

}  // namespace

namespace {

// ---------------------------------------------------------------- frames between sizes

// The window's pixels if it showed `earlier` from `down` rows below its top
// edge, black where that does not reach.
x_session::Image placed(const x_session::Image& earlier, int width, int height, int down) {
    x_session::Image shot{width, height,
                          std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                                     picture::blackPixel)};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < std::min(width, earlier.width); ++column) {
            if (row + down >= 0 && row + down < earlier.height) {
                shot.at(row, column) = earlier.at(row + down, column);
            }
        }
    }
    return shot;
}

struct BetweenCase {
    const char* what;
    picture::Distortion distortion;
    int drawnHeight;  // the picture's height
    int down;         // rows of it above the window's top edge
    bool accepted;
};

// The forms a frame drawn for a size given before takes, and only those: the
// same comparison rejects that picture cropped elsewhere, shifted, mirrored
// or wrongly coloured, and a picture for a size never given.
TEST(FramesBetweenSizes, OnlyAnEarlierSizesWholePictureAtACornerIsAccepted) {
    const picture::PointRule rule{picture::Rasterizer::llvmpipe, picture::Ties::awayFromZero};
    constexpr int width = 800;
    constexpr int height = 784;  // now; 800 x 800 before
    const std::set<std::pair<int, int>> given{{800, 800}, {width, height}};
    std::map<std::pair<int, int>, x_session::Image> pictures;
    const x_session::Prediction whole = [&](int w, int h) -> const x_session::Image& {
        auto [at, made] = pictures.try_emplace({w, h});
        if (made) {
            at->second = picture::predicted(w, h, rule);
        }
        return at->second;
    };
    using picture::Distortion;
    const BetweenCase cases[] = {
        {"from the upper left", Distortion::none, 800, 0, true},
        {"from the lower left", Distortion::none, 800, 16, true},
        {"cropped in the middle", Distortion::none, 800, 8, false},
        {"one row lower", Distortion::none, 800, -1, false},
        {"for a size never given", Distortion::none, 790, 0, false},
        {"mirrored", Distortion::mirrored, 800, 0, false},
        {"shifted by one pixel", Distortion::shiftedOnePixel, 800, 16, false},
        {"black from 36 on", Distortion::blackFrom36, 800, 0, false},
    };
    for (const BetweenCase& c : cases) {
        const x_session::Image drawn = picture::predicted(width, c.drawnHeight, rule, c.distortion);
        const x_session::Image shot = placed(drawn, width, height, c.down);
        EXPECT_EQ(drawnForAnEarlierSize(shot, given, whole), c.accepted) << c.what;
    }
}

// A resize while a frame is being drawn, as a tiling manager's second
// configure can come: the frame ends up shown for the size before, then GLUT
// draws the new size. Captured as fast as the server allows, every capture is
// black, the whole picture, or the whole picture of the other size.
constexpr Desktop bare{"no window manager", nullptr, Server::xvfb, {1024, 1024}, false};

class ResizeDuringAFrame : public UnderWindowManager {
protected:
    ResizeDuringAFrame() : UnderWindowManager(bare) {}
};

TEST_F(ResizeDuringAFrame, ShowsOnlyWholePicturesOfTheSizesGiven) {
    ASSERT_NO_FATAL_FAILURE(launch({"-geometry", "+0+0"}));
    const Watched first = watchUntilWhole(30s);  // seen up to 3.7 s under that load
    x_session::reportTime("the whole picture with no manager", first.took, 30s);
    ASSERT_TRUE(first.right()) << first;
    int height = 800;
    for (int resize = 1; resize <= 6; ++resize) {
        // The redraw takes a few hundred milliseconds: the resize comes inside it.
        x_session::expose(x(), window);
        std::this_thread::sleep_for(std::chrono::milliseconds{20 * resize});
        height = height == 800 ? 784 : 800;
        x_session::resizeWindow(x(), window, 800, height);
        const Watched seen = watchUntilWhole(20s);  // seen up to 1.7 s under that load
        x_session::reportTime("the whole picture after a resize", seen.took, 20s);
        std::cout << "resize " << resize << ": " << seen << "\n";
        EXPECT_TRUE(seen.right()) << "resize " << resize << ": " << seen;
        EXPECT_EQ(lastShot.height, height);
    }
}

}  // namespace
