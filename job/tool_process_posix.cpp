// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_process_p.h"

#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

// Nothing beyond the process group, which the tool's own id names.
struct RunningTool::Platform {};

void prepare_system_process(QProcess& process, QProcessEnvironment& environment)
{
    Q_UNUSED(environment);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void kill_process_group(const QProcess& process, RunningTool& running)
{
    Q_UNUSED(running);
    const qint64 pid = process.processId();
    // Never 0 or less here: kill() would then reach our own process group.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

QString executable_file_name(const QString& name)
{
    return name;
}

std::shared_ptr<RunningTool> start_tool_process(QProcess& process, const ToolLife& life)
{
    // Nothing ties a tool's life to ours here: it has a process group of its
    // own, and outlives the program unless someone ends it.
    if (!life.kept_open.isEmpty()) {
        const std::function<void()> set_up = process.childProcessModifier();
        process.setChildProcessModifier([set_up, kept = life.kept_open] {
            if (set_up)
                set_up();
            // In the child only: the flag belongs to its own copy of the descriptor.
            for (const qintptr descriptor : kept) {
                if (descriptor >= 0)
                    ::fcntl(static_cast<int>(descriptor), F_SETFD, 0);
            }
        });
    }
    process.start();
    return std::shared_ptr<RunningTool>(new RunningTool(process.processId()));
}

RunningTool::RunningTool(qint64 pid)
    : pid(pid)
{
}

RunningTool::~RunningTool() = default;

void RunningTool::mark_finished()
{
    finished.store(true);
}

void RunningTool::terminate()
{
    if (!is_running() || pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), SIGTERM);
}

void end_process_after_cleanup(int status)
{
    Q_UNUSED(status);
}
