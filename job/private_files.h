#pragma once

#include <QString>

// Makes `path` a directory, making the folders missing on the way with
// owner-only rights; folders already there are used as they are. False when
// that cannot be done (a file in the way, no rights).
bool make_private_directory(const QString& path);

// Makes sure `path` is a directory for the user alone before the program
// keeps anything there that it will later trust: made (owner-only) when
// missing; one that is there must be a directory itself, not a link to one,
// and the user's own; one of the user's that others may read or write is
// narrowed to owner-only. False, and why in `why`, when the directory is a
// link, not a directory or someone else's, or cannot be made or narrowed:
// then nothing is to be read from it or written to it. The folders above it
// are used as they are, links included.
bool ensure_own_private_directory(const QString& path, QString* why);

// A directory of the program's own, `name` under the user's runtime
// directory ($XDG_RUNTIME_DIR/quarn-downloader/name), for files that only
// matter while the program runs; empty when the system has none.
QString private_runtime_directory(const QString& name);

// Whether a process with this id is running; on doubt, true.
bool process_is_running(qint64 pid);
