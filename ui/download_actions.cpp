// The Download and Cancel actions: the window's side of a download job, and
// what the window does when a job has said its last word.

#include "job/download_job.h"
#include "job/resource_path.h"
#include "ui/desktop_notifier.h"
#include "ui/outcome_view.h"
#include "ui/quarn_downloader_app.h"
#include "ui/window_style.h"

void QuarnDownloaderApp::download_or_cancel()
{
    if (busy())
        cancel_download();
    else
        start_download_thread();
}

void QuarnDownloaderApp::start_download_thread()
{
    if (url().isEmpty()) {
        set_status(QStringLiteral("Please enter a valid URL."), QColor(failure_color));
        return;
    }
    show_state(JobState::Downloading);
    download_video();
}

void QuarnDownloaderApp::download_video()
{
    download_job = std::make_unique<DownloadJob>(JobInputs{url(), selected_quality(), download_path},
                                                 resource_path(downloader_tool_name()));
    connect(download_job.get(), &DownloadJob::status_changed, this, [this](const QString& text) { set_status(text); });
    connect(download_job.get(), &DownloadJob::progress_changed, this, &QuarnDownloaderApp::update_progress);
    connect(download_job.get(), &DownloadJob::ended, this, &QuarnDownloaderApp::job_ended);
    download_job->start();
}

void QuarnDownloaderApp::cancel_download()
{
    if (download_job)
        download_job->cancel();
}

void QuarnDownloaderApp::job_ended(const JobOutcome& outcome)
{
    show_outcome(outcome);
    notify_job_end(outcome);
}

// A job that completed or failed while the user looked elsewhere is told on
// the desktop too; a cancelled one was the user's own doing.
void QuarnDownloaderApp::notify_job_end(const JobOutcome& outcome)
{
    if (isActiveWindow() || outcome.state == JobState::Canceled)
        return;
    const OutcomeView view = outcome_view(outcome);
    notifier->notify(view.title, view.detail);
}

void QuarnDownloaderApp::bring_to_front()
{
    showNormal();
    raise();
    activateWindow();
}
