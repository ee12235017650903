// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each system's own file gives tool_process.cpp: tool_process_posix.cpp
// or tool_process_win.cpp, the build picks one. Each also defines
// start_tool_process(), RunningTool's life and end_process_after_cleanup().

#include "job/tool_process.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// The system's part of prepare_tool_process(): what it adds to the tool's
// `environment` and how the child is set up before it runs.
void prepare_system_process(QProcess& process, QProcessEnvironment& environment);

// Kills at once whatever the tool started with it: its process group on
// POSIX, its job on Windows. The caller then ends the tool itself.
void kill_process_group(const QProcess& process, RunningTool& running);

// The file name the program `name` has on this system ("name.exe" on
// Windows).
QString executable_file_name(const QString& name);
