// The window tests' picture comparison for a viewer that another process has
// started on $DISPLAY (script/windows: the Windows build under Wine). Finds
// the window titled "Julia", waits until it shows the predicted 800 x 800
// picture, shows that the comparison would reject a picture drawn wrongly,
// then sends the window the close request a window manager sends. Exits 0
// only if the picture matched.
#include "picture.hpp"
#include "x_session.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using picture::differingPixels;
using picture::edgePixelAllowance;

// Wine starts slowly, and the first frame computes the whole picture.
constexpr auto pictureTimeout = 60s;

bool check(Display* display) {
    const auto window = x_session::findWindow(display, "Julia", pictureTimeout);
    if (!window) {
        std::fprintf(stderr, "no window titled Julia\n");
        return false;
    }
    const x_session::Geometry placed = x_session::geometry(display, *window);
    // Where nothing has placed it on screen, place it there as the window
    // tests do, so that all of it can be read.
    if (placed.x < 0 || placed.y < 0) {
        x_session::moveWindow(display, *window, 0, 0);
    }

    // The driver the viewer's process gets on this display, as the window
    // tests ask it.
    const char* displayName = std::getenv("DISPLAY");
    const x_session::Driver driver =
        x_session::probeDriver(displayName != nullptr ? std::optional<std::string>(displayName) : std::nullopt, {});
    const std::optional<picture::PointRule> rule = picture::pointRuleFor(driver.renderer, driver.version);
    if (!rule) {
        std::fprintf(stderr, "no point rule for the driver \"%s\", \"%s\"\n", driver.renderer.c_str(),
                     driver.version.c_str());
        return false;
    }
    const x_session::Image predicted = picture::predicted(800, 800, *rule);
    x_session::Image shot;
    const int differing = x_session::waitForPicture(
        display, *window, [&](int, int) -> const x_session::Image& { return predicted; }, pictureTimeout,
        [] { return true; }, shot);
    if (shot.rgb.empty()) {
        std::fprintf(stderr, "the window could not be captured\n");
        return false;
    }
    const x_session::Geometry shown = x_session::geometry(display, *window);
    std::printf("window: %d x %d at (%d, %d)\n", shown.width, shown.height, shown.x, shown.y);
    std::printf("%d of %zu pixels differ from the prediction (%d allowed)\n", differing, shot.rgb.size(),
                edgePixelAllowance);
    bool ok = shot.width == 800 && shot.height == 800 && differing <= edgePixelAllowance;

    for (const auto& [name, distortion] : picture::distortions) {
        const int wrong = differingPixels(shot, picture::predicted(800, 800, *rule, distortion));
        std::printf("against the picture %s: %d pixels differ\n", name, wrong);
        ok = ok && wrong > 4 * edgePixelAllowance;
    }

    x_session::requestClose(display, *window);
    return ok;
}

}  // namespace

int main() {
    // A capture of a window that is not fully on screen fails instead of
    // ending the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const bool ok = check(display);
    XCloseDisplay(display);
    return ok ? 0 : 1;
}
