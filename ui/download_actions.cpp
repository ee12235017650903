// SPDX-License-Identifier: GPL-3.0-or-later
// The Download and Cancel actions: the window's side of a download job,
// what the window does when a job has said its last word, and the same
// download again with the sign-in the user chose.

#include "job/download_job.h"
#include "job/js_runtime.h"
#include "job/private_files.h"
#include "job/tool_version.h"
#include "job/resource_path.h"
#include "ui/desktop_notifier.h"
#include "ui/newer_release_watch.h"
#include "ui/outcome_view.h"
#include "ui/quarn_downloader_app.h"
#include "ui/window_style.h"
#include "update/release_source.h"
#include "update/tool_folder.h"
#include "update/tool_updater.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

void QuarnDownloaderApp::download_or_cancel()
{
    if (busy())
        cancel_running_work();
    else
        start_download_thread();
}

// Cancel (and Escape) ends whatever runs: an update of a tool, or a download.
void QuarnDownloaderApp::cancel_running_work()
{
    if (tool_update && tool_update->is_running())
        cancel_update();
    else
        cancel_download();
}

void QuarnDownloaderApp::cancel_update()
{
    if (tool_update)
        tool_update->cancel();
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
    JobInputs inputs{url(), selected_quality(), download_path};
    if (runtime_probe)
        inputs.js_runtime = runtime_probe->future();
    inputs.sign_in = sign_in;
    download_job = std::make_unique<DownloadJob>(std::move(inputs), ytdlp_in_use());
    connect(download_job.get(), &DownloadJob::status_changed, this, &QuarnDownloaderApp::show_tool_line);
    connect(download_job.get(), &DownloadJob::progress_changed, this, &QuarnDownloaderApp::update_progress);
    connect(download_job.get(), &DownloadJob::ended, this, &QuarnDownloaderApp::job_ended);
    download_job->start();
}

// Cancels whatever runs: a download, or an update of a tool.
void QuarnDownloaderApp::cancel_download()
{
    if (download_job)
        download_job->cancel();
}

void QuarnDownloaderApp::job_ended(const JobOutcome& outcome)
{
    show_outcome(outcome);
    notify_end(outcome_view(outcome));
    if (release_source)
        newer_watch->job_ended(outcome, *release_source);
}

// The same download again, with the sign-in chosen; it holds for every
// download after it until the window closes or Clear forgets it.
void QuarnDownloaderApp::sign_in_with(const SignIn& chosen)
{
    if (busy())
        return;
    sign_in = chosen;
    start_download_thread();
}

// What completed or failed while the user looked elsewhere is told on the
// desktop too; a cancel was the user's own doing.
void QuarnDownloaderApp::notify_end(const OutcomeView& view)
{
    if (isActiveWindow() || view.state == JobState::Canceled)
        return;
    notifier->notify(view.title, view.detail);
}

// The program's own copy, once it has one (an update put it there) and its
// folder is the user's alone, else the one beside the program. Asked anew
// for every download, so an update counts from the next one on.
QString QuarnDownloaderApp::ytdlp_in_use() const
{
    const QFileInfo own(ytdlp_path_in(usable_tools_folder()));
    if (!own.filePath().isEmpty() && own.isFile() && own.isExecutable())
        return QDir::toNativeSeparators(own.filePath());
    return resource_path(downloader_tool_name());
}

QString QuarnDownloaderApp::usable_tools_folder() const
{
    const FolderCheck check = check_own_folder(own_tools_folder(), MissingFolder::Leave);
    if (check.verdict == FolderCheck::Verdict::Unsafe)
        qWarning().noquote() << "Warning:" << check.message() + QStringLiteral("; nothing is run from it");
    return check.usable() ? check.folder : QString();
}

void QuarnDownloaderApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!version_probe)
        ask_ytdlp_version();
    if (!runtime_probe)
        look_for_runtime();
}

// Both run in the background: a download that starts before they end waits
// for them on its worker, never here.
void QuarnDownloaderApp::ask_ytdlp_version()
{
    version_probe = std::make_unique<ToolVersionProbe>(ytdlp_in_use());
}

void QuarnDownloaderApp::look_for_runtime()
{
    runtime_probe = std::make_unique<JsRuntimeProbe>(runtime_search_for_user(usable_tools_folder()));
}

void QuarnDownloaderApp::closeEvent(QCloseEvent* event)
{
    if (tool_update && tool_update->is_running())
        tool_update->cancel();
    QWidget::closeEvent(event);
    // The download goes on without the window: the user learns so, and
    // where the file will be, before the program is gone.
    if (const QString file = download_job ? download_job->unfinished_download() : QString(); !file.isEmpty()) {
        hide();
        notifier->notify_before_exit(
            tr("The download goes on"),
            //: A notification when the window is closed mid-download; %1 is the file's full path.
            tr("Quarn Downloader has closed, but the download goes on and is saved as %1.").arg(file));
    }
}

void QuarnDownloaderApp::bring_to_front()
{
    showNormal();
    raise();
    activateWindow();
}
