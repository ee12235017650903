// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"
#include "ui/folder_opener.h"
#include "ui/quarn_downloader_app.h"
#include "ui/window_style.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

// Carries out the window's folder and URL actions, each ending in a status text, except where the
// chooser is cancelled or the file manager reports no failure.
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
    // has_value() is read before this reset, or the status below could never mention the dropped
    // sign-in.
    sign_in.reset();
    set_status(QStringLiteral("URL field cleared.")
                   + (forgets_sign_in ? QStringLiteral("\nNo sign-in is used any more.") : QString()),
               QColor(text_color));
    reset_progress();
}

void QuarnDownloaderApp::open_download_folder()
{
    // The Windows and macOS openers return an empty text whatever happens, so a missing folder has
    // to be caught here.
    if (!QFileInfo::exists(download_path)) {
        set_status(QStringLiteral("Download path does not exist."), QColor(failure_color));
        return;
    }
    const QString failure = open_in_file_manager(download_path);
    if (!failure.isEmpty())
        set_status(failure, QColor(failure_color));
}
