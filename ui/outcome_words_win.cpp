#include "ui/outcome_words.h"

// No Get Deno and no Update yt-dlp here yet: the program installs nothing it
// cannot check, so the words say what to do by hand.

QString no_runtime_line()
{
    return QStringLiteral(
        "YouTube needs a JavaScript runtime, and none was found. Install Deno (deno.com), then try again.");
}

QString deno_before_sign_in_line()
{
    return QStringLiteral(
        "A sign-in alone does not bring YouTube's formats back without a JavaScript runtime: install Deno first.");
}

QString stale_ytdlp_line(const QString& version)
{
    return QStringLiteral("yt-dlp %1 is more than 90 days old. Sites change often: put the newest yt-dlp.exe "
                          "(github.com/yt-dlp/yt-dlp/releases) beside Quarn Downloader, then try again.")
        .arg(version);
}

QString newer_release_line(const QString& tag)
{
    return QStringLiteral("A newer yt-dlp (%1) is out; sites change often: put the yt-dlp.exe of that release "
                          "(github.com/yt-dlp/yt-dlp/releases) beside Quarn Downloader, then try again.")
        .arg(tag);
}
