// SPDX-License-Identifier: GPL-3.0-or-later
// The download job on its own, with the fake yt-dlp: no window, no widgets.

#include "job/download_job.h"
#include "job/info_file.h"
#include "job/private_files.h"
#include "job/tool_process.h"
#include "job/writer_hold.h"
#include "support/job_fixture.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

#include <QDir>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <future>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN

// The fake tool (or its child) still running. Its program is checked too:
// the number may already have gone to another process.
bool process_alive(qint64 pid)
{
    // Limited query rights are enough for both the exit code and the image path. A number that
    // cannot be opened counts as not alive, so callers get false for a process that is wholly
    // gone.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    DWORD exit_code = 0;
    wchar_t image[MAX_PATH];
    // The size goes in as the buffer's capacity in characters and comes back as the length of the
    // path without its terminator, which is why the string is built from exactly that many
    // characters.
    DWORD size = MAX_PATH;
    // Windows keeps a process object for as long as someone has a handle to it, so opening one
    // succeeds even after the process has ended; the exit code tells the two apart. The tests run
    // left to right, so the image is read only once size and path have been filled in.
    const bool alive = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE
                       && QueryFullProcessImageNameW(process, 0, image, &size)
                       && QString::fromWCharArray(image, int(size)).contains("yt-dlp");
    CloseHandle(process);
    return alive;
}

// Text for the failure messages of the tests that wait for a process to end. An exit code of 259,
// which is STILL_ACTIVE, means the process was still running.
QString process_state(const QString& pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid.toULong());
    if (!process)
        return QString("process %1 cannot be opened: error %2").arg(pid).arg(GetLastError());
    DWORD exit_code = 0;
    GetExitCodeProcess(process, &exit_code);
    CloseHandle(process);
    return QString("process %1: exit code %2").arg(pid).arg(exit_code);
}

// Ends the stand-in and its child by hand, as nothing else will.
void end_processes(const QStringList& pids)
{
    // TerminateProcess ends one process and leaves its children alone, so the list has to name the
    // child as well as the tool. A number that can no longer be opened is passed over, as there is
    // nothing left to end.
    for (const QString& pid : pids) {
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid.toULong())) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
}

#else

// The fake tool (or its child) still alive, not merely a zombie waiting to
// be reaped. The command line is checked too: a busy machine may already
// have given the number to another process.
bool process_alive(qint64 pid)
{
    // The kernel removes both files together with the process, so a failed open means that it is
    // gone. A zombie still has them, which is why the state has to be read too.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    QFile command_line(QString("/proc/%1/cmdline").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !command_line.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so the state is looked for after the last one. In "1234 (yt-dlp) S 1" that
    // parenthesis is at 12 and the state at 14, two further on.
    const qsizetype after_name = fields.lastIndexOf(')');
    // Without a parenthesis nothing useful was read, as when the process went between the opening
    // and the reading; that is treated like a zombie, so the answer is "not alive".
    const bool zombie = after_name < 0 || fields.mid(after_name + 2, 1) == "Z";
    return !zombie && command_line.readAll().contains("yt-dlp");
}

// Gives the whole status text, with the state, parent and signal masks, for a failure message. It
// is empty when the process has gone.
QString process_state(const QString& pid)
{
    QFile status("/proc/" + pid + "/status");
    status.open(QIODevice::ReadOnly);
    return QString::fromUtf8(status.readAll());
}

// Ends the stand-in and its child (its process group) by hand.
void end_processes(const QStringList& pids)
{
    ::kill(-pids[0].toInt(), SIGTERM);
}

#endif

// What someone else made where Qt's runtime folder would be.
enum class PlantedRuntime { Link, OpenToAll, File };

} // namespace

// These types are columns of data tables, which QTest keeps by way of Qt's meta-type system. The
// macro specializes a Qt template and so has to stand outside the unnamed namespace, even for the
// enum declared in it.
Q_DECLARE_METATYPE(SignInRequest)
Q_DECLARE_METATYPE(PlantedRuntime)
Q_DECLARE_METATYPE(CookieTrouble)

class TestDownloadJob : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this one once before the first test, and init() and cleanup() around every test
    // and every row of its data. A slot ending in _data fills the table for the test whose name it
    // extends.
    void initTestCase();
    void init();
    void cleanup();
    void job_runs_both_command_lines_and_completes();
    void taken_names_get_a_counter();
    void percent_in_the_title_reaches_the_tool_escaped();
    void windows_names_reach_the_tool_as_chosen_data();
    void windows_names_reach_the_tool_as_chosen();
    void mp3_job_is_named_after_its_extraction();
    void lines_separated_by_cr_arrive_one_by_one();
    void undecodable_output_does_not_fail_the_job();
    void non_ascii_title_and_folder_come_through();
    void tools_are_told_to_write_utf8();
    void failing_query_shows_the_tool_error();
    void failing_download_shows_failed();
    void blank_url_starts_a_job();
    void tool_trouble_is_reported_data();
    void tool_trouble_is_reported();
    void cancel_during_query_ends_it();
    void extracted_information_is_removed_data();
    void extracted_information_is_removed();
    void leftovers_of_ended_processes_are_removed_data();
    void leftovers_of_ended_processes_are_removed();
    void private_files_are_made_only_in_a_folder_of_our_own_data();
    void private_files_are_made_only_in_a_folder_of_our_own();
    void tool_without_load_info_json_downloads_from_the_address();
    void failed_run_names_its_last_error_data();
    void failed_run_names_its_last_error();
    void stale_tool_is_named_after_a_failure_data();
    void stale_tool_is_named_after_a_failure();
    void cancel_during_run_ends_the_tool_and_its_child();
    void output_after_cancel_is_not_heard();
    void what_an_ended_tool_left_running_ends_with_it();
    void new_job_after_cancel_is_not_disturbed();
    void destroying_the_job_mid_run_is_safe();
    void state_names_convert_both_ways();
    void tools_run_in_a_private_folder_with_absolute_path_entries();
    void private_folders_that_are_not_safe_are_not_used_data();
    void private_folders_that_are_not_safe_are_not_used();
    void sign_in_goes_with_both_runs();
    void cookies_file_is_lent_as_a_private_copy();
    void without_a_runtime_folder_the_private_folders_are_the_users_own_data();
    void without_a_runtime_folder_the_private_folders_are_the_users_own();
    void unreadable_cookies_file_fails_the_job();
    void cookies_that_are_not_a_regular_file_are_refused_data();
    void cookies_that_are_not_a_regular_file_are_refused();
    void what_is_plainly_not_a_cookies_file_is_refused_before_the_tool_runs();
    void cookies_valued_as_the_tools_words_leave_the_progress_moving_data();
    void cookies_valued_as_the_tools_words_leave_the_progress_moving();
    void cancel_while_getting_ready_ends_the_job();
    void sign_in_facts_of_a_failure_data();
    void sign_in_facts_of_a_failure();

private:
    // Starts a job into the resource directory's target folder.
    DownloadJob& start(const QString& url, const QString& quality = "1080p",
                       std::optional<SignIn> sign_in = std::nullopt);
    // The arguments of the download run as the fake tool recorded them, one to a line. The file is
    // written by the tool itself, so its absence shows that no download run was started.
    QStringList download_arguments() const { return read_lines(resources->file("download-args.txt")); }
    QString target(const QString& name) const
    {
        // The job hands out paths with the system's own separators, and the tests compare them as
        // text; without the conversion the comparisons would fail on Windows over slashes alone.
        return QDir::toNativeSeparators(QDir(resources->target_folder()).filePath(name));
    }

    QTemporaryDir runtime;
    // Made anew for each test, so names taken, arguments recorded and files downloaded by one test
    // are not seen by the next.
    std::unique_ptr<ResourceDirectory> resources;
    // Jobs and recorders grow in step: the recorder at an index belongs to the job at the same
    // index. Both are held by pointer, so a reference to a job or recorder stays valid when a
    // second job makes the vectors grow.
    std::vector<std::unique_ptr<DownloadJob>> jobs;
    // Declared after the jobs and so destroyed before them; a recorder does not outlive the job it
    // was made from. The places that clear both lists by hand keep the same order.
    std::vector<std::unique_ptr<JobRecorder>> recorders;
};

void TestDownloadJob::initTestCase()
{
    // The job keeps its private files in the user's runtime directory.
    QVERIFY(runtime.isValid());
    // Set before the first job starts, because the paths of the private folders are worked out
    // from this variable. Without it the tests would use the runtime directory of whoever runs
    // them.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
}

void TestDownloadJob::init()
{
    resources = std::make_unique<ResourceDirectory>();
}

