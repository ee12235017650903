// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_notifier.h"

// Windows and macOS: a message from a tray icon of our own.

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>

namespace {

// The given image file or theme icon, else the program's own icon.
QIcon tray_picture(const QString& icon)
{
    QIcon picture;
    if (QFileInfo::exists(icon))
        picture = QIcon(icon);
    else if (!icon.isEmpty())
        picture = QIcon::fromTheme(icon);
    return picture.isNull() ? QGuiApplication::windowIcon() : picture;
}

} // namespace

class DesktopNotifier::Backend : public QObject {
public:
    explicit Backend(DesktopNotifier* owner) : QObject(owner), owner(owner) {}

    void notify(const QString& icon, const QString& summary, const QString& body);

private:
    DesktopNotifier* owner;
    QSystemTrayIcon* tray = nullptr;
};

void DesktopNotifier::Backend::notify(const QString& icon, const QString& summary,
                                      const QString& body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Qt refuses to show a tray icon without a picture, with a warning.
    const QIcon picture = tray_picture(icon);
    if (picture.isNull())
        return;
    if (!tray) {
        tray = new QSystemTrayIcon(this);
        tray->setToolTip(QStringLiteral("Quarn Downloader"));
        connect(tray, &QSystemTrayIcon::messageClicked, owner, &DesktopNotifier::activated);
    }
    tray->setIcon(picture);
    tray->show();
    tray->showMessage(summary, body);
}

void DesktopNotifier::notify(const QString& summary, const QString& body)
{
    if (!backend)
        backend = new Backend(this);
    backend->notify(icon_name, summary, body);
}

// A tray message is handed to the shell at once.
void DesktopNotifier::notify_before_exit(const QString& summary, const QString& body)
{
    notify(summary, body);
}
