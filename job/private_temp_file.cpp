// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/private_temp_file.h"

#include "job/writer_hold.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

// Checks the folder once, at construction, then builds each file in locals and moves it into the
// members only when its content is flushed. A failed write therefore leaves path() empty and
// hold_handle() at -1, even if an earlier write succeeded. The sweep of leftovers relies on the
// process id that write() puts at the front of each name.
PrivateTempFile::PrivateTempFile(const PrivateFileKind& kind)
    : kind(kind)
    , directory(kind.directory())
    , checked(check_own_folder(directory))
{
}

PrivateTempFile::~PrivateTempFile()
{
    hold.reset();
}

bool PrivateTempFile::write(const QByteArray& content)
{
    hold.reset();
    file.reset();
    if (!checked.usable()) {
        trouble = checked.message();
        return false;
    }
    // QTemporaryFile makes it readable and writable by the user alone.
    auto made = std::make_unique<QTemporaryFile>(QDir(directory).filePath(
        QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX") + kind.suffix));
    if (!made->open()) {
        trouble = made->errorString();
        return false;
    }
    // Held from the start, so that no sweep of another copy takes it away.
    std::unique_ptr<WriterHold> held = WriterHold::take(made->fileName());
    // On a short write or failed flush, held is destroyed before made, being declared after it,
    // and made then deletes its file.
    if (made->write(content) != content.size() || !made->flush()) {
        trouble = made->errorString();
        return false;
    }
    // Closing leaves the file on disk; QTemporaryFile removes it when destroyed.
    made->close();
    file = std::move(made);
    hold = std::move(held);
    trouble.clear();
    return true;
}

QString PrivateTempFile::path() const
{
    return file ? file->fileName() : QString();
}

qintptr PrivateTempFile::hold_handle() const
{
    return hold ? hold->handle() : -1;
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
        // "4242-a1B2c3.json" gives 4242; "my-notes.json" gives no number, so that file is left
        // alone.
        const qint64 pid = name.section(u'-', 0, 0).toLongLong(&is_number);
        const QString path = folder.filePath(name);
        if (is_number && !process_is_running(pid) && !WriterHold::held_elsewhere(path))
            QFile::remove(path);
    }
}
