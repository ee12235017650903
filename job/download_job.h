#pragma once

// One download: yt-dlp asked about the video (the filename query, which
// hands what it extracted to the download run as JSON, so the site is asked
// once), a free name chosen and reserved in the target folder, then yt-dlp
// run again to download under that name.
//
//   The caller (the window) makes a DownloadJob from the job's inputs and the
//   path of yt-dlp, connects to its signals and calls start(). The job runs a
//   worker on a thread of its own, never joined, that runs the tool and reads
//   its output; the worker never calls back into the job, it queues updates
//   that the job drains on its own thread, at most once a frame and in
//   slices, emitting one signal per update in the order the worker made
//   them. So the listener hears everything, on its own thread, without a
//   flood of tool output ever freezing it.
//
//   cancel() ends the running tool and its whole process group and emits
//   Canceled; from then on the job says nothing more. Destroying the job
//   leaves its worker running to its end with nobody to report to: the
//   worker owns, shares or copies everything it touches.

#include "job/job_state.h"

#include <QObject>
#include <QString>

#include <memory>

class JobListener;
class ProcessSlot;
class UpdateQueue;

struct JobInputs {
    QString url;
    QString quality; // one of quality_options()
    QString download_path;
};

class DownloadJob : public QObject {
    Q_OBJECT

public:
    // `tool_path` is yt-dlp; both runs use its directory as their working
    // directory.
    DownloadJob(JobInputs inputs, QString tool_path, QObject* parent = nullptr);
    ~DownloadJob() override;

    void start();
    // Ends the running tool, the filename query or the download run, with
    // every process it started, and emits Canceled (queued). Returns false,
    // changing nothing, when no tool is running.
    bool cancel();

    // Worker threads that have not finished yet, of every job, cancelled or
    // abandoned ones included.
    static int running_workers();

    // The file the download run writes; empty until its name is chosen.
    QString output_path() const { return chosen_output_path; }

    // Removes what jobs of programs that have ended left behind (they may
    // have been closed mid-job). Cheap: call it at start-up.
    static void remove_leftovers();

signals:
    // An empty colour leaves the colour last set.
    void status_changed(const QString& text, const QString& color);
    void progress_changed(double percentage);
    void state_changed(JobState state);
    // After the last of the above; a cancelled job says nothing more, not
    // even this.
    void finished();

private:
    void apply_updates();
    void schedule_updates(int delay_ms);

    const JobInputs inputs;
    const QString tool_path;
    const std::shared_ptr<ProcessSlot> download_process;
    const std::shared_ptr<UpdateQueue> updates;
    std::shared_ptr<JobListener> listener;
    QString chosen_output_path;
    bool cancelled = false;
};
