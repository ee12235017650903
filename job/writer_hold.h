// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// Keeps a file of ours in use for as long as whoever was handed the hold
// runs. A tool is handed the holds of the files it needs (its name's
// reservation, what it reads and writes of ours) and keeps them open: if the
// program ends while the tool still runs (its window closed mid-download),
// the files stay in use until the tool has ended too, so a later start
// neither takes the name nor sweeps the files away from under it.
//
// On Linux it is an open-file-description lock (F_OFD_SETLK) on the file,
// whose descriptor the tool inherits (start_tool_process()); it does not
// touch QLockFile's flock(), so a reservation's lock file still looks stale
// once the program is gone, and held_elsewhere() is asked before QLockFile
// may remove it. On Windows it is a handle on the file that does not share
// deletion: while anyone holds it, the file cannot be removed, which is what
// QLockFile and the sweep of leftovers find.
class WriterHold {
public:
    ~WriterHold();
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;

    // Whether another process holds the file at `path`. On Windows always
    // false: the file system itself refuses to remove a held file.
    static bool held_elsewhere(const QString& path);

    // Takes the hold of the file at `path`, which must exist; null when none
    // can be had.
    static std::unique_ptr<WriterHold> take(const QString& path);

    // What a tool process is handed to keep the hold: a descriptor, or on
    // Windows a handle.
    qintptr handle() const { return held; }

private:
    explicit WriterHold(qintptr held);

    qintptr held = -1;
};
