// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Test media made on the spot with the real ffmpeg, small enough to build in
// a couple of seconds, shaped so that the real yt-dlp treats it the way it
// treats a site: a DASH manifest with separate video and audio
// representations to pick from and merge, or a plain .mp4 for a direct link.
// Serve the directory with StaticHttpServer and hand yt-dlp the URL.

// The video ladder of every DASH fixture, tallest first (16:9 frames).
inline constexpr int kDashHeights[] = {1080, 720, 360};

struct DashMedia {
    // File name of the manifest inside the directory, "<title>.mpd".
    QString manifest;
    // Absolute path of the manifest, e.g. for ffprobe (which reads DASH).
    QString manifestPath;
    // What yt-dlp's generic extractor reports as %(title)s for the
    // manifest's URL: the URL's last path segment, percent-decoded, without
    // ".mpd". yt-dlp's file names differ from it only where the title holds
    // characters it sanitizes (':' and '?', for instance, become full-width
    // look-alikes).
    QString title;

    bool ok() const { return !manifest.isEmpty(); }
};

// H.264 video-only representations at kDashHeights plus one AAC audio
// representation, in fragmented MP4. Returns an empty DashMedia on failure
// (ffmpeg's complaint goes to qWarning). `title` must be usable as a file
// name. Segment names are fixed per codec, so each H.264 fixture needs a
// directory of its own (an H.264 and a WebM one may share).
DashMedia make_h264_dash(const QString& dir, const QString& title);

// The same ladder in VP9 with one Opus audio representation, in WebM.
DashMedia make_webm_dash(const QString& dir, const QString& title);

// A valid, playable .mp4 of exactly `bytes` bytes at dir/name: a short clip
// followed by a top-level 'free' box filled with pseudo-random bytes, so a
// download that drops, repeats or reorders data changes its checksum.
// Returns the absolute path, or "" on failure or if `bytes` is too small.
QString make_large_mp4(const QString& dir, const QString& name, qint64 bytes);

// `ffprobe -show_streams -show_format -of json` of a media file or manifest;
// an empty object when ffprobe fails.
QJsonObject ffprobe(const QString& file);

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray sha256(const QString& path);
