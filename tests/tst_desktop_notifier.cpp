// SPDX-License-Identifier: GPL-3.0-or-later
// DesktopNotifier against the stand-in notification service, on a session bus
// of the test's own (see quarn_add_test(... SESSION_BUS)).

#include "support/notification_service_fixture.h"
#include "ui/desktop_notifier.h"

#include <QApplication>
#include <QDBusPendingCallWatcher>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

namespace {

// QUARN_RESOURCES_DIR expands to a string literal, which the compiler joins with the file name.
const QString logo = QStringLiteral(QUARN_RESOURCES_DIR "/logo.png");

// Every call the notifier made has been answered, or it made none.
bool all_answered(const DesktopNotifier& notifier)
{
    // Relies on the notifier keeping one watcher as its child for each open call and deleting it
    // after the answer. A watcher kept longer would make the waits in these tests time out.
    return notifier.findChildren<QDBusPendingCallWatcher*>().isEmpty();
}

// A call the notifier made is still without an answer, yet notify() has
// long returned: nothing waits for it.
bool still_waiting(const DesktopNotifier& notifier)
{
    // A watcher that has finished but is not deleted yet does not count as waiting, so this is not
    // simply the opposite of all_answered().
    const QList<QDBusPendingCallWatcher*> calls = notifier.findChildren<QDBusPendingCallWatcher*>();
    return std::any_of(calls.begin(), calls.end(),
                       [](const QDBusPendingCallWatcher* call) { return !call->isFinished(); });
}

// A call without the field gives an empty string, so the list keeps one value for each call, in
// the order of the calls.
QStringList field(const QList<QJsonObject>& calls, const QString& name)
{
    QStringList values;
    for (const QJsonObject& call : calls)
        values.append(call.value(name).toString());
    return values;
}

// A missing id gives 0, which is not a valid notification id.
uint id_of(const QJsonObject& call)
{
    return uint(call.value(QStringLiteral("id")).toInteger());
}

// The service sends the signal before it answers the request, and the bus
// keeps that order, so once the request returns the signal only waits in
// this thread's event queue.
void deliver_signals_already_sent()
{
    // Handles what is already queued and waits for nothing more.
    QCoreApplication::sendPostedEvents();
}

} // namespace

// A test usually starts a service of its own, sends messages with notify(), waits until the
// notifier has no open call, and then reads the calls the service recorded. The wait is needed
// because notify() returns at once: the first message asks for the capabilities, and Notify
// follows only after that answer. Clicks run the other way, as signals the service sends and a spy
// on activated counts.
class TestDesktopNotifier : public QObject {
    Q_OBJECT

private slots:
    void init();
    void one_notify_makes_one_call_data();
    void one_notify_makes_one_call();
    void capabilities_are_asked_once();
    void titles_reach_the_service_as_written_data();
    void titles_reach_the_service_as_written();
    void clicking_the_notification_activates();
    void other_events_do_not_activate_data();
    void other_events_do_not_activate();
    void service_errors_change_nothing_data();
    void service_errors_change_nothing();
    void without_a_service_nothing_happens_until_one_starts();
    void without_a_bus_nothing_happens_data();
    void without_a_bus_nothing_happens();

private:
    // No window has appeared, such as a message box.
    static bool nothing_shown() { return QApplication::topLevelWidgets().isEmpty(); }
};

