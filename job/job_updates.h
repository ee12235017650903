#pragma once

// The road of a job's reports from its worker thread to the thread of the
// DownloadJob that listens: the worker pushes each update into an
// UpdateQueue and, whenever the queue was idle, its JobReporter wakes the
// listener with one queued signal. The listener drains the queue in slices.

#include "job/job_state.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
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
    static constexpr qsizetype room = 4096;
    std::mutex lock;
    std::condition_variable drained;
    std::deque<JobUpdate> updates;
    bool listener_woken = false;
};

// The worker's voice. It lives on the worker thread; its signal reaches the
// listener as a queued call, or nowhere once the listener is gone.
class JobReporter : public QObject {
    Q_OBJECT
public:
    explicit JobReporter(std::shared_ptr<UpdateQueue> queue);

    // An empty colour leaves the status line's colour as it is.
    void post_status(const QString& text, const QString& color = QString());
    void post_progress(double percentage);
    void post_state(JobState state);
    void post_output_path(const QString& path);
    // The worker has said its last word.
    void post_finished();

signals:
    void updates_ready();

private:
    void post(JobUpdate update);

    std::shared_ptr<UpdateQueue> queue;
};
