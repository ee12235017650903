#include "support/window_fixture.h"
#include "ui/quarn_downloader_app.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>

class TestDownloadJob : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void empty_url_starts_no_job();
    void job_runs_both_command_lines_and_completes();
    void taken_names_get_a_counter();
    void percent_in_the_title_reaches_the_tool_escaped();
    void mp3_job_is_named_after_its_extraction();
    void lines_separated_by_cr_arrive_one_by_one();
    void undecodable_output_does_not_fail_the_job();
    void failing_query_shows_the_tool_error();
    void failing_download_shows_failed();
    void blank_url_starts_a_job();
    void tool_trouble_is_reported_data();
    void tool_trouble_is_reported();
    void cancel_during_query_does_nothing();
    void cancel_during_run_ends_the_tool_and_its_child();
    void output_after_cancel_does_not_overwrite_it();
    void new_job_after_cancel_is_not_disturbed();
    void closing_window_mid_job_is_safe();

private:
    void start(const QString& url, const QString& quality = "1080p");
    QString status() const;
    QColor status_color() const;
    QPushButton* download_button() const;
    QStringList download_arguments() const;

    std::unique_ptr<ResourceDirectory> resources;
    std::unique_ptr<QuarnDownloaderApp> window;
    std::unique_ptr<QSignalSpy> statuses;
};

namespace {

// The fake tool (or its child) still alive, not merely a zombie waiting to
// be reaped. The command line is checked too: a busy machine may already
// have given the number to another process.
bool process_alive(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    QFile command_line(QString("/proc/%1/cmdline").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !command_line.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype after_name = fields.lastIndexOf(')');
    const bool zombie = after_name < 0 || fields.mid(after_name + 2, 1) == "Z";
    return !zombie && command_line.readAll().contains("yt-dlp");
}

QString process_state(const QString& pid)
{
    QFile status("/proc/" + pid + "/status");
    status.open(QIODevice::ReadOnly);
    return QString::fromUtf8(status.readAll());
}

QStringList texts(const QSignalSpy& spy)
{
    QStringList all;
    for (const QList<QVariant>& call : spy)
        all << call.at(0).toString();
    return all;
}

} // namespace

void TestDownloadJob::init()
{
    resources = std::make_unique<ResourceDirectory>();
    window = std::make_unique<QuarnDownloaderApp>();
    window->download_path = resources->target_folder();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    statuses = std::make_unique<QSignalSpy>(window.get(), &QuarnDownloaderApp::status_changed);
}

void TestDownloadJob::cleanup()
{
    QVERIFY(wait_for_workers());
    statuses.reset();
    window.reset();
    resources.reset();
}

void TestDownloadJob::start(const QString& url, const QString& quality)
{
    window->set_url(url);
    window->set_selected_quality(quality);
    QTest::mouseClick(download_button(), Qt::LeftButton);
}

QString TestDownloadJob::status() const
{
    return window->findChild<QLabel*>("status_label")->text();
}

QColor TestDownloadJob::status_color() const
{
    return window->findChild<QLabel*>("status_label")->palette().color(QPalette::WindowText);
}

QPushButton* TestDownloadJob::download_button() const
{
    return window->findChild<QPushButton*>("download_button");
}

QStringList TestDownloadJob::download_arguments() const
{
    return read_lines(resources->file("download-args.txt"));
}

void TestDownloadJob::empty_url_starts_no_job()
{
    start("");
    QCOMPARE(status(), QString("Please enter a valid URL."));
    QCOMPARE(status_color(), QColor("red"));
    QCOMPARE(download_button()->text(), QString("Download"));
    QCOMPARE(running_download_workers(), 0);
    QVERIFY(!window->download_thread);
}

void TestDownloadJob::job_runs_both_command_lines_and_completes()
{
    auto* bar = window->findChild<QProgressBar*>("progress_bar");
    window->update_progress(80.0);
    QSignalSpy progress(bar, &QProgressBar::valueChanged);

    start("fake://name/Clip.mp4", "720p");
    QCOMPARE(status(), QString("Fetching video information..."));
    QCOMPARE(download_button()->text(), QString("Cancel"));
    QVERIFY(!window->findChild<QLineEdit*>("url_entry")->isEnabled());
    QTRY_COMPARE(status(), QString("Download Completed."));

    QCOMPARE(status_color(), QColor("#00a000"));
    QVERIFY(window->findChild<QPushButton*>("open_folder_button")->isVisible());
    const QString output = QDir::toNativeSeparators(resources->target_folder() + "/Clip.mp4");
    QCOMPARE(texts(*statuses),
             (QStringList{"Fetching video information...", "Determining filename...",
                          "[info] Clip.mp4: Downloading 1 format(s): 0", "[download] Destination: " + output,
                          "[download]   0.0% of 1.00KiB at  1.00KiB/s ETA 00:01",
                          "[download]  42.7% of 1.00KiB at  1.00KiB/s ETA 00:01",
                          "[download] 100% of 1.00KiB in 00:00:01", "Download Completed."}));
    QList<int> values;
    for (const QList<QVariant>& call : progress)
        values << call.at(0).toInt();
    QCOMPARE(values, (QList<int>{0, 4270})); // reset, 0.0 (no change), 42.7; "100%" is no progress line
    QCOMPARE(window->findChild<QLabel*>("progress_percentage")->text(), QString("42%"));

    QCOMPARE(read_lines(resources->file("query-args.txt")),
             (QStringList{"--get-filename", "--no-playlist", "--format", "bestvideo[height<=720]+bestaudio/best",
                          "--merge-output-format", "mp4", "--output", "%(title)s.%(ext)s", "--",
                          "fake://name/Clip.mp4"}));
    QCOMPARE(download_arguments(),
             (QStringList{"--no-playlist", "--format", "bestvideo[height<=720]+bestaudio/best",
                          "--merge-output-format", "mp4", "--output", output, "--", "fake://name/Clip.mp4"}));
    QVERIFY(QFile::exists(output));
}

void TestDownloadJob::taken_names_get_a_counter()
{
    QFile taken(resources->target_folder() + "/Clip.mp4");
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("an earlier download");
    taken.close();
    QVERIFY(QDir(resources->target_folder()).mkdir("Clip (1).mp4"));

    start("fake://name/Clip.mp4");
    QTRY_COMPARE(status(), QString("Download Completed."));
    QCOMPARE(download_arguments().at(6), QDir::toNativeSeparators(resources->target_folder() + "/Clip (2).mp4"));
    QVERIFY(QFile::exists(resources->target_folder() + "/Clip (2).mp4"));
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("an earlier download"));
}