void TestDownloadJob::cleanup()
{
    // A worker can still be busy after its job has reported an end, and it works with files in the
    // resource folder. The folder may go only once the workers have finished.
    QVERIFY(wait_for_workers());
    // Recorders go before the jobs they listen to, and the folder goes last, when no job is left
    // that refers to it.
    recorders.clear();
    jobs.clear();
    resources.reset();
}

// Makes the job, attaches a recorder and sets it going. The reference stays good until the jobs
// are cleared, and the matching recorder is recorders.back() until the next job is started.
DownloadJob& TestDownloadJob::start(const QString& url, const QString& quality, std::optional<SignIn> sign_in)
{
    // What is not named here, such as the file name rules and the JavaScript runtime, keeps its
    // default. Tests that need to change those, or the folder, build the job themselves.
    JobInputs inputs{url, quality, resources->target_folder()};
    inputs.sign_in = std::move(sign_in);
    jobs.push_back(std::make_unique<DownloadJob>(std::move(inputs), resources->tool()));
    // The recorder has to listen before start(), or the first status and an early failure could
    // pass unheard.
    recorders.push_back(std::make_unique<JobRecorder>(*jobs.back()));
    jobs.back()->start();
    return *jobs.back();
}

void TestDownloadJob::job_runs_both_command_lines_and_completes()
{
    start("fake://name/Clip.mp4", "720p");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);

    const QString output = target("Clip.mp4");
    // The whole conversation in order: the job's own first status, the tool's lines as it wrote
    // them, and the end state. Other tests use mid(1) to leave out that first status.
    QCOMPARE(said.statuses,
             (QStringList{"Determining filename...", "[info] Clip.mp4: Downloading 1 format(s): 0",
                          "[download] Destination: " + output,
                          "[download]   0.0% of 1.00KiB at  1.00KiB/s ETA 00:01",
                          "[download]  42.7% of 1.00KiB at  1.00KiB/s ETA 00:01",
                          "[download] 100% of 1.00KiB in 00:00:01", "state: completed"}));
    QCOMPARE(said.outcome.output_path, output);
    QCOMPARE(said.progress, (QList<double>{0.0, 42.7})); // "100%" is no progress line

    // The query asks with yt-dlp's own template for the name, as no name has been chosen yet. The
    // "--" ends the options, so an address beginning with a dash is still taken for an address.
    QCOMPARE(read_lines(resources->file("query-args.txt")),
             (QStringList{"--dump-json", "--no-playlist", "--playlist-items", "1", "--format",
                          "bestvideo[height<=720]+bestaudio/best",
                          "--merge-output-format", "mp4", "--output", "%(title)s.%(ext)s", "--",
                          "fake://name/Clip.mp4"}));
    // The run downloads from what the query extracted, without asking again.
    const QStringList arguments = download_arguments();
    // The first ten arguments are fixed, with the output path at index 8, where later tests look
    // for it. The eleventh is the information file, whose name differs from run to run, so it is
    // checked by its folder. A count of eleven also shows that the address was not passed again.
    QCOMPARE(arguments.mid(0, 10),
             (QStringList{"--no-playlist", "--playlist-items", "1", "--format", "bestvideo[height<=720]+bestaudio/best",
                          "--merge-output-format", "mp4", "--output", output, "--load-info-json"}));
    QCOMPARE(arguments.size(), 11);
    QCOMPARE(QFileInfo(arguments[10]).absolutePath(), QDir(InfoFile::directory()).absolutePath());
    // The information file itself is gone by now, as the next check requires, so its content is
    // read from the copy that the fake tool kept of it.
    QVERIFY(read_lines(resources->file("loaded-info.json")).join('\n').contains("\"filename\": \"Clip.mp4\""));
    QVERIFY(!QFile::exists(arguments[10]));
    QVERIFY(QFile::exists(output));
}

void TestDownloadJob::taken_names_get_a_counter()
{
    // Both names are taken, one by a file and one by a folder, since a folder blocks a name just
    // as well. The counter therefore passes over "Clip (1).mp4" and the job gets "Clip (2).mp4".
    QFile taken(target("Clip.mp4"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("an earlier download");
    taken.close();
    QVERIFY(QDir(resources->target_folder()).mkdir("Clip (1).mp4"));

    start("fake://name/Clip.mp4");
    QTRY_VERIFY(recorders.back()->done);
    QCOMPARE(recorders.back()->states, QStringList{"completed"});
    QCOMPARE(download_arguments().at(8), target("Clip (2).mp4"));
    QVERIFY(QFile::exists(target("Clip (2).mp4")));
    // The same file is opened again to show that the earlier download was left as it was and not
    // written over.
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("an earlier download"));
}

void TestDownloadJob::percent_in_the_title_reaches_the_tool_escaped()
{
    // yt-dlp reads the output path as a template, where %(id)s would be replaced by the video's
    // id. The job doubles the percent sign, so "100%(id)s x.mp4" is passed as "100%%(id)s x.mp4"
    // and comes out of the template as the title again.
    start("fake://name/100%(id)s x.mp4");
    QTRY_VERIFY(recorders.back()->done);
    QCOMPARE(recorders.back()->states, QStringList{"completed"});
    QCOMPARE(download_arguments().at(8), target("100%%(id)s x.mp4"));
    // The tool, reading the template, writes exactly the name we checked.
    QVERIFY(QFile::exists(target("100%(id)s x.mp4")));
}

void TestDownloadJob::windows_names_reach_the_tool_as_chosen_data()
{
    QTest::addColumn<QString>("title"); // what the query prints
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("chosen");
    // Characters that Windows does not allow in a name each become an underscore: the colon and
    // the question mark of "a:b?.mp4" give "a_b_.mp4".
    QTest::newRow("refused characters") << "a:b?.mp4" << "" << "a_b_.mp4";
    // NUL is a device name on Windows whatever extension follows it, so the underscore has to go
    // on the stem and not at the end of the name.
    QTest::newRow("reserved stem") << "nul.mp4" << "" << "nul_.mp4";
    // Windows drops a point at the end of a name; keeping it would have the job wait for a file
    // under a name that cannot exist there.
    QTest::newRow("trailing point") << "Clip." << "" << "Clip";
    // Names that differ only in case are the same file under Windows' rules, so "Talk.mp4" takes
    // "talk.mp4" and the counter is used. The title keeps its own lower case.
    QTest::newRow("other case taken") << "talk.mp4" << "Talk.mp4" << "talk (1).mp4";
    // A percent sign is allowed in a Windows name and stays, while the colon is replaced. The sign
    // still has to be doubled for the tool, so the two changes are tested together.
    QTest::newRow("percent and refused character") << "100%:x.mp4" << "" << "100%_x.mp4";
}

// Under Windows' rules the name the query printed may change; the run is
// still told the whole path it was given, and writes exactly that file.
void TestDownloadJob::windows_names_reach_the_tool_as_chosen()
{
    QFETCH(QString, title);
    QFETCH(QString, existing);
    QFETCH(QString, chosen);
    if (!existing.isEmpty()) {
        // Leaving the block closes the file, which stays behind empty; it is there to hold the
        // name before the job looks for a free one.
        QFile taken(target(existing));
        QVERIFY(taken.open(QIODevice::WriteOnly));
    }
    // Built by hand because start() leaves the file name rules at their default. As the rules are
    // an input of the job, Windows' naming is tested on every platform.
    JobInputs inputs{"fake://name/" + title, "1080p", resources->target_folder()};
    inputs.file_name_rules = FileNameRules::windows();
    jobs.push_back(std::make_unique<DownloadJob>(std::move(inputs), resources->tool()));
    recorders.push_back(std::make_unique<JobRecorder>(*jobs.back()));
    jobs.back()->start();
    QTRY_VERIFY(recorders.back()->done);
    QCOMPARE(recorders.back()->states, QStringList{"completed"});
    QCOMPARE(recorders.back()->outcome.output_path, target(chosen));
    // The tool gets the chosen path as a template, so every percent sign in it is doubled:
    // "100%_x.mp4" goes out as "100%%_x.mp4", while the path reported in the outcome has the
    // single sign.
    QCOMPARE(download_arguments().at(8), target(chosen).replace("%", "%%"));
    // The complete content of the folder is compared, so a file written under the unchanged title,
    // or a part left behind, would show. Both lists are sorted, since the existing name may come
    // before or after the chosen one.
    QStringList expected{chosen};
    if (!existing.isEmpty())
        expected << existing;
    expected.sort();
    QCOMPARE(QDir(resources->target_folder()).entryList(QDir::Files, QDir::Name), expected);
}

void TestDownloadJob::mp3_job_is_named_after_its_extraction()
{
    // The query answers with song.webm, but the file that remains after the extraction is an mp3.
    // It is therefore song.mp3 that has to be free, and as it is taken the job moves on to "song
    // (1).mp3".
    QFile taken(target("song.mp3"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    start("fake://name/song.webm", "mp3");
    QTRY_VERIFY(recorders.back()->done);
    QCOMPARE(recorders.back()->states, QStringList{"completed"});
    // An mp3 job picks no video format and merges nothing; it asks for the audio to be extracted.
    // With fewer options before it the output path is at index 7 here, not at 8 as for a video.
    QCOMPARE(download_arguments().mid(0, 9),
             (QStringList{"--no-playlist", "--playlist-items", "1", "--extract-audio", "--audio-format", "mp3", "--output",
                          target("song (1).mp3"), "--load-info-json"}));
}

void TestDownloadJob::lines_separated_by_cr_arrive_one_by_one()
{
    // A tool that redraws its progress ends those lines with a carriage return alone. Were only
    // line feeds taken as ends, the three percentages would arrive as one long line, and too late
    // to move a progress bar.
    start("fake://cr-progress");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.statuses.mid(1),
             (QStringList{"[info] Downloading 1 format(s): 22", "[download]  10.5% of 2MiB",
                          "[download]  20.0% of 2MiB", "[download]  30.25% of 2MiB", "state: completed"}));
    QCOMPARE(said.progress, (QList<double>{10.5, 20.0, 30.25}));
}

void TestDownloadJob::undecodable_output_does_not_fail_the_job()
{
    start("fake://bad-bytes");
    const JobRecorder& said = *recorders.back();
    QTRY_COMPARE(said.states, QStringList{"completed"});
    // Bytes that are not valid UTF-8 come through as U+FFFD, the replacement character, and the
    // rest of the line is kept. The percentage before them is still read, so progress goes on.
    QVERIFY(said.statuses.contains(QString::fromUtf16(u"[download]  50.0% of 1MiB caf\uFFFD \uFFFD")));
    QCOMPARE(said.progress, QList<double>{50.0});
}

// The title goes from the tool's JSON to the name the file gets and back
// through the tool's output, into a folder named in more than one script.
void TestDownloadJob::non_ascii_title_and_folder_come_through()
{
    // The names are written as escapes, so what the test compares does not depend on the encoding
    // the compiler takes the source to be in.
    const QString folder = resources->file(QString::fromUtf16(u"Vid\u00e9os \u65e5\u672c"));
    QVERIFY(QDir().mkpath(folder));
    const QString title = QString::fromUtf16(u"Caf\u00e9 \u00f1 \u6771\u4eac \u0416.mp4");
    // start() always downloads into the resource directory's target folder; this job needs a
    // folder of its own, so it is put together here.
    jobs.push_back(std::make_unique<DownloadJob>(JobInputs{"fake://name/" + title, "1080p", folder}, resources->tool()));
    recorders.push_back(std::make_unique<JobRecorder>(*jobs.back()));
    jobs.back()->start();
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"completed"});

    const QString output = QDir::toNativeSeparators(QDir(folder).filePath(title));
    QCOMPARE(said.outcome.output_path, output);
    QVERIFY(said.statuses.contains("[info] " + title + ": Downloading 1 format(s): 0"));
    QVERIFY(said.statuses.contains("[download] Destination: " + output));
    QCOMPARE(download_arguments().at(8), output);
    // The fake tool writes the address it was given into the file. Reading that back shows that
    // the title also survived the way into the tool's arguments, not only the way out through its
    // output.
    QCOMPARE(read_file(output), ("downloaded from fake://name/" + title + "\n").toUtf8());
}

