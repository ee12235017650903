// SPDX-License-Identifier: GPL-3.0-or-later
// Waits until the program's window shows progress: orange in its progress
// bar (the rows where the bar lies in the window's fixed 800x460, under
// Wine and on Linux), and prints the moment it saw it, in nanoseconds of
// the system clock (CLOCK_REALTIME), so that a script can take it from the
// moment it pressed Download. Reads the window straight from the X server a
// few hundred times a second, far finer than a screenshot tool.
//
//   bench_bar_wait WINDOW TIMEOUT_MS
//
// Exits 1, printing nothing, when the time runs out. Uses DISPLAY.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// The bar's rows and its fill colour (tests/support/window_pixels.h).
constexpr int left = 70, top = 274, width = 660, height = 20;

bool orange(unsigned long pixel, const XImage& image)
{
    const auto channel = [&](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((pixel >> shift) & mask);
    };
    const int red = channel(image.red_mask), green = channel(image.green_mask), blue = channel(image.blue_mask);
    return red > 200 && green > 100 && green < 190 && blue < 90;
}

long long now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: bench_bar_wait WINDOW TIMEOUT_MS\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("cannot open the display\n", stderr);
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const long long deadline = now_ns() + std::atoll(argv[2]) * 1'000'000LL;
    while (now_ns() < deadline) {
        if (XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap)) {
            int seen = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    seen += orange(XGetPixel(image, x, y), *image);
            }
            XDestroyImage(image);
            if (seen >= 3) {
                std::printf("%lld\n", now_ns());
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
}
