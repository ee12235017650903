#pragma once

// The program's own copies of its tools live in one folder of its own,
// $XDG_DATA_HOME/quarn-downloader/tools/ (~/.local/share/quarn-downloader/tools/
// when XDG_DATA_HOME is unset or not absolute): the folder the launcher
// looks in first at every start, and the only one an update writes to,
// never ~/.local/bin, PATH or the system's folders.
//
// A new copy arrives as a hidden temporary file beside its final place
// (StagedTool), is checked there, and is renamed over the old one in one
// step, after the old one has been kept as NAME.previous for one rollback.
// A failure anywhere before that leaves the folder as it was.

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

    // Throws UpdateStop: CannotWrite, or Busy when another copy of the
    // program holds the lock. Removes what an update that was killed on the
    // way left behind.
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
    // Closes the file and makes it an owner-only program (0700), ready to be
    // run where it lies.
    void finish_writing();
    // Keeps the copy now at NAME as NAME.previous and renames this one to
    // NAME. NAME is never missing meanwhile: the old copy is linked under a
    // hidden name first, and the rename replaces it in one step.
    void install();

private:
    QString folder;
    QString name;
    // Not a QTemporaryFile: its close() keeps the file open, and a file
    // open for writing cannot be started (ETXTBSY).
    QFile staged;
    bool installed = false;
};

// Puts NAME.previous back in place of NAME, in one step. False when there is
// no previous copy or it cannot be done.
bool roll_back_tool(const QString& folder, const QString& name);
