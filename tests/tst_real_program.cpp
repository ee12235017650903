// SPDX-License-Identifier: GPL-3.0-or-later
// The built program, started the way a person starts it: beside its
// companion files, on an X server of the test's own, and driven only from
// outside, through xdotool's pointer and keyboard. What the tests check is
// what that person could see or find on disk afterwards, never the
// program's insides, so they hold whatever the code inside looks like.
//
// Updating yt-dlp runs the program's test variant (built with
// -DQUARN_TEST_RELEASE_SOURCE=ON) against tests/release_server, a signed
// release of a real yt-dlp served over HTTPS on 127.0.0.1; without that
// build those tests skip.

#include "support/media_fixture.h"
#include "support/static_http_server.h"
#include "support/test_files.h"
#include "support/test_steps.h"
#include "support/window_pixels.h"
#include "support/x_driver.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace window_pixels;

namespace {

constexpr int window_timeout_ms = 20'000;
constexpr int fake_job_timeout_ms = 20'000;
constexpr int real_job_timeout_ms = 60'000;
// The release server makes its keys, certificates and zipapp first.
constexpr int release_timeout_ms = 120'000;
constexpr int update_timeout_ms = 60'000;

#if defined(QUARN_TESTABLE_PROGRAM_PATH)
const QString testable_program = QStringLiteral(QUARN_TESTABLE_PROGRAM_PATH);
const QString release_server_program = QStringLiteral(RELEASE_SERVER_PATH);
#else
const QString testable_program;
const QString release_server_program;
#endif

QStringList file_lines(const QString& path)
{
    QStringList lines = QString::fromUtf8(read_file(path)).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The field of /proc/PID/stat after the command name, which may itself hold
// spaces and parentheses.
QList<QByteArray> stat_fields(qint64 pid)
{
    const QByteArray stat = read_file(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype name_end = stat.lastIndexOf(')');
    if (name_end < 0)
        return {};
    return stat.mid(name_end + 2).split(' ');
}

// A process that has ended, whether or not its parent has collected it yet.
bool process_ended(qint64 pid)
{
    const QList<QByteArray> fields = stat_fields(pid);
    return fields.isEmpty() || fields.first() == "Z" || fields.first() == "X";
}

// Every process whose working directory is `directory`: the program in its
// resource folder, every tool it starts in its private working folder.
QList<qint64> processes_working_in(const QString& directory)
{
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    QList<qint64> found;
    if (canonical.isEmpty())
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool is_pid = false;
        const qint64 pid = entry.toLongLong(&is_pid);
        if (is_pid && pid != getpid()
            && QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)) == canonical)
            found << pid;
    }
    return found;
}

// Ends a process together with the group it leads, if it leads one; never
// the test's own group.
void kill_with_group(qint64 pid)
{
    const QList<QByteArray> fields = stat_fields(pid);
    const qint64 group = fields.size() > 2 ? fields.at(2).toLongLong() : 0;
    if (group == pid && group != getpgrp())
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void save_screenshot(const QImage& image, const QString& name)
{
    QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
    QVERIFY(image.save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name)));
}

// The path a file is found at once links are followed.
QString real_path(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The first stream of that type, or an empty object.
QJsonObject first_stream_of(const QJsonArray& streams, const QString& type)
{
    for (const QJsonValue& stream : streams) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return stream.toObject();
    }
    return {};
}

} // namespace

class RealProgramTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missing_tool_exits_with_status_1();
    void closing_mid_job_exits_cleanly();
    void name_of_a_closed_windows_download_stays_taken();
    void closed_window_leaves_the_real_download_to_finish();
    void whole_road_of_a_download();
    void keyboard_drives_the_window();
    void long_error_stays_inside_the_window();
    void stale_tool_is_named_under_the_failure();
    void sign_in_from_the_window();
    void whole_road_of_an_update();
    void canceled_update_keeps_the_previous_ytdlp();
    void closing_mid_update_ends_it_cleanly_data();
    void closing_mid_update_ends_it_cleanly();
    void deno_got_from_the_window_is_handed_to_ytdlp();

