// SPDX-License-Identifier: GPL-3.0-or-later
// A site that serves its video only to a signed-in visitor, on 127.0.0.1:
// the real yt-dlp fails there without a sign-in, and downloads it with the
// cookies of a Firefox profile made here in the test's home folder. The
// window offers that profile under a failure that asks for a sign-in (the
// stand-in yt-dlp prints the request; the loopback site cannot make the real
// one print it), and pressing it runs the download again with it.

#include "job/download_job.h"
#include "job/sign_in.h"
#include "support/job_fixture.h"
#include "support/media_fixture.h"
#include "support/static_http_server.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/window_fixture.h"
#include "ui/dialogs.h"
#include "ui/outcome_view.h"
#include "ui/quarn_downloader_app.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TestSignInReal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void real_ytdlp_needs_and_takes_the_sign_in();
    void window_offers_firefox_and_downloads_with_it();
    void real_ytdlp_takes_a_profile_whose_path_holds_double_colons();
    void cookie_of_a_malformed_line_is_never_shown();
    void cookie_of_a_malformed_line_is_never_shown_in_the_window();

private:
    QTemporaryDir runtime;
    QTemporaryDir home;
    QTemporaryDir media;
    std::unique_ptr<StaticHttpServer> server;
    QString video_url;
    std::unique_ptr<ScopedEnvironment> home_variable;
};

namespace {

constexpr int job_timeout_ms = 120000;
const QByteArray session_cookie = "session=opensesame";

// A cookies file whose one cookie opens nothing and whose other entry has
// spaces where tabs belong: yt-dlp skips that one with a warning that quotes
// the whole line. (A file with no cookie at all is refused before yt-dlp runs.)
const QString secret = QStringLiteral("s3cr3t-Value-4711");
const QByteArray malformed_cookies = "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tvisitor\tguest\n"
                                     "127.0.0.1 FALSE / FALSE 0 session "
                                     + secret.toUtf8() + "\n";

// Every log line of the program, kept for a look.
QStringList log_lines;
void keep_log_line(QtMsgType, const QMessageLogContext&, const QString& line)
{
    log_lines << line;
}

// A Firefox profile as Firefox leaves one in `root` (a home's
// .mozilla/firefox): profiles.ini naming it, and its cookies.sqlite holding
// one cookie for 127.0.0.1.
bool make_firefox_profile(const QString& root)
{
    if (!write_file(root + "/profiles.ini",
                    "[Profile0]\nName=default-release\nIsRelative=1\nPath=test.default-release\nDefault=1\n"))
        return false;
    if (!QDir().mkpath(root + "/test.default-release"))
        return false;
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import sqlite3, sys\n"
                      "db = sqlite3.connect(sys.argv[1])\n"
                      "db.execute('CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL "
                      "DEFAULT \"\", name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed "
                      "INTEGER, creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement "
                      "INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, "
                      "schemeMap INTEGER DEFAULT 0)')\n"
                      "db.execute(\"INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, "
                      "creationTime, isSecure, isHttpOnly) VALUES ('session', 'opensesame', '127.0.0.1', '/', "
                      "4102444800, 1700000000000000, 1700000000000000, 0, 0)\")\n"
                      "db.commit()\n"),
                  root + "/test.default-release/cookies.sqlite"});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

} // namespace

