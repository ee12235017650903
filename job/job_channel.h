// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a job's worker tells its DownloadJob, and the channel it goes by
// (job/worker_channel.h): the tool's marker lines as status texts, its
// percentages, the file the download run writes, and last the job's outcome.

#include "job/job_outcome.h"
#include "job/worker_channel.h"

#include <QString>

#include <memory>
#include <variant>

struct StatusUpdate {
    QString text;
};
struct ProgressUpdate {
    double percentage;
};
// The download run is about to start, writing to `path`.
struct DestinationUpdate {
    QString path;
};
// The outcome travels by pointer: it is large, and a queue of updates the
// size of the largest one would cost a flood of small ones dearly.
using JobUpdate = std::variant<StatusUpdate, ProgressUpdate, DestinationUpdate, std::unique_ptr<JobOutcome>>;

// A class of its own rather than an alias, so that download_job.h can
// declare it ahead.
class JobChannel : public WorkerChannel<JobUpdate> {
public:
    using WorkerChannel::WorkerChannel;
};
