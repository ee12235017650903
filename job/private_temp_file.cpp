#include "job/private_temp_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

PrivateTempFile::PrivateTempFile(const PrivateFileKind& kind)
    : kind(kind)
    , directory(kind.directory())
    , checked(check_own_folder(directory))
{
}

PrivateTempFile::~PrivateTempFile() = default;

bool PrivateTempFile::write(const QByteArray& content)
{
    file.reset();
    if (!checked.usable()) {
        trouble = checked.message();
        return false;
    }
    // QTemporaryFile makes it readable and writable by the user alone.
    auto made = std::make_unique<QTemporaryFile>(QDir(directory).filePath(
        QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX") + kind.suffix));
    if (!made->open() || made->write(content) != content.size() || !made->flush()) {
        trouble = made->errorString();
        return false;
    }
    made->close();
    file = std::move(made);
    trouble.clear();
    return true;
}

QString PrivateTempFile::path() const
{
    return file ? file->fileName() : QString();
}

void PrivateTempFile::remove_leftovers(const PrivateFileKind& kind)
{
    const QString directory = kind.directory();
    if (!check_own_folder(directory, MissingFolder::Leave).usable())
        return;
    const QDir folder(directory);
    const QStringList names = folder.entryList({QStringLiteral("*-*") + kind.suffix}, QDir::Files);
    for (const QString& name : names) {
        bool is_number = false;
        const qint64 pid = name.section(u'-', 0, 0).toLongLong(&is_number);
        if (is_number && !process_is_running(pid))
            QFile::remove(folder.filePath(name));
    }
}
