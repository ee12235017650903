// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Makes `path` a directory, making the folders missing on the way with
// owner-only rights; folders already there are used as they are. False when
// that cannot be done (a file in the way, no rights).
bool make_private_directory(const QString& path);

// A directory of the program's own, `name` under the user's runtime
// directory ($XDG_RUNTIME_DIR/quarn-downloader/name; on Windows, under the
// user's temporary folder), for files that only matter while the program
// runs. Where the system names no runtime folder it can use, it lies in the
// user's cache folder (~/.cache/quarn-downloader/runtime-HOST/name), checked
// by check_own_folder(); failing that, in a folder made owner-only for this
// process alone in the temporary folder. Only its folders above `name` may
// be made here; `name` itself is left to check_own_folder().
QString private_runtime_directory(const QString& name);

// Whether a process with this id is running; on doubt, true.
bool process_is_running(qint64 pid);

// Whether a folder the program writes into, links from or runs from is
// fit for it: a folder (not a link to one) of the user's own that nobody
// else can write. Whoever can write there could swap a tool, or plant a
// configuration the tool reads, and their code would run as the user.
struct FolderCheck {
    enum class Verdict {
        Usable,
        Missing,    // not there, and not to be made
        CannotMake, // a file in the way, or no rights to make it
        Unsafe,     // a link, another user's, or open to others and not to be closed
    };
    Verdict verdict = Verdict::CannotMake;
    QString folder;  // the folder the verdict is about: the one refused, or the one checked
    QString problem; // why, when not usable: "is a symbolic link", "belongs to another user (uid 4242)", ...

    bool usable() const { return verdict == Verdict::Usable; }
    // "/home/u/.local/share/quarn-downloader/tools is a symbolic link"
    QString message() const { return folder.isEmpty() ? problem : folder + u' ' + problem; }
};

enum class MissingFolder { Make, Leave };

// Checks `path` without following links (lstat; on Windows, a handle on
// the folder itself, see WindowsFolderFacts): it must be a directory, owned
// by the user, and not writable by group or others; and so must every
// folder above it up to the nearest one named "quarn-downloader", the
// program's own folder in the user's data, cache and runtime folders, which
// the program made too. A folder of the user's that others may write to is
// closed to them (0700; not on Windows). A link and another user's folder are Unsafe, a
// file in the way CannotMake: nothing is to be written there or run from
// there. Folders that are missing are made owner-only (those above the
// checked ones too) with MissingFolder::Make; with Leave, a missing one is
// reported as Missing and nothing is made. Folders above the program's own
// are not checked: they are the user's data, cache and runtime folders.
FolderCheck check_own_folder(const QString& path, MissingFolder missing = MissingFolder::Make);

// What Windows tells of a folder, and the verdict made of it. A folder is
// the user's own when the user (or whom Windows makes the owner of what the
// user's programs make: the Administrators, for an elevated administrator)
// owns it; it is open to others when its access list lets anyone but the
// user, SYSTEM and the Administrators add, remove or delete files in it,
// delete it, or change its access list or owner, on the folder itself or on
// what is made in it. On Windows check_own_folder() reads these facts for
// each folder; the verdict is made here on every system, so that it is tested
// everywhere. Windows does not have a folder closed as POSIX has: one open
// to others is Unsafe.
struct WindowsFolderFacts {
    bool reparse_point = false; // a junction or a symbolic link
    bool is_folder = true;
    bool owned_by_user = true;
    bool others_may_write = false;
    QString owner{}; // the owner's SID, for the message
};
FolderCheck windows_folder_verdict(const QString& folder, const WindowsFolderFacts& facts);
