// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"
#include "job/detached_workers.h"
#include "job/download_job.h"
#include "job/tool_process.h"
#include "ui/quarn_downloader_app.h"
#include "update/release_source.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

int run(int argc, char* argv[])
{
    QApplication application(argc, argv);
    apply_dark_green_theme(application);
    if (!check_required_files())
        return 1;

    QuarnDownloaderApp window;
    // Where Update yt-dlp fetches from (GitHub, trusted through yt-dlp's
    // key), and where a newer release is looked for after a failure.
    window.set_release_source(github_release_source());
    window.show();
    // Once the window is up: what a program closed mid-job left behind.
    QTimer::singleShot(0, &window, [] { DownloadJob::remove_leftovers(); });
    const int status = application.exec();

    // Closing the window cancelled a running update; its worker removes
    // what it wrote and gives back the tools folder's lock within moments.
    // Wait for that (never long), so that no half-fetched file or lock is
    // left behind. A running download, or a look for the newest release,
    // is not waited for: when any worker still runs, leave at once, before
    // anything it may still use is torn down.
    constexpr int cleanup_ms = 10000;
    if (!DetachedWorkers::wait_before_exit(cleanup_ms)) {
        std::fflush(stdout);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    const int status = run(argc, argv);
    end_process_after_cleanup(status);
    return status;
}
