// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader or voice control does to the built program's
// buttons, through AT-SPI as they do it: it finds a button by its name in
// the program's tree of accessible objects and calls one of its actions,
// waiting for the program's answer before it goes on. Run on an X server,
// a session bus and an AT-SPI bus of the test's own
// (support/with_accessibility_bus.sh), which also tells Qt to start its
// AT-SPI bridge.

#include "support/test_files.h"
#include "support/test_steps.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

constexpr int wait_ms = 30'000;

// An object on the AT-SPI bus: the connection that serves it, and its path.
struct Accessible {
    QString service;
    QString path;
};

// One action of an object, as AT-SPI lists them: its name, what it does.
struct Action {
    QString name;
    QString description;
};

constexpr uint state_showing = 25; // ATSPI_STATE_SHOWING

const QString accessible_interface = QStringLiteral("org.a11y.atspi.Accessible");

// The AT-SPI bus, asked as a screen reader asks it.
class AtSpiBus {
public:
    // The bus's address is handed out on the session bus, once the bus's
    // launcher has taken its name there: asked before, the session bus would
    // start a second launcher with a bus of its own.
    bool connect()
    {
        const QString launcher = QStringLiteral("org.a11y.Bus");
        if (!QTest::qWaitFor([&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(launcher).value(); },
                             wait_ms))
            return false;
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage address = QDBusConnection::sessionBus().call(ask);
        if (address.type() != QDBusMessage::ReplyMessage)
            return false;
        bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("atspi"));
        return bus.isConnected();
    }

    QDBusMessage call(const Accessible& object, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        message.setArguments(arguments);
        return bus.call(message);
    }

    QList<Accessible> children(const Accessible& object) const
    {
        const QDBusMessage reply = call(object, accessible_interface, QStringLiteral("GetChildren"));
        QList<Accessible> found;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return found;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            found.append({service, path.path()});
        }
        list.endArray();
        return found;
    }

    QString name(const Accessible& object) const
    {
        const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {accessible_interface, QStringLiteral("Name")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    bool showing(const Accessible& object) const
    {
        const QDBusMessage reply = call(object, accessible_interface, QStringLiteral("GetState"));
        const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().value(0));
        return words.size() == 2 && (words.at(0) & (1u << state_showing));
    }

    // The first object named `name` and showing, under `from`, depth first.
    std::optional<Accessible> find_showing(const Accessible& from, const QString& name) const
    {
        for (const Accessible& child : children(from)) {
            if (name_of_showing(child) == name)
                return child;
            if (std::optional<Accessible> below = find_showing(child, name))
                return below;
        }
        return std::nullopt;
    }

    // The applications whose bridges have joined the bus.
    QList<Accessible> applications() const
    {
        return children({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")});
    }

    std::optional<Accessible> application(const QString& name) const
    {
        for (const Accessible& application : applications()) {
            if (this->name(application) == name)
                return application;
        }
        return std::nullopt;
    }

    QList<Action> actions(const Accessible& object) const
    {
        const QDBusMessage reply = call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        QList<Action> found;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return found;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Action action;
            QString key_binding;
            list.beginStructure();
            list >> action.name >> action.description >> key_binding;
            list.endStructure();
            found.append(action);
        }
        list.endArray();
        return found;
    }

    // Calls the action named, as a screen reader does: by its index, waiting
    // for the answer (D-Bus's own limit on a call, 25 seconds, ends a wait
    // for an answer that never comes).
    QDBusMessage do_action(const Accessible& object, const QString& action_name) const
    {
        const QList<Action> listed = actions(object);
        for (qsizetype index = 0; index < listed.size(); ++index) {
            if (listed.at(index).name == action_name)
                return call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                            {int(index)});
        }
        return QDBusMessage::createError(QStringLiteral("test.NoSuchAction"), action_name);
    }

private:
    QString name_of_showing(const Accessible& object) const { return showing(object) ? name(object) : QString(); }

    QDBusConnection bus{QString()};
};

bool answered_true(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

} // namespace

class TestAccessibleActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void press_on_the_sign_in_downloads_with_it();

private:
    void start_program_at_a_sign_in();
    QString resources() const { return scratch.filePath(QStringLiteral("resources")); }
    QString home() const { return scratch.filePath(QStringLiteral("home")); }

    QTemporaryDir scratch;
    bool failed = false;
    AtSpiBus atspi;
    QProcess program;
    Accessible application;
};

