// The Download and Cancel actions: the window's side of a download job, and
// what the window does when a job has said its last word.

#include "job/download_job.h"
#include "job/resource_path.h"
#include "ui/desktop_notifier.h"
#include "ui/quarn_downloader_app.h"

#include <QFileInfo>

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
        set_status(QStringLiteral("Please enter a valid URL."), QStringLiteral("red"));
        return;
    }
    set_ui_state(QStringLiteral("downloading"));
    download_video();
}

void QuarnDownloaderApp::download_video()
{
    download_job = std::make_unique<DownloadJob>(JobInputs{url(), selected_quality(), download_path},
                                                 resource_path(downloader_tool_name()));
    connect(download_job.get(), &DownloadJob::status_changed, this, &QuarnDownloaderApp::set_status);
    connect(download_job.get(), &DownloadJob::progress_changed, this, &QuarnDownloaderApp::update_progress);
    connect(download_job.get(), &DownloadJob::state_changed, this, &QuarnDownloaderApp::apply_state);
    connect(download_job.get(), &DownloadJob::finished, this, &QuarnDownloaderApp::notify_job_end);
    download_job->start();
}

void QuarnDownloaderApp::cancel_download()
{
    if (download_job)
        download_job->cancel();
}

// A job that completed or failed while the user looked elsewhere is told on
// the desktop too. A cancelled job says nothing more, so it is never told.
void QuarnDownloaderApp::notify_job_end()
{
    const bool completed = shown_state == JobState::Completed;
    if (isActiveWindow() || !download_job || (!completed && shown_state != JobState::Failed))
        return;
    QString body = QFileInfo(download_job->output_path()).fileName();
    if (!completed) {
        // The first line that says why; "Download Failed." is the summary.
        const QString reason = status_text().startsWith(QStringLiteral("Download Failed."))
                                   ? status_text().section(u'\n', 1, 1)
                                   : status_text().section(u'\n', 0, 0);
        if (!reason.isEmpty())
            body = reason;
    }
    notifier->notify(completed ? QStringLiteral("Download Completed.") : QStringLiteral("Download Failed."), body);
}

void QuarnDownloaderApp::bring_to_front()
{
    showNormal();
    raise();
    activateWindow();
}
