// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One download: yt-dlp asked about the video (the filename query, which
// hands what it extracted to the download run as JSON, so the site is asked
// once), a free name chosen and reserved in the target folder, then yt-dlp
// run again to download under that name.
//
//   The caller (the window) makes a DownloadJob from the job's inputs and the
//   path of yt-dlp, connects to its signals and calls start(). The job runs a
//   worker on a thread of its own (a detached worker, job/detached_workers.h,
//   that the program does not wait for when it leaves), which runs the tool
//   and reads its output; the worker never calls back into the job, it posts
//   updates into a JobChannel (job/worker_channel.h) that the job drains on
//   its own thread, at most once a frame and in slices, emitting one signal
//   per update in the order the worker made them: the tool's lines as status
//   texts, its percentages, and last the outcome, a JobOutcome of facts. So
//   the listener hears everything, on its own thread, without a flood of
//   tool output ever freezing it.
//
//   cancel() ends the running tool and its whole process group (on Windows,
//   its Job Object) and emits a Canceled outcome; from then on the job says
//   nothing more. Destroying the job closes the channel and leaves its
//   worker running to its end with nobody to report to: the worker owns,
//   shares or copies everything it touches. When the program ends mid-job,
//   the download run goes on by itself and writes its file to the end,
//   keeping its name taken and the private files it uses until then.

#include "job/free_name.h"
#include "job/job_outcome.h"

#include <QObject>
#include <QString>

#include <future>
#include <memory>
#include <optional>

class JobChannel;
class ProcessSlot;

struct JobInputs {
    QString url;
    QString quality; // one of quality_options()
    QString download_path;
    // The JavaScript runtime to name to yt-dlp, once the search for it has
    // ended (the worker waits for it); none when not valid.
    std::shared_future<std::optional<JsRuntime>> js_runtime{};
    // The sign-in both runs are given; none by default.
    std::optional<SignIn> sign_in{};
    // What names the download folder takes: the system's own, but the tests
    // run Windows' on Linux too.
    FileNameRules file_name_rules = FileNameRules::native();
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

    // The file the download run is writing, once it has started and until
    // the job has ended; empty otherwise.
    QString unfinished_download() const;

    // Worker threads that have not finished yet, of every job, cancelled or
    // abandoned ones included.
    static int running_workers();

    // Removes what jobs of programs that have ended left behind (they may
    // have been closed mid-job). Cheap: call it at start-up.
    static void remove_leftovers();

signals:
    // What the job is doing: its own steps and the tool's marker lines.
    void status_changed(const QString& text);
    void progress_changed(double percentage);
    // The job's last word, once: completed, failed or cancelled.
    void ended(const JobOutcome& outcome);

private:
    void apply_updates();
    void schedule_updates(int delay_ms);

    const JobInputs inputs;
    const QString tool_path;
    const std::shared_ptr<ProcessSlot> download_process;
    std::shared_ptr<JobChannel> updates;
    QString download_destination;
    bool has_ended = false;
};
