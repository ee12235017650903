// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what a download job costs on top of the tool it runs:
//
//   overhead  a 200 MB file fetched from 127.0.0.1 through a download job,
//             against the same two yt-dlp runs (filename query, download)
//             started directly; the ratio of the medians (goal: <= 1.02).
//   flood     a fake tool printing 200,000 progress lines separated by CR as
//             fast as it can: lines per second through the job to its listener, the
//             longest stall of the UI event loop (goal: < 50 ms), and how much
//             the peak memory grew (goal: < 50 MiB).
//
// Run from the build directory: bench/bench_job [overhead|flood]

#include "job/resource_path.h"
#include "job/command_lines.h"
#include "job/download_job.h"
#include "job_timing.h"
#include "support/media_fixture.h"
#include "support/static_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <cstdio>

namespace {

constexpr qint64 large_file_bytes = 200LL * 1000 * 1000;
const int flood_lines = qEnvironmentVariableIntValue("QUARN_FLOOD_LINES") > 0 ? qEnvironmentVariableIntValue("QUARN_FLOOD_LINES") : 200000;
constexpr int rounds = 5;

long memory_kib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void link_real_tools(const QString& directory)
{
    for (const QString& tool : required_files())
        QFile::link(QStandardPaths::findExecutable(tool), QDir(directory).filePath(tool));
}

int overhead()
{
    QTemporaryDir media;
    const QString source = make_large_mp4(media.path(), QStringLiteral("large.mp4"), large_file_bytes);
    if (source.isEmpty())
        return 1;

    // The server answers from a thread of its own, so that the direct runs
    // may block this one. It is made there too: its socket server must
    // belong to that thread.
    QThread server_thread;
    QObject server_context;
    server_context.moveToThread(&server_thread);
    server_thread.start();
    StaticHttpServer* server = nullptr;
    bool started = false;
    QMetaObject::invokeMethod(&server_context, [&] {
        server = new StaticHttpServer(media.path());
        started = server->start();
    }, Qt::BlockingQueuedConnection);
    const auto stop_server = qScopeGuard([&] {
        QMetaObject::invokeMethod(&server_context, [&] { delete server; }, Qt::BlockingQueuedConnection);
        server_thread.quit();
        server_thread.wait();
    });
    if (!started)
        return 1;
    const QString url = server->url(QStringLiteral("large.mp4"));
    const QString quality = QStringLiteral("Best Quality MP4");

    QTemporaryDir resources;
    link_real_tools(resources.path());
    QDir::setCurrent(resources.path());
    const QString tool = resource_path(downloader_tool_name());
    ask_as_the_window_does(tool);

    QList<qint64> through_job;
    QList<qint64> direct;
    // Alternate which goes first, so neither always meets a cold or a busy
    // disk cache.
    for (int round = 0; round < rounds; ++round) {
        const auto job_round = [&]() -> bool {
            QTemporaryDir job_target;
            through_job << run_job({url, quality, job_target.path()}, tool);
            return QFileInfo(QDir(job_target.path()).filePath(QStringLiteral("large.mp4"))).size() == large_file_bytes;
        };
        const auto direct_round = [&] {
            QTemporaryDir direct_target;
            const QString output = QDir(direct_target.path()).filePath(QStringLiteral("large.mp4"));
            direct << run_directly(tool, filename_query_arguments(url, quality), resources.path())
                          + run_directly(tool, download_arguments(url, quality, output), resources.path());
        };
        if (round % 2)
            direct_round();
        if (!job_round()) {
            std::printf("the job did not download the whole file\n");
            return 1;
        }
        if (!(round % 2))
            direct_round();
    }
    const double ratio = double(median(through_job)) / double(median(direct));
    std::printf("overhead: 200 MB through a job %lld ms, directly %lld ms (medians of %d); ratio %.3f (goal <= 1.02)\n",
                static_cast<long long>(median(through_job)), static_cast<long long>(median(direct)), rounds, ratio);
    return 0;
}

int flood()
{
    QTemporaryDir resources;
    QFile::link(QStringLiteral(FAKE_YTDLP_PATH), resources.filePath(QStringLiteral("yt-dlp")));
    QDir::setCurrent(resources.path());
    QTemporaryDir target;

    long status_updates = 0;
    StallMeter stalls;
    const long rss_before = memory_kib("VmRSS:");
    stalls.start();
    const qint64 elapsed_ms = run_job({QStringLiteral("fake://flood/%1").arg(flood_lines), QStringLiteral("1080p"), target.path()},
                                      resource_path(downloader_tool_name()), [&] { ++status_updates; });
    const qint64 longest_stall = stalls.stop();
    const long peak_growth = memory_kib("VmHWM:") - rss_before;

    // One status is the job's own: "Determining filename...".
    const long lines = status_updates - 1;
    std::printf("flood: %ld of %d lines reached the listener in %lld ms: %.0f lines/s; longest UI stall %lld ms "
                "(goal < 50); peak memory growth %.1f MiB (goal < 50)\n",
                lines, flood_lines, static_cast<long long>(elapsed_ms), lines * 1000.0 / std::max<qint64>(elapsed_ms, 1),
                static_cast<long long>(longest_stall), peak_growth / 1024.0);
    return lines == flood_lines ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int status = 0;
    if (which.isEmpty() || which == QStringLiteral("flood"))
        status |= flood();
    if (which.isEmpty() || which == QStringLiteral("overhead"))
        status |= overhead();
    return status;
}
