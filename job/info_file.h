// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "job/private_temp_file.h"

#include <QByteArray>
#include <QString>

// What the filename query extracted, kept for the download run in a private
// temporary file (PrivateTempFile) of its own kind: yt-dlp takes the file
// for what the site said.
class InfoFile {
public:
    explicit InfoFile(const QByteArray& json);

    // Empty when the file could not be written.
    QString path() const;
    // What the tool that reads it is handed to keep it; -1 for none.
    qintptr hold_handle() const { return file.hold_handle(); }

    // Removes the files of processes that are no longer running.
    static void remove_leftovers();

    // Where the files are kept.
    static QString directory();

    static const PrivateFileKind kind;

private:
    PrivateTempFile file;
};
