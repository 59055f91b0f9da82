// What the real-window tests need around the viewer: child processes that die
// with the test, a private Xvfb, and Xlib look-ups and captures of the window.
#pragma once

#include "picture.hpp"

#include <X11/Xlib.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace x_session {

using namespace std::chrono_literals;

// Checks `condition` every `step` until it holds (true) or `timeout` has
// passed (false); it is checked at least once.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout, std::chrono::milliseconds step = 10ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

// Prints "time: WHAT took N ms of its L ms" for a wait that a limit bounds,
// so that a test's log (ctest keeps it in Testing/Temporary/LastTest.log)
// shows how near a loaded machine came to each limit.
void reportTime(const std::string& what, std::chrono::milliseconds took, std::chrono::milliseconds limit);

// The time since `since`, in milliseconds.
inline std::chrono::milliseconds elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A child process, ended and reaped when this object goes, also when the
// test that started it fails; it leads a process group of its own, and what
// it started in that group (a session bus, a compositor's X server) ends
// with it. Its standard output and error go to files that can be read
// once it has ended.
class Process {
public:
    struct Options {
        std::optional<std::string> display;  // DISPLAY for the child; unset when empty
        std::string workingDirectory;        // empty: the test's own
        int extraFd = -1;                    // passed on as the same descriptor number
        // NAME=value added to the test's own. The "= {}" keeps designated
        // initializers that leave it out free of -Wmissing-field-initializers.
        // NOLINTNEXTLINE(readability-redundant-member-init)
        std::vector<std::string> environment = {};
    };

