// SPDX-License-Identifier: GPL-3.0-or-later
// github_release_source(), built two ways from this one file:
//
//   tst_release_source           linked with quarn_release_source, as the
//                                program is: it reads no variable, and with
//                                no network at all (run in a network namespace
//                                of its own, `unshare -n`) an update of yt-dlp
//                                or deno ends as Unreachable within seconds,
//                                changing nothing.
//   tst_release_source_testable  linked with quarn_release_source_testable:
//                                QUARN_TEST_RELEASE_* replace the source, and
//                                updates of yt-dlp and deno through them
//                                install from a ReleaseFixture, as the
//                                window's end-to-end test will.
#include "support/release_fixture.h"
#include "update/deno_update.h"
#include "update/release_source.h"
#include "update/tool_updater.h"
#include "update/ytdlp_update.h"
#include "support/test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Checks which server, CA certificates and signing key github_release_source() hands to the
// updaters, then runs whole updates from that source and looks at the files they leave. Each test
// sets the environment first and asks for the source afterwards, because the answer reflects the
// variables at the moment of the call. run_update() turns the asynchronous ToolUpdater into a
// plain call, and cleanup() clears the variables and waits for the workers, so no test starts with
// the state of the one before. TESTABLE_SOURCE decides whether the tests expect the variables to
// work or to be ignored.
class TestReleaseSource : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void without_variables_it_is_github();
#ifdef TESTABLE_SOURCE
    void variables_replace_the_source();
    void unreadable_key_trusts_nothing();
    void update_through_the_variables();
#else
    void variables_change_nothing();
    void offline_update_ends_unreachable();
#endif
    void cleanup();

private:
    QTemporaryDir runtime_dir; // where the tools run, never the user's
};

namespace {

// cleanup() clears exactly the names in this list, so a variable missing here would leak from one
// test into the next.
const char* const variables[] = {"QUARN_TEST_RELEASE_URL", "QUARN_TEST_RELEASE_CA", "QUARN_TEST_RELEASE_KEY"};

// A failed check returns from this helper alone; the test that called it goes on, though Qt Test
// still records the failure.
void compare_with_github(const ReleaseSource& source)
{
    QCOMPARE(source.base, QUrl("https://github.com"));
    QVERIFY(source.extra_ca.isEmpty());
    // Without this check, two empty keyrings would pass the comparison below.
    QVERIFY(!source.keyring.isEmpty());
    QCOMPARE(source.keyring, ytdlp_release_keyring());
    QCOMPARE(source.fingerprint, QStringLiteral("AC0CBBE6848D6A873464AF4E57CF65933B5A7581"));
}

// Runs one update to its end, or gives up after timeout_ms. The updater is destroyed on return,
// and cleanup() waits for any worker still running by then.
UpdateOutcome run_update(const UpdateRecipe& recipe, int timeout_ms)
{
    ToolUpdater updater(recipe);
    QSignalSpy finished(&updater, &ToolUpdater::finished);
    updater.start();
    // wait() runs the event loop and returns false when the time is up. The outcome made up here
    // is neither Installed nor Unreachable, so the callers' checks fail and print its detail.
    if (!finished.wait(timeout_ms))
        return UpdateOutcome{UpdateOutcome::Kind::Canceled, QString(), QStringLiteral("<no outcome in time>")};
    // First emission, first argument, copied out before the spy goes.
    return finished.at(0).at(0).value<UpdateOutcome>();
}

// Stands for the yt-dlp already installed; the offline test compares its bytes after the failed
// update.
const QByteArray old_copy = "#!/bin/sh\nexec /usr/bin/yt-dlp \"$@\"\n";

} // namespace

void TestReleaseSource::initTestCase()
{
    QVERIFY(runtime_dir.isValid());
    // Set before the first test, so that no updater starts with the user's own runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
}

