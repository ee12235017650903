// SPDX-License-Identifier: GPL-3.0-or-later
// Two running copies of the program, each a job_runner, start at the same
// moment to download two different videos that share a title into one
// folder, with the real yt-dlp from a slow server on 127.0.0.1. Each must end
// with a name of its own and its own bytes under it.

#include "support/media_fixture.h"
#include "support/static_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

constexpr int run_timeout_ms = 60000;

QStringList entries_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// One job_runner and what it printed, each line with the time it arrived.
class Runner : public QObject {
public:
    explicit Runner(const QElapsedTimer& clock) : clock(clock)
    {
        connect(&process, &QProcess::readyReadStandardOutput, this, [this] {
            while (process.canReadLine()) {
                lines << QString::fromLocal8Bit(process.readLine()).chopped(1);
                times << this->clock.elapsed();
            }
        });
        connect(&process, &QProcess::finished, this, [this] { ended_at = this->clock.elapsed(); });
    }

    bool ended() const { return ended_at >= 0; }

    // What it printed, without the progress lines, for a failure message.
    QString transcript() const
    {
        QStringList kept;
        for (const QString& line : lines) {
            if (!line.contains("% of "))
                kept << line;
        }
        return kept.join(" | ");
    }

    // When the runner first printed a line starting with `prefix`, and the line.
    std::pair<qint64, QString> first_line(const QString& prefix) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(prefix))
                return {times.at(i), lines.at(i)};
        }
        return {-1, QString()};
    }

    QProcess process;
    QStringList lines;
    QList<qint64> times;
    qint64 ended_at = -1;

private:
    const QElapsedTimer& clock;
};

} // namespace

class TestTwoCopies : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void same_title_into_one_folder_gets_two_names();
    void name_stays_taken_while_a_closed_copys_tool_writes();

private:
    QTemporaryDir runtime_dir;
    QTemporaryDir cache_home;
    QTemporaryDir media;
    QTemporaryDir resources;
    QStringList sources;
};

void TestTwoCopies::initTestCase()
{
    QVERIFY(runtime_dir.isValid() && cache_home.isValid() && media.isValid() && resources.isValid());
    for (const char* tool : {"yt-dlp", "ffmpeg", "ffprobe"}) {
        const QString found = QStandardPaths::findExecutable(tool);
        QVERIFY2(!found.isEmpty(), tool);
        QVERIFY(QFile::link(found, resources.filePath(tool)));
    }
    // Two videos, one title: different sizes make different bytes.
    sources << make_large_mp4(media.filePath("a"), "same.mp4", 18LL * 1000 * 1000)
            << make_large_mp4(media.filePath("b"), "same.mp4", 22LL * 1000 * 1000);
    QVERIFY(!sources.contains(QString()));
    QVERIFY(sha256(sources.at(0)) != sha256(sources.at(1)));
}

