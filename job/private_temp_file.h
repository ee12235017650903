// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "job/private_files.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;
class WriterHold;

// A kind of private temporary file: the folder of its own it is kept in,
// under the program's private runtime directory, and how its names end.
struct PrivateFileKind {
    QString folder_name; // "extracted": private_runtime_directory("extracted")
    QString suffix;      // ".json"

    QString directory() const { return private_runtime_directory(folder_name); }
};

// A file that a tool is lent for one job, readable and writable by this
// user alone, in its kind's folder, removed with the object. It is made only
// in a folder that is the user's own and closed to others
// (check_own_folder()): the tool takes what it reads there for true, and
// whoever could write in the folder could swap the file. It is held
// (WriterHold) by this program, and by every tool that is handed the hold,
// for as long as either runs, and its name starts with this process's id
// ("4242-a1B2c3.json"): a later start removes only the files nobody holds
// any more, of programs no longer running, so a tool that outlives the
// program keeps what it reads and writes.
class PrivateTempFile {
public:
    // Checks the kind's folder, making it if need be; the file itself is
    // made by write().
    explicit PrivateTempFile(const PrivateFileKind& kind);
    ~PrivateTempFile(); // removes the file

    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    // The check of the kind's folder: nothing is written unless it is usable.
    const FolderCheck& folder() const { return checked; }

    // Makes the file with `content`, whole, and closes it. False when the
    // folder is not usable or the file cannot be made or written; no file is
    // left then, and problem() says what the system said.
    bool write(const QByteArray& content);

    // Empty until write() has succeeded.
    QString path() const;
    QString problem() const { return trouble; }

    // What a tool that uses the file is handed to keep it (WriterHold); -1
    // for none.
    qintptr hold_handle() const;

    // Removes the files of this kind that nobody holds and whose program is
    // no longer running, and nothing at all unless the kind's folder is
    // there and usable: removing is writing too.
    static void remove_leftovers(const PrivateFileKind& kind);

private:
    PrivateFileKind kind;
    QString directory;
    FolderCheck checked;
    std::unique_ptr<QTemporaryFile> file;
    // Let go of before the file is removed: on Windows a held file cannot be.
    std::unique_ptr<WriterHold> hold;
    QString trouble;
};