private:
    enum class Tools { Fake, FakeWithoutDownloader, Real };
    void lay_out_resources(Tools tools);
    void install_recording_opener();
    void start_x_server();
    void start_program(const QString& path = QStringLiteral(QUARN_PROGRAM_PATH),
                       const QString& directory = QString());
    void start_release_server(const QString& fault, const QStringList& more = {});
    QStringList release_requests();
    void stop_release_server();
    void fail_with_stale_ytdlp(const QString& window, const QString& url, QPoint& update_button);
    void start_with_release(Tools tools, const QString& fault, const QStringList& more, QString& window);
    void offer_ytdlp_update(const QString& fault, const QString& url, QString& window, QPoint& update_button);
    QString release_tag() const { return release_variables.value(QStringLiteral("QUARN_TEST_RELEASE_TAG")); }
    QString lay_out_installed_tree();
    QList<QStringList> ytdlp_runs() const;
    void wait_for_window(const QString& title, QString& window);
    void wait_for_exit(int timeout_ms = 10'000);
    void verify_media(const QString& path);

    QProcessEnvironment environment() const;
    ToolRun run_tool(const QString& program, const QStringList& arguments, int timeout_ms = 10'000) const
    {
        return ::run_tool(environment(), program, arguments, timeout_ms);
    }
    QString home() const { return scratch->filePath(QStringLiteral("home")); }
    QString resources() const { return scratch->filePath(QStringLiteral("resources")); }
    QString opener_bin() const { return scratch->filePath(QStringLiteral("bin")); }
    QString videos() const { return QDir(home()).filePath(QStringLiteral("Videos")); }
    QString fake_tool_pids() const { return QDir(resources()).filePath(QStringLiteral("pids.txt")); }
    QString data_home() const { return scratch->filePath(QStringLiteral("data")); }
    QString own_tools() const { return QDir(data_home()).filePath(QStringLiteral("quarn-downloader/tools")); }
    // The PATH the program gets after the opener's folder; the system's when empty.
    QString search_path;
    QString own_ytdlp() const { return QDir(own_tools()).filePath(QStringLiteral("yt-dlp")); }
    // Where the launcher gathers the tools it chose (XDG_CACHE_HOME is unset).
    QString launcher_resources() const
    {
        return QDir(home()).filePath(QStringLiteral(".cache/quarn-downloader/resources"));
    }
    QString ytdlp_run_log() const { return scratch->filePath(QStringLiteral("yt-dlp-runs.txt")); }
    // Where the program runs its tools: its private folder in XDG_RUNTIME_DIR.
    QString tools_working_folder() const { return scratch->filePath(QStringLiteral("runtime/quarn-downloader/work")); }
    // The files the program lends its tools (what the query extracted, what
    // a download prints, a cookies copy), wherever they are kept.
    QStringList private_tool_files() const;
    void start_download(const QString& address, QString& window);

    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<QProcess> x_server;
    QString display;
    std::unique_ptr<QProcess> program;
    // The program's window, driven on the test's X server.
    const XDriver x{[this] { return environment(); }};
    std::unique_ptr<QProcess> release_server;
    QByteArray release_server_log;
    // What release_server printed: QUARN_TEST_RELEASE_URL, _CA, _KEY, _TAG.
    QHash<QString, QString> release_variables;
};

void RealProgramTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    for (const char* folder : {"home", "resources", "bin", "runtime", "data"})
        QVERIFY(QDir(scratch->path()).mkdir(QLatin1String(folder)));
    QVERIFY(QFile::setPermissions(scratch->filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    STEP(start_x_server());
}

void RealProgramTest::cleanup()
{
    search_path.clear();
    // The program and whatever it left running: its tools run in its
    // private working folder, the program in the resource folder (or, started
    // by the launcher, the launcher's), and a closed window leaves a running
    // download behind.
    if (scratch) {
        for (const QString& folder : {resources(), tools_working_folder(), launcher_resources()}) {
            for (const qint64 pid : processes_working_in(folder))
                kill_with_group(pid);
        }
    }
    if (program) {
        program->kill();
        program->waitForFinished(5000);
        program.reset();
    }
    stop_release_server();
    if (x_server) {
        x_server->terminate();
        if (!x_server->waitForFinished(5000)) {
            x_server->kill();
            x_server->waitForFinished(5000);
        }
        x_server.reset();
    }
    scratch.reset();
}

void RealProgramTest::start_x_server()
{
    x_server = std::make_unique<QProcess>();
    x_server->setProgram(QStringLiteral("Xvfb"));
    // -displayfd lets the server pick a free display and report it once it
    // accepts connections, so parallel runs never fight over a number.
    x_server->setArguments({"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                            "-noreset", "-s", "0"});
    x_server->setStandardErrorFile(QProcess::nullDevice());
    x_server->start();
    QVERIFY2(x_server->waitForStarted(), qPrintable(x_server->errorString()));
    QByteArray reported;
    WAIT_UNTIL((reported += x_server->readAllStandardOutput()).contains('\n')
                   || x_server->state() == QProcess::NotRunning,
               window_timeout_ms, "Xvfb reported no display");
    QVERIFY2(reported.contains('\n'), "Xvfb ended before reporting its display");
    display = u':' + QString::fromLatin1(reported.trimmed());
}

QProcessEnvironment RealProgramTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                             "XDG_CACHE_HOME", "SESSION_MANAGER"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home());
    // The program's own tools folder is the test's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home());
    // Read by the released yt-dlp alone (the release server's zipapp), which
    // notes there every time it runs; the system's yt-dlp knows nothing of it.
    env.insert(QStringLiteral("QUARN_TEST_YTDLP_RUN_LOG"), ytdlp_run_log());
    for (auto variable = release_variables.cbegin(); variable != release_variables.cend(); ++variable)
        env.insert(variable.key(), variable.value());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch->filePath(QStringLiteral("runtime")));
    // No session bus: a desktop notification must then come to nothing, and
    // must not start a bus of its own.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + scratch->filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("PATH"), opener_bin() + u':' + (search_path.isEmpty() ? env.value(QStringLiteral("PATH"))
                                                                                      : search_path));
    return env;
}


void RealProgramTest::lay_out_resources(Tools tools)
{
    const QDir dir(resources());
    switch (tools) {
    case Tools::Real:
        for (const QString tool : {"yt-dlp", "ffmpeg", "ffprobe"}) {
            const QString installed = QStandardPaths::findExecutable(tool);
            QVERIFY2(!installed.isEmpty(), qPrintable(tool + QStringLiteral(" is not installed")));
            QVERIFY(QFile::link(installed, dir.filePath(tool)));
        }
        return;
    case Tools::Fake:
        QVERIFY(QFile::link(QStringLiteral(FAKE_YTDLP_PATH), dir.filePath(QStringLiteral("yt-dlp"))));
        [[fallthrough]];
    case Tools::FakeWithoutDownloader:
        QVERIFY(write_file(dir.filePath(QStringLiteral("ffmpeg")), {}));
        QVERIFY(write_file(dir.filePath(QStringLiteral("ffprobe")), {}));
        return;
    }
}

