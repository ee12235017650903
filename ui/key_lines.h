// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QtGlobal>

// A line of a status text that must stay in sight when the whole text does
// not fit: a range of the text within one of its lines. A failure names its
// own: the words saying that it failed, the head of the tool's reason, the
// hint on what to do.
struct KeyLine {
    qsizetype start = 0;
    qsizetype length = 0;
    // How many of its first characters stay in sight however little room
    // there is; the rest may be cut, with "…" at the cut.
    qsizetype keep = 0;
    // Lower is more important: when the room runs out, the least important
    // lines are shortened first, then left out.
    int rank = 0;

    bool operator==(const KeyLine&) const = default;
};

using KeyLines = QList<KeyLine>;
