#pragma once

#include <QString>

// Makes `path` a directory, making the folders missing on the way with
// owner-only rights; folders already there are used as they are. False when
// that cannot be done (a file in the way, no rights).
bool make_private_directory(const QString& path);

// A directory of the program's own, `name` under the user's runtime
// directory ($XDG_RUNTIME_DIR/quarn-downloader/name), for files that only
// matter while the program runs; empty when the system has none.
QString private_runtime_directory(const QString& name);

// Whether a process with this id is running; on doubt, true.
bool process_is_running(qint64 pid);
