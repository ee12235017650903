// SPDX-License-Identifier: GPL-3.0-or-later
// Updating the program's own tools from the window: Update yt-dlp, offered
// under a failure that names a stale yt-dlp (or one without YouTube's
// solver scripts), and Get Deno, offered when YouTube wanted a JavaScript
// runtime and none was found. Each runs as a ToolUpdater; the window shows
// it as it shows a download: busy, the button reads Cancel, the bar moves,
// and one outcome ends it. After a failed download, a newer yt-dlp, once
// NewerReleaseWatch has learned of one, is added to the failure on show.

#include "job/js_runtime.h"
#include "job/tool_version.h"
#include "ui/newer_release_watch.h"
#include "ui/quarn_downloader_app.h"
#include "update/release_source.h"
#include "update/tool_folder.h"
#include "update/tool_updater.h"
#if defined(QUARN_YTDLP_UPDATES)
#include "update/ytdlp_update.h"
#endif
#if defined(QUARN_DENO_UPDATES)
#include "update/deno_update.h"
#endif

void QuarnDownloaderApp::set_release_source(const ReleaseSource& source)
{
    release_source = std::make_unique<ReleaseSource>(source);
}

void QuarnDownloaderApp::update_ytdlp()
{
#if defined(QUARN_YTDLP_UPDATES)
    YtDlpUpdateSettings settings;
    if (release_source)
        settings.source = *release_source;
    settings.tools_folder = own_tools_folder();
    settings.tool_in_use = ytdlp_in_use();
    start_tool_update(std::make_unique<ToolUpdater>(ytdlp_update(std::move(settings))), OwnTool::YtDlp,
                      QStringLiteral("Updating yt-dlp\u2026"));
#endif
}

void QuarnDownloaderApp::get_deno()
{
#if defined(QUARN_DENO_UPDATES)
    DenoUpdateSettings settings;
    if (release_source)
        settings.source = *release_source;
    settings.tools_folder = own_tools_folder();
    start_tool_update(std::make_unique<ToolUpdater>(deno_update(std::move(settings))), OwnTool::Deno,
                      QStringLiteral("Getting Deno\u2026"));
#endif
}

void QuarnDownloaderApp::start_tool_update(std::unique_ptr<ToolUpdater> update, OwnTool tool, const QString& status)
{
    // The update asks for the newest release itself; a check still asking
    // is cancelled first, so its request ends as the update's begins.
    newer_watch->stop();
    tool_update = std::move(update);
    updated_tool = tool;
    connect(tool_update.get(), &ToolUpdater::progress_changed, this, &QuarnDownloaderApp::update_progress);
    connect(tool_update.get(), &ToolUpdater::finished, this, &QuarnDownloaderApp::tool_update_ended);
    apply_state(JobState::Downloading);
    set_status(status);
    tool_update->start();
}

void QuarnDownloaderApp::tool_update_ended(const UpdateOutcome& outcome)
{
    if (outcome.kind == UpdateOutcome::Kind::Installed) {
        // The next download runs the new copy; ask it its version now, and
        // look for a runtime again when the new copy is one.
        if (updated_tool == OwnTool::YtDlp)
            ask_ytdlp_version();
        else
            look_for_runtime();
    }
    const bool runtime_missing = runtime_probe && runtime_probe->is_ready() && !runtime_probe->get();
    const OutcomeView view = outcome_view(outcome, updated_tool, runtime_missing);
    show_view(view);
    notify_end(view);
}

// Adds the newer release to the failure on show, if it is still on show and
// the release is newer than the yt-dlp that failed.
void QuarnDownloaderApp::newer_ytdlp_known(const QString& tag)
{
    if (!shown_failure || !is_newer_release(tag, shown_failure->tool_version) || shown_failure->newer_ytdlp == tag)
        return;
    JobOutcome failure = *shown_failure;
    failure.newer_ytdlp = tag;
    show_outcome(failure);
}
