// SPDX-License-Identifier: GPL-3.0-or-later
// Dropping a link on the window: it replaces the URL field's text while the
// window is idle; while a job runs, drops are refused.

#include "ui/link_drop.h"
#include "ui/quarn_downloader_app.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

QString first_dropped_link(const QMimeData& data)
{
    for (const QUrl& url : data.urls()) {
        if (url.isValid() && !url.isEmpty())
            return url.toString().trimmed();
    }
    if (!data.hasText())
        return QString();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return data.text().trimmed().section(blanks, 0, 0);
}

void QuarnDownloaderApp::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignored, the drag shows the "no drop" cursor.
    if (!busy() && !first_dropped_link(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QuarnDownloaderApp::dropEvent(QDropEvent* event)
{
    const QString link = first_dropped_link(*event->mimeData());
    if (busy() || link.isEmpty()) {
        event->ignore();
        return;
    }
    set_url(link);
    event->acceptProposedAction();
}
