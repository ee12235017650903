// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the end-to-end test support itself: the little HTTP server speaks
// enough HTTP for yt-dlp, and the generated media really is what the
// download tests assume (a DASH ladder yt-dlp can pick from, a large direct
// .mp4 that arrives byte for byte).

#include "support/media_fixture.h"
#include "support/static_http_server.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A default Reply, with status 0, is what rawRequest returns when it can't connect, when the
// server doesn't close in time, or when no blank line ends the headers. Tests therefore don't
// check for transport errors separately: comparing the status with a real code such as 200 already
// fails.
struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
};

// Sends one raw request and reads until the server closes. Raw on purpose:
// a client library would normalise away the odd paths we want to send.
Reply rawRequest(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // This wait doesn't run the event loop, so the server has not accepted anything yet. The
    // system completes the handshake for a listening port on its own.
    if (!socket.waitForConnected(5000))
        return {};
    // The spy has to exist before the event loop runs again, or a quick close could go unrecorded.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.write(request);
    QByteArray raw;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { raw += socket.readAll(); });
    // Waiting on the spy runs the event loop, which is what lets the server in this process read
    // the request and answer. The close marks the end of the reply, so a server that kept the
    // connection open would cost the full ten seconds and yield an empty Reply.
    if (!closed.wait(10000))
        return {};
    // Picks up bytes still buffered in the socket after the last readyRead.
    raw += socket.readAll();

    Reply reply;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    // Splitting on '\n' leaves a '\r' at the end of each line; the trimming below removes it from
    // header values.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // "HTTP/1.1 206 Partial Content" gives 206. value(1) yields an empty array when there is no
    // second word, so a malformed status line ends up as 0.
    reply.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only the first colon separates name from value, so a value may contain colons itself. A
        // repeated header keeps its last value.
        const qsizetype colon = lines[i].indexOf(':');
        reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    reply.body = raw.mid(end + 4);
    return reply;
}

// The path goes into the request line unescaped, so callers choose the exact bytes sent. Each
// extra header must end in "\r\n", because the final "\r\n" here is the blank line that closes the
// header block.
QByteArray get(const QByteArray& path, const QByteArray& extraHeaders = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

// exitCode means something only when finished is true, so callers test both. finished stays false
// after a timeout or a crash.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out, err;
};

