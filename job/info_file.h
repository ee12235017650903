#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;

// What the filename query extracted, kept for the download run in a file
// only this user can read, in the program's private runtime directory. The
// file is named after this process, so a later start can tell the files a
// crashed or closed program left behind from those of a copy still running.
class InfoFile {
public:
    explicit InfoFile(const QByteArray& json);
    ~InfoFile(); // removes the file

    InfoFile(const InfoFile&) = delete;
    InfoFile& operator=(const InfoFile&) = delete;

    // Empty when the file could not be written.
    QString path() const;

    // Removes the files of processes that are no longer running.
    static void remove_leftovers();

    // Where the files are kept.
    static QString directory();

private:
    std::unique_ptr<QTemporaryFile> file;
};
