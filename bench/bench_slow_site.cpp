// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what a download job costs against a slow site, where every request
// waits: a 2 MB file from a server on 127.0.0.1 that answers each request
// 1.5 s late.
//
//   job       one download through a DownloadJob (the filename query, then
//             the download from what the query extracted);
//   alone     the command a user would type: one yt-dlp run,
//             `yt-dlp --no-playlist <format> --output PATH -- URL`;
//   two asks  for reference, the road with two extractions: a
//             --get-filename query, then a download from the address.
//
// Medians of 3 rounds, the order changing every round; the ratio job/alone
// has the goal <= 1.3. Its floor is one more start of yt-dlp, printed too.
//
// Run from the build directory: bench/bench_slow_site

#include "job/command_lines.h"
#include "job/download_job.h"
#include "job_timing.h"
#include "job/resource_path.h"
#include "support/media_fixture.h"
#include "support/static_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr qint64 file_bytes = 2LL * 1000 * 1000;
constexpr int response_delay_ms = 1500;
constexpr int rounds = 3;
const QString file_name = QStringLiteral("slow.mp4");
const QString quality = QStringLiteral("Best Quality MP4");

// The server answers from a thread of its own, so that the direct runs may
// block this one; it is made there, as its socket server must belong to
// that thread.
class ServerThread {
public:
    explicit ServerThread(const QString& root)
    {
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(&context, [&] {
            server = new StaticHttpServer(root);
            server->set_response_delay_ms(response_delay_ms);
            started = server->start();
        }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&context, [&] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    bool ok() const { return started; }
    QString url(const QString& name) const { return server->url(name); }

private:
    QThread thread;
    QObject context;
    StaticHttpServer* server = nullptr;
    bool started = false;
};

bool downloaded(const QString& folder)
{
    return QFileInfo(QDir(folder).filePath(file_name)).size() == file_bytes;
}

// The old road's query: only the name, nothing kept for the download.
QStringList get_filename_arguments(const QString& url)
{
    QStringList arguments = filename_query_arguments(url, quality);
    arguments.replace(arguments.indexOf(QStringLiteral("--dump-json")), QStringLiteral("--get-filename"));
    return arguments;
}

struct Timings {
    QList<qint64> job, alone, two_asks;
};

// One round: each of the three ways once, in an order that turns each round.
bool run_round(int round, const QString& url, const QString& tool, const QString& resources, Timings& timings)
{
    bool ok = true;
    const std::function<void()> ways[] = {
        [&] {
            QTemporaryDir target;
            timings.job << run_job({url, quality, target.path()}, tool);
            ok = ok && downloaded(target.path());
        },
        [&] {
            QTemporaryDir target;
            timings.alone << run_directly(tool, download_arguments(url, quality, QDir(target.path()).filePath(file_name)), resources);
            ok = ok && downloaded(target.path());
        },
        [&] {
            QTemporaryDir target;
            timings.two_asks << run_directly(tool, get_filename_arguments(url), resources)
                                    + run_directly(tool, download_arguments(url, quality, QDir(target.path()).filePath(file_name)), resources);
            ok = ok && downloaded(target.path());
        },
    };
    for (int i = 0; i < 3; ++i)
        ways[(round + i) % 3]();
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The job keeps its private files in the user's runtime directory.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    QTemporaryDir media;
    if (make_large_mp4(media.path(), file_name, file_bytes).isEmpty())
        return 1;
    const ServerThread server(media.path());
    if (!server.ok())
        return 1;
    const QString url = server.url(file_name);

    QTemporaryDir resources;
    for (const QString& tool : required_files())
        QFile::link(QStandardPaths::findExecutable(tool), QDir(resources.path()).filePath(tool));
    QDir::setCurrent(resources.path());
    const QString tool = resource_path(downloader_tool_name());
    ask_as_the_window_does(tool);

    Timings timings;
    for (int round = 0; round < rounds; ++round) {
        if (!run_round(round, url, tool, resources.path(), timings)) {
            std::printf("a download did not fetch the whole file\n");
            return 1;
        }
    }
    QList<qint64> starts;
    for (int i = 0; i < rounds; ++i)
        starts << run_directly(tool, {QStringLiteral("--version")}, resources.path());

    const qint64 job = median(timings.job), alone = median(timings.alone), two_asks = median(timings.two_asks);
    std::printf("slow site (every request answered %d ms late), 2 MB, medians of %d:\n", response_delay_ms, rounds);
    std::printf("  through a job  %6lld ms\n", static_cast<long long>(job));
    std::printf("  yt-dlp alone   %6lld ms\n", static_cast<long long>(alone));
    std::printf("  ratio %.3f (goal <= 1.3; the floor is one more start of yt-dlp: %lld ms, ratio %.3f)\n",
                double(job) / double(alone), static_cast<long long>(median(starts)),
                double(alone + median(starts)) / double(alone));
    std::printf("  for reference, two extractions (--get-filename, then a download from the address): %lld ms, "
                "ratio %.3f\n",
                static_cast<long long>(two_asks), double(two_asks) / double(alone));
    return 0;
}
