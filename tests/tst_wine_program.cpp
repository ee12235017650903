// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program, started under Wine as a person starts it on Windows:
// from its own folder, beside stand-in yt-dlp.exe, ffmpeg.exe and
// ffprobe.exe (the tests' stand-in built for Windows), in a real window of
// Wine's, and driven only from outside with xdotool. What the tests check is
// what a person could see or find on disk, and which Windows processes are
// left.
//
// A Linux program: the windows stage of scripts/test builds it in the Linux
// build and runs it from the Windows build's CTest, which hands it
//   QUARN_WINDOWS_PROGRAM   quarn-downloader.exe of the Windows build
//   QUARN_WINDOWS_STAND_IN  the stand-in yt-dlp built for Windows
//   QUARN_WINDOWS_DLL_DIRS  the folders of Qt's and MinGW's DLLs
//   WINEPREFIX, DISPLAY     the stage's Wine prefix and X server
// Without any of them it fails, saying which.

#include "support/test_files.h"
#include "support/test_steps.h"
#include "support/window_pixels.h"
#include "support/x_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace window_pixels;

namespace {

constexpr int window_timeout_ms = 60'000;
constexpr int job_timeout_ms = 30'000;

// The window's light panel, the box's white text: drawn, not yet black.
bool light(const QColor& c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

// The progress bar's middle row, and how much of it is filled.
constexpr QRect bar_middle_row{70, 286, 660, 1};
int filled(const QImage& window)
{
    return count_pixels(window, bar_middle_row, orange);
}

QStringList file_lines(const QString& path)
{
    QStringList lines = QString::fromUtf8(read_file(path)).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

} // namespace

class WineProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void missing_tool_names_ytdlp_exe();
    void download_runs_to_completion();
    void cancel_ends_the_tool_and_its_child();
    void closing_mid_download_leaves_it_to_finish();
    void failure_is_shown_in_red_data();
    void failure_is_shown_in_red();
    void non_ascii_title_and_folder();
    void windows_name_rules_on_disk_data();
    void windows_name_rules_on_disk();

private:
    void lay_out_program(const QString& folder_name, bool with_ytdlp = true);
    void start_program();
    void wait_for_window(const QString& title, QString& window);
    void download(const QString& window, const QString& address);
    void wait_for_download(const QString& window, const QString& name);
    // Starts a download whose stand-in hangs with a child of its own, and
    // gives both process ids.
    void start_hanging_download(const QString& window, qint64& tool, qint64& child);
    // Closes the program and waits until none of `started` runs any more.
    void close_leaving_nothing_running(const QString& window, const QList<qint64>& started);
    void close_program(const QString& window);
    void save_screenshot(const QImage& image, const QString& name);

    QProcessEnvironment wine_environment() const;
    ToolRun run_tool(const QString& program, const QStringList& arguments, int timeout_ms = 20'000) const
    {
        return ::run_tool(wine_environment(), program, arguments, timeout_ms);
    }
    // Windows process ids and file names, as Wine's debugger lists them.
    QList<QPair<qint64, QString>> wine_processes() const;
    bool wine_process_running(qint64 pid) const;
    QStringList running_programs_of_ours(const QList<qint64>& tools = {}) const;
    QString videos() const;

    QString folder; // the program's folder: its resource directory
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<QProcess> program;
    // The program's window, driven on the stage's X server.
    const XDriver x{[this] { return wine_environment(); }};
    QString wine_user_profile;
};

void WineProgramTest::initTestCase()
{
    for (const char* needed : {"QUARN_WINDOWS_PROGRAM", "QUARN_WINDOWS_STAND_IN", "QUARN_WINDOWS_DLL_DIRS",
                               "WINEPREFIX", "DISPLAY"}) {
        QVERIFY2(!qEnvironmentVariableIsEmpty(needed),
                 qPrintable(QStringLiteral("%1 is not set: run the windows stage of scripts/test")
                                .arg(QLatin1String(needed))));
    }
    QVERIFY(QFileInfo::exists(qEnvironmentVariable("QUARN_WINDOWS_PROGRAM")));
    QVERIFY(QFileInfo::exists(qEnvironmentVariable("QUARN_WINDOWS_STAND_IN")));
    const QString users = QDir(qEnvironmentVariable("WINEPREFIX")).filePath(QStringLiteral("drive_c/users"));
    wine_user_profile = QDir(users).filePath(qEnvironmentVariable("USER", QStringLiteral("root")));
    if (!QFileInfo::exists(wine_user_profile)) {
        const QStringList profiles = QDir(users).entryList({}, QDir::Dirs | QDir::NoDotAndDotDot);
        const QStringList own = profiles.filter(QRegularExpression(QStringLiteral("^(?!Public$)")));
        QVERIFY2(!own.isEmpty(), qPrintable(users));
        wine_user_profile = QDir(users).filePath(own.first());
    }
}

void WineProgramTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    // The tests empty it: a folder of the prefix's own, never a link into
    // the Linux home folder, as Wine makes it.
    QVERIFY(QDir().mkpath(videos()));
    QVERIFY2(!QFileInfo(videos()).isSymLink(), qPrintable(videos() + QStringLiteral(" is a link")));
}

void WineProgramTest::cleanup()
{
    if (QTest::currentTestFailed()) {
        // What the window showed when it failed.
        const QString window = x.visible_window(QStringLiteral("Quarn Downloader"));
        if (!window.isEmpty())
            save_screenshot(x.screenshot(window), QStringLiteral("windows-failed-%1.png")
                                                    .arg(QLatin1String(QTest::currentTestFunction())));
    }
    if (program && program->state() != QProcess::NotRunning) {
        // Wine's loader becomes the Windows process itself.
        program->kill();
        program->waitForFinished(5000);
    }
    program.reset();
    // A stand-in still writing slowly, left by a failed test, may finish.
    if (!folder.isEmpty())
        write_file(QDir(folder).filePath(QStringLiteral("release")), {});
    // Whatever a failed test left running would take the next one's place.
    // (Other test programs in the same prefix run stand-in tools of their
    // own: only the program is ours by name.)
    for (const auto& [pid, name] : wine_processes()) {
        if (name.compare(QStringLiteral("quarn-downloader.exe"), Qt::CaseInsensitive) == 0)
            run_tool(QStringLiteral("wine"), {"taskkill", "/F", "/PID", QString::number(pid)});
    }
    QTRY_VERIFY_WITH_TIMEOUT(running_programs_of_ours().isEmpty(), 30'000);
    scratch.reset();
}

QString WineProgramTest::videos() const
{
    return QDir(wine_user_profile).filePath(QStringLiteral("Videos"));
}

QProcessEnvironment WineProgramTest::wine_environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Wine hands a QT_ variable on only when it is spelled WINEQT_: the
    // program gets Windows' own platform, and finds Qt's plugins.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WINEQT_QPA_PLATFORM"));
    const QString qt_bin = qEnvironmentVariable("QUARN_WINDOWS_DLL_DIRS").section(u':', 0, 0);
    environment.insert(QStringLiteral("WINEQT_PLUGIN_PATH"),
                       QStringLiteral("Z:") + QDir(qt_bin).filePath(QStringLiteral("../plugins")));
    QStringList dll_path;
    for (const QString& dir : qEnvironmentVariable("QUARN_WINDOWS_DLL_DIRS").split(u':', Qt::SkipEmptyParts))
        dll_path << QStringLiteral("Z:") + QDir::toNativeSeparators(dir).replace(u'/', u'\\');
    environment.insert(QStringLiteral("WINEPATH"), dll_path.join(u';'));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    return environment;
}


// The program, the stand-in as the three tools and the stand-in's version
// file, in a new folder of the given name on Wine's drive C:.
void WineProgramTest::lay_out_program(const QString& folder_name, bool with_ytdlp)
{
    folder = QDir(qEnvironmentVariable("WINEPREFIX")).filePath(QStringLiteral("drive_c/") + folder_name);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(qEnvironmentVariable("QUARN_WINDOWS_PROGRAM"),
                        QDir(folder).filePath(QStringLiteral("quarn-downloader.exe"))));
    for (const QString& tool : {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
        if (tool == QStringLiteral("yt-dlp") && !with_ytdlp)
            continue;
        QVERIFY(QFile::copy(qEnvironmentVariable("QUARN_WINDOWS_STAND_IN"),
                            QDir(folder).filePath(tool + QStringLiteral(".exe"))));
    }
    for (const QString& companion : {QStringLiteral("quarn.ico"), QStringLiteral("logo.png")})
        QVERIFY(QFile::copy(QDir(QStringLiteral(QUARN_RESOURCES_DIR)).filePath(companion),
                            QDir(folder).filePath(companion)));
    // A current yt-dlp: no hint about its age.
    QVERIFY(write_file(QDir(folder).filePath(QStringLiteral("version.txt")), "2026.12.01\n"));
}

void WineProgramTest::start_program()
{
    program = std::make_unique<QProcess>();
    program->setProgram(QStringLiteral("wine"));
    program->setArguments({QDir(folder).filePath(QStringLiteral("quarn-downloader.exe"))});
    program->setWorkingDirectory(folder);
    program->setProcessEnvironment(wine_environment());
    program->start();
    QVERIFY2(program->waitForStarted(), qPrintable(program->errorString()));
}


void WineProgramTest::wait_for_window(const QString& title, QString& window)
{
    QVERIFY2(x.visible_window(title).isEmpty(),
             qPrintable(QStringLiteral("a window \"%1\" is already there").arg(title)));
    WAIT_UNTIL(!(window = x.visible_window(title)).isEmpty() || program->state() == QProcess::NotRunning,
               window_timeout_ms, qPrintable(QStringLiteral("no window \"%1\" appeared").arg(title)));
    QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("the program ended without showing \"%1\"").arg(title)));
    // No window manager hands out the focus here; a person's click would.
    x.focus(window);
}