// Stands in for the desktop's opener: notes what it was asked to open.
void RealProgramTest::install_recording_opener()
{
    const QString arguments = QDir(scratch->path()).filePath(QStringLiteral("opener-arguments.txt"));
    const QString count = QDir(scratch->path()).filePath(QStringLiteral("opener-count.txt"));
    // The count is written last and renamed into place: once it exists, the
    // arguments are complete.
    const QByteArray script = "#!/bin/sh\n"
                              "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '"
        + arguments.toUtf8() + "'\n"
                               "echo $# > '"
        + count.toUtf8() + ".part' && mv '" + count.toUtf8() + ".part' '" + count.toUtf8() + "'\n";
    QVERIFY(write_file(QDir(opener_bin()).filePath(QStringLiteral("xdg-open")), script,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Started in `directory`, the resource folder unless it is given.
void RealProgramTest::start_program(const QString& path, const QString& directory)
{
    program = std::make_unique<QProcess>();
    program->setProgram(path);
    program->setWorkingDirectory(directory.isEmpty() ? resources() : directory);
    program->setProcessEnvironment(environment());
    program->start();
    QVERIFY2(program->waitForStarted(), qPrintable(program->errorString()));
}


void RealProgramTest::wait_for_window(const QString& title, QString& window)
{
    WAIT_UNTIL(!(window = x.visible_window(title)).isEmpty() || program->state() == QProcess::NotRunning,
               window_timeout_ms, qPrintable(QStringLiteral("no window \"%1\" appeared").arg(title)));
    QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("the program ended without showing \"%1\": %2")
                                               .arg(title, QString::fromLocal8Bit(program->readAllStandardError()))));
}






void RealProgramTest::wait_for_exit(int timeout_ms)
{
    WAIT_UNTIL(program->state() == QProcess::NotRunning, timeout_ms, "the program did not end");
}

void RealProgramTest::verify_media(const QString& path)
{
    const QJsonObject probe = ffprobe(path);
    QVERIFY2(!probe.isEmpty(), qPrintable(path + QStringLiteral(" is not media ffprobe can read")));
    const QJsonArray streams = probe.value(QStringLiteral("streams")).toArray();
    const QJsonObject video = first_stream_of(streams, QStringLiteral("video"));
    QVERIFY2(!video.isEmpty(), qPrintable(path + QStringLiteral(" has no picture")));
    QVERIFY2(!first_stream_of(streams, QStringLiteral("audio")).isEmpty(),
             qPrintable(path + QStringLiteral(" has no sound")));
    QCOMPARE(video.value(QStringLiteral("height")).toInt(), 360);
}

void RealProgramTest::missing_tool_exits_with_status_1()
{
    STEP(lay_out_resources(Tools::FakeWithoutDownloader));
    STEP(start_program());

    QString error_box;
    STEP(wait_for_window(QStringLiteral("Error"), error_box));
    QVERIFY2(x.visible_window(QStringLiteral("Quarn Downloader")).isEmpty(),
             "the main window showed although a tool is missing");

    STEP(x.focus(error_box));
    STEP(x.press(QStringLiteral("Return")));
    STEP(wait_for_exit());
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 1);
}

void RealProgramTest::closing_mid_job_exits_cleanly()
{
    STEP(lay_out_resources(Tools::Fake));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));
    STEP(x.click(window, url_field));
    STEP(x.type(QStringLiteral("fake://hang")));
    STEP(x.click(window, download_button));
    WAIT_UNTIL(file_lines(fake_tool_pids()).size() == 2, fake_job_timeout_ms, "the download never started");

    QVERIFY(run_tool(QStringLiteral(X11_WINDOW_TOOL_PATH), {"close", window}).exit_code == 0);
    STEP(wait_for_exit());
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    for (const char* sign : {"QThread: Destroyed", "abort", "Segmentation", "ASSERT", "QObject::"})
        QVERIFY2(!errors.contains(QLatin1String(sign), Qt::CaseInsensitive), qPrintable(errors));

    // Closing the window leaves a running download to itself; this one would
    // hang for ever.
    const qint64 tool = file_lines(fake_tool_pids()).first().toLongLong();
    QVERIFY(tool > 0);
    QVERIFY2(!process_ended(tool), "the download ended with the window");
    kill_with_group(tool);
}

// A closed window leaves its download running: the next start must not pick
// the same name and have a second tool write into the same file.
void RealProgramTest::name_of_a_closed_windows_download_stays_taken()
{
    STEP(lay_out_resources(Tools::Fake));
    const QString writers = QDir(resources()).filePath(QStringLiteral("writer-pids.txt"));
    const QString address = QStringLiteral("fake://slow-write/same.mp4");
    // The first start is closed mid-download; the second downloads the same.
    QString window;
    for (qsizetype started = 1; started <= 2; ++started) {
        STEP(start_download(address, window));
        WAIT_UNTIL(file_lines(writers).size() == started, fake_job_timeout_ms, "a download never started");
        if (started == 1) {
            QVERIFY(run_tool(QStringLiteral(X11_WINDOW_TOOL_PATH), {"close", window}).exit_code == 0);
            STEP(wait_for_exit());
        }
    }
    QVERIFY(write_file(QDir(resources()).filePath(QStringLiteral("release")), {}));
    WAIT_UNTIL(QDir(videos()).entryList(QDir::Files | QDir::Hidden).size() == 2, fake_job_timeout_ms,
               qPrintable(QDir(videos()).entryList(QDir::Files | QDir::Hidden).join(u'|')));
    QImage shown;
    WAIT_UNTIL(shows_completion(shown = x.screenshot(window)), fake_job_timeout_ms,
               "the window never showed the second download as completed");
    QCOMPARE(QDir(videos()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("same (1).mp4"), QStringLiteral("same.mp4")}));
    // Each file is whole and has one writer of its own.
    const QString problem = slow_writes_problem(
        {QDir(videos()).filePath(QStringLiteral("same.mp4")), QDir(videos()).filePath(QStringLiteral("same (1).mp4"))},
        writers);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QStringList RealProgramTest::private_tool_files() const
{
    QStringList found;
    for (const char* kind : {"extracted", "output", "cookies"}) {
        const QDir folder(scratch->filePath(QStringLiteral("runtime/quarn-downloader/") + QLatin1String(kind)));
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            found << folder.filePath(name);
    }
    return found;
}

void RealProgramTest::start_download(const QString& address, QString& window)
{
    STEP(start_program());
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));
    STEP(x.click(window, url_field));
    STEP(x.type(address));
    STEP(x.click(window, download_button));
}