// Qt Test calls this after every test function, failed ones too.
void TestReleaseSource::cleanup()
{
    for (const char* name : variables)
        qunsetenv(name);
    // Workers are counted for the whole process, so one that outlives its updater must end before
    // the next test changes the environment.
    QTRY_COMPARE_WITH_TIMEOUT(ToolUpdater::running_workers(), 0, 30000);
}

void TestReleaseSource::without_variables_it_is_github()
{
    // cleanup() has not run before the first test, so the variables may still come from the shell
    // that started the program.
    for (const char* name : variables)
        qunsetenv(name);
    compare_with_github(github_release_source());
}

#ifdef TESTABLE_SOURCE

void TestReleaseSource::variables_replace_the_source()
{
    QTemporaryDir work;
    const SigningKey key(work.filePath("key"));
    QVERIFY(key.ok());
    QVERIFY(write_file(work.filePath("ca.pem"), QByteArray())); // an empty file: no CA
    qputenv("QUARN_TEST_RELEASE_URL", "https://127.0.0.1:4443");
    qputenv("QUARN_TEST_RELEASE_KEY", key.keyring_path().toUtf8());
    const ReleaseSource source = github_release_source();
    QCOMPARE(source.base, QUrl("https://127.0.0.1:4443"));
    QCOMPARE(source.keyring, key.keyring());
    // Read off the key itself, as gpg would name it.
    QCOMPARE(source.fingerprint, key.fingerprint());
    QVERIFY(source.extra_ca.isEmpty());
}

