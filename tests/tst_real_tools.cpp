// SPDX-License-Identifier: GPL-3.0-or-later
// Download jobs with the real yt-dlp, ffmpeg and ffprobe, from media that
// ffmpeg makes here and a server on 127.0.0.1. No window: the job alone.

#include "support/media_fixture.h"
#include "support/static_http_server.h"
#include "support/job_fixture.h"
#include "support/test_files.h"

#include "job/command_lines.h"
#include "job/info_file.h"
#include "job/name_reservation.h"
#include "job/tool_version.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTest>

#include <future>

class TestRealTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void quality_choices_data();
    void quality_choices();
    void same_address_twice_gets_a_new_name();
    void webm_source_is_checked_under_its_final_name();
    void percent_in_the_title_is_written_literally();
    void shell_characters_are_written_literally_data();
    void shell_characters_are_written_literally();
    void page_with_several_videos_gives_its_first();
    void address_that_looks_like_an_option_is_refused();
    void failure_in_ffmpeg_names_the_tool_error_and_its_age();
    void part_of_a_cancelled_job_is_continued_under_its_name();
    void configuration_of_the_starting_folder_is_not_read_data();
    void configuration_of_the_starting_folder_is_not_read();
    void version_kept_for_a_shim_is_asked_afresh_data();
    void version_kept_for_a_shim_is_asked_afresh();

private:
    void start_job(const QString& url, const QString& quality, std::optional<JsRuntime> js_runtime = std::nullopt,
                   std::optional<SignIn> sign_in = std::nullopt, const QString& folder = QString());
    // Runs one job, waits for it to end and checks it left nothing behind
    // in the program's private directories.
    void download(const QString& url, const QString& quality, std::optional<JsRuntime> js_runtime = std::nullopt,
                  std::optional<SignIn> sign_in = std::nullopt, const QString& folder = QString());
    QString status() const { return recorder->last_status(); }
    QString target(const QString& name) const { return QDir(target_folder->path()).filePath(name); }

    QTemporaryDir runtime_dir; // the user's runtime directory, for every job here
    QTemporaryDir config_home; // the user's configuration folder, yt-dlp's own in it
    QTemporaryDir cache_home;  // where the tools' answers are kept
    QTemporaryDir media;
    std::unique_ptr<StaticHttpServer> server;
    QString h264_url;
    QString webm_url;
    QString percent_url;
    QString junk_url;
    QString several_url;
    std::unique_ptr<QTemporaryDir> resource_dir;
    std::unique_ptr<QTemporaryDir> target_folder;
    QString previous_directory;
    std::unique_ptr<DownloadJob> job;
    std::unique_ptr<JobRecorder> recorder;
};

namespace {

constexpr int job_timeout_ms = 180000;

struct StreamSummary {
    int video_height = 0; // 0: no video stream
    QString video_codec;
    QString audio_codec;  // empty: no audio stream
    QString format_name;
};

StreamSummary summarize(const QString& file)
{
    const QJsonObject probe = ffprobe(file);
    StreamSummary summary;
    summary.format_name = probe["format"].toObject()["format_name"].toString();
    for (const QJsonValue& value : probe["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"].toString() == "video") {
            summary.video_height = stream["height"].toInt();
            summary.video_codec = stream["codec_name"].toString();
        } else if (stream["codec_type"].toString() == "audio") {
            summary.audio_codec = stream["codec_name"].toString();
        }
    }
    return summary;
}

QStringList files_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// What the job should add under a failure, worked out here from the real
// `yt-dlp --version` and today's date: the age hint, or nothing for a
// recent release.
// The version of the installed yt-dlp when it is more than 90 days old, as
// a failed job should report it; empty for a recent release.
QString expected_stale_version()
{
    QProcess tool;
    tool.start(QStandardPaths::findExecutable("yt-dlp"), {"--version"});
    if (!tool.waitForFinished(30000))
        return QStringLiteral("<yt-dlp --version did not answer>");
    const QString version = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    static const QRegularExpression release(R"(^(\d{4})\.(\d{2})\.(\d{2})(\.\d+)?$)");
    const QRegularExpressionMatch match = release.match(version);
    if (!match.hasMatch())
        return QString();
    const QDate released(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return released.daysTo(QDate::currentDate()) <= 90 ? QString() : version;
}

} // namespace

