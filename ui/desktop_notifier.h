// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tells the user through the desktop that something happened while the window
// may be behind others, such as a download that has ended.
//
// On Linux and the other Unix desktops the message goes to the freedesktop
// notification service (org.freedesktop.Notifications on the session bus);
// it offers a "default" action when the service supports actions, and a click
// on the notification emits activated(). On Windows and macOS it is a tray
// message, and a click on it emits activated().
//
// A notification is a courtesy, never the only place a result is shown: the
// window's status line says the same. So notify() never waits for the bus or
// the service (notify_before_exit() only briefly), and never reports a
// failure. No bus, no service, a service that answers with an error or does
// not answer at all, no system tray: the message is simply not shown,
// without a box, a warning or a printed line.

#include <QObject>
#include <QString>

class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // `icon` is a theme icon name ("quarn-downloader") or an absolute path of
    // an image file, such as the program's logo.png.
    explicit DesktopNotifier(const QString& icon = QString(), QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void set_icon(const QString& icon);
    QString icon() const { return icon_name; }

    // Returns at once; the message appears when the desktop gets to it.
    // Both are plain text, shown as written.
    void notify(const QString& summary, const QString& body);

    // For a program about to end: the message is handed to the desktop
    // before this returns, waiting a bounded while for the service at most
    // (never more than a second or two). No click on it is offered: nobody
    // would be left to answer it.
    void notify_before_exit(const QString& summary, const QString& body);

signals:
    // The user clicked one of our messages: time to bring the window forward.
    void activated();

private:
    class Backend;

    QString icon_name;
    // Made on the first notify(), so merely having a notifier costs nothing.
    Backend* backend = nullptr;
};
