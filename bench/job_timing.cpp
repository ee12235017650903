// SPDX-License-Identifier: GPL-3.0-or-later
#include "job_timing.h"

#include "job/tool_version.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <algorithm>

// Measures whole jobs, bare tool runs and event-loop gaps in milliseconds on the calling thread.
// The job and tool timers each block until their run is over, while the stall meter needs a
// turning event loop between its start and stop.
void ask_as_the_window_does(const QString& tool)
{
    tool_version_for(tool);
}

qint64 run_job(const JobInputs& inputs, const QString& tool, const std::function<void()>& on_status)
{
    DownloadJob job(inputs, tool);
    QObject::connect(&job, &DownloadJob::status_changed, &job, [&] { on_status(); });
    QEventLoop loop;
    QObject::connect(&job, &DownloadJob::ended, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    job.start();
    loop.exec();
    const qint64 elapsed = clock.elapsed();
    // The clock is already read, so this wait stays out of the result; it keeps a worker still
    // finishing from overlapping the next run.
    while (DownloadJob::running_workers() > 0)
        QThread::msleep(1);
    return elapsed;
}

qint64 run_directly(const QString& tool, const QStringList& arguments, const QString& directory)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(tool, arguments);
    // -1 lifts the default 30-second limit.
    process.waitForFinished(-1);
    return clock.elapsed();
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    // An even count gives the upper middle: 1, 2, 3, 4 yields 3. The list must not be empty.
    return values.at(values.size() / 2);
}

StallMeter::StallMeter()
{
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, this, [this] { longest_ms = std::max(longest_ms, since_last.restart()); });
}

void StallMeter::start()
{
    longest_ms = 0;
    since_last.start();
    timer.start();
}

qint64 StallMeter::stop()
{
    timer.stop();
    return longest_ms;
}