// yt-dlp on Windows writes into a pipe in the ANSI code page unless told
// otherwise; what it is told there, and that Linux is left as it was.
void TestDownloadJob::tools_are_told_to_write_utf8()
{
    QProcess process;
    // The process is set up the way the job's tools are but not started; what it would be given
    // can be read from its environment.
    prepare_tool_process(process, resources->tool(), {"--version"});
    const QProcessEnvironment environment = process.processEnvironment();
#ifdef Q_OS_WIN
    QCOMPARE(environment.value("PYTHONIOENCODING"), QString("utf-8"));
    QCOMPARE(environment.value("PYTHONUTF8"), QString("1"));
#else
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // The default "unset" tells a variable that is missing from one that is set but empty, so the
    // comparison would notice either being added or removed.
    for (const char* name : {"PYTHONIOENCODING", "PYTHONUTF8"})
        QCOMPARE(environment.value(name, "unset"), system.value(name, "unset"));
#endif
}

void TestDownloadJob::failing_query_shows_the_tool_error()
{
    start("fake://fail-query");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    // A query's error output is not passed on as statuses; it is gathered and becomes the reason
    // of the failure, the warning included. A failed download run names its last error line only.
    QCOMPARE(said.statuses.mid(1), QStringList{"state: failed"});
    QCOMPARE(said.outcome.failure, FailureKind::QueryFailed);
    QCOMPARE(said.outcome.reason, QString("WARNING: something odd\n"
                                          "ERROR: [generic] Unable to download webpage: refused"));
    // The second run depends on what the first one extracted, so a failed query must end the job
    // before any download run begins.
    QVERIFY(!QFile::exists(resources->file("download-args.txt")));
}

void TestDownloadJob::failing_download_shows_failed()
{
    // The run ends with an error code but writes no error line, so the job fails with an empty
    // reason. The output path is known all the same, because the name was chosen after the query
    // and before the run.
    start("fake://exit-nonzero");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.failure, FailureKind::DownloadFailed);
    QCOMPARE(said.outcome.reason, QString());
    QCOMPARE(said.outcome.output_path, target("exit-nonzero.mp4"));
}

void TestDownloadJob::blank_url_starts_a_job()
{
    // The address is neither trimmed nor checked beforehand: the three blanks reach the tool as
    // its last argument, and the tool's own complaint becomes the reason.
    start("   ");
    QTRY_VERIFY(recorders.back()->done);
    QCOMPARE(recorders.back()->outcome.failure, FailureKind::QueryFailed);
    QCOMPARE(recorders.back()->outcome.reason, QString("ERROR: '   ' is not a valid URL"));
    QCOMPARE(read_lines(resources->file("query-args.txt")).last(), QString("   "));
}

void TestDownloadJob::tool_trouble_is_reported_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<FailureKind>("failure");
    QTest::addColumn<bool>("has_reason");
    // A tool that is not there needs no further reason. One that is there but cannot be started is
    // another kind of failure, and it carries the system's explanation.
    QTest::newRow("missing") << false << FailureKind::ToolMissing << false;
    QTest::newRow("not executable") << true << FailureKind::ToolNotStarted << true;
}

void TestDownloadJob::tool_trouble_is_reported()
{
    QFETCH(bool, present);
    QFETCH(FailureKind, failure);
    QFETCH(bool, has_reason);
    // With the fake tool gone, the row "not executable" puts an ordinary file under the same name.
    // It is found, so it does not count as missing, but it cannot be run.
    QVERIFY(QFile::remove(resources->tool()));
    if (present)
        resources->touch(QFileInfo(resources->tool()).fileName());

    start("fake://name/Clip.mp4");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.failure, failure);
    QCOMPARE(!said.outcome.reason.isEmpty(), has_reason);
    // A tool that never ran cannot have failed for its age.
    QCOMPARE(said.outcome.stale_tool_version, QString());
}

void TestDownloadJob::cancel_during_query_ends_it()
{
    DownloadJob& job = start("fake://wait-query");
    const JobRecorder& said = *recorders.back();
    QTRY_COMPARE(said.statuses, QStringList{"Determining filename..."});
    // The status appears before the query's process has got going, so the file with its number is
    // waited for as well. A cancel sent any earlier would test a job with no process to end.
    QTRY_COMPARE(read_lines(resources->file("query-pid.txt")).size(), 1);
    const qint64 query = read_lines(resources->file("query-pid.txt")).first().toLongLong();
    QVERIFY(process_alive(query));

    QVERIFY(job.cancel());
    // The state and the end of the process are waited for one after the other, as the job may
    // report the cancel before the process is gone.
    QTRY_COMPARE(said.states, QStringList{"canceled"});
    QTRY_VERIFY(!process_alive(query));
    QVERIFY(wait_for_workers());
    // Runs the event loop a little longer, so that a report already queued by the worker would be
    // delivered. Comparing at once could pass merely because a late status had not arrived yet.
    QTest::qWait(50);
    QCOMPARE(said.statuses, (QStringList{"Determining filename...", "state: canceled"}));
    QVERIFY(!QFile::exists(resources->file("download-args.txt"))); // no download run
    QVERIFY(QDir(resources->target_folder()).isEmpty());
}

void TestDownloadJob::extracted_information_is_removed_data()
{
    // One row for each way a job can end after its download run has begun. The state is both what
    // is expected and what tells the test to cancel.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("state");
    QTest::newRow("completed") << "fake://name/Clip.mp4" << "completed";
    QTest::newRow("failed") << "fake://exit-nonzero" << "failed";
    QTest::newRow("canceled") << "fake://hang" << "canceled";
}