void TestReleaseSource::unreadable_key_trusts_nothing()
{
    QTemporaryDir work;
    // No file of this name is ever created, so reading the key fails.
    qputenv("QUARN_TEST_RELEASE_KEY", work.filePath("missing.gpg").toUtf8());
    ReleaseSource source = github_release_source();
    QVERIFY(source.keyring.isEmpty());
    QVERIFY(source.fingerprint.isEmpty());

    // This file can be read, unlike the one above, but holds no key, so there must be no
    // fingerprint to match a signature against.
    QVERIFY(write_file(work.filePath("garbage.gpg"), "-----BEGIN PGP PUBLIC KEY BLOCK-----\nnot binary\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("QUARN_TEST_RELEASE_KEY", work.filePath("garbage.gpg").toUtf8());
    source = github_release_source();
    QVERIFY(source.fingerprint.isEmpty());
}

void TestReleaseSource::update_through_the_variables()
{
    ReleaseFixture fixture;
    QVERIFY(fixture.ok());
    qputenv("QUARN_TEST_RELEASE_URL", fixture.server().base_url().toUtf8());
    qputenv("QUARN_TEST_RELEASE_CA", fixture.ca_path().toUtf8());
    qputenv("QUARN_TEST_RELEASE_KEY", fixture.key().keyring_path().toUtf8());
    const ReleaseSource source = github_release_source();
    // One certificate, read from the fixture's CA file; an empty list would mean the file was not
    // taken in.
    QCOMPARE(source.extra_ca.size(), 1);

    QTemporaryDir work;
    YtDlpUpdateSettings settings;
    settings.source = source;
    // The test does not create this folder; the update has to.
    settings.tools_folder = work.filePath("tools");
    const UpdateOutcome outcome = run_update(ytdlp_update(settings), 120000);
    QVERIFY2(outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(kind_name(outcome.kind) + ' ' + outcome.detail));
    QCOMPARE(read_file(work.filePath("tools/yt-dlp")), read_file(fixture.zipapp()));

    // deno from the same server, through the same variables.
    QVERIFY(fixture.publish_deno());
    DenoUpdateSettings deno_settings;
    // Asked for again, with the same variables still set.
    deno_settings.source = github_release_source();
    deno_settings.tools_folder = work.filePath("tools");
    const UpdateOutcome deno = run_update(deno_update(deno_settings), 60000);
    QVERIFY2(deno.kind == UpdateOutcome::Kind::Installed, qPrintable(kind_name(deno.kind) + ' ' + deno.detail));
    QCOMPARE(deno.tag, fixture.deno_tag());
    // The expected program is built from the version in the tag, so a deno of another version
    // would not match.
    QCOMPARE(read_file(work.filePath("tools/deno")), stand_in_deno(deno_tag_version(fixture.deno_tag())));
}

#else

void TestReleaseSource::variables_change_nothing()
{
    QTemporaryDir work;
    const SigningKey key(work.filePath("key"));
    QVERIFY(key.ok());
    // All three name something usable, among them a key known to be good, so the GitHub answer
    // below cannot come from rejected values.
    qputenv("QUARN_TEST_RELEASE_URL", "https://127.0.0.1:4443");
    qputenv("QUARN_TEST_RELEASE_CA", "/etc/ssl/certs/ca-certificates.crt");
    qputenv("QUARN_TEST_RELEASE_KEY", key.keyring_path().toUtf8());
    compare_with_github(github_release_source());
}

void TestReleaseSource::offline_update_ends_unreachable()
{
    // This test must never reach the internet: ctest runs it in a network
    // namespace of its own, where only a loopback device exists.
    for (const QNetworkInterface& device : QNetworkInterface::allInterfaces()) {
        // With lo and eth0 both up the test is skipped; with lo alone, or eth0 present but down,
        // it runs.
        if ((device.flags() & QNetworkInterface::IsUp) && !(device.flags() & QNetworkInterface::IsLoopBack))
            QSKIP(qPrintable("needs a network namespace without network (`unshare -n`, as ctest runs it), but "
                             + device.name() + " is up"));
    }

    QTemporaryDir work;
    const QString tools = work.filePath("data/quarn-downloader/tools");
    QVERIFY(write_file(tools + "/yt-dlp", old_copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    YtDlpUpdateSettings settings;
    settings.source = github_release_source();
    settings.tools_folder = tools;
    // The tool in use is the very copy that the update would replace.
    settings.tool_in_use = tools + "/yt-dlp";

    QElapsedTimer elapsed;
    elapsed.start();
    const UpdateOutcome outcome = run_update(ytdlp_update(settings), 30000);
    // The time is only printed; the one limit on it is the 30000 ms given to run_update().
    qInfo("ended in %lld ms: %s", elapsed.elapsed(), qPrintable(kind_name(outcome.kind) + ' ' + outcome.detail));
    QVERIFY2(outcome.kind == UpdateOutcome::Kind::Unreachable, qPrintable(kind_name(outcome.kind) + ' ' + outcome.detail));
    QVERIFY(outcome.tag.isEmpty());
    // Hidden files are listed too, so a partial download under a dotted name would show.
    QCOMPARE(QDir(tools).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"yt-dlp"});
    QCOMPARE(read_file(tools + "/yt-dlp"), old_copy);

    DenoUpdateSettings deno_settings;
    deno_settings.source = github_release_source();
    deno_settings.tools_folder = tools;
    // Started afresh, so the time printed for deno leaves out the yt-dlp update.
    elapsed.restart();
    const UpdateOutcome deno = run_update(deno_update(deno_settings), 30000);
    qInfo("deno ended in %lld ms: %s", elapsed.elapsed(), qPrintable(kind_name(deno.kind) + ' ' + deno.detail));
    QVERIFY2(deno.kind == UpdateOutcome::Kind::Unreachable, qPrintable(kind_name(deno.kind) + ' ' + deno.detail));
    QVERIFY(deno.tag.isEmpty());
    // Still yt-dlp alone: the failed deno update left neither a program nor a partial file.
    QCOMPARE(QDir(tools).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"yt-dlp"});
}

#endif

// Gives the tests a QCoreApplication, whose event loop run_update() needs, without asking for a
// display.
QTEST_GUILESS_MAIN(TestReleaseSource)
#include "tst_release_source.moc"
