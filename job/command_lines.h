// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The four choices of the quality menu, in menu order.
const QStringList& quality_options();

// "bestvideo[height<=1080]+bestaudio/best" for "1080p": the quality text
// without its last character is the height limit.
QString height_selector(const QString& quality);

// The literal path for --output, so that yt-dlp writes exactly where we
// checked the name is free. yt-dlp reads it as a template ("%(field)s") and
// first expands environment variables in it ("$NAME", "${NAME}", on Windows
// "%NAME%" too), where "$$" stays "$$". So every "%" is doubled, and every
// "$" is followed by a field that is always empty, "%(id&|)s", which keeps
// the "$" from starting a variable name and leaves it alone in the file name.
QString escape_output_template(const QString& path);

// The filename query asks with the same format options as the download, so
// that the reported name is the one the download will produce ("talk.mp4",
// not "talk.webm"). It prints everything it extracted as JSON, the name
// among it, so that the download run need not ask the site again. A page
// with several videos gives the first alone, as the download does. The URL
// always follows "--", so it is never read as an option however it starts.
QStringList filename_query_arguments(const QString& url, const QString& quality);

// The download run, from the address itself.
QStringList download_arguments(const QString& url, const QString& quality,
                               const QString& output_path);

// The download run from what the filename query extracted (`info_path`, a
// JSON file), without a second extraction.
QStringList download_from_info_arguments(const QString& info_path, const QString& quality,
                                         const QString& output_path);

// The name the download will end with, from the name the query reported: an
// audio extraction ends as ".mp3" whatever the source was.
QString final_file_name(const QString& reported_name, const QString& quality);
