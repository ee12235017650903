// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/folder_opener.h"

#include <QProcess>

// Passes the folder to a detached process and always returns empty text.
QString open_in_file_manager(const QString& folder)
{
    QProcess::startDetached(QStringLiteral("/usr/bin/open"), {folder});
    return QString();
}
