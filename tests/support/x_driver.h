// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program's window driven from outside, as a person drives it: xdotool's
// pointer and keyboard on the X server the environment names, and
// screenshots taken with ImageMagick's import. For the tests that run the
// real program, on Linux and under Wine alike.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

struct ToolRun {
    int exit_code = -1; // also when it did not start, crashed or did not end in time
    QByteArray out;
};

// Runs a helper program to its end while the event loop keeps turning, so
// that a test's own servers go on serving meanwhile. Its standard error is
// dropped, and it reads nothing.
ToolRun run_tool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments,
                 int timeout_ms = 10'000);

class XDriver {
public:
    // `environment` gives the environment of every helper it runs; it is
    // asked at each run, so it may change between them.
    explicit XDriver(std::function<QProcessEnvironment()> environment);

    ToolRun run(const QString& program, const QStringList& arguments, int timeout_ms = 20'000) const;

    // The first visible window whose whole title is `title`; empty if none.
    QString visible_window(const QString& title) const;
    // Where no window manager hands out the focus, a person's click would.
    void focus(const QString& window) const;
    void click(const QString& window, QPoint at) const;
    void type(const QString& text) const;
    void press(const QString& keys) const;
    // Null when it could not be taken.
    QImage screenshot(const QString& window) const;

private:
    std::function<QProcessEnvironment()> environment;
};
