#include "job/tool_process.h"
#include "ui/dialogs.h"
#include "ui/quarn_downloader_app.h"
#include "ui/window_style.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QUrl>

void QuarnDownloaderApp::browse_file_path()
{
    const QString folder = FolderDialog::choose_folder(this);
    if (folder.isEmpty())
        return;
    set_download_folder(folder);
    set_status(QStringLiteral("Download location selected:\n") + download_path);
}

void QuarnDownloaderApp::clear_url()
{
    set_url(QString());
    // Clear is also the way back to downloading without a sign-in.
    const bool forgets_sign_in = sign_in.has_value();
    sign_in.reset();
    set_status(QStringLiteral("URL field cleared.")
                   + (forgets_sign_in ? QStringLiteral("\nNo sign-in is used any more.") : QString()),
               QColor(text_color));
    reset_progress();
}

void QuarnDownloaderApp::open_download_folder()
{
    if (!QFileInfo::exists(download_path)) {
        set_status(QStringLiteral("Download path does not exist."), QColor(failure_color));
        return;
    }
    // The opener is started and left to itself: some file managers only
    // return once their window closes, and the window must not wait for that.
#if defined(Q_OS_WIN)
    QDesktopServices::openUrl(QUrl::fromLocalFile(download_path));
#elif defined(Q_OS_MACOS)
    QProcess::startDetached(QStringLiteral("/usr/bin/open"), {download_path});
#elif defined(Q_OS_UNIX)
    // By its full path, from an absolute PATH entry: QProcess given a bare
    // name would also look in relative ones, the current folder among them.
    const QString opener = program_on_path(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        set_status(QStringLiteral("No program to open folders with (xdg-open) was found."), QColor(failure_color));
        return;
    }
    QProcess::startDetached(opener, {download_path});
#endif
}
