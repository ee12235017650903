#pragma once

#include <QDate>
#include <QString>

// yt-dlp names its releases by date ("2023.03.04", a nightly adds a fourth
// part: "2024.01.01.232512"). Video sites change every few weeks, so a
// release much older than that is the likely cause of a failure.

// What `yt-dlp --version` printed, trimmed, when it names a release more
// than 90 days before `today`; empty when it is recent, empty or not a date.
QString stale_release(const QString& version_output, QDate today);

// What the tool at `tool_path` prints for --version, trimmed; empty when it
// fails or does not answer. Asked once per program run and tool: the answer
// is kept. Blocks while the tool answers (at most a few seconds), so call it
// off the UI thread.
QString tool_version_for(const QString& tool_path);
