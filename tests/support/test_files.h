// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small file chores the tests share.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Writes `bytes` to `path`, making its folder if need be; with
// `permissions`, sets them too. False when any of it fails.
inline bool write_file(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

// All of the file; empty when it cannot be read.
inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of a folder, hidden ones too, by name.
inline QStringList entries(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

// What is wrong with files the stand-in yt-dlp wrote slowly
// (fake://slow-write/): each must be whole, `lines` lines naming its one
// writer, and the writers must be those listed in `writers_file`, one each.
// Empty when nothing is.
inline QString slow_writes_problem(const QStringList& files, const QString& writers_file, qsizetype lines = 200)
{
    const auto lines_of = [](const QString& path) {
        QStringList read = QString::fromUtf8(read_file(path)).split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : read)
            line = line.trimmed();
        return read;
    };
    QStringList seen;
    for (const QString& file : files) {
        const QStringList written = lines_of(file);
        if (written.size() != lines || written.count(written.value(0)) != lines)
            return QStringLiteral("%1 holds %2 lines, not %3 of one writer").arg(file).arg(written.size()).arg(lines);
        seen << written.first();
    }
    QStringList writers = lines_of(writers_file);
    seen.sort();
    writers.sort();
    return seen == writers ? QString()
                           : QStringLiteral("written by %1, started %2").arg(seen.join(u' '), writers.join(u' '));
}
