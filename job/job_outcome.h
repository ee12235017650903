// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a job ended, as facts: what the tool said and what we found out, never
// a sentence or a colour. The window alone turns an outcome into what the
// user reads, sees and hears.

#include "job/job_state.h"
#include "job/js_runtime.h"
#include "job/sign_in.h"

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
    CookiesUnreadable, // the cookies file chosen could not be read (reason: why)
    Unexpected,     // anything else (reason: its description)
};

struct JobOutcome {
    JobState state = JobState::Completed;
    FailureKind failure = FailureKind::None;
    QString reason{}; // the tool's or the system's own words, as they came
    // The version of the yt-dlp that failed, when it is so old that its age
    // is the likely cause; empty otherwise.
    QString stale_tool_version{};
    // What the yt-dlp that ran said its version is; empty when unknown.
    QString tool_version{};
    QString output_path{}; // the file the download run wrote or was to write
    // What the tool said about solving YouTube's challenges (the most telling
    // of its complaints), and the JavaScript runtime it was told to use.
    RuntimeTrouble runtime_trouble = RuntimeTrouble::None;
    std::optional<JsRuntime> js_runtime{};
    // Whether the site asked for a sign-in, what went wrong reading the
    // cookies, the sign-in the runs were given, and, when a sign-in was
    // asked for, the browsers with a profile here.
    SignInRequest sign_in_request = SignInRequest::None;
    CookieTrouble cookie_trouble = CookieTrouble::None;
    std::optional<SignIn> sign_in{};
    QList<BrowserProfile> browsers{};
    bool youtube = false; // the address was YouTube's
    // The tag of a yt-dlp release newer than the one that failed, once the
    // window has learned of one; empty while unknown.
    QString newer_ytdlp{};

    static JobOutcome failed(FailureKind kind, const QString& reason = QString())
    {
        return {.state = JobState::Failed, .failure = kind, .reason = reason};
    }
};

Q_DECLARE_METATYPE(JobOutcome)
