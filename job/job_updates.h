#pragma once

// The road of a job's reports from its worker thread to the thread of the
// DownloadJob that listens: the worker pushes each update into an
// UpdateQueue and, whenever the queue was idle, its JobReporter wakes the
// listener with one queued call. The listener drains the queue in slices.
//
// No QObject crosses the threads: a worker may end, and drop what it holds,
// at the very moment its job is destroyed, and the two must share nothing
// then but a lock.

#include "job/job_state.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct JobUpdate {
    enum class Kind { Status, Progress, State, OutputPath, Finished };
    Kind kind;
    QString text;  // status text, or the output path
    QString color; // status colour; empty keeps the colour last set
    double percentage = 0.0;
    JobState state = JobState::Downloading;
};

// Updates on their way from a worker to its listener, shared by both.
class UpdateQueue {
public:
    // Queues an update; returns true when the listener has to be woken for
    // it. While the listener is far behind, the worker waits here for at most
    // `timeout_ms` first, so a flood of output cannot pile up in memory; a
    // listener that has gone or stalls only slows it down.
    bool push(JobUpdate update, int timeout_ms);
    // Takes the oldest update, if any; when none is left, the next push
    // wakes the listener again.
    std::optional<JobUpdate> take();

private:
    // About a frame's worth of a tool printing as fast as it can (a few MiB
    // at most): a listener that keeps up never makes the worker wait.
    static constexpr qsizetype room = 16384;
    std::mutex lock;
    std::condition_variable drained;
    std::deque<JobUpdate> updates;
    bool listener_woken = false;
};

class QObject;

// Where a worker's wake-up calls go: a callback run on the thread of
// `context` while it lives, nowhere once it has forgotten it.
class JobListener {
public:
    JobListener(QObject* context, std::function<void()> wake_up);
    // Worker thread: queues one call of the callback.
    void wake();
    // The context's thread, before the context goes: no call is queued after.
    void forget();

private:
    std::mutex lock;
    QObject* context;
    std::function<void()> wake_up;
};

// The worker's voice, on the worker thread.
class JobReporter {
public:
    JobReporter(std::shared_ptr<UpdateQueue> queue, std::shared_ptr<JobListener> listener);

    // An empty colour leaves the status line's colour as it is.
    void post_status(const QString& text, const QString& color = QString());
    void post_progress(double percentage);
    void post_state(JobState state);
    void post_output_path(const QString& path);
    // The worker has said its last word.
    void post_finished();

private:
    void post(JobUpdate update);

    std::shared_ptr<UpdateQueue> queue;
    std::shared_ptr<JobListener> listener;
};