// failOnWarning() holds only until the current test function ends, so it is set again before each
// one.
void TestDesktopNotifier::init()
{
    // The notifier reports nothing, so any warning is a fault.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestDesktopNotifier::one_notify_makes_one_call_data()
{
    QTest::addColumn<bool>("offers_actions");
    QTest::addColumn<QStringList>("actions");
    // Actions travel as pairs of key and label. The key "default" stands for a click on the
    // notification itself.
    QTest::newRow("service shows actions") << true << QStringList{"default", "Show"};
    QTest::newRow("service without actions") << false << QStringList();
}

void TestDesktopNotifier::one_notify_makes_one_call()
{
    QFETCH(bool, offers_actions);
    QFETCH(QStringList, actions);
    FakeNotificationOptions options;
    options.offers_actions = offers_actions;
    FakeNotificationService service(options);
    QVERIFY(service.start());
    DesktopNotifier notifier(logo);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    // The quotation marks and the dash are not ASCII, so the body also shows that such text
    // arrives unchanged.
    notifier.notify(QStringLiteral("Download complete"), QStringLiteral("„Talk“ — 1080p.mp4 is in Videos"));
    QTRY_VERIFY(all_answered(notifier));

    const QList<QJsonObject> calls = service.notify_calls();
    QCOMPARE(calls.size(), 1);
    const QJsonObject call = calls.at(0);
    QCOMPARE(call["app_name"].toString(), QStringLiteral("Quarn Downloader"));
    QCOMPARE(call["app_icon"].toString(), logo);
    QCOMPARE(call["summary"].toString(), QStringLiteral("Download complete"));
    QCOMPARE(call["body"].toString(), QStringLiteral("„Talk“ — 1080p.mp4 is in Videos"));
    QCOMPARE(call["actions"].toVariant().toStringList(), actions);
    QCOMPARE(call["hints"].toObject(), QJsonObject({{"desktop-entry", "quarn-downloader"}}));
    // 0 asks for a new notification instead of replacing one, and -1 leaves the time on screen to
    // the service.
    QCOMPARE(call["replaces_id"].toInteger(), 0);
    QCOMPARE(call["expire_timeout"].toInteger(), -1);
    QCOMPARE(activated.count(), 0);
    QVERIFY(nothing_shown());
}

void TestDesktopNotifier::capabilities_are_asked_once()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    DesktopNotifier notifier(logo);

    // The second message comes before the service has said what it can do.
    notifier.notify(QStringLiteral("first"), QStringLiteral("1"));
    // Changed while the first message still waits for the capabilities. That message is expected
    // with the old logo, so the icon must be taken when notify() is called, not when the message
    // goes out.
    notifier.set_icon(QStringLiteral("quarn-downloader"));
    notifier.notify(QStringLiteral("second"), QStringLiteral("2"));
    QTRY_VERIFY(all_answered(notifier));
    notifier.notify(QStringLiteral("third"), QStringLiteral("3"));
    QTRY_VERIFY(all_answered(notifier));

    // One request serves three messages: the second joins the one under way, and the third uses
    // the answer already known.
    QCOMPARE(service.calls(QStringLiteral("GetCapabilities")).size(), 1);
    const QList<QJsonObject> calls = service.notify_calls();
    QCOMPARE(field(calls, QStringLiteral("summary")), QStringList({"first", "second", "third"}));
    QCOMPARE(field(calls, QStringLiteral("app_icon")),
             QStringList({logo, "quarn-downloader", "quarn-downloader"}));
    for (const QJsonObject& call : calls)
        QCOMPARE(call["actions"].toArray().size(), 2);
}

void TestDesktopNotifier::titles_reach_the_service_as_written_data()
{
    QTest::addColumn<bool>("reads_markup");
    QTest::addColumn<QString>("body");
    const QString title = QStringLiteral("a <b>&amp; c</b> & d.mp4 is in Videos");
    // The ampersand of an entity in the title is escaped again, so decoding gives back the title's
    // own characters. Left alone, it would show as a lone ampersand.
    QTest::newRow("service reads markup: escaped")
        << true << QStringLiteral("a &lt;b&gt;&amp;amp; c&lt;/b&gt; &amp; d.mp4 is in Videos");
    QTest::newRow("service reads plain text: as it is") << false << title;
}

// A title is outside text: where the service reads the body as markup, a
// title that looks like markup still shows as written.
void TestDesktopNotifier::titles_reach_the_service_as_written()
{
    QFETCH(bool, reads_markup);
    QFETCH(QString, body);
    const QString title = QStringLiteral("a <b>&amp; c</b> & d.mp4 is in Videos");
    FakeNotificationOptions options;
    options.reads_markup = reads_markup;
    FakeNotificationService service(options);
    QVERIFY(service.start());
    DesktopNotifier notifier(logo);

    notifier.notify(QStringLiteral("<i>Download</i> & done"), title);
    QTRY_VERIFY(all_answered(notifier));
    const QList<QJsonObject> calls = service.notify_calls();
    QCOMPARE(calls.size(), 1);
    const QString sent = calls.at(0)["body"].toString();
    QCOMPARE(sent, body);
    if (reads_markup) {
        // QTextDocument decodes the body as a service that reads markup would, so this checks what
        // the user sees and not only the escaped text.
        QTextDocument shown;
        shown.setHtml(sent);
        QCOMPARE(shown.toPlainText(), title);
    }
    // The summary is plain text on every service.
    QCOMPARE(calls.at(0)["summary"].toString(), QStringLiteral("<i>Download</i> & done"));
}

