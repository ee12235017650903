// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long the window stops answering while a download shows one huge
// line of tool output (a hostile tool, or an HTML error page echoed into a
// progress line). A stand-in yt-dlp prints a "[download] " line of N bytes
// without a line break, then a short progress line, and succeeds; the real
// window QuarnDownloaderApp runs the job and shows both on its status line.
// Printed for each N: the longest stall of the UI event loop from the click
// on Download to "Download Completed." (goal: < 50 ms).
//
// Run from the build directory: bench/bench_long_line [BYTES...]
// (400000 and 2000000 when none are given). It draws offscreen unless
// QT_QPA_PLATFORM names another platform.

#include "job/download_job.h"
#include "job_timing.h"
#include "ui/quarn_downloader_app.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

struct Run {
    qint64 longest_stall_ms = 0;
    qsizetype longest_status = 0; // characters of the longest text the window showed
    QString last_status;
};

Run run_through_window(qsizetype bytes, const QString& target)
{
    QuarnDownloaderApp window;
    window.set_download_folder(target);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was not exposed");

    Run run;
    QEventLoop loop;
    QObject::connect(&window, &QuarnDownloaderApp::status_changed, &loop, [&](const QString& text) {
        run.longest_status = std::max(run.longest_status, text.size());
        run.last_status = text;
        // "Download Completed.", "Download Failed." or "Download Canceled.":
        // the job has ended.
        if (text.startsWith(QStringLiteral("Download ")))
            loop.quit();
    });
    // A stall of minutes is a result too, but an endless one is not.
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);

    window.set_url(QStringLiteral("fake://long-line/%1").arg(bytes));
    auto* download = window.findChild<QPushButton*>(QStringLiteral("download_button"));
    StallMeter stalls;
    stalls.start();
    download->click();
    loop.exec();
    // Whatever the last text left to paint is part of the stall too.
    QTest::qWait(100);
    run.longest_stall_ms = stalls.stop();
    while (DownloadJob::running_workers() > 0)
        QThread::msleep(1);
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QList<qsizetype> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {400000, 2000000};

    QTemporaryDir resources;
    QFile::link(QStringLiteral(FAKE_YTDLP_PATH), resources.filePath(QStringLiteral("yt-dlp")));
    QDir::setCurrent(resources.path());
    QTemporaryDir target;

    int status = 0;
    for (const qsizetype bytes : sizes) {
        const Run run = run_through_window(bytes, target.path());
        // The marker and the line as the job trims it: the long line reached
        // the window only if a text about that long was shown.
        const bool shown = run.longest_status >= bytes;
        const bool completed = run.last_status == QStringLiteral("Download Completed.");
        std::printf("long line of %lld bytes through the window: longest UI stall %lld ms (goal < 50)%s%s\n",
                    static_cast<long long>(bytes), static_cast<long long>(run.longest_stall_ms),
                    shown ? "" : "; the line never reached the status line",
                    completed ? "" : qPrintable(QStringLiteral("; the job ended with: ") + run.last_status.left(200)));
        std::fflush(stdout);
        if (!shown || !completed)
            status = 1;
    }
    return status;
}
