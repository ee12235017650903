#pragma once

#include <QDate>
#include <QString>

// yt-dlp names its releases by date ("2023.03.04", a nightly adds a fourth
// part: "2024.01.01.232512"). Video sites change every few weeks, so a
// release much older than that is the likely cause of a failure.

// The line to show under a failure when `version_output` (what
// `yt-dlp --version` printed) names a release more than 90 days before
// `today`; empty when it is recent, empty or not a date.
QString stale_tool_hint(const QString& version_output, QDate today);

// The same for the tool at `tool_path`, asked once per program run and
// tool: the answer is kept. Blocks while the tool answers (at most a few
// seconds), so call it off the UI thread; a tool that fails or does not
// answer gives no hint.
QString stale_tool_hint_for(const QString& tool_path);
