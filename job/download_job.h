#pragma once

// How a download flows between the threads:
//
//   start_download_thread (UI thread) takes the URL, quality and target folder
//   as they stand, switches the window to "downloading" and starts one worker
//   thread running download_video. The worker runs yt-dlp twice, the filename
//   query and then the download run, and never touches a widget: it reports
//   through a JobReporter whose signals reach the window as queued calls, in
//   the order they were sent. A cancelled job's reports are dropped by the
//   window, so nothing the tool printed before it ended can overwrite
//   "Download Canceled.".
//
//   The running download run is the one thing both threads share. The worker
//   puts it into download_process (a ProcessSlot with its own lock);
//   cancel_download takes it out and ends it. The slot is shared, not owned
//   by the window, so a worker that outlives its window never touches freed
//   memory.

#include "job/tool_process.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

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

// The worker's voice. An empty colour leaves the status line's colour as it is.
class JobReporter : public QObject {
    Q_OBJECT
public:
    void post_status(const QString& text, const QString& color = QString()) { emit status_posted(text, color); }
    void post_progress(double percentage) { emit progress_posted(percentage); }
    void post_state(const QString& state) { emit state_posted(state); }

signals:
    void status_posted(const QString& text, const QString& color);
    void progress_posted(double percentage);
    void state_posted(const QString& state);
};

// Worker threads that have not finished yet, cancelled ones included.
int running_download_workers();
