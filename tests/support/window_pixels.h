// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a person sees of the program's window, read off a screenshot of it:
// where its parts are on the fixed 800x460 window and what their colours
// say. For the tests that drive the real program from outside, on Linux and
// under Wine alike.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

namespace window_pixels {

// Where a person points, measured on the program's fixed 800x460 window.
// Each is the middle of a widget at least 40 pixels high, so a font that
// sets text a little taller or shorter still lands inside it.
inline constexpr QPoint url_field{320, 118};
inline constexpr QPoint download_button{400, 183};
inline constexpr QPoint open_folder_button{400, 359};

// The strip of the window that holds the status line, and the one where
// Open Folder appears once a download has completed.
inline constexpr QRect status_strip{60, 288, 680, 36};
inline constexpr QRect open_folder_strip{290, 325, 220, 70};
// The status line's whole room, and the middle row of the progress bar.
inline constexpr QRect status_area{40, 280, 720, 160};
inline constexpr QRect progress_bar_row{70, 278, 660, 1};

// Pixels of the screenshot inside `area` that `matches` accepts.
template <typename Predicate>
inline int count_pixels(const QImage& image, const QRect& area, Predicate matches)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (matches(QColor(image.pixel(x, y))))
                ++count;
        }
    }
    return count;
}

inline bool green(const QColor& c)
{
    return c.green() > 120 && c.red() < 90 && c.blue() < 90;
}

inline bool blue(const QColor& c)
{
    return c.blue() > 180 && c.red() < 90 && c.green() < 90;
}

inline bool dark(const QColor& c)
{
    return c.red() < 70 && c.green() < 70 && c.blue() < 70;
}

inline bool orange(const QColor& c)
{
    return c.red() > 200 && c.green() > 100 && c.green() < 190 && c.blue() < 90;
}

// How far the progress bar is filled, in pixels.
inline int bar_fill(const QImage& window)
{
    return count_pixels(window, progress_bar_row, orange);
}

// A button below the status line, where Open Folder appears after a
// success: its black text and outline.
inline bool shows_offer(const QImage& window)
{
    return count_pixels(window, open_folder_strip, dark) > 200;
}

// Where the button below the status line is seen: the rows from its
// outline's top to its bottom. It stands a line lower under a status of two
// lines than under one, so a test clicks where it sees it.
inline QRect offer_button(const QImage& window)
{
    constexpr QRect below_status{300, 325, 200, 114};
    int top = -1;
    int bottom = -1;
    for (int y = below_status.top(); y <= below_status.bottom(); ++y) {
        if (count_pixels(window, QRect(below_status.left(), y, below_status.width(), 1), dark) > 0) {
            bottom = y;
            if (top < 0)
                top = y;
        }
    }
    return top < 0 ? QRect() : QRect(below_status.left(), top, below_status.width(), bottom - top + 1);
}

// What a person reads as "it worked": the status line in green and the
// Open Folder button below it. A download that is still running shows
// neither, nor does one that failed or was cancelled.
inline bool shows_completion(const QImage& window)
{
    return count_pixels(window, status_strip, green) > 30 && shows_offer(window);
}

inline bool red(const QColor& c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

// The rows of `area` that hold red text.
inline QList<int> red_rows(const QImage& image, const QRect& area)
{
    QList<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (count_pixels(image, QRect(area.left(), y, area.width(), 1), red) > 0)
            rows << y;
    }
    return rows;
}

// How many lines of text `rows` (as red_rows gives them) make: runs of
// rows next to each other.
inline int text_lines(const QList<int>& rows)
{
    int lines = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows.at(i) != rows.at(i - 1) + 1)
            ++lines;
    }
    return lines;
}

inline bool shows_cancellation(const QImage& window)
{
    return count_pixels(window, status_strip, blue) > 30
        && count_pixels(window, open_folder_strip, dark) == 0;
}

} // namespace window_pixels
