#include "job/tool_process.h"

#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

void prepare_tool_process(QProcess& process, const QString& tool_path, const QStringList& arguments)
{
    process.setProgram(tool_path);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(tool_path).absolutePath());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
#else
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
}

RunningTool::RunningTool(qint64 pid)
    : pid(pid)
{
}

void RunningTool::terminate() const
{
    if (!is_running() || pid <= 0)
        return;
#ifdef Q_OS_WIN
    // taskkill ends the tool together with the processes it started.
    QProcess killer;
    killer.setProgram(QStringLiteral("taskkill"));
    killer.setArguments({"/T", "/F", "/PID", QString::number(pid)});
    killer.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
    killer.startDetached();
#else
    ::kill(-static_cast<pid_t>(pid), SIGTERM);
#endif
}

void ProcessSlot::set(std::shared_ptr<RunningTool> new_process)
{
    const std::lock_guard guard(lock);
    process = std::move(new_process);
}

bool ProcessSlot::cancel_running()
{
    const std::lock_guard guard(lock);
    if (!process || !process->is_running())
        return false;
    // Cleared before the tool is ended, so the worker, seeing the tool exit,
    // already finds the job cancelled and posts no "failed".
    const std::shared_ptr<RunningTool> cancelled = std::exchange(process, nullptr);
    cancelled->terminate();
    return true;
}

bool ProcessSlot::holds(const RunningTool* candidate) const
{
    const std::lock_guard guard(lock);
    return process.get() == candidate;
}
