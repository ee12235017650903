// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/js_runtime_p.h"

QString runtime_file_name(RuntimeKind kind)
{
    static const QString names[] = {QStringLiteral("deno.exe"), QStringLiteral("node.exe"), QStringLiteral("qjs.exe")};
    return names[int(kind)];
}

// The package puts deno.exe beside the program, in the folder it finds its
// other tools in; installers of node and deno put theirs on PATH. The home
// folder is no place for programs on Windows.
QStringList runtime_folders(RuntimeKind kind, const RuntimeSearch& where)
{
    Q_UNUSED(kind);
    return QStringList{where.tools_dir, where.program_dir} + where.path_dirs;
}
