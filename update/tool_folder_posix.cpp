// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/tool_folder_p.h"

#include "update/tool_folder.h"

#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

QString user_data_folder()
{
#ifdef Q_OS_MACOS
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    // By hand rather than through QStandardPaths, so the rule is exactly the
    // launcher's: an XDG_DATA_HOME that is not absolute is ignored.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data)) {
        const QString home = qEnvironmentVariable("HOME");
        data = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.local/share") : QString();
    }
    return data;
#endif
}

bool keep_as(const QString& from, const QString& to)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    return QFile::copy(from, to);
}

bool sync_folder(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    ::close(handle);
    return synced;
}

bool sync_file(QFile& file)
{
    return ::fsync(file.handle()) == 0;
}

YtDlpLayout native_ytdlp_layout()
{
    return YtDlpLayout::File;
}
