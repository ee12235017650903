// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own copies of its tools live in one folder of its own,
// $XDG_DATA_HOME/quarn-downloader/tools/ (~/.local/share/quarn-downloader/tools/
// when XDG_DATA_HOME is unset or not absolute; on Windows
// %LOCALAPPDATA%/quarn-downloader/tools): the folder the launcher (on
// Windows, the window) looks in first, and the only one an update writes
// to, never ~/.local/bin, PATH, the system's folders or the program's own.
//
// A new copy arrives as a hidden temporary file beside its final place
// (StagedTool), is checked there, flushed to the disk, and is renamed over
// the old one in one step, after the old one has been kept as NAME.previous
// for one rollback (by hand: see the README). A failure anywhere before that
// leaves the folder as it was; a power cut leaves the old copy or the whole
// new one, never an empty file under the tool's name.
//
// A tool that is a folder (yt-dlp's Windows build: yt-dlp.exe with its
// _internal/ beside it) arrives the same way as a hidden folder
// (StagedFolder); as no system renames a folder over another in one step,
// the old one is first renamed to a hidden name, then the new one into
// place, and should that fail the old one comes back.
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

// How the program's own yt-dlp lies in a tools folder: one file "yt-dlp"
// (the zipapp or a standalone build), or on Windows the folder "yt-dlp"
// that yt-dlp_win.zip unpacks to, "yt-dlp/yt-dlp.exe" with its _internal/
// beside it. (yt-dlp's one-file yt-dlp.exe would unpack itself into a
// temporary folder at every run.)
enum class YtDlpLayout { File, Folder };
YtDlpLayout native_ytdlp_layout();
// Where the program's own yt-dlp is run from in a tools folder: "yt-dlp",
// "yt-dlp/yt-dlp.exe".
QString ytdlp_relative_path(YtDlpLayout layout = native_ytdlp_layout());
// The same in `tools_folder` (whether it exists or not); empty when the
// folder is.
QString ytdlp_path_in(const QString& tools_folder, YtDlpLayout layout = native_ytdlp_layout());
// The same in own_tools_folder(): the copy that the window runs first and
// that an update replaces.
QString own_ytdlp_path();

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

// A new copy of a tool on its way into an open ToolFolder, written and then
// checked where it lies. Throws UpdateStop{CannotWrite} where it cannot go
// on; what it wrote goes with the object unless install() put it in place.
class StagedCopy {
public:
    virtual ~StagedCopy() = default;
    // The program to run to check the new copy.
    virtual QString program() const = 0;
    // Everything written on the disk, the program ready to be run.
    virtual void finish_writing() = 0;
    // Keeps the copy now in place as NAME.previous (one older previous
    // goes) and puts this one in its place.
    virtual void install() = 0;
};

// A new copy of tool `name`, one file.
class StagedTool : public StagedCopy {
public:
    StagedTool(const ToolFolder& folder, QString name);
    ~StagedTool() override;
    StagedTool(const StagedTool&) = delete;
    StagedTool& operator=(const StagedTool&) = delete;

    QFile& file() { return staged; } // open for writing
    QString path() const { return staged.fileName(); }
    QString program() const override { return path(); }
    // Flushes the file to the disk (fsync), closes it and makes it an
    // owner-only program (0700), ready to be run where it lies.
    void finish_writing() override;
    // Keeps the copy now at NAME as NAME.previous and renames this one to
    // NAME. NAME is never missing meanwhile: the old copy is linked under a
    // hidden name first, and the rename replaces it in one step. The folder
    // is flushed to the disk before the rename and after it.
    void install() override;

private:
    QString folder;
    QString name;
    // Not a QTemporaryFile: its close() keeps the file open, and a file
    // open for writing cannot be started (ETXTBSY).
    QFile staged;
    bool installed = false;
};

// A new copy of tool `name` that is a folder, run as its `program_name`
// inside (yt-dlp/yt-dlp.exe).
class StagedFolder : public StagedCopy {
public:
    StagedFolder(const ToolFolder& folder, QString name, QString program_name);
    ~StagedFolder() override;
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // The hidden folder to fill, made empty and owner-only.
    QString path() const { return staged; }
    QString program() const override { return staged + u'/' + program_name; }
    // Makes the program an owner-only program; throws CannotWrite when it
    // is not a file.
    void finish_writing() override;
    // NAME becomes a hidden kept name, this folder NAME, and the kept one
    // NAME.previous. Should the second rename fail, NAME comes back and
    // nothing else has changed.
    void install() override;

private:
    QString folder;
    QString name;
    QString program_name;
    QString staged;
    bool installed = false;
};