void TestDesktopNotifier::clicking_the_notification_activates()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    DesktopNotifier notifier(logo);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    notifier.notify(QStringLiteral("Download complete"), QStringLiteral("talk.mp4"));
    QTRY_VERIFY(all_answered(notifier));
    // If no call was recorded, value(0) gives an empty object and the id is 0, so the next check
    // fails instead of the list being read past its end.
    const uint id = id_of(service.notify_calls().value(0));
    QVERIFY(id > 0);

    QVERIFY(service.invoke_action(id));
    deliver_signals_already_sent();
    QCOMPARE(activated.count(), 1);

    // A second click on the same notification is a second request.
    QVERIFY(service.invoke_action(id));
    deliver_signals_already_sent();
    QCOMPARE(activated.count(), 2);
}

// Ways for the service to send a signal that must not count as a click.
enum class OtherEvent { UnknownId, OtherAction, AfterClose };

void TestDesktopNotifier::other_events_do_not_activate_data()
{
    QTest::addColumn<OtherEvent>("event");
    QTest::newRow("default action of an id we were never given") << OtherEvent::UnknownId;
    QTest::newRow("another action on our notification") << OtherEvent::OtherAction;
    QTest::newRow("default action after the notification closed") << OtherEvent::AfterClose;
}

void TestDesktopNotifier::other_events_do_not_activate()
{
    QFETCH(OtherEvent, event);
    FakeNotificationService service;
    QVERIFY(service.start());
    DesktopNotifier notifier(logo);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    // Two notifications are needed: the event may close the first, and the real click at the end
    // needs one that is still open.
    notifier.notify(QStringLiteral("first"), QStringLiteral("1"));
    notifier.notify(QStringLiteral("second"), QStringLiteral("2"));
    QTRY_VERIFY(all_answered(notifier));
    const QList<QJsonObject> calls = service.notify_calls();
    QCOMPARE(calls.size(), 2);
    const uint first = id_of(calls.at(0));
    const uint second = id_of(calls.at(1));

    switch (event) {
    case OtherEvent::UnknownId:
        // One above the larger id matches neither: with ids 1 and 2 this is 3.
        QVERIFY(service.invoke_action(qMax(first, second) + 1));
        break;
    case OtherEvent::OtherAction:
        QVERIFY(service.invoke_action(first, QStringLiteral("dismiss")));
        break;
    case OtherEvent::AfterClose:
        // The close is sent first, and the bus keeps the order of one sender's signals, so the
        // notifier has dropped the id when the action arrives.
        QVERIFY(service.close_notification(first));
        QVERIFY(service.invoke_action(first));
        break;
    }
    // A real click after the event: the event was handled before it, so
    // exactly one activation means the event itself made none.
    QVERIFY(service.invoke_action(second));
    QTRY_COMPARE(activated.count(), 1);
    // QTRY_COMPARE stops at the first match, so the queue is run and the count read once more, in
    // case another activation follows.
    deliver_signals_already_sent();
    QCOMPARE(activated.count(), 1);
}

void TestDesktopNotifier::service_errors_change_nothing_data()
{
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("silent");
    // Whether Notify is called at all: not before the capabilities are known.
    QTest::addColumn<int>("notify_calls");
    QTest::newRow("Notify answers with an error") << QStringList{"Notify"} << QStringList() << 1;
    QTest::newRow("GetCapabilities answers with an error")
        << QStringList{"GetCapabilities"} << QStringList() << 0;
    QTest::newRow("Notify never answers") << QStringList() << QStringList{"Notify"} << 1;
    QTest::newRow("GetCapabilities never answers")
        << QStringList() << QStringList{"GetCapabilities"} << 0;
}

