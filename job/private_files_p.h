// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each system's own file gives private_files.cpp: private_files_posix.cpp
// or private_files_win.cpp, the build picks one.

#include "job/private_files.h"

#include <QString>

// The program's own folder in the system's place for files that only matter
// while it runs (".../quarn-downloader"); empty when the system has none fit
// for it.
QString system_runtime_root();

// One folder as it stands in its parent: a link in its place is looked at,
// never followed. A missing one is made owner-only with MissingFolder::Make.
FolderCheck check_one_folder(const QString& folder, MissingFolder missing);
