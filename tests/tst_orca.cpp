// SPDX-License-Identifier: GPL-3.0-or-later
// What a blind user hears when a download ends: the built program with Orca,
// the GNOME screen reader, beside it, as on a desktop. Both run on an X
// server, a session bus and an AT-SPI bus of the test's own; the program is
// driven with xdotool's keyboard and pointer, and what Orca says is read from
// its debug log, where it writes every utterance as "SPEECH OUTPUT: '...'"
// whether or not a speech synthesizer is there to say it.

#include "support/test_files.h"
#include "support/test_steps.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

namespace {

// Middle of the address field on the program's fixed 800x460 window.
constexpr QPoint url_field{320, 118};

constexpr int start_timeout_ms = 30'000;
constexpr int speech_timeout_ms = 30'000;
// Orca has taken in all there was once its log has been still this long.
constexpr int orca_quiet_ms = 400;

// The fake tool's error output for fake://fail-query, as the program
// announces it: after the summary, and with the line it adds under a failure
// for the yt-dlp version below.
const QString old_tool_version = QStringLiteral("2023.03.04");
const QString query_failure = QStringLiteral("Download Failed.\n"
                                             "Error getting filename: WARNING: something odd\n"
                                             "ERROR: [generic] Unable to download webpage: refused\n"
                                             "yt-dlp 2023.03.04 is more than 90 days old. Sites change "
                                             "often: update yt-dlp, then try again.");

// Every utterance in a stretch of Orca's debug log. An entry is one line
// "HH:MM:SS.micro - SPEECH OUTPUT: 'text'{voice}"; a text of several lines
// goes on in lines indented by 18 spaces.
QStringList utterances(const QByteArray& log)
{
    static const QRegularExpression entry(QStringLiteral(R"(^SPEECH OUTPUT: '(.*)'( voice=\w+)?\s?\{.*\}$)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QString indent(18, u' ');
    QStringList entries;
    bool in_entry = false;
    for (const QString& line : QString::fromUtf8(log).split(u'\n')) {
        const qsizetype marker = line.indexOf(QLatin1String(" - SPEECH OUTPUT: '"));
        if (marker >= 0) {
            entries << line.mid(marker + 3);
            in_entry = true;
        } else if (in_entry && line.startsWith(indent)) {
            entries.last() += u'\n' + line.mid(indent.size());
        } else {
            in_entry = false;
        }
    }
    QStringList texts;
    for (const QString& text : entries) {
        const QRegularExpressionMatch match = entry.match(text);
        if (match.hasMatch())
            texts << match.captured(1);
    }
    return texts;
}

// What Orca said of notifications, without its "notification " before each.
QStringList notifications(const QByteArray& log)
{
    const QString role = QStringLiteral("notification ");
    QStringList said;
    for (const QString& text : utterances(log)) {
        if (text.startsWith(role))
            said << text.mid(role.size());
    }
    return said;
}

// Reads one line the process prints once it is ready, such as an address.
QString first_line(QProcess& process)
{
    QByteArray out;
    const bool ended = QTest::qWaitFor([&] {
        out += process.readAllStandardOutput();
        return out.contains('\n') || process.state() == QProcess::NotRunning;
    }, start_timeout_ms);
    return ended && out.contains('\n') ? QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed() : QString();
}

} // namespace


class OrcaTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void each_outcome_is_spoken_data();
    void each_outcome_is_spoken();

private:
    void lay_out_directories();
    void start_x_server();
    void start_session_bus();
    void start_accessibility_bus();
    void start_orca();
    void start_program();
    void start(QProcess& process, const QString& program, const QStringList& arguments,
               const QString& name) const;
    void run_tool(const QStringList& arguments) const;
    void wait_for_orca_to_catch_up();
    QString spoken_since(qint64 log_offset) const;

    QProcessEnvironment environment() const;
    QString path(const QString& name) const { return scratch->filePath(name); }
    QString orca_log() const { return path(QStringLiteral("orca-debug.log")); }
    QString resources() const { return path(QStringLiteral("resources")); }

    std::unique_ptr<QTemporaryDir> scratch;
    bool failed = false;
    QString display;
    QString bus_address;
    QString window;
    QProcess x_server;
    QProcess session_bus;
    QProcess accessibility_bus;
    QProcess orca;
    QProcess program;
};

void OrcaTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("orca")).isEmpty())
        QSKIP("Orca is not installed (Debian package orca)");
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    STEP(lay_out_directories());
    STEP(start_x_server());
    STEP(start_session_bus());
    STEP(start_accessibility_bus());
    STEP(start_orca());
    STEP(start_program());
}