// The real yt-dlp goes on when the window is closed mid-download, as it
// does with nobody reading what it prints, and writes its whole file under
// the name chosen for it. A second start downloading the same address
// meanwhile gets a name of its own and leaves the first download's files
// alone; those go only once the first download has ended, at the next start.
void RealProgramTest::closed_window_leaves_the_real_download_to_finish()
{
    STEP(lay_out_resources(Tools::Real));
    QTemporaryDir site;
    QVERIFY(site.isValid());
    QVERIFY(!make_large_mp4(site.path(), QStringLiteral("clip.mp4"), 2 << 20).isEmpty());
    const QByteArray served = sha256(site.filePath(QStringLiteral("clip.mp4")));
    StaticHttpServer server(site.path());
    // Some 30 s for the first download: the window is closed, and the
    // program started again, well before it ends. The second is served at
    // full speed.
    server.set_bytes_per_second(64 * 1024);
    QVERIFY(server.start());
    const QString address = server.url(QStringLiteral("clip.mp4"));
    const QString first = QDir(videos()).filePath(QStringLiteral("clip.mp4"));
    const QString second = QDir(videos()).filePath(QStringLiteral("clip (1).mp4"));
    constexpr int slow_job_timeout_ms = 90'000;

    QString window;
    STEP(start_download(address, window));
    WAIT_UNTIL(QFileInfo::exists(first + QStringLiteral(".part")), real_job_timeout_ms,
               "the first download never started writing");
    QVERIFY(run_tool(QStringLiteral(X11_WINDOW_TOOL_PATH), {"close", window}).exit_code == 0);
    STEP(wait_for_exit());
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    const QStringList lent = private_tool_files();
    QVERIFY2(!lent.isEmpty(), "the download was lent no file of ours");
    server.set_bytes_per_second(0);

    // Started again, the program sweeps away what ended programs left, but
    // not what the first download, still running, uses.
    STEP(start_download(address, window));
    WAIT_UNTIL(QFileInfo::exists(second + QStringLiteral(".part")) || QFileInfo::exists(second),
               real_job_timeout_ms, "the second download got no name of its own");
    QVERIFY2(QFileInfo::exists(first + QStringLiteral(".part")), "the first download ended too soon to tell");
    for (const QString& file : lent)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file + QStringLiteral(" was removed under the running download")));

    WAIT_UNTIL(QFileInfo::exists(first), slow_job_timeout_ms, "the first download never ended");
    WAIT_UNTIL(shows_completion(x.screenshot(window)), slow_job_timeout_ms,
               "the window never showed the second download as completed");
    WAIT_UNTIL(processes_working_in(tools_working_folder()).isEmpty(), slow_job_timeout_ms,
               "a download's tools never ended");
    QCOMPARE(QDir(videos()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("clip (1).mp4"), QStringLiteral("clip.mp4")}));
    QCOMPARE(sha256(first), served);
    QCOMPARE(sha256(second), served);

    // Once it has ended, the next start removes what the first download used.
    QVERIFY(run_tool(QStringLiteral(X11_WINDOW_TOOL_PATH), {"close", window}).exit_code == 0);
    STEP(wait_for_exit());
    STEP(start_program());
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    WAIT_UNTIL(private_tool_files().isEmpty(), window_timeout_ms,
               qPrintable(QStringLiteral("left behind: ") + private_tool_files().join(u' ')));
}

void RealProgramTest::whole_road_of_a_download()
{
    STEP(lay_out_resources(Tools::Real));
    STEP(install_recording_opener());
    QTemporaryDir site;
    QVERIFY(site.isValid());
    QVERIFY(!make_large_mp4(site.path(), QStringLiteral("clip.mp4"), 2 << 20).isEmpty());
    StaticHttpServer server(site.path());
    QVERIFY(server.start());

    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));
    STEP(x.click(window, url_field));
    STEP(x.type(server.url(QStringLiteral("clip.mp4"))));
    STEP(x.click(window, download_button));

    const QString first = QDir(videos()).filePath(QStringLiteral("clip.mp4"));
    WAIT_UNTIL(QFileInfo::exists(first), real_job_timeout_ms, "no file was downloaded");
    QImage shown;
    WAIT_UNTIL(shows_completion(shown = x.screenshot(window)), real_job_timeout_ms,
               "the window never showed the download as completed");
    QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
    shown.save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(QStringLiteral("after-download.png")));
    STEP(verify_media(first));

    STEP(x.click(window, open_folder_button));
    const QString opener_count = QDir(scratch->path()).filePath(QStringLiteral("opener-count.txt"));
    WAIT_UNTIL(QFileInfo::exists(opener_count), window_timeout_ms, "no file manager was started");
    QCOMPARE(file_lines(opener_count), QStringList{QStringLiteral("1")});
    QCOMPARE(file_lines(QDir(scratch->path()).filePath(QStringLiteral("opener-arguments.txt"))),
             QStringList{videos()});

    // The same address again: a second file beside the first, which stays
    // as it was.
    const QByteArray first_content = sha256(first);
    STEP(x.click(window, download_button));
    const QString second = QDir(videos()).filePath(QStringLiteral("clip (1).mp4"));
    WAIT_UNTIL(QFileInfo::exists(second), real_job_timeout_ms, "the second download wrote no file of its own");
    // Done once no tool runs any more in the resource folder (the program
    // itself works there too).
    WAIT_UNTIL(processes_working_in(resources()) == QList<qint64>{program->processId()}, real_job_timeout_ms,
               "the second download's tools never ended");
    WAIT_UNTIL(shows_completion(x.screenshot(window)), window_timeout_ms,
               "the window never showed the second download as completed");
    STEP(verify_media(second));
    QCOMPARE(sha256(first), first_content);
    QCOMPARE(QDir(videos()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("clip (1).mp4"), QStringLiteral("clip.mp4")}));
}

void RealProgramTest::keyboard_drives_the_window()
{
    STEP(lay_out_resources(Tools::Fake));
    // The stand-in writes its file but, unlike yt-dlp, makes no folders.
    QVERIFY(QDir().mkpath(videos()));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));

    // The address field has the focus from the start.
    STEP(x.type(QStringLiteral("fake://name/k.mp4")));
    STEP(x.press(QStringLiteral("Return")));
    const QString downloaded = QDir(videos()).filePath(QStringLiteral("k.mp4"));
    WAIT_UNTIL(QFileInfo::exists(downloaded), fake_job_timeout_ms, "Return started no download");
    WAIT_UNTIL(shows_completion(x.screenshot(window)), fake_job_timeout_ms,
               "the window never showed the download as completed");
    QCOMPARE(file_lines(downloaded), QStringList{QStringLiteral("downloaded from fake://name/k.mp4")});

    STEP(x.click(window, url_field));
    STEP(x.press(QStringLiteral("ctrl+a")));
    STEP(x.type(QStringLiteral("fake://hang")));
    STEP(x.press(QStringLiteral("Return")));
    WAIT_UNTIL(file_lines(fake_tool_pids()).size() == 2, fake_job_timeout_ms, "Return started no download");
    const QStringList pids = file_lines(fake_tool_pids());
    const qint64 tool = pids.at(0).toLongLong();
    const qint64 tool_child = pids.at(1).toLongLong();
    QVERIFY(tool > 0 && tool_child > 0);
    QVERIFY(!process_ended(tool));

    STEP(x.press(QStringLiteral("Escape")));
    WAIT_UNTIL(process_ended(tool) && process_ended(tool_child), fake_job_timeout_ms,
               "Escape left the download running");
    WAIT_UNTIL(shows_cancellation(x.screenshot(window)), fake_job_timeout_ms,
               "the window never showed the download as cancelled");
    QCOMPARE(program->state(), QProcess::Running);
}

