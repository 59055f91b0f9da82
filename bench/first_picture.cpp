// The desktop viewer's side of the web page's benchmark (script/web bench):
// how long from the process start to the picture on screen, and from a
// resize of the window to the picture drawn again at the new size, on
// $DISPLAY with no window manager. A picture is on screen when a pixel of its
// blue field is blue: the first frame shows black until every point is drawn.
// Prints one line per run, in milliseconds: "first MS redraw MS".
//   first_picture VIEWER RUNS
#include "window_finder.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The window's size before and after the resize, and a pixel in the blue
// field near the top right of each picture.
constexpr int firstWidth = 800;
constexpr int resizedWidth = 1000;
constexpr int height = 800;
constexpr unsigned long blue = 0x0000FF;

int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

bool isBlue(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const bool result = (XGetPixel(image, 0, 0) & 0xFFFFFF) == blue;
    XDestroyImage(image);
    return result;
}

// Waits up to a minute for the pixel to turn blue; the time it did, or none.
std::optional<Clock::time_point> whenBlue(Display* display, Window window, int x, int y) {
    const auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline) {
        if (isBlue(display, window, x, y)) {
            return Clock::now();
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool run(Display* display, char* viewer) {
    char* argv[] = {viewer, nullptr};
    pid_t pid = 0;
    const auto started = Clock::now();
    if (posix_spawn(&pid, viewer, nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", viewer);
        return false;
    }
    bool ok = false;
    std::optional<Window> window;
    while (!window && Clock::now() - started < 60s) {
        window = window_finder::find(display, "Julia", true);
        if (!window) {
            std::this_thread::sleep_for(1ms);
        }
    }
    const auto shown = window ? whenBlue(display, *window, firstWidth - 10, 10) : std::nullopt;
    if (shown) {
        const auto resized = Clock::now();
        XResizeWindow(display, *window, resizedWidth, height);
        XFlush(display);
        const auto redrawn = whenBlue(display, *window, resizedWidth - 10, 10);
        if (redrawn) {
            std::printf("first %.1f redraw %.1f\n", milliseconds(*shown - started), milliseconds(*redrawn - resized));
            ok = true;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "no picture from %s within a minute\n", viewer);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long runs = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    if (runs < 1 || *end != '\0') {
        std::fprintf(stderr, "usage: first_picture VIEWER RUNS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    // A window can go between being found and being read.
    XSetErrorHandler(ignoreError);
    for (long i = 0; i < runs; ++i) {
        if (!run(display, argv[1])) {
            return 1;
        }
    }
    return 0;
}