void TestRealTools::initTestCase()
{
    for (const char* tool : {"yt-dlp", "ffmpeg", "ffprobe"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
    // The jobs' private files go here, where the tests can look at them,
    // and never to the real user's runtime directory.
    QVERIFY(runtime_dir.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
    QVERIFY(cache_home.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_home.path()));
    QCOMPARE(InfoFile::directory(), runtime_dir.path() + "/quarn-downloader/extracted");
    // No configuration of the user's takes part, but where a test puts one.
    QVERIFY(config_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_home.path()));

    QVERIFY(QDir(media.path()).mkdir("h264") && QDir(media.path()).mkdir("webm"));
    const DashMedia h264 = make_h264_dash(media.filePath("h264"), "clip");
    const DashMedia webm = make_webm_dash(media.filePath("webm"), "talk");
    QVERIFY(h264.ok() && webm.ok());
    // Same segments, another title: one with a template in it.
    QVERIFY(QFile::copy(h264.manifestPath, media.filePath("h264/100%(id)s x.mpd")));

    server = std::make_unique<StaticHttpServer>(media.path());
    QVERIFY(server->start());
    h264_url = server->url("h264/" + h264.manifest);
    webm_url = server->url("webm/" + webm.manifest);
    percent_url = server->url("h264/100%(id)s x.mpd");

    // Random bytes served as a video: yt-dlp downloads them, ffprobe then
    // finds no audio in them.
    QVERIFY(QDir(media.path()).mkdir("junk"));
    QFile junk(media.filePath("junk/junk.mp4"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QVERIFY(junk.write(noise) == noise.size());
    junk.close();
    junk_url = server->url("junk/junk.mp4");

    // A page with two videos in it, as yt-dlp's generic extractor finds them.
    QVERIFY(QDir(media.path()).mkdir("several"));
    QVERIFY(!make_large_mp4(media.filePath("several"), "first.mp4", 2 << 20).isEmpty());
    QVERIFY(!make_large_mp4(media.filePath("several"), "second.mp4", 3 << 20).isEmpty());
    QFile page(media.filePath("several/page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Two clips</title></head><body>\n"
               "<video controls><source src=\"first.mp4\" type=\"video/mp4\"></video>\n"
               "<video controls><source src=\"second.mp4\" type=\"video/mp4\"></video>\n"
               "</body></html>\n");
    page.close();
    several_url = server->url("several/page.html");
}

void TestRealTools::init()
{
    resource_dir = std::make_unique<QTemporaryDir>();
    for (const char* tool : {"yt-dlp", "ffmpeg", "ffprobe"})
        QVERIFY(QFile::link(QStandardPaths::findExecutable(tool), resource_dir->filePath(tool)));
    previous_directory = QDir::currentPath();
    QDir::setCurrent(resource_dir->path());

    target_folder = std::make_unique<QTemporaryDir>();
}

void TestRealTools::cleanup()
{
    QVERIFY(wait_for_workers(job_timeout_ms));
    recorder.reset();
    job.reset();
    QDir::setCurrent(previous_directory);
    target_folder.reset();
    resource_dir.reset();
}

void TestRealTools::start_job(const QString& url, const QString& quality, std::optional<JsRuntime> js_runtime,
                              std::optional<SignIn> sign_in, const QString& folder)
{
    QVERIFY(wait_for_workers(job_timeout_ms));
    std::promise<std::optional<JsRuntime>> runtime_found;
    runtime_found.set_value(std::move(js_runtime));
    job = std::make_unique<DownloadJob>(
        JobInputs{url, quality, folder.isEmpty() ? target_folder->path() : folder, runtime_found.get_future().share(), std::move(sign_in)},
        resource_dir->filePath("yt-dlp"));
    recorder = std::make_unique<JobRecorder>(*job);
    job->start();
}

void TestRealTools::download(const QString& url, const QString& quality, std::optional<JsRuntime> js_runtime,
                             std::optional<SignIn> sign_in, const QString& folder)
{
    start_job(url, quality, std::move(js_runtime), std::move(sign_in), folder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, job_timeout_ms);
    QVERIFY(wait_for_workers(job_timeout_ms));
    QCOMPARE(files_in(InfoFile::directory()), QStringList());
    QCOMPARE(files_in(default_reservation_directory()), QStringList());
}

void TestRealTools::quality_choices_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("audio_codec");
    QTest::newRow("1080p") << "1080p" << "clip.mp4" << 1080 << "aac";
    QTest::newRow("720p") << "720p" << "clip.mp4" << 720 << "aac";
    QTest::newRow("Best Quality MP4") << "Best Quality MP4" << "clip.mp4" << 1080 << "aac";
    QTest::newRow("mp3") << "mp3" << "clip.mp3" << 0 << "mp3";
}

void TestRealTools::quality_choices()
{
    QFETCH(QString, quality);
    QFETCH(QString, file);
    QFETCH(int, height);
    QFETCH(QString, audio_codec);

    download(h264_url, quality);

    QCOMPARE(status(), QString("state: completed"));
    QCOMPARE(QDir(target_folder->path()).entryList(QDir::Files), QStringList{file});
    const StreamSummary summary = summarize(target(file));
    QCOMPARE(summary.video_height, height);
    QCOMPARE(summary.audio_codec, audio_codec);
    if (height > 0) {
        QCOMPARE(summary.video_codec, QString("h264"));
        QVERIFY2(summary.format_name.contains("mp4"), qPrintable(summary.format_name));
    } else {
        QCOMPARE(summary.format_name, QString("mp3"));
    }
    QCOMPARE(recorder->progress.last(), 100.0);
}

void TestRealTools::same_address_twice_gets_a_new_name()
{
    download(h264_url, "720p");
    QCOMPARE(status(), QString("state: completed"));
    const QByteArray first = sha256(target("clip.mp4"));
    QVERIFY(!first.isEmpty());

    download(h264_url, "720p");
    QCOMPARE(status(), QString("state: completed"));
    QCOMPARE(summarize(target("clip (1).mp4")).video_height, 720);
    QCOMPARE(sha256(target("clip.mp4")), first);

    download(h264_url, "mp3");
    download(h264_url, "mp3");
    QCOMPARE(status(), QString("state: completed"));
    QCOMPARE(summarize(target("clip (1).mp3")).audio_codec, QString("mp3"));
    QCOMPARE(QDir(target_folder->path()).entryList(QDir::Files).size(), 4);
}

void TestRealTools::webm_source_is_checked_under_its_final_name()
{
    download(webm_url, "1080p");
    QCOMPARE(status(), QString("state: completed"));
    download(webm_url, "1080p");
    QCOMPARE(status(), QString("state: completed"));

    QCOMPARE(QDir(target_folder->path()).entryList(QDir::Files), (QStringList{"talk (1).mp4", "talk.mp4"}));
    for (const char* name : {"talk.mp4", "talk (1).mp4"}) {
        const StreamSummary summary = summarize(target(name));
        QCOMPARE(summary.video_codec, QString("vp9"));
        QCOMPARE(summary.video_height, 1080);
        QCOMPARE(summary.audio_codec, QString("opus"));
    }
}

void TestRealTools::percent_in_the_title_is_written_literally()
{
    download(percent_url, "720p");
    QCOMPARE(status(), QString("state: completed"));
    QCOMPARE(QDir(target_folder->path()).entryList(QDir::Files), QStringList{"100%(id)s x.mp4"});
    download(percent_url, "720p");
    QCOMPARE(QDir(target_folder->path()).entryList(QDir::Files),
             (QStringList{"100%(id)s x (1).mp4", "100%(id)s x.mp4"}));
}

void TestRealTools::shell_characters_are_written_literally_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder"); // within the target folder
    QTest::newRow("variable") << "x$HOME" << "";
    QTest::newRow("braced variable") << "${HOME}" << "";
    QTest::newRow("lone dollar") << "cost $" << "";
    QTest::newRow("two dollars") << "$$" << "";
    QTest::newRow("variable after two dollars") << "$$HOME" << "";
    QTest::newRow("Windows variable") << "%HOME% 100%" << "";
    QTest::newRow("template") << "%(title)s" << "";
    QTest::newRow("tilde") << "~" << "";
    QTest::newRow("tilde and variable") << "~$USER" << "";
    QTest::newRow("folder with variables") << "clip" << "$HOME ${HOME} $$";
    QTest::newRow("both with variables") << "a$HOME" << "$PWD";
}

// yt-dlp expands environment variables in the output path: the file must
// land in the chosen folder under the title's own characters, and the job
// must name that file.
void TestRealTools::shell_characters_are_written_literally()
{
    QFETCH(QString, title);
    QFETCH(QString, folder);
    const QString manifest = "h264/" + title + ".mpd";
    QVERIFY(QFile::exists(media.filePath(manifest)) || QFile::copy(media.filePath("h264/clip.mpd"), media.filePath(manifest)));
    QDir target_dir(target_folder->path());
    if (!folder.isEmpty()) {
        QVERIFY(target_dir.mkdir(folder));
        QVERIFY(target_dir.cd(folder));
    }

    download(server->url(manifest), "720p", std::nullopt, std::nullopt, target_dir.path());

    QCOMPARE(status(), QString("state: completed"));
    const QString file = target_dir.filePath(title + ".mp4");
    QCOMPARE(target_dir.entryList(QDir::Files), QStringList{title + ".mp4"});
    QCOMPARE(summarize(file).video_height, 720);
    QCOMPARE(QDir::fromNativeSeparators(recorder->outcome.output_path), file);
    // Nothing was written anywhere else in the target folder.
    QDirIterator everything(target_folder->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
    QStringList written;
    while (everything.hasNext())
        written << everything.next();
    QStringList expected{file};
    if (!folder.isEmpty())
        expected << target_dir.path();
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);
}

// Only the first video of the page is asked about and downloaded, once.
void TestRealTools::page_with_several_videos_gives_its_first()
{
    // The query tells yt-dlp about the first alone: one video's JSON, not two.
    QProcess query;
    query.start(resource_dir->filePath("yt-dlp"), filename_query_arguments(several_url, "Best Quality MP4"));
    // The site is served by this thread's event loop: wait without blocking it.
    QTRY_VERIFY_WITH_TIMEOUT(query.state() == QProcess::NotRunning, job_timeout_ms);
    QVERIFY2(query.exitCode() == 0, query.readAllStandardError().constData());
    QCOMPARE(query.readAllStandardOutput().trimmed().split('\n').size(), 1);

    download(several_url, "Best Quality MP4");
    QCOMPARE(status(), QString("state: completed"));
    const QStringList written = QDir(target_folder->path()).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    QCOMPARE(QDir::fromNativeSeparators(recorder->outcome.output_path), target(written.first()));
    QCOMPARE(sha256(target(written.first())), sha256(media.filePath("several/first.mp4")));
}

void TestRealTools::address_that_looks_like_an_option_is_refused()
{
    download("--exec=touch pwned", "1080p");
    QCOMPARE(recorder->outcome.failure, FailureKind::QueryFailed);
    QVERIFY2(recorder->outcome.reason.contains("is not a valid URL"), qPrintable(recorder->outcome.reason));
    QVERIFY(!QFile::exists(resource_dir->filePath("pwned")));
    QVERIFY(QDir(target_folder->path()).isEmpty());
}

void TestRealTools::failure_in_ffmpeg_names_the_tool_error_and_its_age()
{
    download(junk_url, "mp3");

    QCOMPARE(recorder->states, QStringList{"failed"});
    QCOMPARE(recorder->outcome.failure, FailureKind::DownloadFailed);
    // The download itself went through; what failed is the audio extraction.
    QVERIFY2(recorder->outcome.reason.startsWith("ERROR: Postprocessing: "), qPrintable(recorder->outcome.reason));
    QCOMPARE(recorder->outcome.stale_tool_version, expected_stale_version());
}

void TestRealTools::part_of_a_cancelled_job_is_continued_under_its_name()
{
    constexpr qint64 size = 60LL * 1000 * 1000;
    QTemporaryDir large_media;
    const QString source = make_large_mp4(large_media.path(), "large.mp4", size);
    QVERIFY(!source.isEmpty());
    // Slow enough to cancel half way, on a server of this test's own.
    StaticHttpServer slow_server(large_media.path());
    slow_server.set_bytes_per_second(8 * 1000 * 1000);
    QVERIFY(slow_server.start());
    const QString url = slow_server.url("large.mp4");

    start_job(url, "Best Quality MP4");
    const QString part = target("large.mp4.part");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > 4 * 1000 * 1000, 60000);
    // What the query extracted waits in the private directory meanwhile.
    QCOMPARE(files_in(InfoFile::directory()).size(), 1);
    QVERIFY(job->cancel());
    QVERIFY(wait_for_workers(job_timeout_ms));
    QCOMPARE(recorder->states, QStringList{"canceled"});
    QCOMPARE(files_in(InfoFile::directory()), QStringList());
    QCOMPARE(files_in(target_folder->path()), QStringList{"large.mp4.part"});
    const qint64 kept = QFileInfo(part).size();
    QVERIFY2(kept < size, qPrintable(QString::number(kept)));

    slow_server.set_bytes_per_second(0);
    download(url, "Best Quality MP4");
    QCOMPARE(status(), QString("state: completed"));
    QVERIFY2(recorder->statuses.contains("[download] Destination: " + target("large.mp4")),
             qPrintable(recorder->statuses.join(" | ")));
    // It asked only for what the cancelled job had not fetched.
    QVERIFY2(slow_server.range_headers().contains("bytes=" + QByteArray::number(kept) + "-"),
             qPrintable(slow_server.range_headers().join(' ')));
    QCOMPARE(files_in(target_folder->path()), QStringList{"large.mp4"});
    QCOMPARE(sha256(target("large.mp4")), sha256(source));
}

void TestRealTools::configuration_of_the_starting_folder_is_not_read_data()
{
    QTest::addColumn<QString>("place"); // "start": yt-dlp.conf where the program was started; "user": yt-dlp's own
    QTest::addColumn<bool>("read");
    QTest::newRow("yt-dlp.conf in the folder the program was started from") << "start" << false;
    QTest::newRow("the user's own yt-dlp configuration") << "user" << true;
}

// yt-dlp reads a yt-dlp.conf in the folder it runs in; the program was
// started from a folder that holds one, with an --exec that would run a
// command of its author's after the download. The real yt-dlp reads it when
// it runs there, but the job runs it in a private folder of its own: the
// command never runs. The user's own configuration
// (~/.config/yt-dlp/config) is still read.
void TestRealTools::configuration_of_the_starting_folder_is_not_read()
{
    QFETCH(QString, place);
    QFETCH(bool, read);
    QTemporaryDir marks;
    const QString marker = marks.filePath("exec-ran");
    const QString configuration = place == "start" ? resource_dir->filePath("yt-dlp.conf")
                                                   : config_home.filePath("yt-dlp/config");
    QVERIFY(QDir().mkpath(QFileInfo(configuration).path()));
    QFile written(configuration);
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write("--exec \"touch '" + marker.toUtf8() + "'\"\n");
    written.close();
    const auto remove = qScopeGuard([&] { QFile::remove(configuration); });
    QCOMPARE(QDir::currentPath(), resource_dir->path());

    if (place == "start") {
        // What the file does to a yt-dlp that runs where it lies.
        QProcess control;
        control.setWorkingDirectory(resource_dir->path());
        control.start(QStandardPaths::findExecutable("yt-dlp"),
                      {"--no-playlist", "--output", marks.filePath("control.%(ext)s"), "--", h264_url});
        // The event loop turns meanwhile: the test's server lives in it.
        QTRY_COMPARE_WITH_TIMEOUT(control.state(), QProcess::NotRunning, job_timeout_ms);
        QVERIFY2(QFileInfo::exists(marker), control.readAllStandardError().constData());
        QVERIFY(QFile::remove(marker));
    }

    download(h264_url, "720p");
    QCOMPARE(status(), QString("state: completed"));
    QCOMPARE(QDir(target_folder->path()).entryList(QDir::Files), QStringList{"clip.mp4"});
    QCOMPARE(QFileInfo::exists(marker), read);
}

namespace {

// What a version manager's shim runs behind the same file.
enum class Behind {
    OlderYtDlp,  // the system's yt-dlp, older than the version kept
    ClaimsNewer, // the system's yt-dlp, but --version answered with the version kept
};

// The runs of the shim, one line each: "version", "query" or "download",
// with ", runtime" when it was given --js-runtimes and ", cookies" when it
// was given --cookies.
QByteArray shim_script(const QString& selected, const QString& runs)
{
    return "#!/bin/sh\n"
           "run=download\n"
           "for argument in \"$@\"; do\n"
           "    case \"$argument\" in --version) run=version ;; --dump-json) run=query ;; esac\n"
           "done\n"
           "for argument in \"$@\"; do\n"
           "    if [ \"$argument\" = --js-runtimes ]; then run=\"$run, runtime\"; fi\n"
           "done\n"
           "for argument in \"$@\"; do\n"
           "    if [ \"$argument\" = --cookies ]; then run=\"$run, cookies\"; fi\n"
           "done\n"
           "echo \"$run\" >> '" + runs.toUtf8() + "'\n"
           "exec \"$(cat '" + selected.toUtf8() + "')\" \"$@\"\n";
}

// What `tool --version` prints.
QString version_of(const QString& tool)
{
    QProcess process;
    process.start(tool, {"--version"});
    if (!process.waitForFinished(60000))
        return QStringLiteral("<did not answer>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The text kept in the cache folder for `tool`'s --version; empty when none.
QString kept_version(const QString& cache_home, const QString& tool)
{
    const QByteArray cache = read_file(cache_home + "/quarn-downloader/tool-answers.json");
    const QJsonObject top = QJsonDocument::fromJson(cache).object();
    for (const QJsonValue entry : top.value("answers").toArray()) {
        if (entry["path"] == tool && entry["question"] == QJsonArray{"--version"})
            return entry["text"].toString();
    }
    return QString();
}

} // namespace

void TestRealTools::version_kept_for_a_shim_is_asked_afresh_data()
{
    QTest::addColumn<Behind>("behind");
    QTest::addColumn<bool>("signed_in"); // with a cookies file
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("an older yt-dlp now")
        << Behind::OlderYtDlp << false << QStringList{"query, runtime", "version", "query", "download"};
    // The sign-in stays with every run, the runtime goes.
    QTest::newRow("an older yt-dlp now, signed in")
        << Behind::OlderYtDlp << true
        << QStringList{"query, runtime, cookies", "version", "query, cookies", "download, cookies"};
    // Asked afresh it says the same: the refusal is the tool's own, and stands.
    QTest::newRow("a yt-dlp that claims the newer version")
        << Behind::ClaimsNewer << false << QStringList{"query, runtime", "version"};
}

// yt-dlp behind a shim that stays the same file while the program it runs
// changes: the version kept for it, one that takes --js-runtimes, outlives
// the change, and the yt-dlp now behind it refuses the option.
void TestRealTools::version_kept_for_a_shim_is_asked_afresh()
{
    QFETCH(Behind, behind);
    QFETCH(bool, signed_in);
    QFETCH(QStringList, runs);
    const QString system_ytdlp = QStandardPaths::findExecutable("yt-dlp");
    QProcess help;
    help.start(system_ytdlp, {"--help"});
    QVERIFY(help.waitForFinished(60000));
    if (help.readAllStandardOutput().contains("--js-runtimes"))
        QSKIP("the system's yt-dlp knows --js-runtimes: it is no older yt-dlp");
    const QString system_version = version_of(system_ytdlp);
    const QString newer = "2025.11.12";

    const QString shim = resource_dir->filePath("yt-dlp");
    const QString selected = resource_dir->filePath("selected");
    const QString runs_file = resource_dir->filePath("runs.txt");
    const QString claims_newer = resource_dir->filePath("claims-newer");
    QVERIFY(QFile::remove(shim));
    constexpr QFile::Permissions program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QVERIFY(write_file(shim, shim_script(selected, runs_file), program));
    QVERIFY(write_file(claims_newer,
                       "#!/bin/sh\nif [ \"$1\" = --version ]; then echo " + newer.toUtf8() + "; exit 0; fi\nexec '"
                           + system_ytdlp.toUtf8() + "' \"$@\"\n",
                       program));
    QVERIFY(write_file(selected, claims_newer.toUtf8()));
    QCOMPARE(tool_version_for(shim), newer);
    if (behind == Behind::OlderYtDlp)
        QVERIFY(write_file(selected, system_ytdlp.toUtf8()));
    QVERIFY(QFile::remove(runs_file));

    std::optional<SignIn> sign_in;
    if (signed_in) {
        const QString cookies = resource_dir->filePath("cookies.txt");
        QVERIFY(write_file(cookies, "# Netscape HTTP Cookie File\n"));
        sign_in = SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = cookies};
    }

    download(h264_url, "720p", JsRuntime{"deno", resource_dir->filePath("deno"), "2.3.1"}, sign_in);

    QCOMPARE(read_lines(runs_file), runs);
    const QString now_kept = behind == Behind::OlderYtDlp ? system_version : newer;
    QCOMPARE(kept_version(cache_home.path(), shim), now_kept);
    QCOMPARE(recorder->outcome.tool_version, now_kept);
    if (behind == Behind::OlderYtDlp) {
        QCOMPARE(recorder->states, QStringList{"completed"});
        QCOMPARE(files_in(target_folder->path()), QStringList{"clip.mp4"});
        QVERIFY(!recorder->outcome.js_runtime);
    } else {
        QCOMPARE(recorder->states, QStringList{"failed"});
        QCOMPARE(recorder->outcome.failure, FailureKind::QueryFailed);
        QVERIFY2(recorder->outcome.reason.contains("no such option: --js-runtimes"),
                 qPrintable(recorder->outcome.reason));
    }
    // What the job learnt is what a later one is told, without asking.
    QCOMPARE(tool_version_for(shim), now_kept);
    QCOMPARE(read_lines(runs_file), runs);
}

QTEST_GUILESS_MAIN(TestRealTools)
#include "tst_real_tools.moc"
