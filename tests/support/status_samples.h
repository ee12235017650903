// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts the status line is tested with, shared by the tests of the fitting
// and of the widget: the window's font, short and long outcomes, megabytes
// of tool output, and a failure with its key lines.

#include "ui/key_lines.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace status_samples {

// The window's status panel: 760 px of 16-pixel bold Arial.
constexpr int panel_width = 760;

inline QFont window_font()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

enum class Sample {
    Empty,
    Completed,
    TwoLines,
    WrappingSentence, // wraps at the panel's width, fits three lines
    SixtyLineError,
    ManyShortLines, // 150 lines, under 2 KB
    LongAddress, // 2000 characters with no place to break
    LongSentence, // 2000 characters of words
    HugeLine, // 2 MB on one line
    HugeLog, // 2 MB of short lines
    HugeInvisibleLine, // 2 MB of words between zero-width spaces
};

constexpr qsizetype two_megabytes = 2 * 1024 * 1024;

inline QString sample(Sample which)
{
    switch (which) {
    case Sample::Empty:
        return QString();
    case Sample::Completed:
        return QStringLiteral("Download Completed.");
    case Sample::TwoLines:
        return QStringLiteral("Download Failed.\nERROR: unable to download video data: HTTP Error 404");
    case Sample::WrappingSentence:
        return QStringLiteral("ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by "
                              "<HTTPError 404: 'Not Found'>); please report this issue on the project's page");
    case Sample::SixtyLineError: {
        QStringList lines{"Error getting filename: ERROR: [youtube] dQw4w9WgXcQ: Unable to extract video data"};
        for (int i = 2; i < 60; ++i)
            lines << QString("WARNING: [youtube] retry %1 of 58: HTTP Error 503: Service Unavailable while "
                             "fetching https://127.0.0.1/watch?v=dQw4w9WgXcQ&part=%1")
                         .arg(i);
        lines << "ERROR: [youtube] dQw4w9WgXcQ: Video unavailable. This video is private";
        return lines.join('\n');
    }
    case Sample::ManyShortLines: {
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines << QString("retry %1").arg(i);
        return lines.join('\n');
    }
    case Sample::LongAddress:
        return "https://127.0.0.1/watch?v=" + QString(1974, 'x');
    case Sample::LongSentence: {
        QStringList words;
        for (int i = 0; words.join(' ').size() < 2000; ++i)
            words << QString("word%1").arg(i);
        return words.join(' ');
    }
    case Sample::HugeLine: {
        const QString page = "<html><body><h1>503 Service Unavailable</h1><img src=\"data:image/png;base64,"
                             + QString("iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB").repeated(200) + "\"></body></html> ";
        const QString end = "ERROR: giving up on 127.0.0.1 after 10 retries";
        QString line = "[download] Got error: " + page.repeated(int(two_megabytes / page.size()) + 1);
        line.truncate(two_megabytes - end.size());
        return line + end;
    }
    case Sample::HugeLog: {
        QString log = "Error getting filename: WARNING: [generic] 127.0.0.1: retry 1 of many: HTTP Error 503";
        for (int i = 2; log.size() < two_megabytes; ++i)
            log += QString("\nWARNING: [generic] 127.0.0.1: retry %1 of many: HTTP Error 503").arg(i);
        return log + "\nERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found";
    }
    case Sample::HugeInvisibleLine:
        return "[download] " + QString("word\u200b").repeated(int(two_megabytes / 5)) + "ERROR: the end";
    }
    return QString();
}

// A failure of sixty-two lines with four key lines: that it failed (line 0),
// the reason (line 59) and two hints, the last one (line 61) more important
// than the one before (line 60).
struct Failure {
    QStringList lines;
    QString text;
    KeyLines keys;
};

inline Failure failure()
{
    Failure failure;
    QStringList& lines = failure.lines;
    lines << "Error getting filename: WARNING: [generic] Falling back on generic information extractor";
    for (int i = 2; i < 60; ++i)
        lines << QString("WARNING: [generic] retry %1 of 60: HTTP Error 503: Service Unavailable").arg(i);
    lines << QString::fromUtf8("ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\u2019re not a bot. Use "
                               "--cookies-from-browser or --cookies for the authentication. See  https://github.com/"
                               "yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to manually pass "
                               "cookies. Also see  https://github.com/yt-dlp/yt-dlp/wiki/Extractors#exporting-youtube-"
                               "cookies  for tips on effectively exporting YouTube cookies")
          << "YouTube needs a JavaScript runtime, and none was found. Press Get Deno to get one, then try again."
          << "yt-dlp 2023.03.04 is more than 90 days old. Sites change often: update yt-dlp, then try again.";
    failure.text = lines.join('\n');
    const auto key = [&](int line, qsizetype keep, int rank) {
        return KeyLine{failure.text.indexOf(lines.at(line)), lines.at(line).size(), keep, rank};
    };
    failure.keys = {key(0, 24, 0), key(59, 60, 0), key(60, 0, 2), key(61, 0, 1)};
    return failure;
}

// The key lines of failure(), in the order of its text.
enum Key { FailedLine, Reason, DenoHint, OldToolHint };

} // namespace status_samples
