// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/notification_service_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace {

// Runs the fake_notifications program as a child process on the session bus and lets a test steer
// it and read back what it saw. The options become command-line flags, and a "ready" line on
// standard output ends the wait for start-up. Recorded calls come back through a file in a
// temporary directory, one JSON object per line, while control requests go over D-Bus. Stopping
// kills the process and waits for its bus name to go, so that the same object can be started
// again.
const QString service_name = QStringLiteral("org.freedesktop.Notifications");

bool name_is_taken()
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(service_name).value();
}

} // namespace

FakeNotificationService::FakeNotificationService(const FakeNotificationOptions& options)
    : options(options), record_file(directory.filePath(QStringLiteral("calls.jsonl")))
{
}

FakeNotificationService::~FakeNotificationService()
{
    stop();
}

bool FakeNotificationService::start()
{
    QStringList arguments{QStringLiteral("--record"), record_file};
    if (!options.offers_actions)
        arguments << QStringLiteral("--no-actions");
    if (options.reads_markup)
        arguments << QStringLiteral("--body-markup");
    for (const QString& method : options.failing)
        arguments << QStringLiteral("--fail") << method;
    for (const QString& method : options.silent)
        arguments << QStringLiteral("--silent") << method;
    process.start(QStringLiteral(FAKE_NOTIFICATIONS_PATH), arguments);
    if (!wait_for_ready()) {
        qWarning("fake_notifications did not come up: %s %s", qPrintable(process.errorString()),
                 process.readAllStandardError().constData());
        stop();
        return false;
    }
    if (!name_is_taken()) {
        qWarning("fake_notifications says it is ready, but the bus does not know its name");
        return false;
    }
    return true;
}

bool FakeNotificationService::wait_for_ready()
{
    // One deadline covers both launching the program and waiting for its first line, so the two
    // together take at most about 10 s.
    const QDeadlineTimer deadline(10000);
    if (!process.waitForStarted(int(deadline.remainingTime())))
        return false;
    // Output can arrive in pieces, so the loop goes on until a whole line is buffered, or the
    // process ends or time runs out.
    while (!process.canReadLine()) {
        if (process.state() != QProcess::Running || deadline.hasExpired()
            || !process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return process.readLine().trimmed() == "ready";
}

void FakeNotificationService::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
    // The bus frees the name once it notices; the next start() needs it.
    const QDeadlineTimer deadline(5000);
    while (name_is_taken() && !deadline.hasExpired())
        QTest::qWait(10);
}

QList<QJsonObject> FakeNotificationService::calls(const QString& method) const
{
    // The file is read afresh each time, so calls recorded since the last look are included.
    QFile file(record_file);
    QList<QJsonObject> found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    while (!file.atEnd()) {
        const QJsonObject call = QJsonDocument::fromJson(file.readLine()).object();
        if (method.isEmpty() || call.value(QStringLiteral("method")).toString() == method)
            found.append(call);
    }
    return found;
}

bool FakeNotificationService::invoke_action(uint id, const QString& action_key) const
{
    return control(QStringLiteral("InvokeAction"), {id, action_key});
}

bool FakeNotificationService::close_notification(uint id, uint reason) const
{
    return control(QStringLiteral("Close"), {id, reason});
}

bool FakeNotificationService::control(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service_name, QStringLiteral("/control"), QStringLiteral("org.quarn.FakeNotifications"), method);
    call.setArguments(arguments);
    // A D-Bus error or a timeout after 5 s comes back as an error message instead of a reply, and
    // so gives false.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type()
        == QDBusMessage::ReplyMessage;
}
