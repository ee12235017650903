#pragma once

// The one road from a job's worker thread to the thread of its DownloadJob.
// The worker posts updates; the first one after the channel ran dry wakes
// the owner with one queued call, and the owner takes updates until none is
// left. One lock guards both sides.
//
// No QObject crosses the threads: a worker may end, and drop its share of the
// channel, at the very moment its job is destroyed. The job closes the channel
// first, under the lock, so no wake-up is queued for it afterwards and
// whatever the worker still posts is dropped.

#include "job/job_outcome.h"

#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

struct StatusUpdate {
    QString text;
};
struct ProgressUpdate {
    double percentage;
};
// The outcome travels by pointer: it is large, and a queue of updates the
// size of the largest one would cost a flood of small ones dearly.
using JobUpdate = std::variant<StatusUpdate, ProgressUpdate, std::unique_ptr<JobOutcome>>;

class JobChannel {
public:
    // `wake_up` runs on the thread of `owner`, queued, whenever updates wait
    // for it there.
    JobChannel(QObject* owner, std::function<void()> wake_up);

    // Worker thread. While the owner is far behind, waits up to `timeout_ms`
    // for room first, so a flood of output cannot pile up in memory; an owner
    // that stalls or has gone only slows the worker down.
    void post(JobUpdate update, int timeout_ms = 200);

    // Owner's thread: the oldest update, if any. Once none is left, the next
    // post wakes the owner again.
    std::optional<JobUpdate> take();

    // Owner's thread, before the owner goes: nothing is queued for it after.
    void close();

private:
    // About a frame's worth of a tool printing as fast as it can (a few MiB
    // at most): an owner that keeps up never makes the worker wait.
    static constexpr std::size_t room = 16384;

    std::mutex lock;
    std::condition_variable drained;
    std::deque<JobUpdate> updates;
    QObject* owner;
    std::function<void()> wake_up;
    bool owner_woken = false;
};
