#pragma once

// How a download flows between the threads:
//
//   start_download_thread (UI thread) takes the URL, quality and target folder
//   as they stand, switches the window to "downloading" and starts one worker
//   thread running download_video. The worker runs yt-dlp twice, the filename
//   query and then the download run, and never touches a widget: it reports
//   through a JobReporter, which queues each update (status text, progress,
//   state) and wakes the window with one queued call whenever the queue was
//   idle. The window applies every update, in order, in slices short enough
//   to keep the event loop turning, so a tool printing thousands of lines a
//   second neither freezes the window nor piles up events. A cancelled job's
//   updates are dropped by the window, so nothing the tool printed before it
//   ended can overwrite "Download Canceled.".
//
//   The running download run is the one thing both threads share. The worker
//   puts it into download_process (a ProcessSlot with its own lock);
//   cancel_download takes it out and ends it. The slot is shared, not owned
//   by the window, so a worker that outlives its window never touches freed
//   memory.

#include "job/tool_process.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

struct JobInputs {
    QString url;
    QString quality;
    QString download_path;
};

class ProcessSlot {
public:
    void set(std::shared_ptr<RunningTool> process);
    // Clears the slot and ends what it held, if that is still running.
    // Returns whether anything was ended.
    bool cancel_running();
    bool holds(const RunningTool* process) const;

private:
    mutable std::mutex lock;
    std::shared_ptr<RunningTool> process;
};

struct JobUpdate {
    enum class Kind { Status, Progress, State };
    Kind kind;
    QString text;       // status text or state name
    QString color;      // status colour; empty keeps the colour last set
    double percentage = 0.0;
};

// Updates on their way from a worker to the window, shared by both.
class UpdateQueue {
public:
    // Queues an update; returns true when the window has to be woken for it.
    // While the window is far behind, the worker waits here for at most
    // `timeout_ms` first, so a flood of output cannot pile up in memory; a
    // window that has gone or stalls only slows it down.
    bool push(JobUpdate update, int timeout_ms);
    // Takes the oldest update, if any; when none is left, the next push
    // wakes the window again.
    std::optional<JobUpdate> take();

private:
    static constexpr qsizetype room = 4096;
    std::mutex lock;
    std::condition_variable drained;
    std::deque<JobUpdate> updates;
    bool window_woken = false;
};

// The worker's voice. It lives on the worker thread; its signal reaches the
// window as a queued call, or nowhere once the window is gone.
class JobReporter : public QObject {
    Q_OBJECT
public:
    explicit JobReporter(std::shared_ptr<UpdateQueue> queue);

    // An empty colour leaves the status line's colour as it is.
    void post_status(const QString& text, const QString& color = QString());
    void post_progress(double percentage);
    void post_state(const QString& state);

signals:
    void updates_ready();

private:
    void post(JobUpdate update);

    std::shared_ptr<UpdateQueue> queue;
};

// Worker threads that have not finished yet, cancelled ones included.
int running_download_workers();