void TestDownloadJob::extracted_information_is_removed()
{
    QFETCH(QString, url);
    QFETCH(QString, state);
    // The folder is the test's own on Linux; on Windows it is the user's
    // (QStandardPaths::RuntimeLocation is the profile folder there), where
    // a program that was ended mid-job may have left its files.
    const QStringList before = QDir(InfoFile::directory()).entryList(QDir::Files);
    DownloadJob& job = start(url);
    const JobRecorder& said = *recorders.back();
    // The arguments can be read only once the download run has recorded them. In the row that is
    // canceled the tool hangs, so the job is still running at this point; in the others it may
    // have ended already.
    QTRY_VERIFY(said.statuses.size() >= 2 && QFile::exists(resources->file("download-args.txt")));
    const QStringList arguments = download_arguments();
    // The option is the last but one argument, which makes the last one the path of the
    // information file. The check further down relies on that.
    QCOMPARE(arguments.at(arguments.size() - 2), QString("--load-info-json"));
    if (state == "canceled")
        QVERIFY(job.cancel());
    QTRY_COMPARE(said.states, QStringList{state});
    // The files are looked for only when the worker is done, since a canceled job can report its
    // state while the worker is still tidying up.
    QVERIFY(wait_for_workers());
    QVERIFY(!QFile::exists(arguments.last()));
    QCOMPARE(QDir(InfoFile::directory()).entryList(QDir::Files), before);
}

void TestDownloadJob::leftovers_of_ended_processes_are_removed_data()
{
    QTest::addColumn<QString>("kind"); // "info" (InfoFile), "cookies" (CookiesCopy)
    QTest::addColumn<QString>("how");  // the kind's folder: own, link, other (another user's), 0777
    QTest::addColumn<bool>("swept");
    // Every kind is swept alike: only in a folder of the user's own.
    for (const char* kind : {"info", "cookies"}) {
        // A folder of the user's own is swept even when it was open to everyone, because its mode
        // can be put right first. A link, or a folder that belongs to someone else, is left alone
        // with everything in it.
        QTest::addRow("%s: own folder", kind) << kind << "own" << true;
        QTest::addRow("%s: folder open to everyone: closed", kind) << kind << "0777" << true;
        QTest::addRow("%s: folder is a link", kind) << kind << "link" << false;
        QTest::addRow("%s: folder is another user's", kind) << kind << "other" << false;
    }
}

// What jobs of a program that ended left behind goes at the next start, of
// either kind, and only from a folder of the user's own; the files of a copy
// still running, and files not named for a process, stay.
void TestDownloadJob::leftovers_of_ended_processes_are_removed()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(bool, swept);
    const bool info = kind == "info";
    const PrivateFileKind& files = info ? InfoFile::kind : CookiesCopy::kind;
    const QString directory = info ? InfoFile::directory() : CookiesCopy::directory();
    QCOMPARE(directory, files.directory());
    // Where the files lie: in the folder, or where the link in its place leads.
    QString planted = directory;
#ifdef Q_OS_WIN
    if (how != "own")
        QSKIP("POSIX only: on Windows the verdicts on a folder are tested in tst_job_logic");
    QVERIFY(make_private_directory(directory));
#else
    // Only root may give a folder to another user, so this row runs where the tests run as root
    // and is skipped elsewhere.
    if (how == "other" && ::geteuid() != 0)
        QSKIP("making a folder of another user needs root");
    // The folder the link leads to is private and the user's own, so the refusal can come only
    // from the link. The parent has to exist first, and the kind's folder itself must not, or the
    // link could not take its place.
    if (how == "link") {
        planted = resources->file("elsewhere");
        QVERIFY(make_private_directory(planted));
        QVERIFY(make_private_directory(QFileInfo(directory).path()));
        QVERIFY(QFile::link(planted, directory));
    } else {
        QVERIFY(make_private_directory(directory));
        if (how == "0777")
            QCOMPARE(::chmod(QFile::encodeName(directory).constData(), 0777), 0);
    }
#endif

    // A number is needed that surely belonged to a process and no longer does, so one is started
    // and awaited. It has to be read before the wait, because QProcess gives 0 once the process
    // has finished.
    QProcess ended;
    ended.start(resources->tool(), {}); // the stand-in ends at once without arguments
    QVERIFY(ended.waitForStarted());
    const qint64 ended_pid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QDir folder(planted);
    const QString running_pid = QString::number(QCoreApplication::applicationPid());
    // A private file is named for the process that made it, followed by a dash, six letters and
    // the suffix of its kind. The five files differ in one respect each, so each shows a separate
    // rule of the sweep.
    const QString left = folder.filePath(QString::number(ended_pid) + "-abcdef" + files.suffix);
    const QString in_use = folder.filePath(running_pid + "-abcdef" + files.suffix);
    // There is no process number before the dash, so nothing says that its maker has ended.
    const QString not_of_a_process = folder.filePath("notes-abcdef" + files.suffix);
    const QString of_another_kind =
        folder.filePath(QString::number(ended_pid) + "-abcdef" + (info ? CookiesCopy::kind : InfoFile::kind).suffix);
    // Left by a program that ended, but still held by the tool it lent the
    // file to, which goes on: its process id alone does not say it is free.
    const QString held = folder.filePath(QString::number(ended_pid) + "-ghijkl" + files.suffix);
    for (const QString& path : {left, in_use, not_of_a_process, of_another_kind, held}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The hold is taken once the file exists and kept through the first sweep. It plays the part
    // of a tool that is still using the file after the program that lent it has ended.
    std::unique_ptr<WriterHold> hold = WriterHold::take(held);
    QVERIFY(hold);
#ifndef Q_OS_WIN
    if (how == "other")
        QCOMPARE(::chown(QFile::encodeName(directory).constData(), 4242, 4242), 0);
#endif

    // Calls the sweep of the kind this row is about, so the same checks serve both.
    const auto sweep = [info] {
        if (info)
            InfoFile::remove_leftovers();
        else
            CookiesCopy::remove_leftovers();
    };
    // Where the folder may be swept, one file goes: the one whose process has ended, which has
    // this kind's suffix and is held by nobody. The other four stay, and where the folder may not
    // be swept all five do.
    sweep();
    QCOMPARE(QFile::exists(left), !swept);
    QVERIFY(QFile::exists(in_use));
    QVERIFY(QFile::exists(not_of_a_process));
    QVERIFY(QFile::exists(of_another_kind));
    QVERIFY(QFile::exists(held));
    // Nothing but the hold changes between the two sweeps. That the file goes now shows that the
    // hold was what kept it before.
    hold.reset();
    sweep();
    QCOMPARE(QFile::exists(held), !swept);
#ifndef Q_OS_WIN
    // lstat() looks at the link itself, where stat() would follow it and report on the folder
    // behind. The mode must have been narrowed from 0777 to 0700, and a link must still be a link
    // and not have been replaced by a folder.
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(directory).constData(), &status), 0);
    if (how == "0777")
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
    else if (how == "link")
        QVERIFY(S_ISLNK(status.st_mode));
#endif
    // Removes by hand what the sweep has to leave, which includes files in the folder the link
    // leads to.
    for (const QString& path : {left, in_use, not_of_a_process, of_another_kind, held})
        QFile::remove(path);
}

void TestDownloadJob::private_files_are_made_only_in_a_folder_of_our_own_data()
{
    QTest::addColumn<QString>("kind"); // "info" (InfoFile), "cookies" (CookiesCopy)
    QTest::addColumn<QString>("how");  // the kind's folder: own, link
    QTest::addColumn<bool>("made");
    for (const char* kind : {"info", "cookies"}) {
        QTest::addRow("%s: own folder", kind) << kind << "own" << true;
        QTest::addRow("%s: folder is a link", kind) << kind << "link" << false;
    }
}

// Both kinds of private file are made the same way: owner-only, named for
// this process, in a folder of the user's own alone, gone with the object.
void TestDownloadJob::private_files_are_made_only_in_a_folder_of_our_own()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(bool, made);
#ifdef Q_OS_WIN
    if (how == "link")
        QSKIP("POSIX only: on Windows the verdicts on a folder are tested in tst_job_logic");