void WineProgramTest::download(const QString& window, const QString& address)
{
    STEP(x.click(window, url_field));
    STEP(x.type(address));
    STEP(x.click(window, download_button));
}

// The file `name` turns up in the Videos folder and the window says the
// download completed.
void WineProgramTest::wait_for_download(const QString& window, const QString& name)
{
    WAIT_UNTIL(QFileInfo::exists(QDir(videos()).filePath(name)), job_timeout_ms,
               qPrintable(QStringLiteral("no file %1; the folder holds: %2").arg(name, entries(videos()).join(u'|'))));
    WAIT_UNTIL(shows_completion(x.screenshot(window)), job_timeout_ms,
               "the window never showed the download as completed");
}


void WineProgramTest::save_screenshot(const QImage& image, const QString& name)
{
    const QString directory = qEnvironmentVariable("SCREENSHOT_DIR");
    if (directory.isEmpty())
        return;
    QVERIFY(QDir().mkpath(directory));
    QVERIFY(image.save(QDir(directory).filePath(name)));
}

QList<QPair<qint64, QString>> WineProgramTest::wine_processes() const
{
    // " 0000010c 1        'start.exe'" and "=00000114 1        \_ 'winedbg.exe'"
    static const QRegularExpression line(QStringLiteral(R"(^[ =]([0-9a-f]{8})\s+\d+\s+(?:\\_ )*'([^']*)')"),
                                         QRegularExpression::MultilineOption);
    const ToolRun listing = run_tool(QStringLiteral("winedbg"), {"--command", "info proc"});
    QList<QPair<qint64, QString>> processes;
    for (auto it = line.globalMatch(QString::fromUtf8(listing.out)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        processes.append({match.captured(1).toLongLong(nullptr, 16), match.captured(2)});
    }
    return processes;
}

bool WineProgramTest::wine_process_running(qint64 pid) const
{
    for (const auto& [running, name] : wine_processes()) {
        if (running == pid)
            return true;
    }
    return false;
}

// The program, and the given tools' processes, where they still run.
QStringList WineProgramTest::running_programs_of_ours(const QList<qint64>& tools) const
{
    QStringList ours;
    for (const auto& [pid, name] : wine_processes()) {
        if (name.compare(QStringLiteral("quarn-downloader.exe"), Qt::CaseInsensitive) == 0 || tools.contains(pid))
            ours << QStringLiteral("%1 (%2)").arg(name).arg(pid);
    }
    return ours;
}

void WineProgramTest::start_hanging_download(const QString& window, qint64& tool, qint64& child)
{
    STEP(download(window, QStringLiteral("fake://hang")));
    const QString pids_file = QDir(folder).filePath(QStringLiteral("pids.txt"));
    WAIT_UNTIL(file_lines(pids_file).size() == 2, job_timeout_ms, "the download never started");
    tool = file_lines(pids_file).at(0).toLongLong();
    child = file_lines(pids_file).at(1).toLongLong();
    QVERIFY(tool > 0 && child > 0);
}

void WineProgramTest::close_leaving_nothing_running(const QString& window, const QList<qint64>& started)
{
    STEP(close_program(window));
    WAIT_UNTIL(running_programs_of_ours(started).isEmpty(), job_timeout_ms,
               qPrintable(QStringLiteral("left running: ") + running_programs_of_ours(started).join(u", ")));
}

// Closed as a person closes it, with the window's close button: the window
// manager's request to close it.
void WineProgramTest::close_program(const QString& window)
{
    QVERIFY(run_tool(QStringLiteral(X11_WINDOW_TOOL_PATH), {"close", window}).exit_code == 0);
    WAIT_UNTIL(program->state() == QProcess::NotRunning, window_timeout_ms, "the program did not end");
    QCOMPARE(program->exitCode(), 0);
}

void WineProgramTest::missing_tool_names_ytdlp_exe()
{
    STEP(lay_out_program(QStringLiteral("Quarn Downloader without yt-dlp"), false));
    STEP(start_program());
    QString error_box;
    STEP(wait_for_window(QStringLiteral("Error"), error_box));
    QVERIFY2(x.visible_window(QStringLiteral("Quarn Downloader")).isEmpty(),
             "the main window showed although yt-dlp.exe is missing");
    QImage shown;
    WAIT_UNTIL(count_pixels(shown = x.screenshot(error_box), shown.rect(), light) > 50, window_timeout_ms,
               "the box was never drawn");
    STEP(save_screenshot(shown, QStringLiteral("windows-tool-missing.png")));
    QVERIFY(run_tool(QStringLiteral("xdotool"), {"key", "--window", error_box, "Return"}).exit_code == 0);
    WAIT_UNTIL(program->state() == QProcess::NotRunning, window_timeout_ms, "the program did not end");
    QCOMPARE(program->exitCode(), 1);
}

void WineProgramTest::download_runs_to_completion()
{
    STEP(lay_out_program(QStringLiteral("Quarn Downloader")));
    QFile::remove(QDir(videos()).filePath(QStringLiteral("clip.mp4")));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    QImage idle;
    WAIT_UNTIL(count_pixels(idle = x.screenshot(window), QRect(0, 0, 800, 100), light) > 1000, window_timeout_ms,
               "the window was never drawn");
    STEP(save_screenshot(idle, QStringLiteral("windows-idle.png")));

    STEP(download(window, QStringLiteral("fake://name/clip.mp4")));
    const QString file = QDir(videos()).filePath(QStringLiteral("clip.mp4"));
    WAIT_UNTIL(QFileInfo::exists(file), job_timeout_ms, "no file was downloaded");
    QImage shown;
    WAIT_UNTIL(shows_completion(shown = x.screenshot(window)) && filled(shown) > 0, job_timeout_ms,
               "the window never showed the download as completed, with its progress");
    STEP(save_screenshot(shown, QStringLiteral("windows-completed.png")));
    QCOMPARE(file_lines(file), QStringList{QStringLiteral("downloaded from fake://name/clip.mp4")});
    // yt-dlp got the path the program chose, in Windows' spelling.
    const QStringList arguments = file_lines(QDir(folder).filePath(QStringLiteral("download-args.txt")));
    QVERIFY2(arguments.contains(QStringLiteral("C:\\users\\") + QFileInfo(wine_user_profile).fileName()
                                + QStringLiteral("\\Videos\\clip.mp4")),
             qPrintable(arguments.join(u'|')));

    STEP(close_program(window));
    QFile::remove(file);
}

void WineProgramTest::cancel_ends_the_tool_and_its_child()
{
    STEP(lay_out_program(QStringLiteral("Quarn Downloader")));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    qint64 tool = 0;
    qint64 child = 0;
    STEP(start_hanging_download(window, tool, child));
    QVERIFY2(wine_process_running(tool) && wine_process_running(child), "the stand-in or its child is not running");
    QImage shown;
    WAIT_UNTIL(filled(shown = x.screenshot(window)) > 0, job_timeout_ms, "the progress never showed");
    STEP(save_screenshot(shown, QStringLiteral("windows-downloading.png")));

    STEP(x.click(window, download_button)); // it reads Cancel now
    WAIT_UNTIL(shows_cancellation(shown = x.screenshot(window)), job_timeout_ms,
               "the window never showed the download as cancelled");
    WAIT_UNTIL(!wine_process_running(tool) && !wine_process_running(child), job_timeout_ms,
               "Cancel left the stand-in or its child running");

    STEP(close_leaving_nothing_running(window, {tool, child}));
}

// Closing the window mid-download ends the program at once but leaves the
// download to finish: the tool (which, like yt-dlp, fails when nobody reads
// a pipe it writes to) writes its whole file under the name chosen for it.
// A second start downloading the same address meanwhile gets a name of its
// own, and leaves alone the files the first download uses; those go at the
// next start once it has ended.
void WineProgramTest::closing_mid_download_leaves_it_to_finish()
{
    // The program's runtime folder: in the user's temporary folder, which
    // Wine keeps in the profile's Temp.
    const QString runtime = QDir(wine_user_profile).filePath(QStringLiteral("Temp/quarn-downloader"));
    QVERIFY2(QFileInfo::exists(QFileInfo(runtime).path()), qPrintable(runtime));
    const auto lent_files = [&runtime] {
        QStringList found;
        for (const QString kind : {"extracted", "output"}) {
            const QDir folder(QDir(runtime).filePath(kind));
            for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
                found << folder.filePath(name);
        }
        return found;
    };
    QDir(videos()).removeRecursively();
    QVERIFY(QDir().mkpath(videos()));
    STEP(lay_out_program(QStringLiteral("Quarn Downloader")));
    const QString writers = QDir(folder).filePath(QStringLiteral("writer-pids.txt"));
    const QString address = QStringLiteral("fake://slow-write/same.mp4");
    QString window;
    QStringList first_files;
    for (qsizetype started = 1; started <= 2; ++started) {
        STEP(start_program());
        STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
        STEP(download(window, address));
        WAIT_UNTIL(file_lines(writers).size() == started, job_timeout_ms, "a download never started");
        if (started == 1) {
            STEP(close_program(window));
            first_files = lent_files();
            QVERIFY2(first_files.size() >= 2, qPrintable(first_files.join(u'|')));
        }
    }
    // The second start swept what ended programs left, not what the first
    // download, still running, uses.
    for (const QString& file : first_files)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file + QStringLiteral(" was removed under the running download")));
    QVERIFY(write_file(QDir(folder).filePath(QStringLiteral("release")), {}));
    STEP(wait_for_download(window, QStringLiteral("same (1).mp4")));
    WAIT_UNTIL(entries(videos()).size() == 2, job_timeout_ms, qPrintable(entries(videos()).join(u'|')));
    QCOMPARE(entries(videos()), (QStringList{QStringLiteral("same (1).mp4"), QStringLiteral("same.mp4")}));
    // Each file is whole and has one writer of its own.
    const QString problem = slow_writes_problem(
        {QDir(videos()).filePath(QStringLiteral("same.mp4")), QDir(videos()).filePath(QStringLiteral("same (1).mp4"))},
        writers);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    STEP(close_program(window));
    STEP(start_program());
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    WAIT_UNTIL(lent_files().isEmpty(), job_timeout_ms,
               qPrintable(QStringLiteral("left behind: ") + lent_files().join(u'|')));
    STEP(close_program(window));
    QDir(videos()).removeRecursively();
}

