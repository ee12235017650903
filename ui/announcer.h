// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes a text heard by a screen reader without moving the focus: an outcome
// such as "Download Completed." that the user did not ask to read. The window
// hands every outcome to announce(); progress lines never come here, since
// the progress bar's value is heard already.
//
// On Linux (AT-SPI) neither road the status line has gets through: Orca drops
// name changes of labels and speaks a name change only for the focused
// object, and Qt 6.4's AT-SPI bridge drops Alert events. What Orca does speak
// is an object of role notification that becomes showing. So the announcer
// is such an object: a widget of the window, of no size, that paints nothing
// and takes neither focus nor clicks, and that announce() names with the text
// and shows anew. Qt passes the showing on, Orca says "notification <text>",
// and the window looks as before. Between announcements it stays shown with
// the last text, so a screen reader that looks at it later finds that.
//
// Elsewhere (Windows, macOS) the status line raises an Alert event for itself
// (StatusLine::announce), which reaches UI Automation on Windows.
//
// Texts handed over in one turn of the event loop make one announcement, of
// the last text. A text that follows later is a new announcement, which a
// screen reader lets interrupt the one before.

#include <QString>
#include <QTimer>
#include <QWidget>

class StatusLine;

class Announcer : public QWidget {
    Q_OBJECT

public:
    // `status_line` shows the texts; `window` is the window they belong to.
    Announcer(StatusLine* status_line, QWidget* window);

    void announce(const QString& text);

private:
    void present();

    StatusLine* status_line;
    QString pending;
    QTimer turn_end;
};