void TestDownloadJob::percent_in_the_title_reaches_the_tool_escaped()
{
    start("fake://name/100%(id)s x.mp4");
    QTRY_COMPARE(status(), QString("Download Completed."));
    QCOMPARE(download_arguments().at(6),
             QDir::toNativeSeparators(resources->target_folder() + "/100%%(id)s x.mp4"));
    // The tool, reading the template, writes exactly the name we checked.
    QVERIFY(QFile::exists(resources->target_folder() + "/100%(id)s x.mp4"));
}

void TestDownloadJob::mp3_job_is_named_after_its_extraction()
{
    QFile taken(resources->target_folder() + "/song.mp3");
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    start("fake://name/song.webm", "mp3");
    QTRY_COMPARE(status(), QString("Download Completed."));
    QCOMPARE(download_arguments(),
             (QStringList{"--no-playlist", "--extract-audio", "--audio-format", "mp3", "--output",
                          QDir::toNativeSeparators(resources->target_folder() + "/song (1).mp3"), "--",
                          "fake://name/song.webm"}));
}

void TestDownloadJob::lines_separated_by_cr_arrive_one_by_one()
{
    QSignalSpy progress(window->findChild<QProgressBar*>("progress_bar"), &QProgressBar::valueChanged);
    start("fake://cr-progress");
    QTRY_COMPARE(status(), QString("Download Completed."));
    QCOMPARE(texts(*statuses).mid(2),
             (QStringList{"[info] Downloading 1 format(s): 22", "[download]  10.5% of 2MiB",
                          "[download]  20.0% of 2MiB", "[download]  30.25% of 2MiB", "Download Completed."}));
    QList<int> values;
    for (const QList<QVariant>& call : progress)
        values << call.at(0).toInt();
    QCOMPARE(values, (QList<int>{1050, 2000, 3025}));
}

void TestDownloadJob::undecodable_output_does_not_fail_the_job()
{
    start("fake://bad-bytes");
    QTRY_COMPARE(status(), QString("Download Completed."));
    QVERIFY(texts(*statuses).contains(QString::fromUtf16(u"[download]  50.0% of 1MiB caf\uFFFD \uFFFD")));
    QCOMPARE(window->findChild<QLabel*>("progress_percentage")->text(), QString("50%"));
}

void TestDownloadJob::failing_query_shows_the_tool_error()
{
    start("fake://fail-query");
    QTRY_COMPARE(download_button()->text(), QString("Download"));
    QCOMPARE(status(), QString("Error getting filename: WARNING: something odd\n"
                               "ERROR: [generic] Unable to download webpage: refused"));
    QCOMPARE(status_color(), QColor("red"));
    QVERIFY(texts(*statuses).contains("Download Failed."));
    QVERIFY(window->findChild<QLineEdit*>("url_entry")->isEnabled());
    QVERIFY(!QFile::exists(resources->file("download-args.txt")));

    // The next job speaks in the colour the failure left.
    start("fake://name/next.mp4");
    QCOMPARE(status(), QString("Fetching video information..."));
    QCOMPARE(status_color(), QColor("red"));
    QTRY_COMPARE(status(), QString("Download Completed."));
}

