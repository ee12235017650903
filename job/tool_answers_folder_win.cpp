// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_answers.h"

#include <QDir>
#include <QStandardPaths>

QString tool_answers_folder()
{
    // Qt's GenericDataLocation is the known folder of the user's local
    // application data, as for the tools folder (update/tool_folder_win.cpp).
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    return QDir::cleanPath(data + QStringLiteral("/quarn-downloader/cache"));
}
