#pragma once

// The program's own copies of its tools live in one folder of its own,
// $XDG_DATA_HOME/quarn-downloader/tools/ (~/.local/share/quarn-downloader/tools/
// when XDG_DATA_HOME is unset or not absolute): the folder the launcher
// looks in first at every start, and the only one an update writes to,
// never ~/.local/bin, PATH or the system's folders.
//
// A new copy arrives as a hidden temporary file beside its final place
// (StagedTool), is checked there, flushed to the disk, and is renamed over
// the old one in one step, after the old one has been kept as NAME.previous
// for one rollback (by hand: see the README). A failure anywhere before that
// leaves the folder as it was; a power cut leaves the old copy or the whole
// new one, never an empty file under the tool's name.
//
// The folder, and quarn-downloader/ above it, must be the user's own and
// closed to others (check_own_folder()): whoever could write there could
// swap the tool, and their code would run as the user. The update checks
// it before it writes there or runs anything from there.

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// Empty when the user has no home to put it in.
QString own_tools_folder();
// The program's own copy of tool `name` (whether it exists or not); empty
// when own_tools_folder() is.
QString own_tool_path(const QString& name);

// The tools folder while an update works in it: made (owner-only) if need
// be and locked against other copies of the program.
class ToolFolder {
public:
    explicit ToolFolder(QString path);
    // Releases the lock; removes the folders open() made, if they are empty
    // again, so a failed first update leaves no trace.
    ~ToolFolder();

    // Throws UpdateStop: CannotWrite, UnsafeFolder (a link, another user's
    // folder), or Busy when another copy of the program holds the lock.
    // Closes a folder of the user's that others could write to (0700).
    // Removes what an update that was killed on the way left behind.
    void open();
    QString path() const { return folder; }

private:
    QString folder;
    QStringList made; // deepest first
    std::unique_ptr<QLockFile> lock;
};

// A new copy of tool `name` on its way into an open ToolFolder. Throws
// UpdateStop{CannotWrite} where it cannot go on; the temporary file goes
// with the object unless install() put it in place.
class StagedTool {
public:
    StagedTool(const ToolFolder& folder, QString name);
    ~StagedTool();
    StagedTool(const StagedTool&) = delete;
    StagedTool& operator=(const StagedTool&) = delete;

    QFile& file() { return staged; } // open for writing
    QString path() const { return staged.fileName(); }
    // Flushes the file to the disk (fsync), closes it and makes it an
    // owner-only program (0700), ready to be run where it lies.
    void finish_writing();
    // Keeps the copy now at NAME as NAME.previous and renames this one to
    // NAME. NAME is never missing meanwhile: the old copy is linked under a
    // hidden name first, and the rename replaces it in one step. The folder
    // is flushed to the disk before the rename and after it.
    void install();

private:
    QString folder;
    QString name;
    // Not a QTemporaryFile: its close() keeps the file open, and a file
    // open for writing cannot be started (ETXTBSY).
    QFile staged;
    bool installed = false;
};