// A failure whose reason runs to sixty lines: the status line shows its
// beginning and its end inside the panel, and nothing else moves.
void RealProgramTest::long_error_stays_inside_the_window()
{
    STEP(lay_out_resources(Tools::Fake));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));
    const QImage before = x.screenshot(window);
    STEP(x.click(window, url_field));
    STEP(x.type(QStringLiteral("fake://fail-query-long/60")));
    STEP(x.click(window, download_button));

    QImage shown;
    WAIT_UNTIL(red_rows(shown = x.screenshot(window), status_area).size() > 60, fake_job_timeout_ms,
               "the long error never filled the status line");
    QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
    shown.save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(QStringLiteral("long-error.png")));
    const QList<int> rows = red_rows(shown, QRect(0, 0, 800, 460));
    QVERIFY2(rows.first() >= 280, "the error reaches above the status line");
    QVERIFY2(rows.last() < 440 - 2, "the error runs out of the panel");
    // The heading and the progress display stand where they stood: the
    // error pushed nothing up.
    const auto strip = [](const QImage& image, int top, int height) {
        return image.copy(0, top, 800, height).convertToFormat(QImage::Format_RGB32);
    };
    QCOMPARE(strip(shown, 0, 95), strip(before, 0, 95));
    QCOMPARE(strip(shown, 225, 55), strip(before, 225, 55));
}

// A failure with a yt-dlp much older than 90 days: one line under the
// failure names it.
void RealProgramTest::stale_tool_is_named_under_the_failure()
{
    STEP(lay_out_resources(Tools::Fake));
    QVERIFY(write_file(QDir(resources()).filePath(QStringLiteral("version.txt")), "2023.03.04\n"));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));
    STEP(x.click(window, url_field));
    STEP(x.type(QStringLiteral("fake://error-lines/2")));
    STEP(x.click(window, download_button));

    // Three lines of red: the outcome, the tool's last error, the hint.
    QImage shown;
    WAIT_UNTIL(red_rows(shown = x.screenshot(window), status_area).last() > 330, fake_job_timeout_ms,
               "no third line came under the failure");
    QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
    shown.save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(QStringLiteral("stale-hint.png")));
    QVERIFY(red_rows(shown, status_area).last() < 438);
}

// A site that wants a signed-in browser: the failure offers the Firefox
// profile of the user's home folder, and pressing the button downloads with
// its sign-in.
void RealProgramTest::sign_in_from_the_window()
{
    STEP(lay_out_resources(Tools::Fake));
    // Not stale: the sign-in is the help offered.
    QVERIFY(write_file(QDir(resources()).filePath(QStringLiteral("version.txt")),
                       QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")).toUtf8()));
    const QString profiles = QDir(home()).filePath(QStringLiteral(".mozilla/firefox"));
    QVERIFY(write_file(profiles + QStringLiteral("/profiles.ini"),
                       "[Profile0]\nName=a\nIsRelative=1\nPath=a.default\nDefault=1\n"));
    QVERIFY(write_file(profiles + QStringLiteral("/a.default/cookies.sqlite"), "SQLite format 3"));
    // The stand-in writes its file but, unlike yt-dlp, makes no folders.
    QVERIFY(QDir().mkpath(videos()));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));
    STEP(x.click(window, url_field));
    STEP(x.type(QStringLiteral("fake://signin/bot")));
    STEP(x.click(window, download_button));

    QImage shown;
    WAIT_UNTIL(red_rows(shown = x.screenshot(window), status_area).size() > 20 && shows_offer(shown),
               fake_job_timeout_ms, "no failure with a sign-in under it came");
    STEP(save_screenshot(shown, QStringLiteral("sign-in-offered.png")));
    const QRect button = offer_button(shown);
    QVERIFY(button.isValid());
    STEP(x.click(window, button.center()));
    WAIT_UNTIL(shows_completion(shown = x.screenshot(window)), fake_job_timeout_ms,
               "the download with the sign-in never completed");
    STEP(save_screenshot(shown, QStringLiteral("sign-in-completed.png")));
    const QStringList query = file_lines(QDir(resources()).filePath(QStringLiteral("query-args.txt")));
    QCOMPARE(query.mid(0, 2), (QStringList{QStringLiteral("--cookies-from-browser"), QStringLiteral("firefox")}));
    QVERIFY(QFileInfo::exists(QDir(videos()).filePath(QStringLiteral("bot"))));
}

