// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_fixture.h"

#include <QDebug>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>
#include <iterator>

namespace {

// Short and low-rate on purpose: VP9 at 1080p is the slow part, and nothing
// downstream needs more than a few segments per representation.
constexpr int kSeconds = 4;
constexpr int kFps = 15;
constexpr int kSegmentSeconds = 2;

// Runs an ffmpeg-family tool to completion. Blocking is fine here: fixtures
// are built before any server or yt-dlp needs the event loop.
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(180'000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(u' ') << "failed:" << p.errorString()
                             << p.readAllStandardError().right(2000);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// "file:" keeps ffmpeg from reading a ':' in a title as a protocol name or a
// leading '-' as an option.
QString ffmpegPath(const QString& path)
{
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

QStringList sourceInputs(int width, int height)
{
    return {"-f", "lavfi", "-i",
            QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                    .arg(width).arg(height).arg(kFps).arg(kSeconds),
            "-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSeconds)};
}

enum class Family { H264, Vp9 };

DashMedia makeDash(const QString& dir, const QString& title, Family family)
{
    if (title.isEmpty() || title.contains(u'/') || !QDir().mkpath(dir))
        return {};
    const bool vp9 = family == Family::Vp9;
    const QString prefix = vp9 ? QStringLiteral("vp9") : QStringLiteral("h264");

    // One 1080p source split and scaled into the ladder, so every rung
    // shows the same picture.
    const int rungs = int(std::size(kDashHeights));
    QString graph = QStringLiteral("[0:v]split=%1").arg(rungs);
    for (int i = 0; i < rungs; ++i)
        graph += QStringLiteral("[s%1]").arg(i);
    for (int i = 0; i < rungs; ++i)
        graph += QStringLiteral(";[s%1]scale=-2:%2[v%1]").arg(i).arg(kDashHeights[i]);

    QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    args << sourceInputs(kDashHeights[0] * 16 / 9, kDashHeights[0]) << "-filter_complex" << graph;
    for (int i = 0; i < rungs; ++i) {
        // Distinct bit rates so "best" is unambiguous even beyond resolution.
        const int kbps = (vp9 ? 600 : 800) * kDashHeights[i] / kDashHeights[0];
        args << "-map" << QStringLiteral("[v%1]").arg(i)
             << QStringLiteral("-b:v:%1").arg(i) << QStringLiteral("%1k").arg(kbps);
    }
    args << "-map" << "1:a" << "-g" << QString::number(kFps) << "-keyint_min"
         << QString::number(kFps) << "-pix_fmt" << "yuv420p";
    if (vp9) {
        args << "-c:v" << "libvpx-vp9" << "-deadline" << "realtime" << "-cpu-used" << "8"
             << "-row-mt" << "1" << "-c:a" << "libopus" << "-b:a" << "48k"
             << "-dash_segment_type" << "webm";
    } else {
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-sc_threshold" << "0"
             << "-c:a" << "aac" << "-b:a" << "64k";
    }
    const QString manifest = title + QStringLiteral(".mpd");
    const QString manifestPath = QDir(dir).absoluteFilePath(manifest);
    // A SegmentTemplate with a fixed duration rather than a SegmentTimeline:
    // ffmpeg 5.1 has been seen, now and then, writing an empty timeline
    // (no segments at all) for WebM.
    args << "-f" << "dash" << "-use_template" << "1" << "-use_timeline" << "0"
         << "-seg_duration" << QString::number(kSegmentSeconds)
         << "-adaptation_sets" << "id=0,streams=v id=1,streams=a"
         << "-init_seg_name" << prefix + QStringLiteral("-init-$RepresentationID$.$ext$")
         << "-media_seg_name" << prefix + QStringLiteral("-chunk-$RepresentationID$-$Number%05d$.$ext$")
         << ffmpegPath(manifestPath);
    if (!run(QStringLiteral("ffmpeg"), args) || !QFileInfo::exists(manifestPath))
        return {};
    return {manifest, manifestPath, title};
}

} // namespace

DashMedia make_h264_dash(const QString& dir, const QString& title)
{
    return makeDash(dir, title, Family::H264);
}

DashMedia make_webm_dash(const QString& dir, const QString& title)
{
    return makeDash(dir, title, Family::Vp9);
}

QString make_large_mp4(const QString& dir, const QString& name, qint64 bytes)
{
    if (!QDir().mkpath(dir))
        return {};
    const QString path = QDir(dir).absoluteFilePath(name);
    // +faststart puts the moov box up front, so the padding can simply go
    // after the media data as the file's last box.
    QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    args << sourceInputs(640, 360) << "-map" << "0:v" << "-map" << "1:a"
         << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p"
         << "-c:a" << "aac" << "-movflags" << "+faststart" << "-f" << "mp4" << ffmpegPath(path);
    if (!run(QStringLiteral("ffmpeg"), args))
        return {};

    QFile file(path);
    constexpr qint64 kBoxHeader = 16; // 64-bit "largesize" form: no 4 GiB limit
    const qint64 box = bytes - file.size();
    if (box < kBoxHeader || !file.open(QIODevice::Append)) {
        file.remove();
        return {};
    }
    uchar header[kBoxHeader];
    qToBigEndian<quint32>(1, header); // size 1 = "see largesize"
    memcpy(header + 4, "free", 4);
    qToBigEndian<quint64>(quint64(box), header + 8);
    bool ok = file.write(reinterpret_cast<const char*>(header), kBoxHeader) == kBoxHeader;

    // Fixed seed: the same request always makes the same file.
    QRandomGenerator random(0x51a4);
    QByteArray chunk(4 << 20, Qt::Uninitialized);
    for (qint64 left = box - kBoxHeader; ok && left > 0;) {
        random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        const qint64 n = qMin<qint64>(left, chunk.size());
        ok = file.write(chunk.constData(), n) == n;
        left -= n;
    }
    ok = file.flush() && ok;
    file.close();
    if (!ok || QFileInfo(path).size() != bytes) {
        QFile::remove(path);
        return {};
    }
    return path;
}

QJsonObject ffprobe(const QString& file)
{
    QByteArray json;
    if (!run(QStringLiteral("ffprobe"),
             {"-v", "error", "-show_streams", "-show_format", "-of", "json", ffmpegPath(file)},
             &json))
        return {};
    return QJsonDocument::fromJson(json).object();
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
