// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/download_job.h"
#include "support/scoped_environment.h"
#include "support/window_fixture.h"
#include "ui/dialogs.h"
#include "ui/quarn_downloader_app.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#if defined(Q_OS_WIN)
#include <QDesktopServices>
#include <QUrl>

// On Windows the window hands the folder to the shell (QDesktopServices),
// which Qt lets a test answer for a scheme: this one notes the folder as the
// fake xdg-open notes its arguments.
class FakeShell : public QObject {
    Q_OBJECT

public:
    // The path names the file that open() will write; nothing is created before then, so a test
    // can tell from its absence that no folder was handed over.
    explicit FakeShell(QString record)
        : record(std::move(record))
    {
    }

public slots:
    // Qt looks this slot up by the name given to setUrlHandler(), so a rename would break the link
    // at run time and not at compile time.
    void open(const QUrl& url)
    {
        QFile file(record);
        // The count line and then the path give the same layout as the xdg-open script writes, so
        // one comparison with "1" and the folder serves both platforms.
        if (file.open(QIODevice::WriteOnly))
            file.write("1\n" + url.toLocalFile().toUtf8() + "\n");
    }

private:
    QString record;
};
#endif

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it, so no
// test sees another's window, folders or PATH.
class TestFolderActions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void picked_folder_becomes_the_target();
    void cancelled_chooser_changes_nothing();
    void clear_resets_field_status_and_progress_data();
    void clear_resets_field_status_and_progress();
    void open_folder_hands_the_path_to_the_opener();
    void open_folder_does_not_wait_for_the_opener();
    void vanished_folder_is_reported();
    void opener_in_a_relative_path_entry_never_runs_data();
    void opener_in_a_relative_path_entry_never_runs();
    void return_starts_a_download();
    void return_while_busy_does_nothing();
    void escape_cancels_a_running_download();
    void every_control_explains_itself();

private:
    // The leading "::" picks the free helper; without it the name would resolve to this member,
    // which takes no argument.
    QString status() const { return ::status(*window); }
    QColor status_color() const { return ::status_color(*window); }
    template <typename T>
    T* child(const char* name) const { return ::child<T>(*window, name); }
    // Puts a fake xdg-open first on PATH; it records its arguments in
    // "opener-args.txt" and, given `wait_for_release`, blocks until a file
    // "release" appears next to it or its folder is removed.
    void install_fake_opener(bool wait_for_release);
    // Gives a path in the opener's folder whether or not the file exists, so it serves both for
    // writing a file and for waiting until one appears.
    QString opener_file(const QString& name) const { return opener_dir->filePath(name); }

    std::unique_ptr<ResourceDirectory> resources;
    std::unique_ptr<QuarnDownloaderApp> window;
    std::unique_ptr<QTemporaryDir> opener_dir;
    // PATH as the test program had it, put back after each test.
    std::unique_ptr<ScopedEnvironment> path_variable;
    // Reads the value kept from before the test's own changes, not the current PATH; a PATH that
    // was not set counts as empty.
    QByteArray saved_path() const { return path_variable->before().value_or(QByteArray()); }
#if defined(Q_OS_WIN)
    std::unique_ptr<FakeShell> shell;
#endif
};