// A refused address, and a download that failed, after which the program
// also looks for a newer yt-dlp on the network (none here): either way the
// failure is shown and the program ends when its window closes.
void WineProgramTest::failure_is_shown_in_red_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("picture");
    QTest::newRow("refused address") << QStringLiteral("not-an-address") << QStringLiteral("windows-failed.png");
    QTest::newRow("download failed") << QStringLiteral("fake://error-lines/1")
                                     << QStringLiteral("windows-download-failed.png");
}

void WineProgramTest::failure_is_shown_in_red()
{
    QFETCH(QString, address);
    QFETCH(QString, picture);
    STEP(lay_out_program(QStringLiteral("Quarn Downloader")));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(download(window, address));
    QImage shown;
    WAIT_UNTIL(!red_rows(shown = x.screenshot(window), status_area).isEmpty(), job_timeout_ms,
               "the failure was never shown in red");
    STEP(save_screenshot(shown, picture));
    STEP(close_program(window));
}

// Outside ASCII: the program's folder (and so the tools' paths on their UTF-16
// command lines) and the title yt-dlp names (its UTF-8 output, its file).
void WineProgramTest::non_ascii_title_and_folder()
{
    STEP(lay_out_program(QStringLiteral("Quarn Dównloader \u2713 \u6771\u4eac")));
    const QString title = QStringLiteral("Gr\u00fc\u00dfe \u00e0 \u0416 \u6771\u4eac.mp4");
    QFile::remove(QDir(videos()).filePath(title));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    // Typed as the stand-in's escapes: xdotool cannot type these into Wine.
    const QString escaped = QString::fromLatin1(title.toUtf8().toPercentEncoding(" ."));
    STEP(download(window, QStringLiteral("fake://encoded/") + escaped));
    STEP(wait_for_download(window, title));
    const QString file = QDir(videos()).filePath(title);
    QCOMPARE(file_lines(file), QStringList{QStringLiteral("downloaded from fake://name/") + escaped});
    STEP(close_program(window));
    QFile::remove(file);
}

