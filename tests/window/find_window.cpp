// The scripts' way to find the viewer's window (script/lib/capture,
// script/windows): waits up to SECONDS for a viewable window titled TITLE on
// $DISPLAY and prints its id; with X and Y, first moves it there, as a window
// manager places a window, since GLUT's window sits one pixel off screen
// where there is none. Says on standard error how many errors of windows
// that vanished during its walks it passed over. Exits 1 when no such window
// appeared in time, 2 on a wrong command line or when the display cannot be
// opened.
//   find_window TITLE SECONDS [X Y]
#include "window_finder.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

std::optional<long> number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<long> seconds = argc == 3 || argc == 5 ? number(argv[2]) : std::nullopt;
    const std::optional<long> x = argc == 5 ? number(argv[3]) : std::nullopt;
    const std::optional<long> y = argc == 5 ? number(argv[4]) : std::nullopt;
    if (!seconds || *seconds < 0 || (argc == 5 && (!x || !y))) {
        std::fprintf(stderr, "usage: find_window TITLE SECONDS [X Y]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "find_window: cannot open the display\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);
    std::optional<Window> window;
    while (!(window = window_finder::find(display, argv[1], true)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window_finder::errorsPassedOver() > 0) {
        std::fprintf(stderr, "find_window: passed over %d X errors of windows that vanished while it walked\n",
                     window_finder::errorsPassedOver());
    }
    if (!window) {
        std::fprintf(stderr, "find_window: no window titled %s within %ld s\n", argv[1], *seconds);
        XCloseDisplay(display);
        return 1;
    }
    if (x) {
        XMoveWindow(display, *window, static_cast<int>(*x), static_cast<int>(*y));
        XSync(display, False);
    }
    std::printf("0x%lx\n", *window);
    XCloseDisplay(display);
    return 0;
}
