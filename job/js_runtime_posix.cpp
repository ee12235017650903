// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/js_runtime_p.h"

#include <QDir>

QString runtime_file_name(RuntimeKind kind)
{
    static const QString names[] = {QStringLiteral("deno"), QStringLiteral("node"), QStringLiteral("qjs")};
    return names[int(kind)];
}

// Where deno's installer and the user's own installs put them; the
// program's folder is the launcher's and holds no runtime.
QStringList runtime_folders(RuntimeKind kind, const RuntimeSearch& where)
{
    QStringList dirs{where.tools_dir};
    if (!where.home_dir.isEmpty()) {
        if (kind == RuntimeKind::Deno)
            dirs << QDir(where.home_dir).filePath(QStringLiteral(".deno/bin"));
        dirs << QDir(where.home_dir).filePath(QStringLiteral(".local/bin"));
    }
    return dirs + where.path_dirs;
}
