// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

// Opens the folder as a file URL and always returns empty text.
QString open_in_file_manager(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return QString();
}
