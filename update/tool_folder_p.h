// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each system's own file gives tool_folder.cpp: tool_folder_posix.cpp
// or tool_folder_win.cpp, the build picks one.

#include <QFile>
#include <QString>

// The user's folder for the programs' own data; empty when there is none.
QString user_data_folder();

// A second name for the file at `from`, without copying where the file
// system allows it.
bool keep_as(const QString& from, const QString& to);

// Whatever the folder's entries say, on the disk: a new name, a rename.
bool sync_folder(const QString& folder);

// What was written to `file`, on the disk.
bool sync_file(QFile& file);