void TestTwoCopies::same_title_into_one_folder_gets_two_names()
{
    // Slow enough that both downloads are still running when the second
    // one picks its name.
    StaticHttpServer server(media.path());
    server.set_response_delay_ms(500);
    server.set_bytes_per_second(8 * 1000 * 1000);
    QVERIFY(server.start());
    QTemporaryDir folder;

    // Both copies share the user's runtime directory, where reservations live.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime_dir.path());
    environment.insert("XDG_CACHE_HOME", cache_home.path());
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Runner>> runners;
    for (const char* source : {"a/same.mp4", "b/same.mp4"}) {
        runners.push_back(std::make_unique<Runner>(clock));
        runners.back()->process.setProcessEnvironment(environment);
        runners.back()->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runners.back()->process.start(JOB_RUNNER_PATH, {server.url(source), "Best Quality MP4", folder.path(),
                                                        resources.filePath("yt-dlp")});
    }
    QTRY_VERIFY_WITH_TIMEOUT(runners[0]->ended() && runners[1]->ended(), run_timeout_ms);

    QStringList destinations;
    qint64 last_download_start = 0;
    for (const auto& runner : runners) {
        QCOMPARE(runner->process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(runner->process.exitCode() == 0, qPrintable(runner->transcript()));
        QCOMPARE(runner->lines.last(), QString("state: completed"));
        const auto [started_at, line] = runner->first_line("[download] Destination: ");
        QVERIFY2(started_at >= 0, qPrintable(runner->transcript()));
        destinations << QFileInfo(line.mid(line.indexOf(": ") + 2)).fileName();
        last_download_start = std::max(last_download_start, started_at);
    }
    // The two downloads ran side by side: each started before either ended.
    QVERIFY(last_download_start < std::min(runners[0]->ended_at, runners[1]->ended_at));
    destinations.sort();
    QCOMPARE(destinations, (QStringList{"same (1).mp4", "same.mp4"}));

    // Nothing but the two videos in the folder: no lock, no reservation, no .part.
    QCOMPARE(entries_in(folder.path()), (QStringList{"same (1).mp4", "same.mp4"}));
    QList<QByteArray> written{sha256(folder.filePath("same.mp4")), sha256(folder.filePath("same (1).mp4"))};
    QList<QByteArray> expected{sha256(sources.at(0)), sha256(sources.at(1))};
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(written, expected);
    // Both copies let go of their names and their extracted information.
    QVERIFY(QFileInfo(runtime_dir.filePath("quarn-downloader/reservations")).isDir());
    QVERIFY(QFileInfo(runtime_dir.filePath("quarn-downloader/extracted")).isDir());
    QCOMPARE(entries_in(runtime_dir.filePath("quarn-downloader/reservations")), QStringList());
    QCOMPARE(entries_in(runtime_dir.filePath("quarn-downloader/extracted")), QStringList());
}

// A copy of the program that ends mid-download (its window closed) leaves
// its tool writing: the next copy must not pick the same name and write
// into the same file.
void TestTwoCopies::name_stays_taken_while_a_closed_copys_tool_writes()
{
    QTemporaryDir tools; // the stand-in keeps its notes here
    QTemporaryDir folder;
    QVERIFY(tools.isValid() && folder.isValid());
    QVERIFY(QFile::link(FAKE_YTDLP_PATH, tools.filePath("yt-dlp")));
    const auto writer_pids = [&tools] {
        QFile file(tools.filePath("writer-pids.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    // Whatever happens here, no stand-in is left writing.
    const auto end_writers = qScopeGuard([&] {
        QFile release(tools.filePath("release"));
        release.open(QIODevice::WriteOnly);
        for (const QString& pid : writer_pids())
            ::kill(pid.toInt(), SIGKILL);
    });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime_dir.path());
    environment.insert("XDG_CACHE_HOME", cache_home.path());
    const QStringList arguments{"fake://slow-write/same.mp4", "720p", folder.path(), tools.filePath("yt-dlp")};
    QElapsedTimer clock;
    clock.start();
    Runner closed(clock);
    closed.process.setProcessEnvironment(environment);
    closed.process.start(JOB_RUNNER_PATH, arguments);
    QTRY_COMPARE_WITH_TIMEOUT(writer_pids().size(), 1, run_timeout_ms);
    closed.process.kill(); // the program goes; its tool runs on
    QVERIFY(closed.process.waitForFinished(run_timeout_ms));

    Runner next(clock);
    next.process.setProcessEnvironment(environment);
    next.process.start(JOB_RUNNER_PATH, arguments);
    QTRY_COMPARE_WITH_TIMEOUT(writer_pids().size(), 2, run_timeout_ms);
    {
        QFile release(tools.filePath("release"));
        QVERIFY(release.open(QIODevice::WriteOnly));
    }
    QTRY_VERIFY_WITH_TIMEOUT(next.ended(), run_timeout_ms);
    QVERIFY2(next.process.exitCode() == 0, qPrintable(next.transcript()));
    QTRY_COMPARE_WITH_TIMEOUT(entries_in(folder.path()), (QStringList{"same (1).mp4", "same.mp4"}), run_timeout_ms);

    // Each file is whole, and each has one writer.
    QStringList writers_seen;
    for (const char* name : {"same.mp4", "same (1).mp4"}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 200);
        QCOMPARE(lines.count(lines.first()), 200);
        writers_seen << lines.first();
    }
    writers_seen.sort();
    QStringList started = writer_pids();
    started.sort();
    QCOMPARE(writers_seen, started);
}

QTEST_GUILESS_MAIN(TestTwoCopies)
#include "tst_two_copies.moc"
