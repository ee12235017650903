#pragma once

// Timing helpers shared by the job benchmarks.

#include "job/download_job.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Runs one job to its end, waiting in a real event loop (a polling loop
// would take CPU from the tool); returns its wall time in ms. `on_status`
// hears every status text the job gives.
qint64 run_job(const JobInputs& inputs, const QString& tool, const std::function<void()>& on_status = [] {});

// Runs the tool once, its output dropped; returns its wall time in ms.
qint64 run_directly(const QString& tool, const QStringList& arguments, const QString& directory);

qint64 median(QList<qint64> values);
