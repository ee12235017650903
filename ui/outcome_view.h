// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the user reads, sees and hears when a job ends, made here and nowhere
// else from the job's facts (job/job_outcome.h): the status line's text and
// colour (which a screen reader is told too), the desktop notification's
// title and body, and the buttons offered in the row below the status line.

#include "job/job_outcome.h"
#include "ui/key_lines.h"
#include "update/update_outcome.h"

#include <QColor>
#include <QString>

// A button that stands below the status line after an outcome.
enum class OutcomeOffer { None, OpenFolder, UpdateYtDlp, GetDeno, SignIn };

struct OutcomeView {
    JobState state = JobState::Completed; // the controls' state: never Downloading
    QString status;
    QColor color;
    QString title;  // one line: the notification's title
    QString detail; // one line: the file's name, or the first line of why it failed
    // What a screen reader is told: the title, then the status text, kept
    // short enough to listen to (its first line and its last ones).
    QString announcement;
    // The buttons offered, side by side, the one likeliest to help first:
    // every one a line of `status` tells the user to press, each once.
    QList<OutcomeOffer> offers{};
    // What of `status` stays in sight when the whole does not fit: that it
    // failed, the head of the reason, the hints. Empty: the status line's
    // own choice (its first and last lines).
    KeyLines key_lines{};
    // For OutcomeOffer::SignIn: the browsers to offer, besides a cookies file.
    QList<BrowserProfile> sign_in_choices{};
};

// What the sign-in button says: "Use Firefox Sign-in" for the one browser
// found, "Use Browser Sign-in" (a menu) for several, "Cookies File…" for none.
QString sign_in_offer_text(const QList<BrowserProfile>& browsers);

OutcomeView outcome_view(const JobOutcome& outcome);

// The tools the program can fetch for itself.
enum class OwnTool { YtDlp, Deno };

// How an update of `tool` ended. `runtime_missing`: no JavaScript runtime was
// found, which a new yt-dlp alone does not mend for YouTube.
OutcomeView outcome_view(const UpdateOutcome& outcome, OwnTool tool, bool runtime_missing = false);