void TestDesktopNotifier::service_errors_change_nothing()
{
    QFETCH(QStringList, failing);
    QFETCH(QStringList, silent);
    QFETCH(int, notify_calls);
    FakeNotificationOptions options;
    options.failing = failing;
    options.silent = silent;
    FakeNotificationService service(options);
    QVERIFY(service.start());
    DesktopNotifier notifier(logo);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    notifier.notify(QStringLiteral("Download complete"), QStringLiteral("talk.mp4"));
    // Each row makes one GetCapabilities call, plus one Notify where the row expects it. The wait
    // watches the service's log, because a silent call never finishes on the notifier's side.
    QTRY_COMPARE(service.calls().size(), 1 + notify_calls);
    if (silent.isEmpty())
        QTRY_VERIFY(all_answered(notifier));
    else
        QVERIFY(still_waiting(notifier));

    // The id a successful Notify would have got.
    QVERIFY(service.invoke_action(1));
    deliver_signals_already_sent();
    QCOMPARE(activated.count(), 0);
    // Read again at the end, so a repeated or late Notify would show.
    QCOMPARE(service.notify_calls().size(), notify_calls);
    QVERIFY(nothing_shown());
}

void TestDesktopNotifier::without_a_service_nothing_happens_until_one_starts()
{
    DesktopNotifier notifier(logo);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    // The bus itself answers a call to a name that nobody owns, with an error, so this call ends
    // too.
    notifier.notify(QStringLiteral("first"), QStringLiteral("nobody listens"));
    QTRY_VERIFY(all_answered(notifier));
    QVERIFY(nothing_shown());

    // The failure is not remembered, and the first message not kept for later.
    FakeNotificationService service;
    QVERIFY(service.start());
    notifier.notify(QStringLiteral("second"), QStringLiteral("a service runs now"));
    QTRY_VERIFY(all_answered(notifier));
    // The first request failed before this service ran, so the one counted here shows that the
    // notifier asks again after a failure.
    QCOMPARE(service.calls(QStringLiteral("GetCapabilities")).size(), 1);
    QCOMPARE(field(service.notify_calls(), QStringLiteral("summary")), QStringList{"second"});
    QCOMPARE(service.notify_calls().at(0)["actions"].toArray().size(), 2);
    QCOMPARE(activated.count(), 0);
}

void TestDesktopNotifier::without_a_bus_nothing_happens_data()
{
    QTest::addColumn<bool>("address_set");
    QTest::newRow("bus address leads nowhere") << true;
    QTest::newRow("no bus address") << false;
}

// The session bus is chosen once per process, so this runs again in a child
// process whose environment names no working bus.
void TestDesktopNotifier::without_a_bus_nothing_happens()
{
    QFETCH(bool, address_set);
    // Only the child process started below has this variable. Without the check, the child would
    // start a child of its own, and so on.
    if (qEnvironmentVariableIsSet("QUARN_NOTIFIER_CHILD")) {
        DesktopNotifier notifier(logo);
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);
        notifier.notify(QStringLiteral("Download complete"), QStringLiteral("talk.mp4"));
        // Nothing was sent, so nothing is left waiting for an answer.
        QVERIFY(all_answered(notifier));
        QCOMPARE(activated.count(), 0);
        QVERIFY(nothing_shown());
        return;
    }
    // With no address set, a D-Bus library can still look for a socket named bus in
    // XDG_RUNTIME_DIR, or for a bus announced through the X display. The empty folder and the
    // removed DISPLAY close both ways.
    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUARN_NOTIFIER_CHILD"), QStringLiteral("1"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), empty.path());
    if (address_set)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + empty.filePath(QStringLiteral("bus")));
    else
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // The function's name, a colon and the row's tag make Qt Test run just this row in the child.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("without_a_bus_nothing_happens:") + QTest::currentDataTag()});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAllStandardOutput();
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output + errors);
    // An exit code of 0 is not enough, as a skipped test gives it too. The PASS line shows that
    // the child's checks ran.
    QVERIFY2(output.contains("PASS   : TestDesktopNotifier::without_a_bus_nothing_happens("), output);
    // Qt Test prints logged messages under these labels, so none of them in the output means
    // nothing was logged.
    for (const char* message_kind : {"QDEBUG", "QINFO", "QWARN", "QSYSTEM", "QFATAL"})
        QVERIFY2(!output.contains(message_kind), output);
    QVERIFY2(errors.isEmpty(), errors);
}

// Makes a QApplication, which nothing_shown() needs to ask for top-level widgets.
QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
