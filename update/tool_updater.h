// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One update of one tool, run the way a window needs it.
//
//   The window makes a ToolUpdater from a recipe (ytdlp_update() in
//   update/ytdlp_update.h), connects progress_changed and finished, and calls
//   start(). The recipe runs on a worker thread of its own (a detached worker,
//   job/detached_workers.h), which waits for network replies and processes
//   in local event loops there, so nothing of the update ever blocks the
//   window's thread. The worker posts the download's progress and, last,
//   exactly one outcome into a channel (job/worker_channel.h) that the
//   updater drains on its own thread; what it posts after the updater is
//   gone is dropped.
//
//   cancel() makes the worker end what it is waiting for (a transfer, a
//   process), remove what it has written, and report Canceled: or what it
//   had done already if it was past its last step. Destroying the updater
//   cancels it too; the worker then cleans up on its own, never joined, and
//   the program, leaving, waits a while for it to have done so.

#include "update/update_outcome.h"

#include <QObject>

#include <functional>
#include <memory>

class Cancellation;
template <typename Update>
class WorkerChannel;
struct UpdateReport;
using UpdateChannel = WorkerChannel<UpdateReport>;

// What a recipe, on the worker thread, has of its updater.
class UpdateRun {
public:
    UpdateRun(std::shared_ptr<UpdateChannel> channel, std::shared_ptr<Cancellation> cancellation);
    Cancellation& cancellation();
    // 0 to 100; posted when it has moved by a tenth of a percent or more.
    void report_progress(double percentage);

private:
    const std::shared_ptr<UpdateChannel> channel;
    const std::shared_ptr<Cancellation> shared_cancellation;
    double reported = -1.0;
};

// Runs on the worker thread and returns the outcome; may throw UpdateStop,
// which becomes the outcome (without a tag). Anything else it throws
// becomes an Unexpected outcome whose detail is the exception's what().
using UpdateRecipe = std::function<UpdateOutcome(UpdateRun& run)>;

class ToolUpdater : public QObject {
    Q_OBJECT

public:
    explicit ToolUpdater(UpdateRecipe recipe, QObject* parent = nullptr);
    ~ToolUpdater() override;

    // Once per updater.
    void start();
    void cancel();
    // Started, and its outcome not delivered yet.
    bool is_running() const { return running; }

    // Worker threads of every updater that have not ended yet, cancelled or
    // abandoned ones included.
    static int running_workers();
    // Blocks until every worker has ended, or `timeout_ms` has passed; true
    // when none runs. A cancelled worker ends within moments: it stops what
    // it waited for, removes what it wrote and releases the tools folder.
    static bool wait_for_workers(int timeout_ms);

signals:
    // How much of the new file has arrived, 0 to 100.
    void progress_changed(double percentage);
    // The last word, once.
    void finished(const UpdateOutcome& outcome);

private:
    void take_reports();

    UpdateRecipe recipe;
    // Shared with the worker: the updater closes the one and raises the
    // other when it goes.
    const std::shared_ptr<UpdateChannel> channel;
    const std::shared_ptr<Cancellation> cancellation;
    bool started = false;
    bool running = false;
};
