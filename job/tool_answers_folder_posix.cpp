// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_answers.h"

#include <QDir>

QString tool_answers_folder()
{
    // By hand rather than through QStandardPaths, so the rule is exactly the
    // launcher's, which keeps the tools it links beside it.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = qEnvironmentVariable("HOME");
        cache = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.cache") : QString();
    }
    if (cache.isEmpty())
        return QString();
    return QDir::cleanPath(cache + QStringLiteral("/quarn-downloader"));
}
