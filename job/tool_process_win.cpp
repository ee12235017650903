// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_process_p.h"

#include <cstdio>

#include <windows.h>

// The tool's Job Object: closed exactly once, by whichever of terminate(),
// mark_finished() and the destructor comes first, and every process still in
// it ended first.
struct RunningTool::Platform {
    std::atomic<HANDLE> job{nullptr}; // until closed
    bool had_job = false;             // set before the tool is shared
};

namespace {

// A job for the tool; unless it outlives the program, one that ends every
// process in it once its last handle is closed: ours is the only one, as it
// is not inherited, so the program's end ends it too. Null when none can be
// had.
HANDLE make_job(bool outlives_program)
{
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job || outlives_program)
        return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

void end_and_close(HANDLE job)
{
    TerminateJobObject(job, 1);
    CloseHandle(job);
}

void set_inherited(const QList<qintptr>& handles, bool inherited)
{
    const DWORD flags = inherited ? HANDLE_FLAG_INHERIT : 0;
    // -1 is no handle here, though Windows would take it for this process.
    for (const qintptr handle : handles) {
        if (handle != -1)
            SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, flags);
    }
}

} // namespace

void prepare_system_process(QProcess& process, QProcessEnvironment& environment)
{
    // Python writes into a pipe in the ANSI code page, where most titles
    // have no room, unless told otherwise: PYTHONIOENCODING tells a yt-dlp
    // run by Python itself, PYTHONUTF8 (UTF-8 mode, UTF-8 streams with it)
    // the yt-dlp.exe built with PyInstaller, whose bootloader passes that
    // one on to the Python inside.
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    environment.insert(QStringLiteral("PYTHONUTF8"), QStringLiteral("1"));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
}

void kill_process_group(const QProcess& process, RunningTool& running)
{
    Q_UNUSED(process);
    running.terminate();
}

QString executable_file_name(const QString& name)
{
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".exe");
}

std::shared_ptr<RunningTool> start_tool_process(QProcess& process, const ToolLife& life)
{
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
    //
    // The handles the tool keeps are inheritable only while it is created,
    // so that the processes the program starts at other times do not take
    // them along.
    process.setCreateProcessArgumentsModifier([&modifier, &created, &life](QProcess::CreateProcessArguments* args) {
        if (modifier)
            modifier(args);
        args->flags |= CREATE_SUSPENDED;
        created = args->processInformation;
        set_inherited(life.kept_open, true);
    });
    process.start();
    set_inherited(life.kept_open, false);
    process.setCreateProcessArgumentsModifier(modifier);
    const std::shared_ptr<RunningTool> running(new RunningTool(process.processId()));
    if (process.state() == QProcess::NotRunning || !created || !created->hProcess) {
        running->mark_finished();
        return running;
    }
    // Without a job (none could be had, or ours may not hold another), the
    // tool still runs, and terminate() can end it alone.
    if (const HANDLE job = make_job(life.outlives_program)) {
        if (AssignProcessToJobObject(job, created->hProcess)) {
            running->platform->job.store(job);
            running->platform->had_job = true;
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
}

RunningTool::RunningTool(qint64 pid)
    : pid(pid)
    , platform(std::make_unique<Platform>())
{
}

RunningTool::~RunningTool()
{
    if (const HANDLE open_job = platform->job.exchange(nullptr))
        end_and_close(open_job);
}

void RunningTool::mark_finished()
{
    finished.store(true);
    // The tool has ended; whatever it left running ends with its job.
    if (const HANDLE open_job = platform->job.exchange(nullptr))
        end_and_close(open_job);
}

void RunningTool::terminate()
{
    if (!is_running() || pid <= 0)
        return;
    if (platform->had_job) {
        // Already closed when someone else got here first.
        if (const HANDLE open_job = platform->job.exchange(nullptr))
            end_and_close(open_job);
    } else if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        // While it is running, QProcess holds a handle to it, so the number
        // is still its own.
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

void end_process_after_cleanup(int status)
{
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
}