void WineProgramTest::windows_name_rules_on_disk_data()
{
    QTest::addColumn<QString>("present"); // already in the folder, or empty
    QTest::addColumn<QString>("printed"); // the name yt-dlp gives
    QTest::addColumn<QString>("expected");

    QTest::newRow("taken in another case") << "Talk.mp4" << "talk.mp4" << "talk (1).mp4";
    QTest::newRow("device name") << "" << "nul.mp4" << "nul_.mp4";
    QTest::newRow("refused characters") << "" << "a:b?.mp4" << "a_b_.mp4";
}

void WineProgramTest::windows_name_rules_on_disk()
{
    QFETCH(QString, present);
    QFETCH(QString, printed);
    QFETCH(QString, expected);
    QDir(videos()).removeRecursively();
    QVERIFY(QDir().mkpath(videos()));
    if (!present.isEmpty())
        QVERIFY(write_file(QDir(videos()).filePath(present), "kept\n"));

    STEP(lay_out_program(QStringLiteral("Quarn Downloader")));
    STEP(start_program());
    QString window;
    STEP(wait_for_window(QStringLiteral("Quarn Downloader"), window));
    STEP(download(window, QStringLiteral("fake://name/") + printed));
    STEP(wait_for_download(window, expected));
    const QString file = QDir(videos()).filePath(expected);
    STEP(close_program(window));
    QStringList expected_entries{expected};
    if (!present.isEmpty()) {
        expected_entries << present;
        QCOMPARE(read_file(QDir(videos()).filePath(present)), QByteArray("kept\n"));
    }
    expected_entries.sort();
    QCOMPARE(entries(videos()), expected_entries);
    QDir(videos()).removeRecursively();
}

QTEST_GUILESS_MAIN(WineProgramTest)
#include "tst_wine_program.moc"
