#include "update/tool_folder_p.h"

#include "update/tool_folder.h"

#include <QStandardPaths>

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
    Q_UNUSED(file);
    return true;
}

YtDlpLayout native_ytdlp_layout()
{
    return YtDlpLayout::Folder;
}
