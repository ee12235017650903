// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/gpgv_location_p.h"

#include "job/tool_process.h"

#include <QFileInfo>

// The system's own, else the first in an absolute entry of PATH.
QString gpgv_location()
{
    const QString system = QStringLiteral("/usr/bin/gpgv");
    if (QFileInfo(system).isExecutable())
        return system;
    return program_on_path(QStringLiteral("gpgv"));
}
