// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Timing helpers shared by the benchmarks that run jobs.

#include "job/download_job.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// What the window asks of yt-dlp once it shows, long before a download
// starts: its version, which a job needs for its command lines. A benchmark
// of jobs asks it first too, outside the timings.
void ask_as_the_window_does(const QString& tool);

// Runs one job to its end, waiting in a real event loop (a polling loop
// would take CPU from the tool); returns its wall time in ms. `on_status`
// hears every status text the job gives.
qint64 run_job(const JobInputs& inputs, const QString& tool, const std::function<void()>& on_status = [] {});

// Runs the tool once, its output dropped; returns its wall time in ms.
qint64 run_directly(const QString& tool, const QStringList& arguments, const QString& directory);

qint64 median(QList<qint64> values);

// Records the longest gap between turns of the event loop: how long the UI
// could neither paint nor answer a click.
class StallMeter : public QObject {
public:
    StallMeter();
    void start();
    // The longest gap since start(), in ms.
    qint64 stop();

private:
    QTimer timer;
    QElapsedTimer since_last;
    qint64 longest_ms = 0;
};