void TestAccessibleActions::initTestCase()
{
    QVERIFY(scratch.isValid());
    QVERIFY2(atspi.connect(), "no AT-SPI bus on the session bus");
    const QDir tools(resources());
    QVERIFY(QDir().mkpath(resources()) && QDir().mkpath(home() + QStringLiteral("/Videos")));
    QVERIFY(QFile::link(QStringLiteral(FAKE_YTDLP_PATH), tools.filePath(QStringLiteral("yt-dlp"))));
    QVERIFY(write_file(tools.filePath(QStringLiteral("ffmpeg")), {}));
    QVERIFY(write_file(tools.filePath(QStringLiteral("ffprobe")), {}));
    // Not stale: the failure's one button is the sign-in.
    QVERIFY(write_file(tools.filePath(QStringLiteral("version.txt")),
                       QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")).toUtf8()));
    // Firefox with a profile and its cookies: its sign-in is on the
    // button's face, a cookies file in its menu.
    const QString firefox = home() + QStringLiteral("/.mozilla/firefox");
    QVERIFY(write_file(firefox + QStringLiteral("/profiles.ini"),
                       "[Profile0]\nName=a\nIsRelative=1\nPath=a.default\nDefault=1\n"));
    QVERIFY(write_file(firefox + QStringLiteral("/a.default/cookies.sqlite"), "SQLite format 3"));
}

void TestAccessibleActions::cleanup()
{
    failed = failed || QTest::currentTestFailed();
}

void TestAccessibleActions::cleanupTestCase()
{
    if (failed) {
        scratch.setAutoRemove(false);
        qWarning("The program's output is kept: %s", qPrintable(scratch.path()));
    }
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(5000);
    }
}

// The program, its address field filled and Download pressed through
// AT-SPI, showing the failure of a site that wants a sign-in.
void TestAccessibleActions::start_program_at_a_sign_in()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(resources());
    program.setStandardOutputFile(scratch.filePath(QStringLiteral("program.out")));
    program.setStandardErrorFile(scratch.filePath(QStringLiteral("program.err")));
    program.start(QStringLiteral(QUARN_PROGRAM_PATH), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    std::optional<Accessible> url_field;
    WAIT_UNTIL((url_field = [&]() -> std::optional<Accessible> {
                   const std::optional<Accessible> found = atspi.application(QStringLiteral("quarn-downloader"));
                   if (found)
                       application = *found;
                   return found ? atspi.find_showing(*found, QStringLiteral("Video URL")) : std::nullopt;
               }())
                   || program.state() == QProcess::NotRunning,
               wait_ms, qPrintable(QStringLiteral("the program's window never showed on the AT-SPI bus; there are: ")
                                   + [&] {
                                         QStringList names;
                                         for (const Accessible& other : atspi.applications())
                                             names << other.service + u' ' + atspi.name(other);
                                         return names.join(QStringLiteral(", "));
                                     }()));
    QVERIFY2(url_field, qPrintable(QStringLiteral("the program ended: ")
                                   + QString::fromLocal8Bit(read_file(scratch.filePath(QStringLiteral("program.err"))))));
    QVERIFY(answered_true(atspi.call(*url_field, QStringLiteral("org.a11y.atspi.EditableText"),
                                     QStringLiteral("SetTextContents"), {QStringLiteral("fake://signin/bot")})));
    const std::optional<Accessible> download = atspi.find_showing(application, QStringLiteral("Download"));
    QVERIFY(download);
    QVERIFY(answered_true(atspi.do_action(*download, QStringLiteral("Press"))));
}

// A site wants a sign-in, and the window offers Firefox's on a button with a
// menu beside it. Its action "Press" downloads with Firefox's sign-in, as a
// click on its face does, and answers at once; its menu is an action of its
// own, "ShowMenu", which opens the menu after answering.
void TestAccessibleActions::press_on_the_sign_in_downloads_with_it()
{
    STEP(start_program_at_a_sign_in());
    const QString button_name = QStringLiteral("Use Firefox Sign-in");
    std::optional<Accessible> sign_in;
    WAIT_UNTIL((sign_in = atspi.find_showing(application, button_name)), wait_ms, "no sign-in was offered");
    const QString query_args = QDir(resources()).filePath(QStringLiteral("query-args.txt"));
    QVERIFY(!read_file(query_args).contains("--cookies-from-browser"));

    // The default action first, as assistive tools take it; the menu apart.
    QStringList names;
    for (const Action& action : atspi.actions(*sign_in))
        names << action.name;
    QCOMPARE(names.value(0), QStringLiteral("Press"));
    QVERIFY2(names.contains(QStringLiteral("ShowMenu")), qPrintable(names.join(u' ')));

    // The menu opens once the call has been answered, with the cookies
    // file in it; Escape closes it.
    QVERIFY(answered_true(atspi.do_action(*sign_in, QStringLiteral("ShowMenu"))));
    const QString cookies_entry = QStringLiteral("Cookies File\u2026");
    WAIT_UNTIL(atspi.find_showing(application, cookies_entry), wait_ms, "the menu never opened");
    QProcess escape;
    escape.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY(escape.waitForFinished(wait_ms) && escape.exitCode() == 0);
    WAIT_UNTIL(!atspi.find_showing(application, cookies_entry), wait_ms, "the menu never closed");
    QVERIFY(!read_file(query_args).contains("--cookies-from-browser"));

    // Press: the same download again, with Firefox's sign-in.
    QVERIFY(answered_true(atspi.do_action(*sign_in, QStringLiteral("Press"))));
    WAIT_UNTIL(read_file(query_args).contains("--cookies-from-browser\nfirefox\n"), wait_ms,
               "Press started no download with Firefox's sign-in");
    WAIT_UNTIL(QFile::exists(home() + QStringLiteral("/Videos/bot")), wait_ms, "the download never completed");
    // The status line says so, to the screen reader too.
    WAIT_UNTIL(atspi.find_showing(application, QStringLiteral("Download Completed.")), wait_ms,
               "the window never said the download completed");
}

QTEST_GUILESS_MAIN(TestAccessibleActions)
#include "tst_accessible_actions.moc"
