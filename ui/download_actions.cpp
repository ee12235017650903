// The Download and Cancel actions: the window's side of a download job.

#include "job/download_job.h"
#include "job/resource_path.h"
#include "ui/quarn_downloader_app.h"

void QuarnDownloaderApp::download_or_cancel()
{
    if (busy)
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
    download_job->start();
}

void QuarnDownloaderApp::cancel_download()
{
    if (download_job)
        download_job->cancel();
}