// A release of a real yt-dlp, whose --version prints today's date, served
// over HTTPS on 127.0.0.1 by tests/release_server (`fault`, NAME=KIND, as
// it takes it); the program is then started with the QUARN_TEST_RELEASE_*
// variables it printed. It ends when its standard input, our pipe, closes.
void RealProgramTest::start_release_server(const QString& fault, const QStringList& more)
{
    release_server = std::make_unique<QProcess>();
    QStringList arguments = QStringList{"--tag", QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"))} + more;
    if (!fault.isEmpty())
        arguments << "--fault" << fault;
    release_server->start(release_server_program, arguments);
    QVERIFY2(release_server->waitForStarted(), qPrintable(release_server->errorString()));
    QByteArray printed;
    WAIT_UNTIL((printed += release_server->readAllStandardOutput()).contains("\nready\n")
                   || release_server->state() == QProcess::NotRunning,
               release_timeout_ms, "the release server never said it was ready");
    QVERIFY2(printed.contains("\nready\n"), release_server->readAllStandardError().constData());
    for (const QByteArray& line : printed.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith("QUARN_TEST_RELEASE_") && equals > 0)
            release_variables.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    QVERIFY(release_variables.contains(QStringLiteral("QUARN_TEST_RELEASE_URL")));
}

// The paths asked of the release server so far, in order.
QStringList RealProgramTest::release_requests()
{
    if (release_server)
        release_server_log += release_server->readAllStandardError();
    QStringList paths;
    for (const QByteArray& line : release_server_log.split('\n')) {
        if (line.startsWith("GET "))
            paths << QString::fromUtf8(line.mid(4));
    }
    return paths;
}

void RealProgramTest::stop_release_server()
{
    if (!release_server)
        return;
    // Closing its input lets it end on its own and take its temporary files
    // and gpg agents with it.
    release_server->closeWriteChannel();
    if (!release_server->waitForFinished(10'000)) {
        release_server->kill();
        release_server->waitForFinished(5000);
    }
    release_server.reset();
    release_server_log.clear();
    release_variables.clear();
}

// A download that the system's yt-dlp, years old, fails: the failure, the
// line naming the old yt-dlp under it, and Update yt-dlp where Open Folder
// appears after a success.
void RealProgramTest::fail_with_stale_ytdlp(const QString& window, const QString& url, QPoint& update_button)
{
    STEP(x.click(window, url_field));
    STEP(x.type(url));
    STEP(x.click(window, download_button));
    QImage shown;
    WAIT_UNTIL(text_lines(red_rows(shown = x.screenshot(window), status_area)) >= 2 && shows_offer(shown),
               real_job_timeout_ms, "no failure with a button under it came");
    STEP(save_screenshot(shown, QStringLiteral("update-offered.png")));
    // One button, in the column where Open Folder stands after a success,
    // the failure above it (three lines of it: the button stands lower than
    // Open Folder under a one-line status), inside the panel.
    const QRect button = offer_button(shown);
    QVERIFY2(button.height() >= 40 && button.height() <= 60, qPrintable(QString::number(button.height())));
    QVERIFY(button.left() < open_folder_button.x() && button.right() > open_folder_button.x());
    QVERIFY(button.top() >= open_folder_button.y() - 27);
    QVERIFY(red_rows(shown, status_area).last() + 15 < button.top());
    QVERIFY2(button.bottom() < 440 - 10, "the button leaves the panel's room below it");
    update_button = button.center();
    // Nothing ran yet that notes its runs: the failure was the system's yt-dlp.
    QVERIFY(!QFileInfo::exists(ytdlp_run_log()));
}

// Where every scenario with a release starts: the tools laid out, the
// release server serving (`fault` and `more` as start_release_server takes
// them), and the test variant of the program showing its window, focused.
void RealProgramTest::start_with_release(Tools tools, const QString& fault, const QStringList& more,
                                         QString& window)
{
    STEP(lay_out_resources(tools));
    STEP(start_release_server(fault, more));
    STEP(start_program(testable_program));
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(x.focus(window));
}

// The same, with the system's yt-dlp, then a download of `url` failed by it
// so that Update yt-dlp is offered at `update_button`.
void RealProgramTest::offer_ytdlp_update(const QString& fault, const QString& url, QString& window,
                                         QPoint& update_button)
{
    STEP(start_with_release(Tools::Real, fault, {}, window));
    STEP(fail_with_stale_ytdlp(window, url, update_button));
}

// A tree laid out as the package installs it: bin/ holds the launcher,
// lib/quarn-downloader/ the program and links to the system's tools.
// Returns the launcher.
QString RealProgramTest::lay_out_installed_tree()
{
    const QDir tree(scratch->filePath(QStringLiteral("installed")));
    const QString launcher = tree.filePath(QStringLiteral("bin/quarn-downloader"));
    const QString appdir = tree.filePath(QStringLiteral("lib/quarn-downloader"));
    if (!QDir().mkpath(tree.filePath(QStringLiteral("bin"))) || !QDir().mkpath(appdir)
        || !QFile::copy(QStringLiteral(QUARN_LAUNCHER_PATH), launcher)
        || !QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner)
        || !QFile::link(QStringLiteral(QUARN_PROGRAM_PATH), appdir + QStringLiteral("/quarn-downloader")))
        return QString();
    for (const QString tool : {"yt-dlp", "ffmpeg", "ffprobe"}) {
        if (!QFile::link(QStandardPaths::findExecutable(tool), appdir + u'/' + tool))
            return QString();
    }
    return launcher;
}

// Every run of the released yt-dlp so far: its path, then its arguments.
QList<QStringList> RealProgramTest::ytdlp_runs() const
{
    QList<QStringList> runs;
    for (const QString& line : file_lines(ytdlp_run_log()))
        runs << line.split(u'\t');
    return runs;
}

// The whole road of Update yt-dlp, as a person takes it: a download fails
// with the system's old yt-dlp; Update yt-dlp, offered under the failure,
// fetches, checks and installs the release while the bar moves; the next
// Download, in the same window, runs the new copy; and the launcher hands
// that copy to the program at its next start.
void RealProgramTest::whole_road_of_an_update()
{
    if (testable_program.isEmpty())
        QSKIP("built without -DQUARN_TEST_RELEASE_SOURCE=ON: no test variant to update from a local release");
    QTemporaryDir site;
    QVERIFY(site.isValid());
    QVERIFY(!make_large_mp4(site.path(), QStringLiteral("clip.mp4"), 2 << 20).isEmpty());
    StaticHttpServer server(site.path());
    QVERIFY(server.start());
    QString window;
    QPoint update_button;
    // The release file comes in twenty parts over four seconds, so the bar
    // can be seen to move.
    STEP(offer_ytdlp_update(QStringLiteral("yt-dlp=slow"), server.url(QStringLiteral("missing.mp4")), window,
                            update_button));
    const QString tag = release_tag();

    STEP(x.click(window, update_button));
    QList<int> fills;
    QImage shown;
    QImage running;
    const auto watch = [&] {
        shown = x.screenshot(window);
        const int fill = bar_fill(shown);
        if (fill > 0 && fill < progress_bar_row.width() && running.isNull())
            running = shown;
        fills << fill;
        return count_pixels(shown, status_strip, green) > 30;
    };
    WAIT_UNTIL(watch(), update_timeout_ms, "the update never ended in a green line");
    STEP(save_screenshot(shown, QStringLiteral("update-installed.png")));
    QVERIFY2(!running.isNull(), "the bar was never seen part-way");
    STEP(save_screenshot(running, QStringLiteral("update-running.png")));
    // While the file came, the bar grew and never went back.
    QList<int> part_way;
    for (const int fill : std::as_const(fills)) {
        if (fill > 0 && fill < progress_bar_row.width() && !part_way.contains(fill))
            part_way << fill;
    }
    QStringList seen;
    for (const int fill : std::as_const(fills))
        seen << QString::number(fill);
    QVERIFY2(part_way.size() >= 2, qPrintable(QStringLiteral("bar fills seen: ") + seen.join(u' ')));
    QVERIFY(std::is_sorted(part_way.cbegin(), part_way.cend()));
    const QStringList asked = release_requests();
    QVERIFY2(asked.contains(QStringLiteral("/release-assets/yt-dlp/yt-dlp/%1/yt-dlp").arg(tag)), qPrintable(asked.join(u' ')));

    // Installed in the program's own tools folder, for the user alone.
    struct stat installed {};
    QCOMPARE(::stat(QFile::encodeName(own_ytdlp()).constData(), &installed), 0);
    QCOMPARE(installed.st_mode & 07777, mode_t(0700));
    QCOMPARE(run_tool(own_ytdlp(), {"--version"}).out.trimmed(), tag.toUtf8());

    // The next download, in the same window. What proves the new copy ran
    // it: the released zipapp notes each of its runs (its path and
    // arguments) in the run log, and no other yt-dlp here can; the
    // updater's and the test's --version checks are the only runs before.
    for (const QStringList& run : ytdlp_runs())
        QCOMPARE(run.mid(1), QStringList{QStringLiteral("--version")});
    STEP(x.click(window, url_field));
    STEP(x.press(QStringLiteral("ctrl+a")));
    const QString clip = server.url(QStringLiteral("clip.mp4"));
    STEP(x.type(clip));
    STEP(x.click(window, download_button));
    const QString downloaded = QDir(videos()).filePath(QStringLiteral("clip.mp4"));
    WAIT_UNTIL(QFileInfo::exists(downloaded), real_job_timeout_ms, "no file was downloaded");
    WAIT_UNTIL(shows_completion(shown = x.screenshot(window)), real_job_timeout_ms,
               "the window never showed the download as completed");
    STEP(save_screenshot(shown, QStringLiteral("update-then-download.png")));
    STEP(verify_media(downloaded));
    QList<QStringList> download_runs;
    for (const QStringList& run : ytdlp_runs()) {
        if (run.mid(1) != QStringList{QStringLiteral("--version")})
            download_runs << run;
    }
    // The query for the file's name and the download from what it learned,
    // both by the installed copy (not the checked file before its rename).
    QVERIFY2(download_runs.size() >= 2, qPrintable(file_lines(ytdlp_run_log()).join(u'\n')));
    for (const QStringList& run : std::as_const(download_runs))
        QCOMPARE(real_path(run.first()), real_path(own_ytdlp()));
    QVERIFY(download_runs.first().contains(QStringLiteral("--dump-json")));
    QCOMPARE(download_runs.first().last(), clip);
    QVERIFY(download_runs.last().contains(QStringLiteral("--load-info-json")));

    // The next start, through the launcher as the package installs it:
    // the resource folder it prepares leads yt-dlp to the program's own copy.
    QVERIFY(run_tool(QStringLiteral(X11_WINDOW_TOOL_PATH), {"close", window}).exit_code == 0);
    STEP(wait_for_exit());
    const QString launcher = lay_out_installed_tree();
    QVERIFY(!launcher.isEmpty());
    // Started elsewhere, so that only the launcher can lead the program to
    // its resource folder.
    STEP(start_program(launcher, scratch->path()));
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    QCOMPARE(QFile::symLinkTarget(QDir(launcher_resources()).filePath(QStringLiteral("yt-dlp"))),
             real_path(own_ytdlp()));
    // The launcher became the program, which works in that folder.
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(program->processId())),
             real_path(launcher_resources()));
}