void TestDownloadJob::failing_download_shows_failed()
{
    start("fake://exit-nonzero");
    QTRY_COMPARE(status(), QString("Download Failed."));
    QCOMPARE(status_color(), QColor("red"));
    QVERIFY(!window->findChild<QPushButton*>("open_folder_button")->isVisible());
    QCOMPARE(download_button()->text(), QString("Download"));
}

void TestDownloadJob::blank_url_starts_a_job()
{
    start("   ");
    QCOMPARE(status(), QString("Fetching video information..."));
    QTRY_COMPARE(status(), QString("Error getting filename: ERROR: '   ' is not a valid URL"));
    QCOMPARE(read_lines(resources->file("query-args.txt")).last(), QString("   "));
}

void TestDownloadJob::tool_trouble_is_reported_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("status");
    QTest::newRow("missing") << false
                             << "Error: Required file not found. Make sure yt-dlp.exe, ffmpeg.exe, and "
                                "ffprobe.exe are in the same directory.";
    QTest::newRow("not executable") << true << "An error occurred: ";
}

void TestDownloadJob::tool_trouble_is_reported()
{
    QFETCH(bool, present);
    QFETCH(QString, status);
    QVERIFY(QFile::remove(resources->file("yt-dlp")));
    if (present)
        resources->touch("yt-dlp");

    start("fake://name/Clip.mp4");
    QTRY_COMPARE(download_button()->text(), QString("Download"));
    QVERIFY2(this->status().startsWith(status), qPrintable(this->status()));
    QVERIFY(this->status().size() > status.size() || !present);
    QCOMPARE(status_color(), QColor("red"));
    QVERIFY(texts(*statuses).contains("Download Failed."));
}

void TestDownloadJob::cancel_during_query_does_nothing()
{
    start("fake://wait-query");
    QTRY_COMPARE(status(), QString("Determining filename..."));
    QTest::mouseClick(download_button(), Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(status(), QString("Determining filename..."));
    QCOMPARE(download_button()->text(), QString("Cancel"));

    resources->touch("release");
    QTRY_COMPARE(status(), QString("Download Completed."));
}

void TestDownloadJob::cancel_during_run_ends_the_tool_and_its_child()
{
    start("fake://hang");
    QTRY_VERIFY(status().startsWith("[download]   5.0%"));
    const QStringList pids = read_lines(resources->file("pids.txt"));
    QCOMPARE(pids.size(), 2);
    QVERIFY(process_alive(pids[0].toLongLong()) && process_alive(pids[1].toLongLong()));

    QTest::mouseClick(download_button(), Qt::LeftButton);
    QTRY_COMPARE(status(), QString("Download Canceled."));
    QCOMPARE(status_color(), QColor("blue"));
    QCOMPARE(download_button()->text(), QString("Download"));
    QVERIFY(window->findChild<QLineEdit*>("url_entry")->isEnabled());
    QTRY_VERIFY2(!process_alive(pids[0].toLongLong()), qPrintable(process_state(pids[0])));
    QTRY_VERIFY2(!process_alive(pids[1].toLongLong()), qPrintable(process_state(pids[1])));

    QVERIFY(wait_for_workers());
    QTest::qWait(50);
    QCOMPARE(texts(*statuses).last(), QString("Download Canceled."));
    QCOMPARE(texts(*statuses).count("Download Canceled."), 1);
}

void TestDownloadJob::output_after_cancel_does_not_overwrite_it()
{
    start("fake://term-chatter");
    QTRY_VERIFY(status().startsWith("[download]   5.0%"));
    QTest::mouseClick(download_button(), Qt::LeftButton);
    QTRY_COMPARE(status(), QString("Download Canceled."));
    QVERIFY(wait_for_workers());
    QTest::qWait(50);
    QCOMPARE(status(), QString("Download Canceled."));
    QVERIFY(!texts(*statuses).contains("[download] still writing after the cancel"));
}

void TestDownloadJob::new_job_after_cancel_is_not_disturbed()
{
    start("fake://term-chatter");
    QTRY_VERIFY(status().startsWith("[download]   5.0%"));
    QTest::mouseClick(download_button(), Qt::LeftButton);
    QTRY_COMPARE(status(), QString("Download Canceled."));
    start("fake://name/second.mp4");
    QTRY_COMPARE(status(), QString("Download Completed."));
    QVERIFY(wait_for_workers());
    QCOMPARE(status(), QString("Download Completed."));
    QCOMPARE(texts(*statuses).count("Download Failed."), 0);
}

void TestDownloadJob::closing_window_mid_job_is_safe()
{
    start("fake://hang");
    QTRY_VERIFY(status().startsWith("[download]   5.0%"));
    const QStringList pids = read_lines(resources->file("pids.txt"));
    window.reset(); // the worker goes on with nobody to report to
    QVERIFY(process_alive(pids[0].toLongLong()));
    ::kill(-pids[0].toInt(), SIGTERM);
    QVERIFY(wait_for_workers());
}

QTEST_MAIN(TestDownloadJob)
#include "tst_download_job.moc"
