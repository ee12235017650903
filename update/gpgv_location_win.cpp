// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/gpgv_location_p.h"

#include "job/tool_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The gpgv.exe the package carries beside the program (Debian's
// gpgv-win32), else the first in an absolute entry of PATH.
QString gpgv_location()
{
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gpgv.exe")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return program_on_path(QStringLiteral("gpgv"));
}