// Cancel while the release file stalls: the update ends at once, says
// that the previous yt-dlp is kept, and leaves nothing in the tools folder.
void RealProgramTest::canceled_update_keeps_the_previous_ytdlp()
{
    if (testable_program.isEmpty())
        QSKIP("built without -DQUARN_TEST_RELEASE_SOURCE=ON: no test variant to update from a local release");
    StaticHttpServer server(scratch->path());
    QVERIFY(server.start());
    QString window;
    QPoint update_button;
    // A part of the release file, then nothing while the program waits.
    STEP(offer_ytdlp_update(QStringLiteral("yt-dlp=stall"), server.url(QStringLiteral("missing.mp4")), window,
                            update_button));
    const QString tag = release_tag();

    STEP(x.click(window, update_button));
    const auto staged = [&] {
        return QDir(own_tools()).entryList({QStringLiteral(".yt-dlp.part-*")}, QDir::Files | QDir::Hidden);
    };
    QImage shown;
    WAIT_UNTIL(release_requests().contains(QStringLiteral("/release-assets/yt-dlp/yt-dlp/%1/yt-dlp").arg(tag))
                   && !staged().isEmpty() && bar_fill(shown = x.screenshot(window)) > 0,
               update_timeout_ms, "the update never started to fetch the release file");
    STEP(save_screenshot(shown, QStringLiteral("update-stalled.png")));

    // The Download button reads Cancel while the update runs.
    STEP(x.click(window, download_button));
    WAIT_UNTIL(count_pixels(shown = x.screenshot(window), status_strip, blue) > 30, update_timeout_ms,
               "the window never showed the update as cancelled");
    STEP(save_screenshot(shown, QStringLiteral("update-canceled.png")));
    // Update yt-dlp is offered again.
    QVERIFY(shows_offer(shown));
    const QStringList left = entries(own_tools());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    QVERIFY(!QFileInfo::exists(own_ytdlp()));
    QCOMPARE(program->state(), QProcess::Running);
}

void RealProgramTest::closing_mid_update_ends_it_cleanly_data()
{
    QTest::addColumn<bool>("python3_hangs"); // else the release file stalls
    QTest::newRow("while the release file comes") << false;
    QTest::newRow("while a python3 that shrugs off SIGTERM is asked its version") << true;
}