void TestSignInReal::initTestCase()
{
    for (const char* tool : {"yt-dlp", "python3"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
    QVERIFY(runtime.isValid() && home.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    home_variable = std::make_unique<ScopedEnvironment>("HOME", QFile::encodeName(home.path()));
    QVERIFY(make_firefox_profile(QDir(home.path()).filePath(".mozilla/firefox")));

    QVERIFY(!make_large_mp4(media.path(), "members.mp4", 4 * 1024 * 1024).isEmpty());
    server = std::make_unique<StaticHttpServer>(media.path());
    server->set_required_cookie(session_cookie);
    QVERIFY(server->start());
    video_url = server->url("members.mp4");
}

void TestSignInReal::cleanupTestCase()
{
    home_variable.reset();
}

void TestSignInReal::real_ytdlp_needs_and_takes_the_sign_in()
{
    ResourceDirectory resources;
    QVERIFY(QFile::remove(resources.tool()));
    QVERIFY(QFile::link(QStandardPaths::findExecutable("yt-dlp"), resources.tool()));

    // Without a sign-in the site says no.
    DownloadJob refused(JobInputs{video_url, "Best Quality MP4", resources.target_folder()}, resources.tool());
    JobRecorder refusal(refused);
    refused.start();
    QTRY_VERIFY_WITH_TIMEOUT(refusal.done, job_timeout_ms);
    QCOMPARE(refusal.states, QStringList{"failed"});
    QVERIFY2(refusal.outcome.reason.contains("403"), qPrintable(refusal.outcome.reason));
    QVERIFY(server->cookie_headers().isEmpty());

    // With Firefox's, found in this home folder, it downloads.
    const QList<BrowserProfile> browsers = browsers_with_profiles(browser_search_for_user());
    QCOMPARE(browsers.size(), 1);
    JobInputs inputs{video_url, "Best Quality MP4", resources.target_folder()};
    inputs.sign_in = SignIn{.browser = browsers.first()};
    DownloadJob signed_in(std::move(inputs), resources.tool());
    JobRecorder said(signed_in);
    signed_in.start();
    QTRY_VERIFY_WITH_TIMEOUT(said.done, job_timeout_ms);
    QVERIFY2(said.states == QStringList{"completed"}, qPrintable(said.statuses.join('\n')));
    QVERIFY(QFile::exists(said.outcome.output_path));
    QCOMPARE(sha256(said.outcome.output_path), sha256(QDir(media.path()).filePath("members.mp4")));
    QVERIFY(server->cookie_headers().contains(session_cookie));
    QVERIFY(wait_for_workers());
}

void TestSignInReal::window_offers_firefox_and_downloads_with_it()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.set_download_folder(resources.target_folder());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* download = child<QPushButton>(window, "download_button");
    window.set_url("fake://signin/bot");
    QTest::mouseClick(download, Qt::LeftButton);
    auto* sign_in = child<QToolButton>(window, "sign_in_button");
    QTRY_VERIFY(sign_in->isVisible());
    QCOMPARE(sign_in->text(), QString("Use Firefox Sign-in"));

    // The real yt-dlp now, and the real site.
    QVERIFY(QFile::remove(resources.tool()));
    QVERIFY(QFile::link(QStandardPaths::findExecutable("yt-dlp"), resources.tool()));
    window.set_url(video_url);
    const qsizetype cookies_before = server->cookie_headers().size();
    QTest::mouseClick(sign_in, Qt::LeftButton);
    QCOMPARE(status(window), QString("Fetching video information...\nUsing Firefox's sign-in; Clear stops using it."));
    QTRY_COMPARE_WITH_TIMEOUT(status(window), QString("Download Completed."), job_timeout_ms);
    QVERIFY(server->cookie_headers().size() > cookies_before);
    QVERIFY(server->cookie_headers().last() == session_cookie);
    QVERIFY(QFile::exists(QDir(resources.target_folder()).filePath("members.mp4")));
    QVERIFY(wait_for_workers());
}

// yt-dlp reads "firefox:/x::y/profile" as the profile "/x" and the
// container "y/profile": a Snap Firefox in a home whose path holds "::" must
// still be found, and its cookie sent.
void TestSignInReal::real_ytdlp_takes_a_profile_whose_path_holds_double_colons()
{
    QTemporaryDir outer;
    QVERIFY(outer.isValid());
    const QString colon_home = outer.filePath("a::b");
    QVERIFY(make_firefox_profile(QDir(colon_home).filePath("snap/firefox/common/.mozilla/firefox")));
    const QList<BrowserProfile> browsers = browsers_with_profiles(BrowserSearch{colon_home, QString(), QString()});
    QCOMPARE(browsers.size(), 1);
    QVERIFY2(browsers.first().profile_path.contains("::"), qPrintable(browsers.first().profile_path));

    ResourceDirectory resources;
    QVERIFY(QFile::remove(resources.tool()));
    QVERIFY(QFile::link(QStandardPaths::findExecutable("yt-dlp"), resources.tool()));
    const qsizetype cookies_before = server->cookie_headers().size();
    JobInputs inputs{video_url, "Best Quality MP4", resources.target_folder()};
    inputs.sign_in = SignIn{.browser = browsers.first()};
    DownloadJob job(std::move(inputs), resources.tool());
    JobRecorder said(job);
    job.start();
    QTRY_VERIFY_WITH_TIMEOUT(said.done, job_timeout_ms);
    QVERIFY2(said.states == QStringList{"completed"},
             qPrintable(said.statuses.join('\n') + '\n' + said.outcome.reason));
    QCOMPARE(sha256(said.outcome.output_path), sha256(QDir(media.path()).filePath("members.mp4")));
    QVERIFY(server->cookie_headers().size() > cookies_before);
    QVERIFY(server->cookie_headers().last() == session_cookie);
    QVERIFY(wait_for_workers());
}

void TestSignInReal::cookie_of_a_malformed_line_is_never_shown()
{
    ResourceDirectory resources;
    QVERIFY(QFile::remove(resources.tool()));
    QVERIFY(QFile::link(QStandardPaths::findExecutable("yt-dlp"), resources.tool()));
    const QString cookies = QDir(home.path()).filePath("malformed-cookies.txt");
    QVERIFY(write_file(cookies, malformed_cookies));

    JobInputs inputs{video_url, "Best Quality MP4", resources.target_folder()};
    inputs.sign_in = SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = cookies};
    DownloadJob job(std::move(inputs), resources.tool());
    JobRecorder said(job);
    job.start();
    QTRY_VERIFY_WITH_TIMEOUT(said.done, job_timeout_ms);
    QVERIFY(wait_for_workers());

    // yt-dlp did complain about the line, and the site refused: what it said
    // is there, but not the cookie.
    QCOMPARE(said.states, QStringList{"failed"});
    QVERIFY2(said.outcome.reason.contains("skipping cookie file entry"), qPrintable(said.outcome.reason));
    QVERIFY2(said.outcome.reason.contains("403"), qPrintable(said.outcome.reason));
    QVERIFY2(!said.outcome.reason.contains(secret), qPrintable(said.outcome.reason));
    QVERIFY(!said.statuses.join('\n').contains(secret));
    const OutcomeView view = outcome_view(said.outcome);
    for (const QString& shown : {view.status, view.title, view.detail, view.announcement})
        QVERIFY2(!shown.contains(secret), qPrintable(shown));
}

// What a person or another program can see of the window: the status line,
// its tooltip, Copy, what a screen reader is told, and the log.
void TestSignInReal::cookie_of_a_malformed_line_is_never_shown_in_the_window()
{
    ResourceDirectory resources;
    const QString cookies = QDir(home.path()).filePath("malformed-cookies.txt");
    QVERIFY(write_file(cookies, malformed_cookies));
    log_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keep_log_line);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    QuarnDownloaderApp window;
    window.set_download_folder(resources.target_folder());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.set_url("fake://signin/bot");
    QTest::mouseClick(child<QPushButton>(window, "download_button"), Qt::LeftButton);
    auto* sign_in = child<QToolButton>(window, "sign_in_button");
    QTRY_VERIFY(sign_in->isVisible());

    QVERIFY(QFile::remove(resources.tool()));
    QVERIFY(QFile::link(QStandardPaths::findExecutable("yt-dlp"), resources.tool()));
    window.set_url(video_url);
    CookiesFileDialog::set_next_file(cookies);
    QAction* cookies_entry = nullptr;
    for (QAction* action : sign_in->menu()->actions()) {
        if (action->text() == "Cookies File\u2026")
            cookies_entry = action;
    }
    QVERIFY(cookies_entry);
    cookies_entry->trigger();
    auto* label = child<QLabel>(window, "status_label");
    QTRY_VERIFY_WITH_TIMEOUT(label->text().contains("403"), job_timeout_ms);
    QVERIFY(wait_for_workers());

    QApplication::clipboard()->clear();
    QAction* copy = nullptr;
    for (QAction* action : label->actions()) {
        if (action->text().remove(u'&').startsWith("Copy"))
            copy = action;
    }
    QVERIFY(copy);
    copy->trigger();
    QVERIFY(QApplication::clipboard()->text().contains("skipping cookie file entry"));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    QVERIFY(accessible);
    const QStringList seen{label->text(),
                           label->toolTip(),
                           label->accessibleName(),
                           label->accessibleDescription(),
                           accessible->text(QAccessible::Name),
                           accessible->text(QAccessible::Description),
                           QApplication::clipboard()->text(),
                           window.windowTitle(),
                           log_lines.join('\n')};
    for (const QString& shown : seen)
        QVERIFY2(!shown.contains(secret), qPrintable(shown));
}

QTEST_MAIN(TestSignInReal)
#include "tst_sign_in_real.moc"