void TestFolderActions::init()
{
    // Taken before any test alters PATH, so that saved_path() gives the value the test program
    // had.
    path_variable = std::make_unique<ScopedEnvironment>("PATH");
    opener_dir = std::make_unique<QTemporaryDir>();
    resources = std::make_unique<ResourceDirectory>();
    window = std::make_unique<QuarnDownloaderApp>();
    window->set_download_folder(resources->target_folder());
    window->show();
    // The tests send real mouse and key events and ask isVisible(), which need a window that is on
    // the screen.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestFolderActions::cleanup()
{
    // The workers must have ended before the window and the folders they may still be using are
    // destroyed.
    QVERIFY(wait_for_workers());
    window.reset();
    resources.reset();
    path_variable.reset();
#if defined(Q_OS_WIN)
    // The handler refers to the FakeShell by plain pointer, so it is taken out before that object
    // goes.
    QDesktopServices::unsetUrlHandler("file");
    shell.reset();
#endif
    // Removing this folder also ends an opener that was never released, since its loop runs only
    // while the folder exists.
    opener_dir.reset();
}

// A failed QVERIFY in here returns from this helper alone; the calling test goes on and fails at
// its own checks.
void TestFolderActions::install_fake_opener(bool wait_for_release)
{
#if defined(Q_OS_WIN)
    QVERIFY(!wait_for_release);
    shell = std::make_unique<FakeShell>(opener_file("opener-args.txt"));
    QDesktopServices::setUrlHandler("file", shell.get(), "open");
#else
    const QString script = opener_file("xdg-open");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    // The script writes the argument count and then one argument to a line. It fills a ".tmp" file
    // and renames it, so a test that sees "opener-args.txt" exist can read it whole at once.
    file.write(QString("printf '%s\\n' \"$#\" \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                   .arg(opener_file("opener-args.txt")).toUtf8());
    // The loop comes after the record is in place, so a test can read the arguments while the
    // opener is still running.
    if (wait_for_release)
        file.write(QString("while [ -d '%1' ] && [ ! -e '%2' ]; do sleep 0.02; done\n")
                       .arg(opener_dir->path(), opener_file("release")).toUtf8());
    // Closing flushes the buffered script and ends the writing before the window may start it.
    file.close();
    // Without the execute bit a search of PATH would pass over the script.
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    // Being first, the fake wins over an installed xdg-open; the rest of PATH stays because the
    // script itself needs mv and sleep.
    path_variable->set(QFile::encodeName(opener_dir->path()) + ":" + saved_path());
#endif
}

void TestFolderActions::picked_folder_becomes_the_target()
{
    // Passing through a failed job leaves the status red, which lets the last check show that
    // picking a folder changes the text and not the colour.
    window->set_ui_state("downloading");
    window->set_ui_state("failed");
    const QString folder = resources->file("chosen folder");
    QVERIFY(QDir().mkpath(folder));

    // The answer is laid down before the click, so the chooser returns it at once and the checks
    // can follow without waiting.
    FolderDialog::set_next_folder(folder);
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);

    QCOMPARE(window->download_folder(), QDir::toNativeSeparators(folder));
    QCOMPARE(status(), "Download location selected:\n" + QDir::toNativeSeparators(folder));
    QCOMPARE(status_color(), QColor("red")); // the colour the failure left
}

void TestFolderActions::cancelled_chooser_changes_nothing()
{
    window->set_status("before", "blue");
    const QString before = window->download_folder();
    // An empty folder stands for a chooser that was cancelled. The status set above has a text and
    // colour of its own, so a change to either would show.
    FolderDialog::set_next_folder(QString());
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    QCOMPARE(window->download_folder(), before);
    QCOMPARE(status(), QString("before"));
    QCOMPARE(status_color(), QColor("blue"));
}

void TestFolderActions::clear_resets_field_status_and_progress_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("after a job") << "fake://name/Clip.mp4";
    QTest::newRow("empty field") << "";
}

void TestFolderActions::clear_resets_field_status_and_progress()
{
    QFETCH(QString, url);
    if (!url.isEmpty()) {
        window->set_url(url);
        window->set_selected_quality("mp3");
        QTest::mouseClick(child<QPushButton>("download_button"), Qt::LeftButton);
        QTRY_COMPARE(status(), QString("Download Completed."));
        // The percentage has to be off zero here, or the "0%" check after the click would pass
        // even if nothing had been reset.
        QTRY_COMPARE(child<QLabel>("progress_percentage")->text(), QString("42%"));
    }
    const QString folder = window->download_folder();
    // Noted and not assumed, because clearing has to leave the button as it was both after a job
    // and in a fresh window.
    const bool open_folder_shown = child<QPushButton>("open_folder_button")->isVisible();

    QTest::mouseClick(child<QPushButton>("clear_button"), Qt::LeftButton);

    QCOMPARE(window->url(), QString());
    QCOMPARE(child<QLineEdit>("url_entry")->text(), QString());
    QCOMPARE(status(), QString("URL field cleared."));
    QCOMPARE(status_color(), QColor("#000000"));
    QCOMPARE(child<QProgressBar>("progress_bar")->value(), 0);
    QCOMPARE(child<QLabel>("progress_percentage")->text(), QString("0%"));
    // Clearing leaves the quality alone: "mp3" was picked in the row with a job, while the empty
    // row still has the starting choice.
    QCOMPARE(window->selected_quality(), url.isEmpty() ? QString("1080p") : QString("mp3"));
    QCOMPARE(window->download_folder(), folder);
    QCOMPARE(child<QPushButton>("open_folder_button")->isVisible(), open_folder_shown);
}

void TestFolderActions::open_folder_hands_the_path_to_the_opener()
{
    install_fake_opener(false);
    // The accents test the encoding of the path and the spaces its quoting: split at its two
    // spaces, the name would not arrive as a single argument. The escapes keep the name
    // independent of the source file's encoding.
    const QString folder = resources->file(QString::fromUtf16(u"Vid\u00e9os de Z\u00fcrich"));
    QVERIFY(QDir().mkpath(folder));
    window->set_download_folder(folder);
    window->set_ui_state("downloading");
    window->set_ui_state("completed");

    QTest::mouseClick(child<QPushButton>("open_folder_button"), Qt::LeftButton);

    // The opener is a process of its own, so its record may appear some time after the click has
    // returned.
    QTRY_VERIFY(QFile::exists(opener_file("opener-args.txt")));
    QCOMPARE(read_lines(opener_file("opener-args.txt")), (QStringList{"1", folder}));
    QCOMPARE(status(), QString("Download Completed."));
}

void TestFolderActions::open_folder_does_not_wait_for_the_opener()
{
#if defined(Q_OS_WIN)
    QSKIP("on Windows the folder goes to the shell, which returns at once; there is no opener of ours to hold");
#endif
    install_fake_opener(true);
    window->set_ui_state("downloading");
    window->set_ui_state("completed");
    // Were the window to wait for the opener, this click would never return:
    // the opener only ends once the test, running after it, releases it.
    QTest::mouseClick(child<QPushButton>("open_folder_button"), Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(opener_file("opener-args.txt")));
    QCOMPARE(read_lines(opener_file("opener-args.txt")).value(1), window->download_folder());
    // Opening for writing is enough to create the empty file that lets the script's loop end.
    QVERIFY(QFile(opener_file("release")).open(QIODevice::WriteOnly));
}

void TestFolderActions::vanished_folder_is_reported()
{
    install_fake_opener(false);
    const QString folder = resources->file("gone");
    QVERIFY(QDir().mkpath(folder));
    window->set_download_folder(folder);
    window->set_ui_state("downloading");
    window->set_ui_state("completed");
    // The folder goes only after the window has taken it and shows the button, so the click itself
    // has to notice the loss.
    QVERIFY(QDir(folder).removeRecursively());

    QTest::mouseClick(child<QPushButton>("open_folder_button"), Qt::LeftButton);

    QCOMPARE(status(), QString("Download path does not exist."));
    QCOMPARE(status_color(), QColor("red"));
    QVERIFY(child<QPushButton>("open_folder_button")->isVisible());
    QCOMPARE(child<QPushButton>("download_button")->text(), QString("Download"));
    QTest::qWait(300); // give a wrongly started opener time to leave its trace
    QVERIFY(!QFile::exists(opener_file("opener-args.txt")));
}

void TestFolderActions::opener_in_a_relative_path_entry_never_runs_data()
{
    QTest::addColumn<bool>("real_opener"); // the recording opener in an absolute entry after the relative ones
    QTest::newRow("an opener in an absolute entry after them") << true;
    QTest::newRow("no opener but in relative entries") << false;
}

// An xdg-open in the folder the program was started from, or below it, is
// never run, whatever PATH says: only one in an absolute entry is.
void TestFolderActions::opener_in_a_relative_path_entry_never_runs()
{
    QFETCH(bool, real_opener);
#if defined(Q_OS_WIN)
    QSKIP("on Windows no opener is looked for on PATH: the folder goes to the shell");
#endif
    // This puts the recording opener on PATH; the test sets PATH anew below, and in the second row
    // that opener is then out of reach.
    install_fake_opener(false);
    const QString marker = resources->file("planted-opener-ran.txt");
    // One script lies in the current folder, which "." and empty entries mean, and one in "sub",
    // so each relative entry below has something to find.
    for (const QString& folder : {resources->path(), resources->file("sub")}) {
        QFile planted(folder + "/xdg-open");
        QVERIFY(QDir().mkpath(folder) && planted.open(QIODevice::WriteOnly));
        // Appending the script's own path lets the failure message name each planted opener that
        // ran.
        planted.write("#!/bin/sh\necho \"$0\" >> '" + marker.toUtf8() + "'\n");
        planted.close();
        QVERIFY(planted.setPermissions(planted.permissions() | QFileDevice::ExeOwner));
    }
    // Relative entries count from the current folder, so elsewhere they would miss the planted
    // scripts and the test would prove nothing.
    QCOMPARE(QDir::currentPath(), resources->path());
    // Split at the colons this gives ".", "sub" and empty entries, and an empty entry in PATH also
    // means the current folder.
    const QByteArray relative = ".:sub::";
    // The second row leaves the saved PATH out, as an xdg-open installed on the machine would
    // otherwise be found there.
    path_variable->set(real_opener ? relative + QFile::encodeName(opener_dir->path()) + ":" + saved_path() : relative);
    window->set_ui_state("downloading");
    window->set_ui_state("completed");

    QTest::mouseClick(child<QPushButton>("open_folder_button"), Qt::LeftButton);

    if (real_opener) {
        // One opener is started, and it is this one.
        QTRY_VERIFY(QFile::exists(opener_file("opener-args.txt")));
        QCOMPARE(status(), QString("Download Completed."));
    } else {
        QCOMPARE(status(), QString("No program to open folders with (xdg-open) was found."));
        QCOMPARE(status_color(), QColor("red"));
        QTest::qWait(300); // give a wrongly started opener time to leave its trace
    }
    QVERIFY2(!QFile::exists(marker), qPrintable(read_lines(marker).join(' ')));
}

void TestFolderActions::return_starts_a_download()
{
    auto* entry = child<QLineEdit>("url_entry");
    entry->setFocus();
    QTest::keyClicks(entry, "fake://name/typed.mp4");
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(status(), QString("Fetching video information..."));
    QTRY_COMPARE(status(), QString("Download Completed."));
    QVERIFY(QFile::exists(resources->target_folder() + "/typed.mp4"));

    // Key_Enter is the keypad's key and distinct from Key_Return; the complaint about the empty
    // field shows that it too tries to start a download.
    entry->clear();
    QTest::keyClick(entry, Qt::Key_Enter);
    QCOMPARE(status(), QString("Please enter a valid URL."));
}

void TestFolderActions::return_while_busy_does_nothing()
{
    window->set_url("fake://wait-query");
    QTest::mouseClick(child<QPushButton>("download_button"), Qt::LeftButton);
    QTRY_COMPARE(status(), QString("Determining filename..."));
    // The spy starts once the query is under way, so it counts only status changes that follow the
    // key presses.
    QSignalSpy statuses(window.get(), &QuarnDownloaderApp::status_changed);
    for (QWidget* target : {static_cast<QWidget*>(child<QLineEdit>("url_entry")), static_cast<QWidget*>(window.get()),
                            static_cast<QWidget*>(child<QPushButton>("download_button"))})
        QTest::keyClick(target, Qt::Key_Return);
    QTest::qWait(100);
    QCOMPARE(statuses.count(), 0);
    // A second worker would mean that one of the keys had started another job beside the one being
    // held.
    QCOMPARE(DownloadJob::running_workers(), 1);
    resources->touch("release");
    QTRY_COMPARE(status(), QString("Download Completed."));
}

void TestFolderActions::escape_cancels_a_running_download()
{
    // Idle, Escape is nothing.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(status(), QString());

    window->set_url("fake://hang");
    QTest::keyClick(child<QLineEdit>("url_entry"), Qt::Key_Return);
    // Waiting for a progress line makes sure that Escape meets a running download and not the
    // query before it.
    QTRY_VERIFY(status().startsWith("[download]"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTRY_COMPARE(status(), QString("Download Canceled."));
    QCOMPARE(status_color(), QColor("blue"));
}

void TestFolderActions::every_control_explains_itself()
{
    for (const char* name : {"url_entry", "quality_menu", "browse_button", "download_button", "clear_button",
                             "open_folder_button"}) {
        QWidget* control = child<QWidget>(name);
        // Checked before use, so that a renamed control fails with its name and not with a crash.
        QVERIFY2(control, name);
        QVERIFY2(!control->accessibleName().isEmpty(), name);
        QVERIFY2(!control->toolTip().isEmpty(), name);
    }
    window->set_ui_state("downloading");
    // The same button serves both purposes, so its accessible name and tool tip have to change
    // with the state.
    QCOMPARE(child<QPushButton>("download_button")->accessibleName(), QString("Cancel"));
    QVERIFY(child<QPushButton>("download_button")->toolTip().contains("Stop"));
}

// The tests need a QApplication, which this main function creates. The .moc file is included below
// because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestFolderActions)
#include "tst_folder_actions.moc"