#endif
    const bool info = kind == "info";
    const QString directory = info ? InfoFile::directory() : CookiesCopy::directory();
    const QString elsewhere = resources->file("elsewhere");
    // Private and the user's own, so that in the row with the link nothing but the link can be the
    // cause of the refusal.
    QVERIFY(make_private_directory(elsewhere));
    if (how == "link") {
        QVERIFY(make_private_directory(QFileInfo(directory).path()));
        QVERIFY(QFile::link(elsewhere, directory));
    }
    const QByteArray content = "# Netscape HTTP Cookie File\n";
    const QString mine = resources->file("cookies.txt");
    QVERIFY(write_file(mine, content));

    QString path;
    {
        // One of the two is filled, according to the kind. The block ends their lives, and with
        // them the file; the path is kept outside so that its absence can be checked afterwards.
        std::optional<InfoFile> info_file;
        std::optional<CookiesCopy> cookies_copy;
        if (info) {
            // The information file is given its content, while the copy of the cookies is given a
            // path to read from. The test stores the same bytes at that path, so one comparison of
            // the content serves both.
            info_file.emplace(content);
            path = info_file->path();
        } else {
            cookies_copy.emplace(mine);
            path = cookies_copy->path();
            const QString refused = "no private folder to copy it to: " + directory + " is a symbolic link";
            QCOMPARE(cookies_copy->problem(), made ? QString() : refused);
        }
        // Checked while the object is still alive: a file written through the link and removed
        // again later would be noticed here but not after the block.
        QCOMPARE(entries(elsewhere), QStringList());
        QCOMPARE(path.isEmpty(), !made);
        // When the folder is refused there is no file and the path is empty, so the checks of
        // name, content and mode apply only to the rows where one was made.
        if (made) {
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(directory).absoluteFilePath());
            // The number at the front is what the removal of leftovers goes by; without it a file
            // left by a program that ended could not be told from others.
            QVERIFY2(QFileInfo(path).fileName().startsWith(QString::number(QCoreApplication::applicationPid()) + '-'),
                     qPrintable(path));
            QCOMPARE(read_file(path), content);
#ifndef Q_OS_WIN
            // Neither the group nor anyone else may read or write the file. The owner's own bits
            // are left out of the comparison.
            const QFile::Permissions others =
                QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
            QCOMPARE(QFileInfo(path).permissions() & others, QFile::Permissions());
#endif
        }
    }
    // The second half matters only where a file was made: it must have gone together with the
    // object that owned it.
    QVERIFY(path.isEmpty() || !QFile::exists(path));
    QCOMPARE(entries(elsewhere), QStringList());
}

void TestDownloadJob::tool_without_load_info_json_downloads_from_the_address()
{
    start("fake://no-info-json/Old.mp4");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"completed"});
    // The output path is at index 8 as in other video downloads, but "--" and the address follow
    // it instead of --load-info-json. The tool is asked to extract everything again, which costs
    // time but lets an older yt-dlp do the download.
    QCOMPARE(download_arguments().mid(8), (QStringList{target("Old.mp4"), "--", "fake://no-info-json/Old.mp4"}));
    QVERIFY(QFile::exists(target("Old.mp4")));
}

void TestDownloadJob::failed_run_names_its_last_error_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    // The number at the end of the address is how many error lines the run writes. With 3 the last
    // one, "failure number 3", is the reason; with 0 there is nothing to name and the reason stays
    // empty.
    QTest::newRow("several") << "fake://error-lines/3" << "ERROR: failure number 3";
    QTest::newRow("one") << "fake://error-lines/1" << "ERROR: failure number 1";
    QTest::newRow("none") << "fake://error-lines/0" << "";
}

void TestDownloadJob::failed_run_names_its_last_error()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    start(url);
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.failure, FailureKind::DownloadFailed);
    QCOMPARE(said.outcome.reason, reason);
    // While the run goes on, its errors are not shown.
    QVERIFY(said.statuses.filter("ERROR:").size() <= 1);
}

void TestDownloadJob::stale_tool_is_named_after_a_failure_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("version");
    QTest::addColumn<FailureKind>("failure");
    QTest::addColumn<QString>("stale_version");
    // The old version is a fixed date, which only gets older, while the recent one is counted back
    // ten days from today. A fixed recent date would turn stale with time and break the test.
    const QString old = "2023.03.04";
    const QString recent = QDate::currentDate().addDays(-10).toString("yyyy.MM.dd");
    QTest::newRow("old, query fails") << "fake://fail-query" << old << FailureKind::QueryFailed << old;
    QTest::newRow("old, run fails") << "fake://exit-nonzero" << old << FailureKind::DownloadFailed << old;
    QTest::newRow("old, run fails with a reason")
        << "fake://error-lines/2" << old << FailureKind::DownloadFailed << old;
    QTest::newRow("recent") << "fake://fail-query" << recent << FailureKind::QueryFailed << "";
    // With no version to go by, the job must not call the tool stale; it reports the failure
    // alone.
    QTest::newRow("no answer") << "fake://fail-query" << "" << FailureKind::QueryFailed << "";
}

void TestDownloadJob::stale_tool_is_named_after_a_failure()
{
    QFETCH(QString, url);
    QFETCH(QString, version);
    QFETCH(FailureKind, failure);
    QFETCH(QString, stale_version);
    // An empty version leaves the file out, so the fake tool has no answer to give. Otherwise the
    // file is flushed and closed at the end of the block, before the job starts and can ask for
    // it.
    if (!version.isEmpty()) {
        QFile answer(resources->file("version.txt"));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        answer.write(version.toUtf8() + "\n");
    }
    start(url);
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.failure, failure);
    QCOMPARE(said.outcome.stale_tool_version, stale_version);
}

void TestDownloadJob::cancel_during_run_ends_the_tool_and_its_child()
{
    DownloadJob& job = start("fake://hang");
    const JobRecorder& said = *recorders.back();
    // This progress line comes when the run is well under way, with the tool and its child both
    // started. Canceling sooner might find no child to end.
    QTRY_VERIFY(said.last_status().startsWith("[download]   5.0%"));
    // The first number is the tool's and the second its child's. Both are checked to be alive
    // before the cancel, or their absence afterwards would prove nothing.
    const QStringList pids = read_lines(resources->file("pids.txt"));
    QCOMPARE(pids.size(), 2);
    QVERIFY(process_alive(pids[0].toLongLong()) && process_alive(pids[1].toLongLong()));

    QVERIFY(job.cancel());
    QTRY_COMPARE(said.states, QStringList{"canceled"});
    // An end takes a moment to be carried out, so each process is waited for on its own. If one
    // stays, the message shows the state it was in.
    QTRY_VERIFY2(!process_alive(pids[0].toLongLong()), qPrintable(process_state(pids[0])));
    QTRY_VERIFY2(!process_alive(pids[1].toLongLong()), qPrintable(process_state(pids[1])));

    QVERIFY(wait_for_workers());
    QTest::qWait(50);
    QCOMPARE(said.last_status(), QString("state: canceled"));
    QCOMPARE(said.states, QStringList{"canceled"});
    // A job that has ended has nothing to cancel and answers false, in contrast to the true of the
    // first call.
    QVERIFY(!job.cancel()); // nothing left to end
}

void TestDownloadJob::output_after_cancel_is_not_heard()
{
    // This tool writes one more line when it is told to end. The line is produced after the
    // cancel, and the job must drop it, or the window would show a canceled download still at
    // work.
    DownloadJob& job = start("fake://term-chatter");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.last_status().startsWith("[download]   5.0%"));
    QVERIFY(job.cancel());
    QTRY_COMPARE(said.states, QStringList{"canceled"});
    QVERIFY(wait_for_workers());
    QTest::qWait(50);
    QCOMPARE(said.last_status(), QString("state: canceled"));
    QVERIFY(!said.statuses.contains("[download] still writing after the cancel"));
}

// On Windows a tool's job is closed once the tool has ended, which ends
// whatever it left behind: nothing the job started outlives it, and no
// job's handle is kept.
void TestDownloadJob::what_an_ended_tool_left_running_ends_with_it()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: on POSIX what a tool left running in its process group is left alone");
#endif
    // The tool ends normally and leaves its child running, so the job completes; the child must
    // then be ended without any cancel.
    start("fake://leave-child");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"completed"});
    const QStringList pids = read_lines(resources->file("pids.txt"));
    QCOMPARE(pids.size(), 2);
    // The child's end follows the tool's and may take a moment, hence the waiting check. The tool
    // itself must be gone already, because its end is what let the job complete.
    QTRY_VERIFY2(!process_alive(pids[1].toLongLong()), qPrintable(process_state(pids[1])));
    QVERIFY(!process_alive(pids[0].toLongLong()));
}

void TestDownloadJob::new_job_after_cancel_is_not_disturbed()
{
    // The first tool writes on after it is told to end, so its worker may still be hearing output
    // while the second job starts. There is deliberately no wait for the workers in between.
    DownloadJob& first = start("fake://term-chatter");
    QTRY_VERIFY(recorders.back()->last_status().startsWith("[download]   5.0%"));
    QVERIFY(first.cancel());
    QTRY_COMPARE(recorders.back()->states, QStringList{"canceled"});

    start("fake://name/second.mp4");
    QTRY_VERIFY(recorders.back()->done);
    QCOMPARE(recorders.back()->states, QStringList{"completed"});
    QVERIFY(wait_for_workers());
    // The first recorder is at the front and the second at the back. Once all workers are done the
    // first must still have its single end state, with nothing from its own late worker or from
    // the second job added.
    QCOMPARE(recorders.front()->states, QStringList{"canceled"});
}

