// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/command_lines.h"

#include "job/free_name.h"

namespace {

// Builds yt-dlp's argument lists for the filename query and for the download that follows, and
// adjusts the reported name in between. Both downloads and the non-audio query take their format
// options from one helper, which keeps the reported extension in step with the file written. A
// quality that equals neither constant here is treated as a height with a one-character suffix.
const QString mp3_quality = QStringLiteral("mp3");
const QString best_quality = QStringLiteral("Best Quality MP4");

QStringList format_arguments(const QString& quality)
{
    if (quality == mp3_quality)
        return {"--extract-audio", "--audio-format", "mp3"};
    // The part after the slash is the fallback when no separate video and audio streams can be
    // paired.
    const QString selector = quality == best_quality ? QStringLiteral("bestvideo+bestaudio/best")
                                                     : height_selector(quality);
    return {"--format", selector, "--merge-output-format", "mp4"};
}

} // namespace

const QStringList& quality_options()
{
    static const QStringList options{"1080p", "720p", best_quality, mp3_quality};
    return options;
}

QString height_selector(const QString& quality)
{
    // "720p" loses its last character and gives height<=720. The limit covers only the paired
    // streams; the fallback "best" has none.
    return QStringLiteral("bestvideo[height<=%1]+bestaudio/best").arg(quality.chopped(1));
}

QString escape_output_template(const QString& path)
{
    // "&" replaces a present field with nothing, "|" a missing one: empty
    // whatever the video's information holds.
    static const QString empty_field = QStringLiteral("%(id&|)s");
    QString escaped = path;
    // Percent signs go first, since the field added after each "$" contains one that must stay
    // single: "5%$a" becomes "5%%$a", then "5%%$%(id&|)sa".
    escaped.replace(u'%', QStringLiteral("%%"));
    return escaped.replace(u'$', u'$' + empty_field);
}

QStringList filename_query_arguments(const QString& url, const QString& quality)
{
    QStringList arguments{"--dump-json", "--no-playlist", "--playlist-items", "1"};
    // Extraction renames the result afterwards (final_file_name), so the
    // query needs no audio options.
    if (quality != mp3_quality)
        arguments << format_arguments(quality);
    // This template is left unescaped because yt-dlp must fill in its fields.
    arguments << "--output" << "%(title)s.%(ext)s" << "--" << url;
    return arguments;
}

QStringList download_arguments(const QString& url, const QString& quality,
                               const QString& output_path)
{
    return QStringList{"--no-playlist", "--playlist-items", "1"} << format_arguments(quality)
           << "--output" << escape_output_template(output_path) << "--" << url;
}

QStringList download_from_info_arguments(const QString& info_path, const QString& quality,
                                         const QString& output_path)
{
    return QStringList{"--no-playlist", "--playlist-items", "1"} << format_arguments(quality)
           << "--output" << escape_output_template(output_path) << "--load-info-json" << info_path;
}

QString final_file_name(const QString& reported_name, const QString& quality)
{
    if (quality != mp3_quality)
        return reported_name;
    return split_file_name(reported_name).stem + QStringLiteral(".mp3");
}
