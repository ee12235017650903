// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "job/background_answer.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <compare>
#include <optional>

// yt-dlp names its releases by date ("2023.03.04", a nightly adds a fourth
// part: "2024.01.01.232512"). Video sites change every few weeks, so a
// release much older than that is the likely cause of a failure.

// The day `version_output` (what `yt-dlp --version` printed) names; none
// when it is empty, more than one line or not a date. A nightly counts as
// released on its date.
std::optional<QDate> release_date(const QString& version_output);

// How two of yt-dlp's versions stand, as dates: "2025.01.15" before its
// nightly "2025.01.15.232512" before "2025.01.16". None when either is no
// such version.
std::optional<std::strong_ordering> ytdlp_version_order(const QString& a, const QString& b);

// Whether release `tag` is newer than `version` (what the yt-dlp in use
// printed, blanks around it allowed); false when either is no dated version.
bool is_newer_release(const QString& tag, const QString& version);

// What `yt-dlp --version` printed, trimmed, when it names a release more
// than 90 days before `today`; empty when it is recent, empty or not a date.
QString stale_release(const QString& version_output, QDate today);

// What the tool at `tool_path` says its version is ("2025.11.12"), asked
// once per tool file: the answer is kept, across program runs too
// (job/tool_answers.h), until the file is replaced or changed. Blocks while
// the tool answers (at most a few seconds), so call it off the UI thread; a
// tool that fails or does not answer gives an empty text, and is asked again
// next time. Returns at once, with an empty text, once `abandoned` is set,
// having ended the tool.
QString tool_version_for(const QString& tool_path);
QString tool_version_for(const QString& tool_path, const std::atomic<bool>& abandoned);

// What the tool at `tool_path` says now, asked whatever is kept, and kept in
// place of what it said before (dropped when it does not answer): for a
// tool whose kept answer turned out wrong, a wrapper script or a shim whose
// program changed behind it. Blocks as tool_version_for does.
QString tool_version_afresh(const QString& tool_path);

// tool_version_for on a thread of its own, started at once: the window
// starts it when it shows, so that a job finds the answer kept. Destroying
// it ends a tool still asked and returns at once.
class ToolVersionProbe : public BackgroundAnswer<QString> {
public:
    explicit ToolVersionProbe(QString tool_path);
};