void OrcaTest::cleanup()
{
    failed = failed || QTest::currentTestFailed();
}

void OrcaTest::cleanupTestCase()
{
    // The stand-in yt-dlp of a download that never got its Escape, and its
    // child: still running in the resource folder, if at all.
    const QString canonical = QFileInfo(resources()).canonicalFilePath();
    for (const QByteArray& line : read_file(QDir(resources()).filePath(QStringLiteral("pids.txt"))).split('\n')) {
        const qint64 pid = line.toLongLong();
        if (pid > 0 && QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)) == canonical)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    // Last started, first ended: Orca may want the buses and the X server
    // while it shuts down.
    for (QProcess* process : {&program, &orca, &accessibility_bus, &session_bus, &x_server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (scratch && failed) {
        scratch->setAutoRemove(false);
        qWarning("Orca's debug log is kept: %s", qPrintable(orca_log()));
    }
}

void OrcaTest::lay_out_directories()
{
    const QDir dir(scratch->path());
    for (const char* folder : {"home/Videos", "runtime", "resources", "orca-prefs", "bin"})
        QVERIFY(dir.mkpath(QLatin1String(folder)));
    QVERIFY(QFile::setPermissions(path(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QDir tools(resources());
    QVERIFY(QFile::link(QStringLiteral(FAKE_YTDLP_PATH), tools.filePath(QStringLiteral("yt-dlp"))));
    QVERIFY(write_file(tools.filePath(QStringLiteral("ffmpeg")), {}));
    QVERIFY(write_file(tools.filePath(QStringLiteral("ffprobe")), {}));
    // Old enough that a failure gets its hint line, a second announcement.
    QVERIFY(write_file(tools.filePath(QStringLiteral("version.txt")), old_tool_version.toUtf8() + '\n'));

    // Orca writes its debug log through a block buffer; this customization,
    // which Orca loads from its preferences folder, makes it write each line
    // as it comes, so the test can follow what Orca says while it says it.
    QVERIFY(write_file(QDir(path(QStringLiteral("orca-prefs"))).filePath(QStringLiteral("orca-customizations.py")),
                       "import orca.debug\n"
                       "if orca.debug.debugFile:\n"
                       "    orca.debug.debugFile.reconfigure(line_buffering=True)\n"));
    // Orca refuses to start while another Orca of the same user runs anywhere
    // on the machine, which it asks pgrep. This one has a display and buses
    // of its own, so it is told there is none.
    QVERIFY(write_file(QDir(path(QStringLiteral("bin"))).filePath(QStringLiteral("pgrep")), "#!/bin/sh\nexit 1\n",
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QProcessEnvironment OrcaTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                             "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "SESSION_MANAGER", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "NO_AT_BRIDGE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    if (!bus_address.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address);
    // Nothing on this bus would answer for dconf or gvfs.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

void OrcaTest::start(QProcess& process, const QString& program_name, const QStringList& arguments,
                     const QString& name) const
{
    process.setProcessEnvironment(environment());
    process.setStandardErrorFile(path(name + QStringLiteral(".stderr")));
    process.start(program_name, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(name + QStringLiteral(": ") + process.errorString()));
}

void OrcaTest::start_x_server()
{
    // -displayfd: the server picks a free display and tells it once it
    // accepts connections.
    STEP(start(x_server, QStringLiteral("Xvfb"),
               {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", "-s", "0"},
               QStringLiteral("xvfb")));
    const QString number = first_line(x_server);
    QVERIFY2(!number.isEmpty(), "Xvfb reported no display");
    display = u':' + number;
}

void OrcaTest::start_session_bus()
{
    STEP(start(session_bus, QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + QStringLiteral(SESSION_BUS_CONFIG), "--nofork", "--print-address=1"},
               QStringLiteral("session-bus")));
    bus_address = first_line(session_bus);
    QVERIFY2(!bus_address.isEmpty(), "dbus-daemon reported no address");
}

void OrcaTest::start_accessibility_bus()
{
    QString launcher;
    for (const char* candidate : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
        if (QFileInfo(QLatin1String(candidate)).isExecutable())
            launcher = QLatin1String(candidate);
    }
    QVERIFY2(!launcher.isEmpty(), "at-spi-bus-launcher not found (Debian package at-spi2-core)");
    STEP(start(accessibility_bus, launcher, {"--launch-immediately"}, QStringLiteral("at-spi-bus-launcher")));

    // Orca and Qt find the AT-SPI bus through this name on the session bus.
    QDBusConnection bus = QDBusConnection::connectToBus(bus_address, QStringLiteral("tst_orca"));
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    WAIT_UNTIL(bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(), start_timeout_ms,
               "the AT-SPI bus launcher never took its name on the session bus");
    QDBusConnection::disconnectFromBus(QStringLiteral("tst_orca"));
}

void OrcaTest::start_orca()
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    orca.setProcessEnvironment(env);
    orca.setStandardOutputFile(path(QStringLiteral("orca.stdout")));
    orca.setStandardErrorFile(path(QStringLiteral("orca.stderr")));
    // No synthesizer: Orca still logs each utterance. No braille display,
    // no windows of its own.
    orca.start(QStringLiteral("orca"),
               {"--user-prefs", path(QStringLiteral("orca-prefs")), "--debug-file", orca_log(), "--disable",
                "speech", "--disable", "braille", "--disable", "main-window", "--disable", "splash-window"});
    QVERIFY2(orca.waitForStarted(), qPrintable(orca.errorString()));
    // Logged once Orca listens to the AT-SPI bus.
    WAIT_UNTIL(read_file(orca_log()).contains("ORCA: Starting registry") || orca.state() == QProcess::NotRunning,
               start_timeout_ms, "Orca never came up");
    QVERIFY2(orca.state() == QProcess::Running,
             qPrintable(QStringLiteral("Orca ended: ") + QString::fromLocal8Bit(read_file(path("orca.stdout")))));
}

void OrcaTest::run_tool(const QStringList& arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(tool.waitForFinished(start_timeout_ms) && tool.exitStatus() == QProcess::NormalExit
                 && tool.exitCode() == 0,
             qPrintable(QStringLiteral("xdotool ") + arguments.join(u' ') + QStringLiteral(" failed")));
}

void OrcaTest::start_program()
{
    // Qt turns its AT-SPI bridge on because Orca said on the bus that a
    // screen reader runs, as on a desktop, not because the test asked for it.
    program.setWorkingDirectory(resources());
    STEP(start(program, QStringLiteral(QUARN_PROGRAM_PATH), {}, QStringLiteral("program")));
    WAIT_UNTIL(([&] {
                   QProcess search;
                   search.setProcessEnvironment(environment());
                   search.start(QStringLiteral("xdotool"),
                                {"search", "--onlyvisible", "--name", "^Quarn Downloader$"});
                   search.waitForFinished();
                   window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
                   return !window.isEmpty() || program.state() == QProcess::NotRunning;
               }()),
               start_timeout_ms, "the window never appeared");
    QVERIFY2(!window.isEmpty(), "the program ended without showing its window");
    // No window manager hands out the focus here; a person's click would.
    STEP(run_tool({"windowfocus", "--sync", window}));
    WAIT_UNTIL(utterances(read_file(orca_log())).contains(QStringLiteral("Quarn Downloader.")), speech_timeout_ms,
               "Orca never announced the window");
}

// Orca takes in events one by one, and when too many wait it drops those
// about objects other than the focused one, announcements included, as it
// would for a flood of typing on a desktop. A person types slower than
// xdotool; so, before each key that starts something, the test lets Orca
// take in what the typing made.
void OrcaTest::wait_for_orca_to_catch_up()
{
    qint64 size = -1;
    QElapsedTimer still;
    WAIT_UNTIL(([&] {
                   const qint64 now = QFileInfo(orca_log()).size();
                   if (now != size) {
                       size = now;
                       still.start();
                   }
                   return still.elapsed() >= orca_quiet_ms;
               }()),
               speech_timeout_ms, "Orca's log never stood still");
}

QString OrcaTest::spoken_since(qint64 log_offset) const
{
    return utterances(read_file(orca_log()).mid(log_offset)).join(QStringLiteral("\n  | "));
}

void OrcaTest::each_outcome_is_spoken_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("cancels");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("completed") << "fake://name/spoken.mp4" << false << "Download Completed.";
    // Failed, with the reason and the hint under it.
    QTest::newRow("failed") << "fake://fail-query" << false << query_failure;
    QTest::newRow("cancelled") << "fake://hang" << true << "Download Canceled.";
    // A real yt-dlp prints its percentage many times a second; the outcome
    // still comes through the screen reader's queue.
    QTest::newRow("completed after a flood of progress") << "fake://flood/300000" << false << "Download Completed.";
}

void OrcaTest::each_outcome_is_spoken()
{
    QFETCH(QString, url);
    QFETCH(bool, cancels);
    QFETCH(QString, outcome);
    QVERIFY2(program.state() == QProcess::Running, "the program is not running");

    STEP(wait_for_orca_to_catch_up());
    const qint64 log_start = QFileInfo(orca_log()).size();
    STEP(run_tool({"mousemove", "--window", window, QString::number(url_field.x()),
                   QString::number(url_field.y()), "click", "1"}));
    STEP(run_tool({"key", "ctrl+a"}));
    STEP(run_tool({"type", "--delay", "15", url}));
    STEP(wait_for_orca_to_catch_up());
    STEP(run_tool({"key", "Return"}));
    if (cancels) {
        const QString pids = QDir(resources()).filePath(QStringLiteral("pids.txt"));
        WAIT_UNTIL(read_file(pids).count('\n') == 2, speech_timeout_ms, "the download never started");
        STEP(run_tool({"key", "Escape"}));
    }

    const auto said = [&] { return notifications(read_file(orca_log()).mid(log_start)); };
    const bool spoken = QTest::qWaitFor([&] { return said().contains(outcome); }, speech_timeout_ms);
    QVERIFY2(spoken, qPrintable(QStringLiteral("Orca never said \"notification %1\"; it said:\n  | %2")
                                    .arg(outcome, spoken_since(log_start))));
    // Nothing after it: the full outcome is the last word.
    STEP(wait_for_orca_to_catch_up());
    QCOMPARE(said().last(), outcome);
    for (const QString& text : said())
        qInfo("Orca said: \"notification %s\"", qPrintable(QString(text).replace(u'\n', QLatin1String("\\n"))));
    // The outcome was the one notification: no line of progress, no part
    // of the outcome first.
    QCOMPARE(said(), QStringList{outcome});
    // The announcement took the focus from nobody.
    QVERIFY(!read_file(orca_log()).mid(log_start).contains("to [notification"));
}

QTEST_GUILESS_MAIN(OrcaTest)
#include "tst_orca.moc"
