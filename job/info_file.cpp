#include "job/info_file.h"

#include "job/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

InfoFile::InfoFile(const QByteArray& json)
{
    // yt-dlp takes the file for what the site said: in a folder others could
    // write to, they could swap it for one of their own.
    const QString folder = directory();
    if (!check_own_folder(folder).usable())
        return;
    auto written = std::make_unique<QTemporaryFile>(
        QDir(folder).filePath(QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX.json")));
    if (written->open() && written->write(json) == json.size() && written->flush())
        file = std::move(written);
}

InfoFile::~InfoFile() = default;

QString InfoFile::path() const
{
    return file ? QDir::toNativeSeparators(file->fileName()) : QString();
}

QString InfoFile::directory()
{
    return private_runtime_directory(QStringLiteral("extracted"));
}

void InfoFile::remove_leftovers()
{
    // Removing is writing too: never in a folder that is not ours alone.
    if (!check_own_folder(directory(), MissingFolder::Leave).usable())
        return;
    const QDir folder(directory());
    const QStringList names = folder.entryList({QStringLiteral("*-*.json")}, QDir::Files);
    for (const QString& name : names) {
        bool is_number = false;
        const qint64 pid = name.section(u'-', 0, 0).toLongLong(&is_number);
        if (is_number && !process_is_running(pid))
            QFile::remove(folder.filePath(name));
    }
}
