// Download jobs with the real yt-dlp, ffmpeg and ffprobe, from media that
// ffmpeg makes here and a server on 127.0.0.1. No window: the job alone.

#include "support/media_fixture.h"
#include "support/static_http_server.h"
#include "support/job_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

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
    void address_that_looks_like_an_option_is_refused();

private:
    // Runs one job and waits for it to end.
    void download(const QString& url, const QString& quality);
    QString status() const { return recorder->last_status(); }
    QString target(const QString& name) const { return QDir(target_folder->path()).filePath(name); }

    QTemporaryDir media;
    std::unique_ptr<StaticHttpServer> server;
    QString h264_url;
    QString webm_url;
    QString percent_url;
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

QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

void TestRealTools::initTestCase()
{
    for (const char* tool : {"yt-dlp", "ffmpeg", "ffprobe"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);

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

void TestRealTools::download(const QString& url, const QString& quality)
{
    QVERIFY(wait_for_workers(job_timeout_ms));
    job = std::make_unique<DownloadJob>(JobInputs{url, quality, target_folder->path()},
                                        resource_dir->filePath("yt-dlp"));
    recorder = std::make_unique<JobRecorder>(*job);
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, job_timeout_ms);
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

void TestRealTools::address_that_looks_like_an_option_is_refused()
{
    download("--exec=touch pwned", "1080p");
    QVERIFY2(status().startsWith("Error getting filename: ") && status().contains("is not a valid URL"),
             qPrintable(status()));
    QVERIFY(!QFile::exists(resource_dir->filePath("pwned")));
    QVERIFY(QDir(target_folder->path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestRealTools)
#include "tst_real_tools.moc"