    // argv[0] is both the program to run and the name it is started by; an
    // empty argv starts `program` with no arguments at all (argc == 0).
    Process(const std::string& program, const std::vector<std::string>& argv, const Options& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Sends the signal to it and everything in its process group, and reaps it.
    void kill(int signal);
    // Ends the group: SIGTERM, then SIGKILL for what is left after 5 s.
    void stop();
    // The wait status once the process has ended, or nothing after `timeout`.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    std::string standardOutput() const;
    std::string standardError() const;
    // Processor time it used in all, user and system, once it has ended and
    // been reaped; nothing before.
    std::optional<std::chrono::milliseconds> processorTimeUsed() const { return used_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::optional<std::chrono::milliseconds> used_;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
};

// A program built beside the tests, at `fromHere`: its path from the folder of
// the test program that asks. Only that relative path is compiled in, the same
// in every build tree, so that ccache's kept result serves every clone.
std::string besideThisProgram(const std::string& fromHere);

// Why a test cannot run here: "NAME is not installed" for the first of these
// programs (a path, or a name looked up on PATH) that is not there to run, or
// nothing when all are.
std::optional<std::string> missingPrograms(const std::vector<std::string>& programs);

// The same for Mesa's zink: it draws through Vulkan, here through lavapipe,
// whose driver manifest comes with Debian's mesa-vulkan-drivers.
std::optional<std::string> missingZink();

struct ScreenSize {
    int width = 1024;
    int height = 1024;
};

enum class Server {
    xvfb,           // the suite's own X server
    mutterWayland,  // the XWayland of mutter run as a headless Wayland compositor
};

// A private X server on a display number the server picks itself. Under
// mutterWayland the compositor is also the window manager, and the screen is
// its one virtual monitor. Where the server is not installed nothing is
// started, and missing() says so, for the test to skip.
class PrivateDisplay {
public:
    explicit PrivateDisplay(ScreenSize screen = {}, Server server = Server::xvfb);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::optional<std::string>& missing() const { return missing_; }
    const std::string& name() const { return name_; }
    Display* connection() const { return connection_; }
    // What a client needs besides DISPLAY to be let in (XAUTHORITY=... for
    // XWayland); nothing for Xvfb.
    const std::vector<std::string>& clientEnvironment() const { return clientEnvironment_; }

    // Takes the X server away, as when it crashes or the session ends. The
    // test's own connection is closed first, since Xlib would end the test
    // process on losing it.
    void stopServer();

private:
    void startXvfb(ScreenSize screen);
    void startMutterWayland(ScreenSize screen);

    std::optional<std::string> missing_;
    std::string runtimeDirectory_;  // the compositor's home and XDG_RUNTIME_DIR
    std::optional<Process> server_;
    std::string name_;
    std::vector<std::string> clientEnvironment_;
    Display* connection_ = nullptr;
};

// A window manager on a private Xvfb: "openbox" (stacking), "i3" (tiling),
// "mutter" (GNOME's, compositing) or "xfwm4" (Xfce's, compositing), ready
// once it has announced itself on the root window, maps new windows and, if
// it composites, runs its compositor.
class WindowManager {
public:
    WindowManager(const PrivateDisplay& display, const std::string& name);
    ~WindowManager();
    // What of the manager `name` is not installed, if anything.
    static std::optional<std::string> missing(const std::string& name);
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // From its start until it was ready.
    std::chrono::milliseconds startTime() const { return startTime_; }

private:
    std::string configDirectory_;
    std::optional<Process> process_;
    std::chrono::milliseconds startTime_{0};
};

// Whether mutter can still be an X11 window manager: mutter 50 has no X11
// backend, and its --help no --x11. Asked once per test process.
bool mutterHasX11Backend();

using Image = picture::Image;

// The client window with this title, also inside a window manager's frame,
// waiting up to `timeout` for it. While it waits, `meanwhile` (if any) is
// called every millisecond or so.
std::optional<Window> findWindow(Display* display, const std::string& title, std::chrono::milliseconds timeout,
                                 const std::function<void()>& meanwhile = {});

struct Geometry {
    int x, y, width, height;
};
Geometry geometry(Display* display, Window window);

// The window's pixels, or nothing when it cannot be read (not yet mapped, or
// partly off screen).
std::optional<Image> capture(Display* display, Window window);
// The pixels of `area` of the window, x and y from its top left corner.
std::optional<Image> capture(Display* display, Window window, Geometry area);

// Captures the window until it shows the picture `predicted` gives for the
// size it has (within the edge-pixel allowance), `timeout` has passed or
// `keepTrying` says no. Returns the pixels that differ in the last capture
// (INT_MAX when there was none) and leaves that capture in `lastShot`.
using Prediction = std::function<const Image&(int width, int height)>;
int waitForPicture(Display* display, Window window, const Prediction& predicted, std::chrono::milliseconds timeout,
                   const std::function<bool()>& keepTrying, Image& lastShot);

// What a window manager does when it places or resizes a window.
void moveWindow(Display* display, Window window, int x, int y);
void resizeWindow(Display* display, Window window, int width, int height);

// Has the window's client draw it again, as when it is uncovered, and waits
// until it has: a mark painted into the window goes only when it redraws.
bool exposeAndWaitForRedraw(Display* display, Window window, std::chrono::milliseconds timeout);

// Has the server tell the window's client that a part of it needs drawing,
// as when it is uncovered, without waiting.
void expose(Display* display, Window window);

// Sends what a window manager sends when the user clicks the close button.
void requestClose(Display* display, Window window);

// What a user asks of a window manager, the way a taskbar or pager asks it.
void closeThroughWindowManager(Display* display, Window window);
void minimize(Display* display, Window window);
void activate(Display* display, Window window);
void maximize(Display* display, Window window);

// Waits until the window manager has taken the window on and shows it as an
// icon (its WM_STATE is IconicState).
bool waitForIconic(Display* display, Window window, std::chrono::milliseconds timeout);

// Waits until the window is viewable (true) or unmapped (false).
bool waitForViewable(Display* display, Window window, bool viewable, std::chrono::milliseconds timeout);

// What the OpenGL driver that a client gets on this display with these
// NAME=value additions to the environment reports, as point_probe finds it;
// with `points`, also where it puts single points (point_probe --points).
// Empty strings when the probe failed.
struct Driver {
    std::string renderer;
    std::string version;
    std::string points;
    std::string error;  // the probe's standard error
};
Driver probeDriver(const std::optional<std::string>& display, const std::vector<std::string>& environment,
                   bool points = false);

// Columns and rows of the image that are black from end to end.
int blackLines(const Image& image);

// Keeps a capture for a look: the image as a PNG at `path` (8-bit RGB),
// through libpng. False when it cannot be written.
bool savePng(const Image& image, const std::string& path);

// Resident set size of a process, in KiB.
long residentKiB(pid_t pid);

// Processor time a process has used so far, user and system.
std::chrono::milliseconds processorTime(pid_t pid);

}  // namespace x_session
