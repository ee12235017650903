// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/process_run.h"

#include "job/tool_process.h"
#include "update/cancellation.h"
#include "update/update_outcome.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

ProcessResult run_process(const QString& program, const QStringList& arguments, int time_limit_ms,
                          Cancellation& cancellation, qsizetype output_cap)
{
    ProcessResult result;
    QProcess process;
    prepare_tool_process(process, program, arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    QEventLoop loop;
    QTimer time_limit;
    time_limit.setSingleShot(true);
    QObject::connect(&time_limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        result.output += chunk.left(output_cap - result.output.size());
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });

    const std::shared_ptr<RunningTool> running = start_tool_process(process);
    bool not_canceled = !cancellation.canceled();
    // A start that fails at once has said so already, before any loop ran.
    if (process.state() != QProcess::NotRunning) {
        time_limit.start(time_limit_ms);
        not_canceled = cancellation.wait(loop);
    }
    if (process.state() != QProcess::NotRunning) {
        // The program and whatever it started end together.
        running->terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
        if (!not_canceled)
            throw UpdateStop{UpdateOutcome::Kind::Canceled, QString()};
        result.end = ProcessResult::End::TimedOut;
        result.error = QStringLiteral("no answer within %1 s").arg(time_limit_ms / 1000.0);
        return result;
    }
    if (!not_canceled)
        throw UpdateStop{UpdateOutcome::Kind::Canceled, QString()};
    if (process.error() == QProcess::FailedToStart) {
        result.error = process.errorString();
        return result;
    }
    result.output += process.readAllStandardOutput().left(output_cap - result.output.size());
    result.end = process.exitStatus() == QProcess::NormalExit ? ProcessResult::End::Exited
                                                              : ProcessResult::End::Crashed;
    result.exit_code = process.exitCode();
    if (result.end == ProcessResult::End::Crashed)
        result.error = process.errorString();
    return result;
}

std::optional<QString> printed_version(const QString& tool, int time_limit_ms, Cancellation& cancellation)
{
    const ProcessResult result =
        run_process(tool, {QStringLiteral("--version")}, time_limit_ms, cancellation, 4096);
    if (!result.succeeded())
        return std::nullopt;
    return QString::fromUtf8(result.output).section(u'\n', 0, 0).trimmed();
}