void TestDownloadJob::destroying_the_job_mid_run_is_safe()
{
    start("fake://hang");
    QTRY_VERIFY(recorders.back()->last_status().startsWith("[download]   5.0%"));
    // Read while the resources still tell which processes belong to this job; after the job is
    // destroyed the numbers are the only way to reach them.
    const QStringList pids = read_lines(resources->file("pids.txt"));
    recorders.clear();
    jobs.clear(); // the worker goes on with nobody to report to
    // Destroying the job does not end its tool. The test then does it by hand, as the hanging tool
    // would otherwise keep the worker, and the wait below, from finishing.
    QVERIFY(process_alive(pids[0].toLongLong()));
    end_processes(pids);
    QVERIFY(wait_for_workers());
}

void TestDownloadJob::state_names_convert_both_ways()
{
    // Each state must come back from its own name, so two states sharing a name or one without a
    // way back would fail.
    for (const JobState state : {JobState::Downloading, JobState::Completed, JobState::Failed, JobState::Canceled})
        QCOMPARE(state_from_name(state_name(state)), std::optional<JobState>(state));
    QCOMPARE(state_name(JobState::Canceled), QString("canceled"));
    // The match is exact: another spelling, no text at all, a capital letter or a trailing blank
    // gives no state, and not some default.
    for (const char* unknown : {"cancelled", "", "Completed", "completed "})
        QVERIFY2(!state_from_name(QString::fromLatin1(unknown)), unknown);
}

// yt-dlp reads a yt-dlp.conf from the folder it runs in: not the folder the
// program was started from (here the resource folder), nor the tool's own,
// but a private folder of the program's. And what it starts by name is
// looked for in absolute PATH entries only.
void TestDownloadJob::tools_run_in_a_private_folder_with_absolute_path_entries()
{
    const QByteArray saved_path = qgetenv("PATH");
    const char separator = QDir::listSeparator().toLatin1();
    // Puts three entries before the saved ones that are not absolute: ".", "bin" and an empty one,
    // which POSIX takes for the current folder. On Linux the value starts with ".:bin::". None of
    // the three may reach the tool.
    const ScopedEnvironment path("PATH", QByteArray(".") + separator + "bin" + separator + separator + saved_path);
    // The relative entries would lead into the resource folder, and so would a tool that was
    // simply started where the program is. The test means something only while this holds.
    QCOMPARE(QDir::currentPath(), resources->path());

    start("fake://name/Clip.mp4");
    QTRY_VERIFY(recorders.back()->done);
    QCOMPARE(recorders.back()->states, QStringList{"completed"});
    const QStringList seen = read_lines(resources->file("run-environment.txt"));
    // The fake tool records two lines, the folder it ran in and the PATH it was given.
    QCOMPARE(seen.size(), 2);
    const QString work = private_runtime_directory("work");
    QCOMPARE(seen.at(0), QDir::toNativeSeparators(work));
#ifndef Q_OS_WIN
    QCOMPARE(work, qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quarn-downloader/work");
    // Qt reports the current user's rights beside the owner's. The former are masked out, so what
    // is left must be the owner's three rights and nothing for the group or others.
    QCOMPARE(QFileInfo(work).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    const QStringList entries = seen.at(1).split(separator);
    QVERIFY(!entries.isEmpty());
    for (const QString& entry : entries)
        QVERIFY2(QDir::isAbsolutePath(entry), qPrintable(seen.at(1)));
    // The remaining entries are the user's own, complete and in their order, since the order
    // decides which program of a name is found first.
    QCOMPARE(entries, QString::fromLocal8Bit(saved_path).split(separator, Qt::SkipEmptyParts));
}

void TestDownloadJob::private_folders_that_are_not_safe_are_not_used_data()
{
    QTest::addColumn<QString>("folder"); // below $XDG_RUNTIME_DIR/quarn-downloader; "." for that one
    QTest::addColumn<QString>("how");    // link, other (another user's), 0777
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("from_info_file"); // the download ran from what the query extracted

    // No tool is started without a safe folder to run in, so a link or a foreign owner here fails
    // the job. A folder that is merely too open belongs to the user and is closed and used.
    QTest::newRow("the folder the tools run in is a link") << "work" << "link" << "failed" << false;
    QTest::newRow("the folder the tools run in is another user's") << "work" << "other" << "failed" << false;
    QTest::newRow("quarn-downloader/ is a link") << "." << "link" << "failed" << false;
    QTest::newRow("the folder the tools run in is open to everyone: closed")
        << "work" << "0777" << "completed" << true;
    // A download can do without the extracted information: it completes, but asks the site again
    // by address, so --load-info-json is expected to be absent.
    QTest::newRow("the extracted information's folder is a link") << "extracted" << "link" << "completed" << false;
    QTest::newRow("the extracted information's folder is another user's")
        << "extracted" << "other" << "completed" << false;
    QTest::newRow("the extracted information's folder is open to everyone: closed")
        << "extracted" << "0777" << "completed" << true;
    // Losing the reservations does not change how the download is run, so these rows complete from
    // the information file as usual.
    QTest::newRow("the reservations' folder is a link") << "reservations" << "link" << "completed" << true;
    QTest::newRow("the reservations' folder is another user's") << "reservations" << "other" << "completed" << true;
    QTest::newRow("the reservations' folder is open to everyone: closed")
        << "reservations" << "0777" << "completed" << true;
}

// The program's private folders, made beforehand by someone else or
// pointing elsewhere: nothing is written there, and no tool runs there.
// Where a download can do without the folder, it does; without a safe
// folder to run in, it is refused with the folder's name, the tool never
// started.
void TestDownloadJob::private_folders_that_are_not_safe_are_not_used()
{
    QFETCH(QString, folder);
    QFETCH(QString, how);
    QFETCH(QString, state);
    QFETCH(bool, from_info_file);
#ifdef Q_OS_WIN
    Q_UNUSED(from_info_file);
    QSKIP("POSIX only: links, owners and modes of the private folders are checked there; on Windows they "
          "lie in the user's own profile, closed to others by its access list");
#else
    if (how == "other" && ::geteuid() != 0)
        QSKIP("making a folder of another user needs root");

    const QString own = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quarn-downloader";
    // The point stands for the program's own folder. When that is a link, everything below it
    // would land elsewhere, so the folders inside it cannot be used either.
    const QString path = folder == "." ? own : own + '/' + folder;
    const QString elsewhere = resources->file("elsewhere");
    // Makes the parent but not the folder itself, which the lines below have to put there in the
    // form the row asks for.
    QVERIFY(QDir().mkpath(elsewhere) && QDir().mkpath(QFileInfo(path).path()));
    // Open to everyone, so that writing through the link would succeed. Finding the folder empty
    // at the end then means that nothing was tried. The mode is set separately because the
    // process's umask may narrow the one given at creation.
    QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
    if (how == "link") {
        QVERIFY(QFile::link(elsewhere, path));
    } else {
        QVERIFY(QDir().mkdir(path));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
        if (how == "other")
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
    }

    start("fake://name/Clip.mp4");
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QVERIFY(wait_for_workers());
    QCOMPARE(said.states, QStringList{state});
    if (state == "failed") {
        QCOMPARE(said.outcome.failure, FailureKind::ToolNotStarted);
        // The reason starts with the very path that was refused, so the user can find it. In the
        // row where the upper folder is the link, that is the upper folder and not the one below
        // it.
        const QString refused = how == "link" ? path + " is a symbolic link" : path + " belongs to another user";
        QVERIFY2(said.outcome.reason.startsWith(refused), qPrintable(said.outcome.reason));
        QVERIFY(!QFile::exists(resources->file("query-args.txt")));
    } else {
        QVERIFY(QFile::exists(target("Clip.mp4")));
        // Tells the two ways of completing apart: from the information file, or from the address
        // when there was no safe folder to keep that file in.
        QCOMPARE(download_arguments().contains("--load-info-json"), from_info_file);
    }
    // Nothing of ours was left where others could reach it.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    struct stat status {};
    // Looks at the link itself and not at what it leads to. A folder of the user's own must have
    // been narrowed to 0700, while another user's must still be 0777: this row runs as root, which
    // could have changed it, and must not have.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
    if (how == "0777")
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
    else if (how == "other")
        QCOMPARE(status.st_mode & 07777, mode_t(0777));
#endif
}

// A site that wanted a sign-in: both runs are given the browser's.
void TestDownloadJob::sign_in_goes_with_both_runs()
{
    const SignIn firefox{.browser = {"firefox", "Firefox", "/h/snap/firefox/common/.mozilla/firefox/a.default"}};
    start("fake://signin/bot", "1080p", firefox);
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"completed"});
    // The browser's key and the profile's folder are joined by a colon into one argument. It comes
    // first in both command lines, as the site may ask for the sign-in in the query and in the
    // download alike.
    const QStringList option{"--cookies-from-browser", "firefox:/h/snap/firefox/common/.mozilla/firefox/a.default"};
    QCOMPARE(read_lines(resources->file("query-args.txt")).mid(0, 2), option);
    QCOMPARE(download_arguments().mid(0, 2), option);
    QCOMPARE(said.outcome.sign_in, std::optional<SignIn>(firefox));
}

