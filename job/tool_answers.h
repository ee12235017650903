// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a tool said when asked a question that only its file decides (yt-dlp's
// --version, a JavaScript runtime's --version or --help), kept so that a
// start with the same tools runs none of them: in memory for the program
// run, and across runs in the user's cache folder, in
// $XDG_CACHE_HOME/quarn-downloader/tool-answers.json
// (~/.cache/quarn-downloader/ when XDG_CACHE_HOME is not set); on Windows in
// %LOCALAPPDATA%\quarn-downloader\cache\tool-answers.json.
//
//   An answer is kept under the file's absolute path and its identity: the
//   device and inode of the file the path leads to, its size and the times
//   it was last written and last changed, to the nanosecond. Replacing the
//   file, writing to it or pointing a link elsewhere changes the identity,
//   and an answer whose file no longer has it is never used: the file is
//   asked again. A wrapper script or a version manager's shim stays the same
//   file while the program behind it changes, so a kept answer may be out of
//   date all the same: whoever finds it so (yt-dlp refusing an option chosen
//   for the version it said) asks again with answer_afresh(). Only what the
//   file answered is kept; a tool that did not answer (it hung, did not
//   start) is asked again next time.
//
//   The cache file is outside input: one that is missing, unreadable, cut
//   short, not what this version of the program writes, or an entry of the
//   wrong shape is passed over, and the file is written anew with the next
//   answer. It is written whole under another name and renamed (QSaveFile),
//   readable by the user alone, merged with what another copy of the program
//   may have written meanwhile; copies take turns at that through a lock
//   file beside it (QLockFile), so copies writing at once keep each other's
//   answers. Reading takes no lock. A cache folder that is a link or someone
//   else's is never read or written (check_own_folder): the
//   tools are then asked every time.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

// What makes a file the same file as when it was asked.
struct FileIdentity {
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modified_ns = 0; // last written
    qint64 changed_ns = 0;  // last written, renamed, linked or given other rights

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that runs when `path` is started (links
// followed); none when there is no such file.
std::optional<FileIdentity> file_identity(const QString& path);

struct ToolAnswer {
    QString text;
    bool succeeded = false; // exit status 0

    bool operator==(const ToolAnswer&) const = default;
};

// Where answers are kept across runs: quarn-downloader/ in XDG_CACHE_HOME,
// or in ~/.cache when that is not set or not absolute (the launcher's rule);
// empty when there is no home either. On Windows quarn-downloader\cache in
// the user's local application data, the known folder (no variable moves
// it), where the program's tools folder is too and the uninstaller finds
// it. Each system's rule is in its own file (tool_answers_folder_*.cpp).
QString tool_answers_folder();

// The answers kept in one folder (or, for an empty folder name, in memory
// only). Safe to use from several threads at once.
class ToolAnswers {
public:
    // The one store of `folder` for this program run, so that answers are
    // shared by every thread that asks.
    static ToolAnswers& in_folder(const QString& folder);

    // The answer kept for `question` to the file at `path`, if the file is
    // still the one that gave it; else `ask`'s answer, kept when there is one.
    // `ask` runs outside the store's lock: two threads asking the same at
    // once may both ask, never one wait behind the other's tool.
    std::optional<ToolAnswer> answer(const QString& path, const QStringList& question,
                                     const std::function<std::optional<ToolAnswer>()>& ask);

    // `ask`'s answer, whatever is kept, kept in place of the kept one; when
    // `ask` gives none, the kept one is dropped, as it is known to be wrong.
    std::optional<ToolAnswer> answer_afresh(const QString& path, const QStringList& question,
                                            const std::function<std::optional<ToolAnswer>()>& ask);

    ToolAnswers(const ToolAnswers&) = delete;
    ToolAnswers& operator=(const ToolAnswers&) = delete;

    struct Entry {
        QString path; // absolute
        QStringList question;
        FileIdentity identity;
        ToolAnswer answer;
    };

private:
    explicit ToolAnswers(QString folder);
    bool folder_is_ours();
    void load();
    // Writes the file, without the entry under `dropped` (a key).
    void save(const QString& dropped = QString());

    const QString folder;
    std::mutex lock;
    bool loaded = false;
    bool refusal_told = false;
    QHash<QString, Entry> entries; // by path and question
};
