// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_process.h"

#include "job/private_files.h"
#include "job/tool_process_p.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>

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
    prepare_system_process(process, environment);
    process.setProcessEnvironment(environment);
}

namespace {

// Enough for the line that names a version.
constexpr qsizetype reply_head_bytes = 4096;
constexpr qint64 wait_slice_ms = 50;

// Ends the tool and whatever it started: a wrapper or a stand-in script
// that hangs may well be waiting for a child of its own.
void end_process_group(QProcess& process, RunningTool& running)
{
    kill_process_group(process, running);
    process.kill();
    process.waitForFinished();
}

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

std::shared_ptr<RunningTool> RunningTool::not_started()
{
    return std::shared_ptr<RunningTool>(new RunningTool(0));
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
    const QString file_name = executable_file_name(name);
    for (const QString& entry : absolute_search_path()) {
        const QFileInfo candidate(QDir(entry).filePath(file_name));
        if (candidate.isFile() && candidate.isExecutable())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return QString();
}
