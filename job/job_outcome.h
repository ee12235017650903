#pragma once

// How a job ended, as facts: what the tool said and what we found out, never
// a sentence or a colour. The window alone turns an outcome into what the
// user reads, sees and hears.

#include "job/job_state.h"
#include "job/js_runtime.h"

#include <QMetaType>
#include <QString>

#include <optional>

enum class FailureKind {
    None,
    ToolMissing,    // no yt-dlp where it should be: nothing was run
    ToolNotStarted, // there, but the system would not start it (reason: why)
    QueryFailed,    // the filename query failed (reason: its error output)
    NoFileName,     // the query succeeded but named no file
    DownloadFailed, // the download run failed (reason: its last error line, if any)
    Unexpected,     // anything else (reason: its description)
};

struct JobOutcome {
    JobState state = JobState::Completed;
    FailureKind failure = FailureKind::None;
    QString reason{}; // the tool's or the system's own words, as they came
    // The version of the yt-dlp that failed, when it is so old that its age
    // is the likely cause; empty otherwise.
    QString stale_tool_version{};
    QString output_path{}; // the file the download run wrote or was to write
    // What the tool said about solving YouTube's challenges (the most telling
    // of its complaints), and the JavaScript runtime it was told to use.
    RuntimeTrouble runtime_trouble = RuntimeTrouble::None;
    std::optional<JsRuntime> js_runtime{};

    static JobOutcome failed(FailureKind kind, const QString& reason = QString())
    {
        return {.state = JobState::Failed, .failure = kind, .reason = reason};
    }
};

Q_DECLARE_METATYPE(JobOutcome)
