// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/folder_opener.h"

#include "job/tool_process.h"

#include <QProcess>

QString open_in_file_manager(const QString& folder)
{
    // By its full path, from an absolute PATH entry: QProcess given a bare
    // name would also look in relative ones, the current folder among them.
    const QString opener = program_on_path(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QStringLiteral("No program to open folders with (xdg-open) was found.");
    QProcess::startDetached(opener, {folder});
    return QString();
}
