// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/resource_path.h"

#include <QDir>
#include <QFileInfo>

// Resolves companion file names against the process's working directory, asked for anew on each
// call, and looks for the required tools there in list order.
QString resource_directory()
{
    return QDir::currentPath();
}

QString resource_path(const QString& relative_path)
{
    return QDir::toNativeSeparators(QDir(resource_directory()).filePath(relative_path));
}

const QStringList& required_files()
{
#ifdef Q_OS_WIN
    static const QStringList names{"yt-dlp.exe", "ffmpeg.exe", "ffprobe.exe"};
#else
    static const QStringList names{"yt-dlp", "ffmpeg", "ffprobe"};
#endif
    return names;
}

QString downloader_tool_name()
{
    // Relies on the downloader standing first in both platform lists; reordering them changes the
    // name returned here.
    return required_files().first();
}

std::optional<QString> first_missing_file()
{
    for (const QString& name : required_files()) {
        if (!QFileInfo::exists(resource_path(name)))
            return name;
    }
    return std::nullopt;
}
