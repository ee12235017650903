// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which part of a status text a box of a given width and height shows: the
// text-fitting half of the status line (ui/status_line.h), free of widgets so
// that it can be read and tested on its own.
//
// A text that fits is shown as it is. One that does not is shown as its first
// visual line or two, a line holding only "…", and as many of its last visual
// lines as fit, since a tool puts the reason of a failure at the end. When the
// text names key lines (ui/key_lines.h) and those ends do not show them whole,
// the key lines are shown instead, each cut with "…" to the visual lines it is
// allotted, the least important ones cut first, then left out.
//
// The cost is bounded whatever the text's length: of a long text only the
// lines that may be shown are laid out, a few hundred characters at a time.

#include "ui/key_lines.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>

#include <climits>

// One shown line and the place in the full text it comes from.
struct ShownLine {
    int shown_start = 0;
    int full_start = 0;
    int length = 0;

    bool operator==(const ShownLine&) const = default;
};

struct FittedText {
    // The text to show, its lines joined by '\n'; a line holding only "…"
    // stands for a left-out middle.
    QString shown;
    // Each shown line that comes from the full text, in order; the "…" line
    // has none.
    QList<ShownLine> lines;
};

// The height of a box that has no height limit.
inline constexpr int unlimited_room = INT_MAX / 4;

// `text` fitted into `width` pixels and `room` pixels of height, laid out in
// `font` (word-wrapped, as QFontMetrics::boundingRect measures it).
// `key_lines` are kept in sight, by rank, when the whole does not fit.
FittedText fit_status_text(const QString& text, const KeyLines& key_lines, const QFont& font, int width, int room);

// `at`, moved back by one where it would split a surrogate pair.
qsizetype character_boundary(QStringView text, qsizetype at);
