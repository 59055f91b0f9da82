// What the X screen on $DISPLAY shows in a rectangle, as raw 8-bit RGB, rows
// from the top, on standard output: script/web reads WebKit's windows off
// the screen with it, only the rectangle asked for, where a dump of the whole
// screen, cut and converted by other programs, cost far more.
// Exits 0 once it is written, 1 when the screen cannot be read there, 2 on
// a wrong command line.
//   screen_rgb X Y WIDTH HEIGHT
#include "x_session.hpp"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A whole number from 0 to 65535, or -1.
int coordinate(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value < 1 << 16 ? static_cast<int>(value) : -1;
}

// An X error (a rectangle off the screen) fails the capture, not the program.
int failedCall(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int values[4] = {-1, -1, -1, -1};
    for (int i = 0; argc == 5 && i < 4; ++i) {
        values[i] = coordinate(argv[i + 1]);
    }
    const x_session::Geometry area{values[0], values[1], values[2], values[3]};
    if (argc != 5 || area.x < 0 || area.y < 0 || area.width < 1 || area.height < 1) {
        std::fprintf(stderr, "usage: screen_rgb X Y WIDTH HEIGHT\n");
        return 2;
    }
    XSetErrorHandler(failedCall);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "screen_rgb: cannot open the display '%s'\n", XDisplayName(nullptr));
        return 1;
    }
    const auto shot = x_session::capture(display, DefaultRootWindow(display), area);
    XCloseDisplay(display);
    if (!shot) {
        std::fprintf(stderr, "screen_rgb: cannot read %d x %d at %d, %d of the screen\n", area.width, area.height,
                     area.x, area.y);
        return 1;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(3 * shot->rgb.size());
    for (const std::uint32_t pixel : shot->rgb) {
        bytes.insert(bytes.end(), {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                   static_cast<unsigned char>(pixel)});
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
