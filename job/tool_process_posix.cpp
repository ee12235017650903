#include "job/tool_process_p.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

// Nothing beyond the process group, which the tool's own id names.
struct RunningTool::Platform {};

void prepare_system_process(QProcess& process, QProcessEnvironment& environment, int kept_descriptor)
{
    Q_UNUSED(environment);
    process.setChildProcessModifier([kept_descriptor] {
        ::setpgid(0, 0);
        // In the child only: the flag belongs to its own copy of the descriptor.
        if (kept_descriptor >= 0)
            ::fcntl(kept_descriptor, F_SETFD, 0);
    });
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

std::shared_ptr<RunningTool> start_tool_process(QProcess& process)
{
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