// Runs yt-dlp without blocking the event loop, which the server lives in.
Run ytDlp(const QStringList& args, int timeoutMs = 120'000)
{
    QProcess p;
    QSignalSpy done(&p, &QProcess::finished);
    // A user's own yt-dlp configuration could change formats or output names, so it is ignored for
    // each run.
    p.start(QStringLiteral("yt-dlp"), QStringList{"--ignore-config", "--no-playlist"} + args);
    Run run;
    // The wait runs the event loop, so the server can answer yt-dlp meanwhile. If the program
    // can't be started, finished is never emitted and the wait lasts the whole timeout.
    run.finished = done.wait(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        p.kill();
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Keeps the order in which the probe lists the streams; the ladder test compares them with
// kDashHeights by index. A probe without "streams" gives an empty list.
QList<QJsonObject> streamsOfType(const QJsonObject& probe, const QString& type)
{
    QList<QJsonObject> found;
    for (const QJsonValue& s : probe[u"streams"].toArray()) {
        if (s[u"codec_type"].toString() == type)
            found << s.toObject();
    }
    return found;
}

// Takes the best video of at most 1080 lines plus the best audio, and falls back to a single
// combined file when no such pair exists.
const QString kBestUpTo1080 = QStringLiteral("bestvideo[height<=1080]+bestaudio/best");

} // namespace

// All tests share one server and one temporary directory, set up once in initTestCase. The plain
// HTTP tests send hand-written requests through rawRequest and compare the answers with m_blob.
// The media tests either probe the generated files directly or run yt-dlp against the server's
// URLs and probe what it leaves behind. Both kinds of client wait by running the event loop,
// because the server answers from that same loop.
class TestMediaFixture : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before any test or _data function. That order matters, since several _data
    // functions read m_blob, m_h264 and m_webm. If a check fails here, the tests are not run.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_www = m_tmp.filePath(QStringLiteral("www"));
        QVERIFY(QDir().mkpath(m_www));
        // The size has to stay a multiple of four: the fill below writes 100,000 / 4 = 25,000
        // whole 32-bit words, and any remainder would not be randomised.
        m_blob.resize(100'000);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(m_blob.data()),
                                              m_blob.size() / 4);
        // The five files have identical bytes, so the content type test varies nothing but the
        // name.
        for (const char* name : {"blob.bin", "clip.mp4", "seg.m4s", "clip.webm", "list.mpd"}) {
            QFile f(m_www + u'/' + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(m_blob), m_blob.size());
        }
        // A real directory, needed both for the request that names a directory and for the path
        // that climbs out through it.
        QVERIFY(QDir().mkpath(m_www + QStringLiteral("/sub")));
        // Sits beside www, one level above the served root, so a single ".." that got through
        // would reach it.
        QFile secret(m_tmp.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("not for the web");

        m_server = std::make_unique<StaticHttpServer>(m_www);
        QVERIFY(m_server->start());
        QVERIFY(m_server->port() != 0);

        // '%' and spaces in the titles make sure names survive URL escaping
        // and yt-dlp's output templates.
        QElapsedTimer clock;
        clock.start();
        // The title contains text that looks like a yt-dlp output field. It has to come out
        // literally, so expanding the title as a template would change the name and fail the
        // comparison.
        m_h264 = make_h264_dash(m_www + QStringLiteral("/h264"), QStringLiteral("Quarn 100%(id)s clip"));
        QVERIFY(m_h264.ok());
        qInfo("H.264 DASH fixture: %lld ms", clock.restart());
        m_webm = make_webm_dash(m_www + QStringLiteral("/webm"), QStringLiteral("Quarn webm clip"));
        QVERIFY(m_webm.ok());
        qInfo("WebM DASH fixture: %lld ms", clock.restart());
    }

    void url()
    {
        const QString prefix = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
        QCOMPARE(m_server->url(QStringLiteral("a/b.mpd")), prefix + QStringLiteral("a/b.mpd"));
        // The leading slash is dropped rather than doubled, the space and '%' are escaped, and the
        // slash between the parts stays a separator.
        QCOMPARE(m_server->url(QStringLiteral("/a b/100%.mpd")), prefix + QStringLiteral("a%20b/100%25.mpd"));
    }

    void getServesFileWithType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("mpd") << "list.mpd" << QByteArray("application/dash+xml");
        QTest::newRow("mp4") << "clip.mp4" << QByteArray("video/mp4");
        QTest::newRow("m4s") << "seg.m4s" << QByteArray("video/mp4");
        QTest::newRow("webm") << "clip.webm" << QByteArray("video/webm");
        QTest::newRow("other") << "blob.bin" << QByteArray("application/octet-stream");
    }
    void getServesFileWithType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, type);
        const Reply r = rawRequest(m_server->port(), get("/" + name.toUtf8()));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.headers.value("content-type"), type);
        QCOMPARE(r.headers.value("content-length").toLongLong(), m_blob.size());
        QVERIFY(r.body == m_blob);
    }

    void headHasNoBody()
    {
        // rawRequest reads until the close, so any body sent by mistake after the headers would
        // show up in r.body.
        const Reply r = rawRequest(m_server->port(), "HEAD /clip.mp4 HTTP/1.1\r\nHost: x\r\n\r\n");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.headers.value("content-length").toLongLong(), m_blob.size());
        QVERIFY(r.body.isEmpty());
    }

    void range_data()
    {
        const qint64 size = m_blob.size();
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("closed") << QByteArray("bytes=10-19") << 10LL << 19LL;
        QTest::newRow("open") << QByteArray("bytes=4096-") << 4096LL << size - 1;
        // Both ends are inclusive: the last 7 of 100,000 bytes are 99,993 to 99,999.
        QTest::newRow("suffix") << QByteArray("bytes=-7") << size - 7 << size - 1;
        // Asks for bytes 5 to 200,000 and expects the end to be cut back to 99,999, with a normal
        // 206.
        QTest::newRow("past end clamps") << "bytes=5-" + QByteArray::number(size * 2) << 5LL << size - 1;
    }
    void range()
    {
        QFETCH(QByteArray, range);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const Reply r = rawRequest(m_server->port(), get("/blob.bin", "Range: " + range + "\r\n"));
        QCOMPARE(r.status, 206);
        // For "bytes=10-19" this builds "bytes 10-19/100000". The inserted numbers contain no '%',
        // so a later replacement can't hit an earlier one.
        QCOMPARE(r.headers.value("content-range"),
                 QByteArray("bytes %1-%2/%3").replace("%1", QByteArray::number(first))
                         .replace("%2", QByteArray::number(last))
                         .replace("%3", QByteArray::number(m_blob.size())));
        // Inclusive ends need the extra one: 19 - 10 + 1 = 10 bytes.
        QCOMPARE(r.headers.value("content-length").toLongLong(), last - first + 1);
        QVERIFY(r.body == m_blob.mid(first, last - first + 1));
    }

    void rangeBeyondEndIsUnsatisfiable()
    {
        // Valid offsets run from 0 to size - 1, so the size itself is the smallest start that
        // can't be satisfied.
        const QByteArray range = "Range: bytes=" + QByteArray::number(m_blob.size()) + "-\r\n";
        const Reply r = rawRequest(m_server->port(), get("/blob.bin", range));
        QCOMPARE(r.status, 416);
        QCOMPARE(r.headers.value("content-range"), "bytes */" + QByteArray::number(m_blob.size()));
    }

    void refusesWhatIsNotAFileUnderRoot_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("missing") << QByteArray("/nope.mp4");
        QTest::newRow("directory") << QByteArray("/sub");
        QTest::newRow("dotdot") << QByteArray("/../secret.txt");
        // Goes down into sub, then up twice: once to the root and once beyond it.
        QTest::newRow("dotdot under sub") << QByteArray("/sub/../../secret.txt");
        // "%2e" decodes to '.', so the root check must hold for the decoded path.
        QTest::newRow("escaped dotdot") << QByteArray("/%2e%2e/secret.txt");
        QTest::newRow("absolute") << ("/" + m_tmp.filePath(QStringLiteral("secret.txt")).toUtf8());
        // The target is a whole URL and has no leading slash, a form HTTP allows in the request
        // line.
        QTest::newRow("absolute-form") << QByteArray("http://127.0.0.1/../secret.txt");
    }
    void refusesWhatIsNotAFileUnderRoot()
    {
        QFETCH(QByteArray, path);
        const Reply r = rawRequest(m_server->port(), get(path));
        QCOMPARE(r.status, 404);
        QVERIFY(!r.body.contains("not for the web"));
    }

    void rejectsOtherMethods()
    {
        // The file exists and a GET for it succeeds, so the method alone accounts for the refusal.
        const Reply r = rawRequest(m_server->port(), "POST /blob.bin HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
        QCOMPARE(r.status, 405);
    }

    void dashManifestsProbeAsTheLadder_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QString>("audioCodec");
        QTest::newRow("h264") << m_h264.manifestPath << "h264" << "aac";
        QTest::newRow("webm") << m_webm.manifestPath << "vp9" << "opus";
    }
    void dashManifestsProbeAsTheLadder()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, videoCodec);
        QFETCH(QString, audioCodec);
        const QJsonObject probe = ffprobe(manifest);
        QCOMPARE(probe[u"format"][u"format_name"].toString(), QStringLiteral("dash"));
        const QList<QJsonObject> video = streamsOfType(probe, QStringLiteral("video"));
        // Checked before the loop, which uses the same index for the streams and for kDashHeights.
        QCOMPARE(video.size(), qsizetype(std::size(kDashHeights)));
        for (qsizetype i = 0; i < video.size(); ++i) {
            QCOMPARE(video[i][u"codec_name"].toString(), videoCodec);
            QCOMPARE(video[i][u"height"].toInt(), kDashHeights[i]);
            // Multiplying first matters in integer arithmetic: 720 * 16 / 9 is 1280, whereas 16 /
            // 9 on its own would be 1.
            QCOMPARE(video[i][u"width"].toInt(), kDashHeights[i] * 16 / 9);
        }
        const QList<QJsonObject> audio = streamsOfType(probe, QStringLiteral("audio"));
        QCOMPARE(audio.size(), 1);
        QCOMPARE(audio[0][u"codec_name"].toString(), audioCodec);
    }

    void ytDlpNamesTheDownloadAfterTheTitle_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("formatArgs");
        QTest::addColumn<QString>("ext");
        // Merging into mp4 changes the extension yt-dlp reports, which is why the merged WebM row
        // expects "mp4" and the plain one "webm".
        const QStringList merged{"--format", kBestUpTo1080, "--merge-output-format", "mp4"};
        QTest::newRow("h264") << "h264/" + m_h264.manifest << m_h264.title << QStringList() << "mp4";
        QTest::newRow("h264 merged") << "h264/" + m_h264.manifest << m_h264.title << merged << "mp4";
        QTest::newRow("webm") << "webm/" + m_webm.manifest << m_webm.title << QStringList() << "webm";
        QTest::newRow("webm merged") << "webm/" + m_webm.manifest << m_webm.title << merged << "mp4";
    }
    void ytDlpNamesTheDownloadAfterTheTitle()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, title);
        QFETCH(QStringList, formatArgs);
        QFETCH(QString, ext);
        // The rise in this count shows that yt-dlp really read the manifest from this server.
        const int before = m_server->requestCount();
        const Run run = ytDlp(QStringList{"--get-filename"} + formatArgs
                              + QStringList{"--output", "%(title)s.%(ext)s", "--", m_server->url(manifest)});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out.trimmed(), title + u'.' + ext);
        QVERIFY(m_server->requestCount() > before);
    }

    void ytDlpDownloadsAndMergesTheChosenRung_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<QString>("videoCodec");
        // The cap is the second rung, so picking the tallest video regardless of the limit would
        // fail here.
        QTest::newRow("h264 up to 720") << "h264/" + m_h264.manifest << kDashHeights[1] << "h264";
        QTest::newRow("webm up to 1080") << "webm/" + m_webm.manifest << kDashHeights[0] << "vp9";
    }
    void ytDlpDownloadsAndMergesTheChosenRung()
    {
        QFETCH(QString, manifest);
        QFETCH(int, maxHeight);
        QFETCH(QString, videoCodec);
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("video.mp4"));
        const QString format = QStringLiteral("bestvideo[height<=%1]+bestaudio/best").arg(maxHeight);
        const Run run = ytDlp({"--format", format, "--merge-output-format", "mp4", "--output", file,
                               "--", m_server->url(manifest)});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
        // Separate video and audio files or partial downloads left after the merge would appear in
        // this list and fail the test.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"video.mp4"});
        const QJsonObject probe = ffprobe(file);
        // ffprobe reports a comma-separated list of names for this container family, so one entry
        // is matched instead of the whole string.
        QVERIFY(probe[u"format"][u"format_name"].toString().split(u',').contains(u"mp4"));
        const QList<QJsonObject> video = streamsOfType(probe, QStringLiteral("video"));
        QCOMPARE(video.size(), 1);
        // Equality, not "at most": the cap is itself a rung, so a lower one would be the wrong
        // choice.
        QCOMPARE(video[0][u"height"].toInt(), maxHeight);
        QCOMPARE(video[0][u"codec_name"].toString(), videoCodec);
        QCOMPARE(streamsOfType(probe, QStringLiteral("audio")).size(), 1);
    }

    // The audio rung alone: yt-dlp fetches the AAC, converts it and leaves
    // only the literal name it was given.
    void ytDlpExtractsMp3FromTheAudioRung()
    {
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("clip.mp3"));
        const Run run = ytDlp({"--extract-audio", "--audio-format", "mp3", "--output", file, "--",
                               m_server->url("h264/" + m_h264.manifest)});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"clip.mp3"});
        const QJsonObject probe = ffprobe(file);
        QCOMPARE(probe[u"format"][u"format_name"].toString(), QStringLiteral("mp3"));
        QCOMPARE(streamsOfType(probe, QStringLiteral("video")).size(), 0);
        // value(0) gives an empty object when there is no audio stream, so the comparison fails
        // instead of indexing past the end.
        QCOMPARE(streamsOfType(probe, QStringLiteral("audio")).value(0)[u"codec_name"].toString(),
                 QStringLiteral("mp3"));
    }

    // A benchmark-sized file has to stream through the server in chunks
    // and reach yt-dlp's output unchanged.
    void largeDirectMp4ArrivesByteForByte()
    {
        constexpr qint64 size = 200LL * 1000 * 1000;
        QElapsedTimer clock;
        clock.start();
        // The space in the name means that the download also depends on url() escaping it.
        const QString source = make_large_mp4(m_www + QStringLiteral("/big"), QStringLiteral("big clip.mp4"), size);
        QVERIFY(!source.isEmpty());
        qInfo("large mp4 fixture: %lld ms", clock.restart());
        QCOMPARE(QFileInfo(source).size(), size);
        const QJsonObject probe = ffprobe(source);
        QVERIFY(probe[u"format"][u"format_name"].toString().split(u',').contains(u"mp4"));
        QCOMPARE(streamsOfType(probe, QStringLiteral("video")).size(), 1);

        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("big.mp4"));
        // Restarted so that the time reported below leaves out generating and probing the source.
        clock.restart();
        const Run run = ytDlp({"--format", kBestUpTo1080, "--merge-output-format", "mp4", "--output",
                               file, "--", m_server->url(QStringLiteral("big/big clip.mp4"))});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
        qInfo("yt-dlp download of %lld bytes: %lld ms", size, clock.elapsed());
        QCOMPARE(QFileInfo(file).size(), size);
        // Remuxing would rewrite the container, so equal hashes also show that yt-dlp stored the
        // file as received.
        QCOMPARE(sha256(file), sha256(source));
        // Frees the space early on success; after a failed check the file stays until m_tmp is
        // destroyed.
        QFile::remove(source);
    }

private:
    // Declared before m_server and so destroyed after it: the server is gone before its directory
    // is removed.
    QTemporaryDir m_tmp;
    QString m_www;
    QByteArray m_blob;
    std::unique_ptr<StaticHttpServer> m_server;
    DashMedia m_h264, m_webm;
};

// Creates a QCoreApplication, which supplies the event loop that the server and the spies need,
// without requiring a display.
QTEST_GUILESS_MAIN(TestMediaFixture)
#include "tst_media_fixture.moc"
