#pragma once

#include <QString>
#include <QStringList>

// The four choices of the quality menu, in menu order.
const QStringList& quality_options();

// "bestvideo[height<=1080]+bestaudio/best" for "1080p": the quality text
// without its last character is the height limit.
QString height_selector(const QString& quality);

// yt-dlp expands "%(field)s" in --output; a literal path must have every "%"
// doubled so that it is written exactly where we checked it is free.
QString escape_output_template(const QString& path);

// The filename query asks with the same format options as the download, so
// that the reported name is the one the download will produce ("talk.mp4",
// not "talk.webm"). The URL always follows "--", so it is never read as an
// option however it starts.
QStringList filename_query_arguments(const QString& url, const QString& quality);

QStringList download_arguments(const QString& url, const QString& quality,
                               const QString& output_path);

// The name the download will end with, from the name the query reported: an
// audio extraction ends as ".mp3" whatever the source was.
QString final_file_name(const QString& reported_name, const QString& quality);