// Closing the window in the middle of an update: the program ends within
// moments, and the update it cancelled has cleaned up first, leaving
// nothing in the tools folder (not its partial file, not its lock) and no
// program of its running.
void RealProgramTest::closing_mid_update_ends_it_cleanly()
{
    QFETCH(bool, python3_hangs);
    if (testable_program.isEmpty())
        QSKIP("built without -DQUARN_TEST_RELEASE_SOURCE=ON: no test variant to update from a local release");
    StaticHttpServer server(scratch->path());
    QVERIFY(server.start());
    // The update asks the python3 on PATH its version before it fetches
    // the file; this one notes its id, ignores SIGTERM and never answers,
    // so ending it takes the update's clean-up a while.
    const QString python3_pid = scratch->filePath(QStringLiteral("python3.pid"));
    if (python3_hangs) {
        search_path = scratch->filePath(QStringLiteral("slow-bin")) + u':' + qEnvironmentVariable("PATH");
        QVERIFY(write_file(scratch->filePath(QStringLiteral("slow-bin/python3")),
                           "#!/bin/sh\ntrap '' TERM\necho $$ > '" + python3_pid.toUtf8() + ".part'\nmv '"
                               + python3_pid.toUtf8() + ".part' '" + python3_pid.toUtf8() + "'\nexec sleep 300\n",
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    QString window;
    QPoint update_button;
    STEP(offer_ytdlp_update(python3_hangs ? QString() : QStringLiteral("yt-dlp=stall"),
                            server.url(QStringLiteral("missing.mp4")), window, update_button));
    const QString tag = release_tag();
    STEP(x.click(window, update_button));
    const auto staged = [&] {
        return QDir(own_tools()).entryList({QStringLiteral(".yt-dlp.part-*")}, QDir::Files | QDir::Hidden);
    };
    if (python3_hangs) {
        WAIT_UNTIL(QFileInfo::exists(python3_pid), update_timeout_ms, "the update never asked python3");
    } else {
        WAIT_UNTIL(release_requests().contains(QStringLiteral("/release-assets/yt-dlp/yt-dlp/%1/yt-dlp").arg(tag))
                       && !staged().isEmpty() && QFileInfo::exists(own_tools() + QStringLiteral("/.update.lock")),
                   update_timeout_ms, "the update never started to fetch the release file");
    }

    QVERIFY(run_tool(QStringLiteral(X11_WINDOW_TOOL_PATH), {"close", window}).exit_code == 0);
    STEP(wait_for_exit());
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    for (const char* sign : {"QThread: Destroyed", "abort", "Segmentation", "ASSERT", "QObject::"})
        QVERIFY2(!errors.contains(QLatin1String(sign), Qt::CaseInsensitive), qPrintable(errors));
    const QStringList left = entries(own_tools());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    if (python3_hangs) {
        const qint64 pid = file_lines(python3_pid).value(0).toLongLong();
        QVERIFY(pid > 0);
        const bool ended = process_ended(pid);
        if (!ended)
            kill_with_group(pid);
        QVERIFY2(ended, "the python3 the update asked outlived the program");
    }
}

// YouTube wanted a JavaScript runtime and none was found: the failure says
// so and offers Get Deno; the deno it fetches from a release on 127.0.0.1 is
// what the next download hands yt-dlp.
void RealProgramTest::deno_got_from_the_window_is_handed_to_ytdlp()
{
    if (testable_program.isEmpty())
        QSKIP("built without -DQUARN_TEST_RELEASE_SOURCE=ON: no test variant to fetch deno from a local release");
    // A yt-dlp recent enough to be told of a runtime, and not stale.
    QVERIFY(write_file(QDir(resources()).filePath(QStringLiteral("version.txt")),
                       QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")).toUtf8() + '\n'));
    // No runtime anywhere the program looks: a home of the test's, and a
    // PATH of an empty folder.
    search_path = scratch->filePath(QStringLiteral("empty-bin"));
    QVERIFY(QDir().mkpath(search_path));
    QString window;
    STEP(start_with_release(Tools::Fake, QString(), {"--deno"}, window));
    const QString deno_tag = release_variables.value(QStringLiteral("QUARN_TEST_RELEASE_DENO_TAG"));
    QVERIFY(!deno_tag.isEmpty());

    STEP(x.click(window, url_field));
    STEP(x.type(QStringLiteral("fake://js-warning/no-runtime")));
    STEP(x.click(window, download_button));
    QImage shown;
    WAIT_UNTIL(text_lines(red_rows(shown = x.screenshot(window), status_area)) >= 2 && shows_offer(shown),
               fake_job_timeout_ms, "no failure with a button under it came");
    STEP(save_screenshot(shown, QStringLiteral("deno-offered.png")));
    const QStringList query = file_lines(QDir(resources()).filePath(QStringLiteral("query-args.txt")));
    QVERIFY2(!query.contains(QStringLiteral("--js-runtimes")), qPrintable(query.join(u' ')));

    STEP(x.click(window, offer_button(shown).center()));
    WAIT_UNTIL(count_pixels(shown = x.screenshot(window), status_strip, green) > 30, update_timeout_ms,
               "Get Deno never ended in a green line");
    STEP(save_screenshot(shown, QStringLiteral("deno-installed.png")));
    const QString deno = QDir(own_tools()).filePath(QStringLiteral("deno"));
    QVERIFY2(run_tool(deno, {"--version"}).out.startsWith("deno " + deno_tag.mid(1).toUtf8() + ' '),
             qPrintable(deno));

    // The next download, in the same window, names it to yt-dlp.
    STEP(x.click(window, url_field));
    STEP(x.press(QStringLiteral("ctrl+a")));
    STEP(x.type(QStringLiteral("fake://name/after-deno.mp4")));
    STEP(x.click(window, download_button));
    WAIT_UNTIL(shows_completion(shown = x.screenshot(window)), fake_job_timeout_ms, "the next download never completed");
    for (const QString name : {"query-args.txt", "download-args.txt"})
        QCOMPARE(file_lines(QDir(resources()).filePath(name)).mid(0, 2),
                 (QStringList{"--js-runtimes", "deno:" + deno}));
}

QTEST_GUILESS_MAIN(RealProgramTest)
#include "tst_real_program.moc"
