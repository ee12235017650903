// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_notifier.h"

// Linux and the other Unix desktops: the freedesktop notification service on
// the session bus. Every call is asynchronous; the answers arrive through the
// event loop, and an error answer just ends the attempt.

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace {

constexpr char notifications_path[] = "/org/freedesktop/Notifications";
constexpr char notifications_interface[] = "org.freedesktop.Notifications";

QDBusMessage notifications_call(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QString::fromLatin1(notifications_path),
                                          QString::fromLatin1(notifications_interface), method);
}

// The service's signals as Qt signals, so they connect like any other; their
// names are the ones on the bus. No service name is given on purpose: with
// one, Qt would ask the bus for the name's owner and wait for the answer. The
// notification ids are what tell our notifications apart.
class NotificationSignals : public QDBusAbstractInterface {
    Q_OBJECT

public:
    NotificationSignals(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(QString(), QString::fromLatin1(notifications_path),
                                 notifications_interface, bus, parent)
    {
    }

signals:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);
};

} // namespace

class DesktopNotifier::Backend : public QObject {
public:
    explicit Backend(DesktopNotifier* owner);

    void notify(const QString& icon, const QString& summary, const QString& body);
    void notify_now(const QString& icon, const QString& summary, const QString& body);

private:
    struct Message {
        QString icon;
        QString summary;
        QString body;
    };
    using Answer = void (Backend::*)(const QDBusPendingCall&);

    void ask_capabilities();
    void take_capabilities(const QDBusPendingCall& call);
    QDBusMessage notify_call(const Message& message, bool with_actions) const;
    void send(const Message& message);
    void take_id(const QDBusPendingCall& call);
    void take_action(uint id, const QString& action_key);
    void call_async(const QDBusMessage& call, Answer answer);

    DesktopNotifier* owner;
    QDBusConnection bus;
    // Whether the service shows actions; unknown until it has said so once.
    std::optional<bool> offers_actions;
    // Whether the service reads the body as markup.
    bool reads_markup = false;
    bool asking = false;
    // Messages held back until the service's capabilities are known.
    QList<Message> waiting;
    // Ids of our notifications that the service has not closed yet.
    QSet<uint> shown;
};

DesktopNotifier::Backend::Backend(DesktopNotifier* owner)
    : QObject(owner), owner(owner), bus(QDBusConnection::sessionBus())
{
    if (!bus.isConnected())
        return;
    auto* relay = new NotificationSignals(bus, this);
    connect(relay, &NotificationSignals::ActionInvoked, this, &Backend::take_action);
    connect(relay, &NotificationSignals::NotificationClosed, this,
            [this](uint id, uint) { shown.remove(id); });
}

void DesktopNotifier::Backend::notify(const QString& icon, const QString& summary,
                                      const QString& body)
{
    if (!bus.isConnected())
        return;
    const Message message{icon, summary, body};
    if (offers_actions) {
        send(message);
        return;
    }
    waiting.append(message);
    if (!asking)
        ask_capabilities();
}

void DesktopNotifier::Backend::ask_capabilities()
{
    asking = true;
    call_async(notifications_call(QStringLiteral("GetCapabilities")), &Backend::take_capabilities);
}

void DesktopNotifier::Backend::take_capabilities(const QDBusPendingCall& call)
{
    asking = false;
    const QList<Message> held = std::exchange(waiting, {});
    const QDBusPendingReply<QStringList> reply = call;
    // No answer means no working service, and Notify would fail the same way.
    // Nothing is remembered, so the next message asks again: a service may
    // have started by then.
    if (reply.isError())
        return;
    // Some services turn a notification with actions into a dialog box when
    // they cannot show actions, so actions are offered only where they work.
    offers_actions = reply.value().contains(QStringLiteral("actions"));
    reads_markup = reply.value().contains(QStringLiteral("body-markup"));
    for (const Message& message : held)
        send(message);
}

QDBusMessage DesktopNotifier::Backend::notify_call(const Message& message, bool with_actions) const
{
    const QStringList actions = with_actions ? QStringList{QStringLiteral("default"), QStringLiteral("Show")}
                                             : QStringList();
    // Lets the service find the program's name and icon in its desktop entry.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("quarn-downloader")}};
    QDBusMessage call = notifications_call(QStringLiteral("Notify"));
    // The body holds outside text, a video's title or a path: where the
    // service reads markup, it is escaped so that it shows as written. The
    // summary is always plain text.
    const QString body = reads_markup ? message.body.toHtmlEscaped() : message.body;
    call << QStringLiteral("Quarn Downloader") << 0u << message.icon << message.summary << body << actions
         << hints << -1;
    return call;
}

void DesktopNotifier::Backend::send(const Message& message)
{
    call_async(notify_call(message, offers_actions.value_or(false)), &Backend::take_id);
}

void DesktopNotifier::Backend::notify_now(const QString& icon, const QString& summary, const QString& body)
{
    // Long enough for a working service, short enough for a closing program.
    constexpr int answer_ms = 1000;
    if (!bus.isConnected())
        return;
    if (!offers_actions) {
        const QDBusMessage answer =
            bus.call(notifications_call(QStringLiteral("GetCapabilities")), QDBus::Block, answer_ms);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            return;
        reads_markup = answer.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    }
    bus.call(notify_call(Message{icon, summary, body}, false), QDBus::Block, answer_ms);
}

void DesktopNotifier::Backend::take_id(const QDBusPendingCall& call)
{
    const QDBusPendingReply<uint> reply = call;
    if (!reply.isError())
        shown.insert(reply.value());
}

void DesktopNotifier::Backend::take_action(uint id, const QString& action_key)
{
    if (action_key == QStringLiteral("default") && shown.contains(id))
        emit owner->activated();
}

void DesktopNotifier::Backend::call_async(const QDBusMessage& call, Answer answer)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, answer](QDBusPendingCallWatcher* done) {
                (this->*answer)(*done);
                done->deleteLater();
            });
}

void DesktopNotifier::notify(const QString& summary, const QString& body)
{
    if (!backend)
        backend = new Backend(this);
    backend->notify(icon_name, summary, body);
}

void DesktopNotifier::notify_before_exit(const QString& summary, const QString& body)
{
    if (!backend)
        backend = new Backend(this);
    backend->notify_now(icon_name, summary, body);
}

#include "desktop_notifier_dbus.moc"
