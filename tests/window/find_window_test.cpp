// The scripts' window finder beside a client that creates and destroys
// windows without pause, as Wine does while it starts: a window listed by one
// request may be gone by the next, and a finder that lets Xlib's default
// handler see that error dies on it. JULIA_FINDER runs the same searches with
// another command (a shell command line that prints the window's id), such as
// xdotool's search, to see how it fares.
#include <gtest/gtest.h>

// Last: Xlib defines macros such as Bool that clash with names in GoogleTest.
#include "x_session.hpp"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX's, not in <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;
using x_session::PrivateDisplay;
using x_session::Process;

const std::string finderPath = x_session::besideThisProgram(JULIA_FIND_WINDOW_PATH);

// A client of its own, in a child process, that creates and destroys
// windows, a parent with a child of its own each, until it is ended.
class WindowChurn {
public:
    explicit WindowChurn(const std::string& display) {
        pid_ = fork();
        if (pid_ == 0) {
            Display* connection = XOpenDisplay(display.c_str());
            if (connection == nullptr) {
                _exit(1);
            }
            const Window root = DefaultRootWindow(connection);
            for (;;) {
                const Window parent = XCreateSimpleWindow(connection, root, 0, 0, 10, 10, 0, 0, 0);
                XCreateSimpleWindow(connection, parent, 0, 0, 5, 5, 0, 0, 0);
                XStoreName(connection, parent, "short-lived");
                // At the bottom of the stack, so that a walk, which goes from
                // the bottom up, meets it before the window it looks for.
                XLowerWindow(connection, parent);
                // A round trip between: the server handles a client's
                // requests in batches, and in one batch the window would be
                // gone before another client could list it.
                XSync(connection, False);
                XDestroyWindow(connection, parent);
                XFlush(connection);
            }
        }
    }
    ~WindowChurn() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    WindowChurn(const WindowChurn&) = delete;
    WindowChurn& operator=(const WindowChurn&) = delete;

    // Still creating and destroying: it has not ended on an error of its own.
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

TEST(FindWindow, EverySearchFindsTheWindowWhileOthersVanishDuringTheWalk) {
    PrivateDisplay display;
    if (display.missing()) {
        GTEST_SKIP() << *display.missing();
    }
    Display* connection = display.connection();
    const Window julia = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 100, 100, 0, 0, 0);
    XStoreName(connection, julia, "Julia");
    XMapWindow(connection, julia);
    XSync(connection, False);

    const char* other = std::getenv("JULIA_FINDER");
    const std::string command = other != nullptr ? other : finderPath + " Julia 10";
    std::cout << "finder: " << command << "\n";

    WindowChurn churn(display.name());
    constexpr int searches = 300;
    int found = 0;
    long passedOver = 0;
    std::map<std::string, int> failures;
    for (int i = 0; i < searches; ++i) {
        Process finder("/bin/sh", {"/bin/sh", "-c", command}, Process::Options{display.name(), "", -1});
        const std::optional<int> status = finder.waitFor(30s);
        const std::string out = finder.standardOutput();
        const std::string error = finder.standardError();
        // The finder's count of errors it passed over: the proof that the
        // churn does make windows vanish during a walk.
        const std::string counted = "passed over ";
        if (const std::size_t at = error.find(counted); at != std::string::npos) {
            passedOver += std::strtol(error.c_str() + at + counted.size(), nullptr, 10);
        }
        if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
            std::strtoul(out.c_str(), nullptr, 0) == julia) {
            ++found;
        } else {
            ++failures[error.substr(0, error.find('\n'))];
        }
    }
    std::cout << found << " of " << searches << " searches found the window; they passed over " << passedOver
              << " X errors of windows that vanished\n";
    for (const auto& [error, count] : failures) {
        std::cout << count << " failed searches: " << error << "\n";
    }
    EXPECT_TRUE(churn.running()) << "the client that creates and destroys windows ended early";
    EXPECT_EQ(found, searches);
    EXPECT_GT(passedOver, 0) << "no window vanished during a walk: the test provoked no race";
}

TEST(FindWindow, CommandLineAndTimeout) {
    PrivateDisplay display;
    if (display.missing()) {
        GTEST_SKIP() << *display.missing();
    }
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{"Julia", "0"}, 1, "find_window: no window titled Julia within 0 s\n"},
        {{"Julia"}, 2, "usage: find_window TITLE SECONDS [X Y]\n"},
        {{"Julia", "soon"}, 2, "usage: find_window TITLE SECONDS [X Y]\n"},
        {{"Julia", "1", "0"}, 2, "usage: find_window TITLE SECONDS [X Y]\n"},
        {{"Julia", "1", "0", "y"}, 2, "usage: find_window TITLE SECONDS [X Y]\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{finderPath};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Process finder(finderPath, argv, Process::Options{display.name(), "", -1});
        const std::optional<int> status = finder.waitFor(10s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.status) << c.arguments.size();
        EXPECT_EQ(finder.standardError(), c.error);
    }
}

TEST(FindWindow, MovesTheWindowItFindsAndPassesOverUnmappedOnes) {
    PrivateDisplay display;
    if (display.missing()) {
        GTEST_SKIP() << *display.missing();
    }
    Display* connection = display.connection();
    const Window root = DefaultRootWindow(connection);
    // An unmapped window of the same title first in the stacking order.
    const Window hidden = XCreateSimpleWindow(connection, root, 0, 0, 100, 100, 0, 0, 0);
    XStoreName(connection, hidden, "Julia");
    const Window shown = XCreateSimpleWindow(connection, root, -1, -1, 100, 100, 0, 0, 0);
    XStoreName(connection, shown, "Julia");
    XMapWindow(connection, shown);
    XSync(connection, False);

    Process finder(finderPath, {finderPath, "Julia", "10", "0", "0"}, Process::Options{display.name(), "", -1});
    const std::optional<int> status = finder.waitFor(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << finder.standardError();
    EXPECT_EQ(std::strtoul(finder.standardOutput().c_str(), nullptr, 0), shown);
    const x_session::Geometry placed = x_session::geometry(connection, shown);
    EXPECT_EQ(placed.x, 0);
    EXPECT_EQ(placed.y, 0);
}

}  // namespace
