// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/outcome_words.h"

// ui/outcome_words_win.cpp defines these same four functions, so a program can link only one of
// the two files.
QString no_runtime_line()
{
    return QStringLiteral(
        "YouTube needs a JavaScript runtime, and none was found. Press Get Deno to get one, then try again.");
}

QString deno_before_sign_in_line()
{
    // "Get Deno" must match the label setup_offers gives that button.
    return QStringLiteral(
        "A sign-in alone does not bring YouTube's formats back without a JavaScript runtime: press Get Deno first.");
}

QString stale_ytdlp_line(const QString& version)
{
    return QStringLiteral("yt-dlp %1 is more than 90 days old. Sites change often: update yt-dlp, then try again.")
        .arg(version);
}

// The tag goes in as given; whether it is really newer is for the caller to know.
QString newer_release_line(const QString& tag)
{
    return QStringLiteral("A newer yt-dlp (%1) is out; sites change often: press Update yt-dlp, then try again.")
        .arg(tag);
}
