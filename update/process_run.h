// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs a short-lived program from a worker thread: its own process group
// (ended whole), a time limit, what it prints kept up to a cap, and Cancel
// reaching it while it runs.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class Cancellation;

struct ProcessResult {
    enum class End { Exited, FailedToStart, Crashed, TimedOut };
    End end = End::FailedToStart;
    int exit_code = -1;
    QByteArray output; // standard output, up to the cap
    QString error;     // why it failed to start, crashed or was ended

    bool succeeded() const { return end == End::Exited && exit_code == 0; }
};

// Throws UpdateStop{Canceled} when cancelled while the program runs (after
// ending it).
ProcessResult run_process(const QString& program, const QStringList& arguments, int time_limit_ms,
                          Cancellation& cancellation, qsizetype output_cap = 1024 * 1024);

// The first line `tool --version` prints, trimmed; none when it cannot be
// run, fails, or says nothing within the time limit.
std::optional<QString> printed_version(const QString& tool, int time_limit_ms, Cancellation& cancellation);
