#include "job/tool_process.h"

#include "job/private_files.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

void prepare_tool_process(QProcess& process, const QString& tool_path, const QStringList& arguments,
                          int kept_descriptor)
{
    process.setProgram(tool_path);
    process.setArguments(arguments);
    const QString working = tools_working_directory();
    process.setWorkingDirectory(working.isEmpty() ? QDir::rootPath() : working);
    // What the tool itself starts by name (yt-dlp's ffmpeg, the zipapp's
    // python3) is looked for by the same rule as ours.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), absolute_search_path().join(QDir::listSeparator()));
#ifdef Q_OS_WIN
    // Python writes into a pipe in the ANSI code page, where most titles
    // have no room, unless told otherwise: PYTHONIOENCODING tells a yt-dlp
    // run by Python itself, PYTHONUTF8 (UTF-8 mode, UTF-8 streams with it)
    // the yt-dlp.exe built with PyInstaller, whose bootloader passes that
    // one on to the Python inside.
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    environment.insert(QStringLiteral("PYTHONUTF8"), QStringLiteral("1"));
#endif
    process.setProcessEnvironment(environment);
#ifdef Q_OS_WIN
    Q_UNUSED(kept_descriptor);
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
#else
    process.setChildProcessModifier([kept_descriptor] {
        ::setpgid(0, 0);
        // In the child only: the flag belongs to its own copy of the descriptor.
        if (kept_descriptor >= 0)
            ::fcntl(kept_descriptor, F_SETFD, 0);
    });
#endif
}

namespace {

// Enough for the line that names a version.
constexpr qsizetype reply_head_bytes = 4096;
constexpr qint64 wait_slice_ms = 50;

// Ends the tool and whatever it started: a wrapper or a stand-in script
// that hangs may well be waiting for a child of its own.
void end_process_group(QProcess& process, RunningTool& running)
{
#ifdef Q_OS_WIN
    running.terminate();
#else
    Q_UNUSED(running);
    const qint64 pid = process.processId();
    // Never 0 or less here: kill() would then reach our own process group.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
    process.kill();
    process.waitForFinished();
}

#ifdef Q_OS_WIN
// A job that ends every process in it once its last handle is closed; ours
// is the only one, as it is not inherited. Null when none can be had.
HANDLE make_kill_on_close_job()
{
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}
#endif

// Reads until the tool ends, the deadline passes or the asker gives up,
// keeping only the head of what it prints, so that a tool that floods its
// output costs nothing.
QByteArray read_head(QProcess& process, const QDeadlineTimer& deadline, const std::atomic<bool>& abandoned)
{
    QByteArray head;
    const auto keep = [&head](const QByteArray& piece) {
        head += piece.left(std::max<qsizetype>(0, reply_head_bytes - head.size()));
    };
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired() && !abandoned.load()) {
        process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 0, wait_slice_ms)));
        keep(process.readAll());
    }
    keep(process.readAll());
    return head;
}

} // namespace

std::optional<ToolReply> ask_tool(const QString& tool_path, const ToolQuestion& question,
                                  const std::atomic<bool>& abandoned)
{
    QProcess process;
    prepare_tool_process(process, tool_path, question.arguments);
    if (question.with_error_output)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(question.limit);
    const std::shared_ptr<RunningTool> running = start_tool_process(process);
    const QByteArray head = read_head(process, deadline, abandoned);
    if (process.state() != QProcess::NotRunning) {
        end_process_group(process, *running);
        return std::nullopt;
    }
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return ToolReply{head, process.exitCode()};
}

std::shared_ptr<RunningTool> start_tool_process(QProcess& process)
{
#ifdef Q_OS_WIN
    // Suspended until it is in its job, so that not one instruction of it
    // runs outside: a process joins a job only at its birth, from the one
    // that starts it, and yt-dlp.exe (PyInstaller's one-file bootloader)
    // starts its real self at once. Putting it in after a plain start (by
    // OpenProcess on processId()) would race with that child, which would
    // then never be ended with it.
    //
    // QProcess hands the modifier the PROCESS_INFORMATION that
    // CreateProcessW fills and that QProcess keeps until it cleans up after
    // the process; Qt itself never resumes a suspended process. It is read
    // right after start() returns, before anything could make QProcess let
    // go of it: the process cannot end before it runs, and QProcess cleans
    // up only in our calls or in our event loop.
    const QProcess::CreateProcessArgumentModifier modifier = process.createProcessArgumentsModifier();
    PROCESS_INFORMATION* created = nullptr;
    process.setCreateProcessArgumentsModifier([&modifier, &created](QProcess::CreateProcessArguments* args) {
        if (modifier)
            modifier(args);
        args->flags |= CREATE_SUSPENDED;
        created = args->processInformation;
    });
    process.start();
    process.setCreateProcessArgumentsModifier(modifier);
    const std::shared_ptr<RunningTool> running(new RunningTool(process.processId()));
    if (process.state() == QProcess::NotRunning || !created || !created->hProcess) {
        running->mark_finished();
        return running;
    }
    // Without a job (none could be had, or ours may not hold another), the
    // tool still runs, and terminate() can end it alone.
    if (const HANDLE job = make_kill_on_close_job()) {
        if (AssignProcessToJobObject(job, created->hProcess)) {
            running->job.store(job);
            running->had_job = true;
        } else {
            CloseHandle(job);
        }
    }
    if (ResumeThread(created->hThread) == static_cast<DWORD>(-1)) {
        // Never left suspended, for a worker to wait on for ever.
        running->terminate();
        process.kill();
    }
    return running;
#else
    process.start();
    return std::shared_ptr<RunningTool>(new RunningTool(process.processId()));
#endif
}

RunningTool::RunningTool(qint64 pid)
    : pid(pid)
{
}

std::shared_ptr<RunningTool> RunningTool::not_started()
{
    return std::shared_ptr<RunningTool>(new RunningTool(0));
}

RunningTool::~RunningTool()
{
#ifdef Q_OS_WIN
    if (const HANDLE open_job = job.exchange(nullptr))
        CloseHandle(open_job);
#endif
}

void RunningTool::mark_finished()
{
    finished.store(true);
#ifdef Q_OS_WIN
    // The tool has ended; whatever it left running ends with its job.
    if (const HANDLE open_job = job.exchange(nullptr))
        CloseHandle(open_job);
#endif
}

void RunningTool::terminate()
{
    if (!is_running() || pid <= 0)
        return;
#ifdef Q_OS_WIN
    if (had_job) {
        // Already closed when someone else got here first.
        if (const HANDLE open_job = job.exchange(nullptr)) {
            TerminateJobObject(open_job, 1);
            CloseHandle(open_job);
        }
    } else if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        // While it is running, QProcess holds a handle to it, so the number
        // is still its own.
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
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

bool ProcessSlot::withdraw(const RunningTool* candidate)
{
    const std::lock_guard guard(lock);
    if (process.get() != candidate)
        return false;
    process.reset();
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

void end_process_after_cleanup(int status)
{
#ifdef Q_OS_WIN
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#else
    Q_UNUSED(status);
#endif
}
