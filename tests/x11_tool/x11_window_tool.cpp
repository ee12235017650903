// SPDX-License-Identifier: GPL-3.0-or-later
// Asks a window to close the way a window manager's close button does, for
// tests that run the program under a bare X server where no window manager
// runs: a WM_DELETE_WINDOW message, which the program answers as it likes,
// unlike killing its connection.
//
//   x11_window_tool close WINDOW
//
// Uses the display named by DISPLAY.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc != 3 || std::strcmp(argv[1], "close") != 0) {
        std::fputs("usage: x11_window_tool close WINDOW\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("cannot open the display\n", stderr);
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
