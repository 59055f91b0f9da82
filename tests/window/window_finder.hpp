// Finding a window by its title on a live X display, where other clients may
// create and destroy windows at any moment (Wine does while it starts). The
// walk lists each window's children and then asks about each child; a child
// gone in between answers with an X error, which Xlib's default handler would
// make the end of the process. Here such a child is passed over. Xlib only,
// so that script/lib/capture can build the finder on its own.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace window_finder {

// How many X errors the walks have passed over so far in this process.
inline int& errorsPassedOver() {
    static int count = 0;
    return count;
}

namespace detail {

inline int passOver(Display*, XErrorEvent*) {
    ++errorsPassedOver();
    return 0;
}

inline bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

inline std::optional<Window> findBelow(Display* display, Window parentWindow, const std::string& title,
                                       bool viewableOnly) {
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(display, parentWindow, &root, &parent, &children, &count) == 0) {
        return found;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        bool named = false;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            named = title == name;
            XFree(name);
        }
        // The deepest window of that name: mutter 48 frames a window in one
        // of its own that carries the client's title.
        found = findBelow(display, children[i], title, viewableOnly);
        if (!found && named && (!viewableOnly || viewable(display, children[i]))) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace detail

// The client window titled `title`, also inside a window manager's frame;
// with `viewableOnly`, only one that is mapped and shown. Errors from windows
// that vanish during the walk are passed over whatever error handler the
// process has; that handler is back in place when this returns.
inline std::optional<Window> find(Display* display, const std::string& title, bool viewableOnly = false) {
    // Errors of requests sent before the walk are the caller's.
    XSync(display, False);
    const auto previous = XSetErrorHandler(detail::passOver);
    const std::optional<Window> found = detail::findBelow(display, DefaultRootWindow(display), title, viewableOnly);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

}  // namespace window_finder
