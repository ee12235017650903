// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for a desktop's notification service in the tests. It owns
// org.freedesktop.Notifications on the session bus it was started on, answers
// like a service that shows nothing, and records every call it gets.
//
//   fake_notifications --record FILE [--no-actions] [--body-markup] [--fail METHOD]... [--silent METHOD]...
//
//   --record FILE     each call is appended to FILE as one JSON object on a
//                     line: {"method": ..., and for Notify: "app_name",
//                     "replaces_id", "app_icon", "summary", "body", "actions",
//                     "hints", "expire_timeout" and the "id" it returned}
//   --no-actions      GetCapabilities leaves out "actions"
//   --body-markup     GetCapabilities lists "body-markup"
//   --fail METHOD     METHOD answers with an error (it is still recorded)
//   --silent METHOD   METHOD never answers (it is still recorded)
//
// Notify returns increasing ids, starting at 1. It prints "ready" on its
// standard output once it owns the name, and ends with its parent. Tests make
// it report a click or a closed notification through its own interface,
// org.quarn.FakeNotifications at /control:
//
//   InvokeAction(u id, s action_key)   emits ActionInvoked(id, action_key)
//   Close(u id, u reason)              emits NotificationClosed(id, reason)

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>

namespace {

const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

struct Behaviour {
    QString record_file;
    bool offers_actions = true;
    bool reads_markup = false;
    QStringList failing;
    QStringList silent;
};

void append_line(const QString& file_name, const QJsonObject& entry)
{
    QFile file(file_name);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void emit_signal(const QString& name, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    QDBusConnection::sessionBus().send(message);
}

} // namespace

// The names of the slots are the method names on the bus.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationService(const Behaviour& behaviour) : behaviour(behaviour) {}

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout)
    {
        QJsonObject entry{{"method", "Notify"},
                          {"app_name", app_name},
                          {"replaces_id", qint64(replaces_id)},
                          {"app_icon", app_icon},
                          {"summary", summary},
                          {"body", body},
                          {"actions", QJsonArray::fromStringList(actions)},
                          {"hints", QJsonObject::fromVariantMap(hints)},
                          {"expire_timeout", expire_timeout}};
        const bool answers = answer_normally(QStringLiteral("Notify"));
        if (answers)
            entry.insert(QStringLiteral("id"), qint64(++last_id));
        append_line(behaviour.record_file, entry);
        return answers ? last_id : 0;
    }

    QStringList GetCapabilities()
    {
        append_line(behaviour.record_file, {{"method", "GetCapabilities"}});
        answer_normally(QStringLiteral("GetCapabilities"));
        QStringList capabilities{QStringLiteral("body")};
        if (behaviour.offers_actions)
            capabilities << QStringLiteral("actions");
        if (behaviour.reads_markup)
            capabilities << QStringLiteral("body-markup");
        return capabilities;
    }

    QString GetServerInformation(QString& vendor, QString& version, QString& protocol_version)
    {
        append_line(behaviour.record_file, {{"method", "GetServerInformation"}});
        answer_normally(QStringLiteral("GetServerInformation"));
        vendor = QStringLiteral("Quarn tests");
        version = QStringLiteral("1.0");
        protocol_version = QStringLiteral("1.2");
        return QStringLiteral("fake_notifications");
    }

    void CloseNotification(uint id)
    {
        append_line(behaviour.record_file, {{"method", "CloseNotification"}, {"id", qint64(id)}});
        if (answer_normally(QStringLiteral("CloseNotification")))
            emit_signal(QStringLiteral("NotificationClosed"), {id, 3u});
    }

private:
    // False when the call is to fail or to stay unanswered; the reply the
    // slot returns is then dropped.
    bool answer_normally(const QString& method)
    {
        if (behaviour.failing.contains(method)) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("%1 refused on request").arg(method));
            return false;
        }
        if (behaviour.silent.contains(method)) {
            setDelayedReply(true);
            return false;
        }
        return true;
    }

    Behaviour behaviour;
    uint last_id = 0;
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quarn.FakeNotifications")

public slots:
    void InvokeAction(uint id, const QString& action_key)
    {
        emit_signal(QStringLiteral("ActionInvoked"), {id, action_key});
    }

    void Close(uint id, uint reason) { emit_signal(QStringLiteral("NotificationClosed"), {id, reason}); }
};

namespace {

Behaviour parse_arguments(const QCoreApplication& app)
{
    QCommandLineParser parser;
    const QCommandLineOption record(QStringLiteral("record"), "Appends each call to FILE.", "FILE");
    const QCommandLineOption no_actions(QStringLiteral("no-actions"), "Does not offer actions.");
    const QCommandLineOption body_markup(QStringLiteral("body-markup"), "Reads the body as markup.");
    const QCommandLineOption fail(QStringLiteral("fail"), "METHOD answers with an error.", "METHOD");
    const QCommandLineOption silent(QStringLiteral("silent"), "METHOD never answers.", "METHOD");
    parser.addOptions({record, no_actions, body_markup, fail, silent});
    parser.process(app);
    return {parser.value(record), !parser.isSet(no_actions), parser.isSet(body_markup), parser.values(fail),
            parser.values(silent)};
}

} // namespace

int main(int argc, char** argv)
{
    // A test that crashes must not leave the name taken on its bus.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    const Behaviour behaviour = parse_arguments(app);

    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationService service(behaviour);
    Control control;
    if (!bus.registerObject(path, &service, QDBusConnection::ExportAllSlots)
        || !bus.registerObject(QStringLiteral("/control"), &control, QDBusConnection::ExportAllSlots)
        || !bus.registerService(interface)) {
        std::fprintf(stderr, "fake_notifications: cannot take %s on the session bus: %s\n",
                     qPrintable(interface), qPrintable(bus.lastError().message()));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_notifications.moc"
