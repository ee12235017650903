// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/tool_folder_p.h"

#include "update/tool_folder.h"

#include <QStandardPaths>

#include <io.h>
#include <windows.h>

QString user_data_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool keep_as(const QString& from, const QString& to)
{
    return QFile::copy(from, to);
}

// The file system keeps a folder's entries itself; there is nothing to ask.
bool sync_folder(const QString& folder)
{
    Q_UNUSED(folder);
    return true;
}

bool sync_file(QFile& file)
{
    // Qt hands out a C run-time descriptor over its own Windows handle.
    const int descriptor = file.handle();
    if (descriptor < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

YtDlpLayout native_ytdlp_layout()
{
    return YtDlpLayout::Folder;
}
