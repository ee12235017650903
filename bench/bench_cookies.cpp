// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what a cookies file costs a job, for files of 1,000, 40,000 and
// 160,000 cookies (about 75 bytes each, as browsers export them):
//
//   start     the time a job spends on the file before its tool starts:
//             reading it, lending a copy and gathering what must not be
//             shown (CookiesCopy); then a whole job against the stand-in
//             yt-dlp given the file, next to the same job without it
//             (goal: the 160,000 within about a second)
//   per line  what hiding the cookies costs each line of the tool's output,
//             over progress, destination and warning lines
//
// Run from the build directory: bench/bench_cookies [COUNT...]

#include "job/download_job.h"
#include "job/resource_path.h"
#include "job/sign_in.h"
#include "job/tool_output.h"
#include "job_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray cookies_file(int count)
{
    QRandomGenerator random(count);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QByteArray file = "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n";
    for (int i = 0; i < count; ++i) {
        QByteArray value;
        const int length = 16 + int(random.bounded(32));
        for (int c = 0; c < length; ++c)
            value += letters[random.bounded(int(sizeof letters) - 1)];
        file += (i % 5 == 0 ? "#HttpOnly_" : "") + QByteArray(".site") + QByteArray::number(i % 997)
                + ".example\tTRUE\t/\tTRUE\t1893456000\tcookie" + QByteArray::number(i) + '\t' + value + '\n';
    }
    return file;
}

const QStringList output_lines{
    QStringLiteral("[download]  45.3% of   10.00MiB at    1.00MiB/s ETA 00:05"),
    QStringLiteral("[download] Destination: /home/someone/Videos/A talk about something (2024) [abc123].mp4"),
    QStringLiteral("[youtube] Extracting URL: https://www.youtube.com/watch?v=abcdefghijk"),
    QStringLiteral("WARNING: [youtube] Some formats may be missing: no JavaScript runtime was found"),
};

double microseconds_per_line(const CookiesCopy& cookies)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lines = 0;
    qsizetype shown = 0; // kept, so that the work is not optimised away
    while (lines < 20 || clock.elapsed() < 300) {
        shown += without_cookie_data(output_lines.at(lines % output_lines.size()), cookies.secrets()).size();
        ++lines;
    }
    const double per_line = clock.nsecsElapsed() / 1000.0 / double(lines);
    return shown > 0 ? per_line : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {1000, 40000, 160000};

    QTemporaryDir resources;
    QFile::link(QStringLiteral(FAKE_YTDLP_PATH), resources.filePath(QStringLiteral("yt-dlp")));
    QDir::setCurrent(resources.path());
    const QString tool = resource_path(downloader_tool_name());
    ask_as_the_window_does(tool);
    const QString url = QStringLiteral("fake://name/Clip.mp4");
    QTemporaryDir target;
    const qint64 without_file = run_job({url, QStringLiteral("1080p"), target.path()}, tool);

    for (const int count : std::as_const(counts)) {
        const QString path = resources.filePath(QStringLiteral("cookies-%1.txt").arg(count));
        QFile file(path);
        const QByteArray content = cookies_file(count);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return 1;
        file.close();

        QElapsedTimer clock;
        clock.start();
        const CookiesCopy cookies(path);
        const qint64 start_ms = clock.elapsed();
        if (!cookies.problem().isEmpty()) {
            std::printf("%d cookies: refused: %s\n", count, qPrintable(cookies.problem()));
            return 1;
        }
        const double per_line_us = microseconds_per_line(cookies);

        QTemporaryDir job_target;
        JobInputs inputs{url, QStringLiteral("1080p"), job_target.path()};
        inputs.sign_in = SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = path};
        const qint64 job_ms = run_job(inputs, tool);

        std::printf("%6d cookies (%.1f MB): start %lld ms; a whole job %lld ms (without the file %lld ms); "
                    "per line %.1f us\n",
                    count, content.size() / 1e6, static_cast<long long>(start_ms), static_cast<long long>(job_ms),
                    static_cast<long long>(without_file), per_line_us);
        std::fflush(stdout);
    }
    return 0;
}
