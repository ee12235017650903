// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/sign_in_p.h"

#include <QDir>

// Offers Firefox alone, under the given application data folder, and nothing when that is empty.
QList<Browser> browsers_to_look_for(const BrowserSearch& where)
{
    if (where.app_data.isEmpty())
        return {};
    return {{"firefox", "Firefox", {{QDir(where.app_data).filePath(QStringLiteral("Mozilla/Firefox")), true}}}};
}