// yt-dlp writes its cookie jar back into the file it is given: it gets a
// copy of the user's, the user's alone to read, gone when the job ends.
void TestDownloadJob::cookies_file_is_lent_as_a_private_copy()
{
    QTemporaryDir home;
    const QString mine = QDir(home.path()).filePath("cookies.txt");
    const QByteArray cookies = "# Netscape HTTP Cookie File\n.youtube.com\tTRUE\t/\tTRUE\t0\tSID\tsecret-value-42\n";
    // The user's file is readable for the group and others, so the strict mode of the copy cannot
    // simply have been taken over from it.
    QVERIFY(write_file(mine, cookies, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    start("fake://signin/bot", "1080p", SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = mine});
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"completed"});

    // The tool may write to the file it was given; the user's own must be the same to the last
    // byte.
    QCOMPARE(read_file(mine), cookies);
    const QStringList query = read_lines(resources->file("query-args.txt"));
    const QStringList download = download_arguments();
    QCOMPARE(query.first(), QString("--cookies"));
    // Both runs get the same copy, so what the tool stored in its jar during the query is there
    // for the download.
    QCOMPARE(download.mid(0, 2), query.mid(0, 2));
    const QString copy = query.at(1);
    QVERIFY2(copy != mine && QFileInfo(copy).absolutePath() == private_runtime_directory("cookies"), qPrintable(copy));
#ifndef Q_OS_WIN
    // The mode was recorded by the fake tool while it had the copy, as the file no longer exists
    // when the job is done.
    QCOMPARE(read_lines(resources->file("cookies-mode.txt")), QStringList{"600"}); // no modes on Windows
#endif
    QVERIFY(!QFile::exists(copy));
    // The cookies never show, in a command line or anything said.
    QVERIFY(!(query + download).join(' ').contains("secret-value-42"));
    QVERIFY(!said.statuses.join(' ').contains("secret-value-42"));
}

void TestDownloadJob::without_a_runtime_folder_the_private_folders_are_the_users_own_data()
{
    QTest::addColumn<PlantedRuntime>("planted");
    QTest::newRow("a link to a folder open to everyone") << PlantedRuntime::Link;
    QTest::newRow("a folder open to everyone") << PlantedRuntime::OpenToAll;
    QTest::newRow("a file") << PlantedRuntime::File;
}

// Without $XDG_RUNTIME_DIR, Qt's runtime folder is TMPDIR/runtime-USER,
// which anyone may make first. The download goes on all the same: its tools
// run, its cookies are copied, its name is reserved and its extracted
// information kept in folders of the user's own, none of them there.
void TestDownloadJob::without_a_runtime_folder_the_private_folders_are_the_users_own()
{
    QFETCH(PlantedRuntime, planted);
#ifdef Q_OS_WIN
    Q_UNUSED(planted);
    QSKIP("POSIX only: Windows has no runtime folder, the private folders lie in the user's temporary folder");
#else
    const QString temporary = resources->file("tmp");
    const QString elsewhere = resources->file("elsewhere");
    QVERIFY(QDir().mkpath(temporary) && QDir().mkpath(elsewhere));
    QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
    const passwd* user = ::getpwuid(::geteuid());
    QVERIFY(user);
    // The path has to be the one Qt would take, which ends in the name of the effective user. The
    // local variable hides the class's folder of the same name for the rest of this test.
    const QString runtime = temporary + "/runtime-" + QString::fromLocal8Bit(user->pw_name);
    // Each case puts something at that path that is no private folder: a way to somewhere else, a
    // folder anyone can write to, or a file where no folder can be made.
    switch (planted) {
    case PlantedRuntime::Link:
        QVERIFY(QFile::link(elsewhere, runtime));
        break;
    case PlantedRuntime::OpenToAll:
        QVERIFY(QDir().mkdir(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
        break;
    case PlantedRuntime::File:
        QVERIFY(write_file(runtime, "in the way"));
        break;
    }
    // Both variables stay changed until the function returns. They have to be in place before a
    // private folder is asked for, because its path depends on them.
    const ScopedEnvironment runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment temporary_dir("TMPDIR", QFile::encodeName(temporary));

    const QString cache_own = qEnvironmentVariable("XDG_CACHE_HOME") + "/quarn-downloader/";
    // All four folders are asked for before a job runs, so a folder in the wrong place is named
    // here and does not merely show up later as a failed download.
    for (const char* name : {"work", "cookies", "reservations", "extracted"}) {
        const QString folder = private_runtime_directory(QString::fromLatin1(name));
        QVERIFY2(folder.startsWith(cache_own), qPrintable(folder));
        const FolderCheck check = check_own_folder(folder);
        QVERIFY2(check.usable(), qPrintable(check.message()));
    }

    QTemporaryDir home;
    const QString mine = QDir(home.path()).filePath("cookies.txt");
    QVERIFY(write_file(mine, "# Netscape HTTP Cookie File\n"));
    start("fake://signin/bot", "1080p", SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = mine});
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QVERIFY(wait_for_workers());
    QVERIFY2(said.states == QStringList{"completed"}, qPrintable(said.outcome.reason));
    QCOMPARE(read_lines(resources->file("run-environment.txt")).value(0), private_runtime_directory("work"));
    const QStringList download = download_arguments();
    // With a cookies file the first argument is --cookies and the second the path of the copy.
    // value() gives an empty string where an argument is missing, so a short list fails the
    // comparison and does not stop the program.
    QCOMPARE(QFileInfo(download.value(1)).absolutePath(), private_runtime_directory("cookies"));
    const qsizetype info = download.indexOf("--load-info-json");
    QVERIFY(info > 0);
    QCOMPARE(QFileInfo(download.value(info + 1)).absolutePath(), private_runtime_directory("extracted"));
    QVERIFY(QFileInfo(private_runtime_directory("reservations")).isDir());
    // Nothing may have been written through the link, nor into the open folder in Qt's place. In
    // the row with the file there is no folder to look into.
    QCOMPARE(entries(elsewhere), QStringList());
    if (planted == PlantedRuntime::OpenToAll)
        QCOMPARE(entries(runtime), QStringList());
#endif
}

void TestDownloadJob::unreadable_cookies_file_fails_the_job()
{
    start("fake://signin/bot", "1080p",
          SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = resources->file("no such cookies.txt")});
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.failure, FailureKind::CookiesUnreadable);
    // The wording comes from the system and may vary, so it is only required that there is one.
    QVERIFY(!said.outcome.reason.isEmpty());
    QVERIFY(!QFile::exists(resources->file("query-args.txt"))); // yt-dlp never ran
}

void TestDownloadJob::cookies_that_are_not_a_regular_file_are_refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("device") << "device";
    QTest::newRow("folder") << "folder";
}

// Reading a FIFO that nobody writes, or a device such as /dev/zero, would
// never end; the job must fail at once instead, before yt-dlp runs.
void TestDownloadJob::cookies_that_are_not_a_regular_file_are_refused()
{
    QFETCH(QString, kind);
    QString cookies = resources->file("cookies");
    if (kind == "fifo") {
#ifdef Q_OS_WIN
        QSKIP("no FIFOs on Windows");
#else
        // The user may read and write the FIFO, so it is refused for what it is and not for want
        // of permission.
        QCOMPARE(::mkfifo(QFile::encodeName(cookies).constData(), 0600), 0);
#endif
    } else if (kind == "device") {
#ifdef Q_OS_WIN
        QSKIP("no /dev on Windows");
#else
        cookies = "/dev/zero";
#endif
    } else {
        QVERIFY(QDir().mkdir(cookies));
    }
    start("fake://name/Clip.mp4", "1080p", SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = cookies});
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.failure, FailureKind::CookiesUnreadable);
    // All three kinds are refused with the same words, which shows that the kind of file is
    // checked before anything is read from it.
    QCOMPARE(said.outcome.reason, QString("it is not a regular file"));
    QVERIFY(!QFile::exists(resources->file("query-args.txt")));
    QVERIFY(wait_for_workers());
}

