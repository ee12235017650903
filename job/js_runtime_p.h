// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each system's own file gives js_runtime.cpp: js_runtime_posix.cpp or
// js_runtime_win.cpp, the build picks one.

#include "job/js_runtime.h"

#include <QString>
#include <QStringList>

// The runtime's file name: "deno", or "deno.exe" on Windows.
QString runtime_file_name(RuntimeKind kind);

// The folders to look in for `kind`, in order, as RuntimeSearch says; empty
// and relative ones are passed over by the caller.
QStringList runtime_folders(RuntimeKind kind, const RuntimeSearch& where);
