// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Unpacking a release's zip (deno's, yt-dlp's Windows build) with
// libarchive. No name in a zip is trusted as a path: an entry becomes a file
// only as a plain file or a folder whose every part is an ordinary name
// below the target, never a link, never outside it, and no more of it is
// written than the caps allow, counted as the data comes (the sizes a zip
// states may be lies). A refusal throws UpdateStop{UnexpectedAnswer, "ASSET:
// why"}; a file that cannot be written, CannotWrite; a Cancel, Canceled.

#include <QString>
#include <QtGlobal>

class Cancellation;
class QFile;

struct UnpackLimits {
    qint64 file_cap = 0;  // bytes of one file
    qint64 total_cap = 0; // bytes of all files
    int entry_cap = 0;    // entries, and the folders their names imply
};

// The zip's top-level `name`, a plain file at most `cap` bytes, into `into`
// (open for writing); every other entry is passed over unread. `asset`
// names the zip in a refusal.
void unpack_one_file(const QString& zip_path, const QString& asset, const QString& name, QFile& into, qint64 cap,
                     Cancellation& cancellation);

// Every entry of the zip into `folder`, which exists and is empty: folders
// as folders, plain files as owner-only files. Refused: links and every
// other kind of entry, absolute names, drive letters, "..", ".", empty
// parts, backslashes, names Windows would read otherwise (reserved device
// names, "NUL .txt" and COM¹ too, trailing dots or spaces, its forbidden
// characters), a name twice, a name both a file and a folder, and anything
// beyond `limits`.
void unpack_tree(const QString& zip_path, const QString& asset, const QString& folder, const UnpackLimits& limits,
                 Cancellation& cancellation);

// Whether `name`, as it stands in a zip, is a relative path of ordinary
// parts that unpack_tree() would write below its folder ("a/b", "a/" for a
// folder).
bool is_safe_entry_name(const QString& name);
