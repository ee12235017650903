// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stand-in notification service (tests/fake_notifications) for any Qt
// Test: starts it on the session bus the test runs on and reads back the calls
// it recorded. The test needs a session bus of its own, so that no real
// notification daemon answers and nothing reaches the real desktop: register
// it with quarn_add_test(<name> SESSION_BUS) in tests/CMakeLists.txt.
//
//     FakeNotificationService service;
//     QVERIFY(service.start());
//     ... make the program notify ...
//     QTRY_COMPARE(service.notify_calls().size(), 1);
//     const QJsonObject shown = service.notify_calls().at(0);
//     QCOMPARE(shown["summary"].toString(), "Download complete");
//     QVERIFY(service.invoke_action(shown["id"].toInt()));   // the user clicks it

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

struct FakeNotificationOptions {
    // Whether GetCapabilities lists "actions".
    bool offers_actions = true;
    // Whether GetCapabilities lists "body-markup".
    bool reads_markup = false;
    // Methods answered with an error, e.g. "Notify" or "GetCapabilities".
    QStringList failing;
    // Methods never answered at all.
    QStringList silent;
};

class FakeNotificationService {
public:
    explicit FakeNotificationService(const FakeNotificationOptions& options = {});
    // Stops the service if it runs.
    ~FakeNotificationService();
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    // Starts the service and waits until it owns org.freedesktop.Notifications;
    // false, with a warning saying why, if it does not within 10 s.
    bool start();
    // Stops the service and waits until its name is free again.
    void stop();

    // The calls recorded so far, oldest first: all, or those of one method.
    // Each is an object as fake_notifications.cpp describes.
    QList<QJsonObject> calls(const QString& method = QString()) const;
    QList<QJsonObject> notify_calls() const { return calls(QStringLiteral("Notify")); }

    // Makes the service emit ActionInvoked(id, action_key), as when the user
    // clicks the notification, or NotificationClosed(id, reason). The signal
    // is on the bus when these return; false if the service did not answer.
    bool invoke_action(uint id, const QString& action_key = QStringLiteral("default")) const;
    bool close_notification(uint id, uint reason = 2) const;

private:
    bool control(const QString& method, const QVariantList& arguments) const;
    bool wait_for_ready();

    FakeNotificationOptions options;
    QTemporaryDir directory;
    QString record_file;
    QProcess process;
};
