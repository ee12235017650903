#include "job/tool_process.h"

#include "job/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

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
    const QString working = tools_working_directory();
    process.setWorkingDirectory(working.isEmpty() ? QDir::rootPath() : working);
    // What the tool itself starts by name (yt-dlp's ffmpeg, the zipapp's
    // python3) is looked for by the same rule as ours.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), absolute_search_path().join(QDir::listSeparator()));
    process.setProcessEnvironment(environment);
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
    // taskkill ends the tool together with the processes it started; by its
    // full path, as Windows would otherwise look beside us and in the
    // working folder first.
    QProcess killer;
    killer.setProgram(qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"))
                      + QStringLiteral("\\System32\\taskkill.exe"));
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

QString tools_working_directory(QString* refusal)
{
    const QString folder = private_runtime_directory(QStringLiteral("work"));
    if (folder.isEmpty()) {
        if (refusal)
            *refusal = QStringLiteral("no runtime folder to run the tools in");
        return QString();
    }
    const FolderCheck check = check_own_folder(folder);
    if (!check.usable()) {
        if (refusal)
            *refusal = check.message();
        return QString();
    }
    return check.folder;
}

QStringList absolute_search_path()
{
    QStringList entries;
    for (const QString& entry : qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            entries << entry;
    }
    return entries;
}

QString program_on_path(const QString& name)
{
#ifdef Q_OS_WIN
    const QString file_name =
        name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".exe");
#else
    const QString& file_name = name;
#endif
    for (const QString& entry : absolute_search_path()) {
        const QFileInfo candidate(QDir(entry).filePath(file_name));
        if (candidate.isFile() && candidate.isExecutable())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return QString();
}
