// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The lines of an outcome that tell what to do about the tools: where the
// window offers a button (Update yt-dlp, Get Deno) the line names it.

// YouTube wanted a JavaScript runtime and none was found.
QString no_runtime_line();
// A sign-in was asked for on YouTube, where it cannot help without a runtime.
QString deno_before_sign_in_line();
// The yt-dlp that ran is `version`, more than 90 days old.
QString stale_ytdlp_line(const QString& version);
// A newer yt-dlp, `tag`, is out.
QString newer_release_line(const QString& tag);