void TestDownloadJob::what_is_plainly_not_a_cookies_file_is_refused_before_the_tool_runs()
{
    const QString cookies = resources->file("cookies.json");
    // A regular, readable file with cookies in another format, as some browser extensions export
    // them. It gets past the check for the kind of file, so it is the content that must be found
    // wanting.
    QVERIFY(write_file(cookies, "[{\"domain\": \".example.com\", \"name\": \"SID\", \"value\": \"s3cret\"}]\n"));
    start("fake://name/Clip.mp4", "1080p", SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = cookies});
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.failure, FailureKind::CookiesUnreadable);
    QVERIFY2(said.outcome.reason.startsWith("it is not a cookies file in Netscape format"),
             qPrintable(said.outcome.reason));
    QVERIFY(!QFile::exists(resources->file("query-args.txt")));
    QVERIFY(wait_for_workers());
}

void TestDownloadJob::cookies_valued_as_the_tools_words_leave_the_progress_moving_data()
{
    // Each value also occurs in the lines the tool writes about its progress. Hidden too early,
    // "[download]  42.7% of 1.00KiB" would lose the very words by which it is known as a progress
    // line.
    QTest::addColumn<QString>("value");
    QTest::newRow("download") << "download";
    QTest::newRow("the marker") << "[download]";
    QTest::newRow("a percentage and more") << "42.7% of";
}

// The tool's lines are read as it wrote them; the value is hidden only in
// what is shown.
void TestDownloadJob::cookies_valued_as_the_tools_words_leave_the_progress_moving()
{
    QFETCH(QString, value);
    QTemporaryDir home;
    const QString mine = QDir(home.path()).filePath("cookies.txt");
    QVERIFY(write_file(mine, "# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tTRUE\t0\tSID\t" + value.toUtf8() + '\n'));
    start("fake://name/Clip.mp4", "720p", SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = mine});
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"completed"});
    // The same two values as in a download without cookies: hiding the value took nothing away
    // from the reading of the lines.
    QCOMPARE(said.progress, (QList<double>{0.0, 42.7}));
    QVERIFY2(said.statuses.filter(value).isEmpty(), qPrintable(said.statuses.join('\n')));
    // Guards the check above it, which would also pass if the lines had been left out altogether.
    // They must be there, with the value replaced.
    QVERIFY(!said.statuses.filter("(hidden)").isEmpty());
}

// Cancel works before any tool runs: here the job waits for the search for
// a JavaScript runtime, which never ends until the test lets it.
void TestDownloadJob::cancel_while_getting_ready_ends_the_job()
{
    // Stays without a value until the test gives it one, so the job is held in its preparations
    // for as long as the test needs, without relying on timing.
    std::promise<std::optional<JsRuntime>> runtime_found;
    JobInputs inputs{"fake://name/Clip.mp4", "1080p", resources->target_folder()};
    // Built by hand because start() does not set the search for a runtime. The job gets the shared
    // side of the future, and the test keeps the promise.
    inputs.js_runtime = runtime_found.get_future().share();
    jobs.push_back(std::make_unique<DownloadJob>(std::move(inputs), resources->tool()));
    recorders.push_back(std::make_unique<JobRecorder>(*jobs.back()));
    DownloadJob& job = *jobs.back();
    const JobRecorder& said = *recorders.back();
    job.start();
    QTRY_COMPARE(said.statuses, QStringList{"Determining filename..."});

    QVERIFY(job.cancel());
    QTRY_COMPARE(said.states, QStringList{"canceled"});
    // The job counts as ended although the search has not answered yet, so a second cancel has
    // nothing to do.
    QVERIFY(!job.cancel());
    // Answered before the workers are waited for, so that one still waiting for the search can
    // finish. The late answer must not set the query going after all, which the checks below
    // confirm.
    runtime_found.set_value(std::nullopt);
    QVERIFY(wait_for_workers());
    QCOMPARE(said.statuses, (QStringList{"Determining filename...", "state: canceled"}));
    QVERIFY(!QFile::exists(resources->file("query-args.txt"))); // yt-dlp never ran
    QVERIFY(QDir(resources->target_folder()).isEmpty());
}

void TestDownloadJob::sign_in_facts_of_a_failure_data()
{
    // What follows the "+" in an address is the trouble the fake tool is to have with the
    // browser's cookies; the rows that have it are signed in. The request and the trouble are
    // separate facts, and a failure may have either or both.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<SignInRequest>("request");
    QTest::addColumn<CookieTrouble>("trouble");
    QTest::addColumn<bool>("youtube");
    QTest::newRow("bot check") << "fake://signin/bot" << false << SignInRequest::BotCheck << CookieTrouble::None
                               << false;
    QTest::newRow("bot check, curly") << "fake://signin/bot-curly" << false << SignInRequest::BotCheck
                                      << CookieTrouble::None << false;
    // The address is a real YouTube one in form, with the fake tool's instruction in the place of
    // the video's id. It is the one row that expects the failure to be marked as YouTube's.
    QTest::newRow("age check on YouTube") << "https://www.youtube.com/watch?v=fake:signin/age" << false
                                          << SignInRequest::AgeCheck << CookieTrouble::None << true;
    QTest::newRow("members only") << "fake://signin/members" << false << SignInRequest::Other
                                  << CookieTrouble::None << false;
    // The browser's cookies could not be read at all, so the trouble is reported and no request of
    // the site's. The row without a Firefox profile expects the same pairing.
    QTest::newRow("Chrome locked") << "fake://signin/bot+locked" << true << SignInRequest::None
                                   << CookieTrouble::DatabaseLocked << false;
    QTest::newRow("no secretstorage") << "fake://signin/bot+secretstorage" << true << SignInRequest::BotCheck
                                      << CookieTrouble::NoSecretStorage << false;
    // The cookies were read but did not help: the site's request is still reported, together with
    // the finding that there were none of use.
    QTest::newRow("signed in, still asked") << "fake://signin/bot+stillasks" << true << SignInRequest::BotCheck
                                            << CookieTrouble::NoCookies << false;
    QTest::newRow("no Firefox profile") << "fake://signin/bot+nofirefox" << true << SignInRequest::None
                                        << CookieTrouble::ProfileNotFound << false;
}

// What the job tells the window of a sign-in, with the browsers found in
// the user's home folder when a sign-in was asked for.
void TestDownloadJob::sign_in_facts_of_a_failure()
{
    QFETCH(QString, url);
    QFETCH(bool, signed_in);
    QFETCH(SignInRequest, request);
    QFETCH(CookieTrouble, trouble);
    QFETCH(bool, youtube);
    QTemporaryDir home;
    // Where Firefox keeps its profiles: ~/.mozilla/firefox, or on Windows
    // %APPDATA%\Mozilla\Firefox.
#ifdef Q_OS_WIN
    const char* variable = "APPDATA";
    const QString profiles = QDir(home.path()).filePath("Mozilla/Firefox");
#else
    const char* variable = "HOME";
    const QString profiles = QDir(home.path()).filePath(".mozilla/firefox");
#endif
    // Points the search for browsers at the test's own folder before the job starts, so the result
    // does not depend on what is installed for the user who runs the tests.
    const ScopedEnvironment profiles_home(variable, QFile::encodeName(home.path()));
    // The least that makes a Firefox profile: an entry in profiles.ini, relative to that file, and
    // a cookies database in the folder it names.
    QVERIFY(write_file(profiles + "/profiles.ini", "[Profile0]\nName=a\nIsRelative=1\nPath=a.default\nDefault=1\n"));
    QVERIFY(write_file(profiles + "/a.default/cookies.sqlite", "SQLite format 3"));

    std::optional<SignIn> firefox;
    // A row that is signed in names Firefox without a folder, which leaves the choice of the
    // profile open.
    if (signed_in)
        firefox = SignIn{.browser = {"firefox", "Firefox", ""}};
    start(url, "1080p", firefox);
    const JobRecorder& said = *recorders.back();
    QTRY_VERIFY(said.done);
    QCOMPARE(said.states, QStringList{"failed"});
    QCOMPARE(said.outcome.sign_in_request, request);
    QCOMPARE(said.outcome.cookie_trouble, trouble);
    QCOMPARE(said.outcome.youtube, youtube);
    // Every row expects the same single browser, signed in or not, so the user can be offered it,
    // or offered it again, after any of these failures.
    QCOMPARE(said.outcome.browsers, (QList<BrowserProfile>{{"firefox", "Firefox", ""}}));
}

// Supplies main() with a QCoreApplication, whose event loop the waiting checks need to receive
// what the workers report, but with no display. The moc file is included below because the test
// class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDownloadJob)
#include "tst_download_job.moc"
