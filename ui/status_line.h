// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's status line: one label for every text the program and its
// tools report. Those texts come from outside (addresses, video titles, the
// tool's error lines), so they are shown as plain text, character for
// character, and a screen reader hears exactly what is shown.
//
// The line never grows taller than the room the window gives it (its maximum
// height): fit_status_text (ui/status_fit.h) decides what of a text it shows,
// keeping a failure's key lines (ui/key_lines.h) in sight, and the line paints
// that. A shortened line has the whole text as its tooltip and accessible
// description (of a text over 8 KiB or 128 lines, its first and last 4 KiB or
// 64 lines around a line saying how much is left out), and Copy copies from
// the whole text, however long.
//
// A short text looks, pixel for pixel, as a centred word-wrapped QLabel of the
// same font and margins; only while the user selects in it is it painted by
// QLabel's own text control.

#include "ui/key_lines.h"
#include "ui/status_fit.h"

#include <QLabel>
#include <QList>
#include <QString>

class QAction;

class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `text`, fitted into the width and maximum height. QLabel::text()
    // is what is shown; full_text() is what was given. `key_lines` are kept in
    // sight, in this order of importance, when the whole does not fit.
    void set_full_text(const QString& text, const KeyLines& key_lines = {});
    QString full_text() const { return whole; }
    // True while the shown text leaves part of the full text out or breaks
    // it at other places than the full text does.
    bool is_fitted() const { return text() != whole; }

    // The room the window has for the line: sets the maximum height and fits
    // the text into it again.
    void set_height_limit(int height);

    // Raises an Alert accessibility event for the line, so that a screen
    // reader may speak it while the focus is on another widget. For
    // outcomes, not for progress lines. How far it gets depends on Qt's
    // bridge: Qt 6.4 on Windows plays the alert sound, and its AT-SPI bridge
    // on Linux does not pass Alert on at all.
    void announce();

    // What Copy puts on the clipboard: the part of the full text the
    // selection spans, the hidden middle included; the whole text when
    // nothing or everything shown is selected.
    QString text_to_copy() const;
    QAction* copy_action() const { return copy; }
    QAction* select_all_action() const { return select_all; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();
    int text_width() const;
    int text_room() const;
    QSize plain_size_for_width(int width) const;
    static QString readable_excerpt(const QString& text);
    int full_position(int shown_position, bool is_end) const;
    void copy_to_clipboard() const;

    QString whole;
    KeyLines key_lines;
    // The tooltip's and the description's text: `whole`, or its two ends if
    // it is too long to read there.
    QString readable;
    QList<ShownLine> shown_lines;
    int fitted_width = -1;
    bool holds_text = false;
    QAction* copy = nullptr;
    QAction* select_all = nullptr;
};
