// SPDX-License-Identifier: GPL-3.0-or-later
// Getting deno end to end, against denoland/deno's release served over
// HTTPS on 127.0.0.1 as GitHub serves one (ReleaseFixture::publish_deno):
// zips made at test time by python3's zipfile, holding a stand-in "deno"
// script, beside checksum files in the forms deno's release jobs write.
// Each test's tools folder holds an older deno (a stand-in printing 2.4.0).
//
// Every refusal must leave that old deno in place and working, and nothing
// else in the tools folder or beside it.
#include "job/js_runtime.h"
#include "support/release_fixture.h"
#include "update/deno_update.h"
#include "update/tool_updater.h"
#include "support/test_files.h"
#include "support/unsafe_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <memory>

// Runs the deno updater against a local release server and checks what it reports, what it asks
// for and what it leaves on disk. One fixture serves the whole class; before each test init()
// publishes the default release again and lays out a fresh tools folder with an old deno, and
// cleanup() waits for the workers before that folder goes. The end-to-end tests spoil or change
// something in the published files or the folder, start an updater with settings(), and compare
// its outcome with the folder and the server's request log. The table tests for zip names,
// checksum files and version order call the deciding functions directly and start no updater.
class TestDenoUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void asset_for_the_machine_data();
    void asset_for_the_machine();
    void published_checksum_data();
    void published_checksum();

    void installs_the_release_data();
    void installs_the_release();
    void second_install_keeps_the_first();
    void already_newest();
    void refusals_data();
    void refusals();
    void cancel_mid_download();
    void version_order_data();
    void version_order();
    void older_release_is_refused_data();
    void older_release_is_refused();
    void tools_folder_that_is_a_link_is_refused();

private:
    DenoUpdateSettings settings() const;
    void expect_old_copy_untouched() const;
    QStringList requests_of_this_test() const;

    QTemporaryDir runtime_dir; // where the tools run, never the user's
    std::unique_ptr<ReleaseFixture> fixture;
    // Renewed by init() and dropped by cleanup(), so a file left by one test cannot be seen by the
    // next.
    std::unique_ptr<QTemporaryDir> work;
    QString tools;
    // The zip's name for the machine running the tests, set once in initTestCase(). The updater
    // picks its zip by machine too, so faults and changed files must be set on this name to have
    // an effect.
    QString asset;
    // Length of the server's request log when the test began. The fixture outlives the single
    // test, so its log can hold requests of earlier ones.
    qsizetype requests_before = 0;
};

namespace {

// Kept as bytes, so a test can tell the untouched file from another script that prints the same
// version.
const QByteArray old_copy = stand_in_deno("2.4.0");
// Mode 0700: read, write and run for the owner, nothing for group or others. It is also the mode
// expected of a tools folder that the updater creates itself.
constexpr QFile::Permissions owner_program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// Qt reports the current user's own access in these bits, beside those for owner, group and
// others. They are masked off before a comparison, because owner_program names owner bits only.
constexpr QFile::Permissions user_bits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// The first line `deno --version` prints, as a user would run it.
QString version_of(const QString& tool)
{
    QProcess process;
    process.start(tool, {"--version"});
    // A tool that cannot start, runs longer than 30 seconds or exits with an error gives a marker
    // text. It equals no expected first line, so the caller's comparison fails and prints it. A
    // process still running is killed when the QProcess goes out of scope.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<did not run: %1>").arg(process.errorString());
    return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0);
}

QString first_line_of(const QString& version)
{
    return QStringLiteral("deno %1 (stable, release, x86_64-unknown-linux-gnu)").arg(version);
}

QString describe(const UpdateOutcome& outcome)
{
    return kind_name(outcome.kind) + " tag=" + outcome.tag + " detail=" + outcome.detail;
}

// What one update reported: its outcome, and the percentages in the order they came.
struct Run {
    UpdateOutcome outcome;
    QList<double> progress;
};

Run run_update(const DenoUpdateSettings& settings)
{
    Run run;
    ToolUpdater updater(deno_update(settings));
    // The spy and the progress handler are connected before start(), so no signal is missed
    // however soon the worker ends.
    QSignalSpy finished(&updater, &ToolUpdater::finished);
    QObject::connect(&updater, &ToolUpdater::progress_changed, &updater,
                     [&](double percentage) { run.progress << percentage; });
    updater.start();
    if (!finished.wait(60000) || finished.size() != 1) {
        // A run that timed out, or reported more than once, becomes Canceled with a detail of its
        // own. The callers of run_update() expect other kinds, so they fail with that text in the
        // message.
        run.outcome = UpdateOutcome{UpdateOutcome::Kind::Canceled, QString(), QStringLiteral("<no outcome>")};
        return run;
    }
    run.outcome = finished.at(0).at(0).value<UpdateOutcome>();
    return run;
}

// The zip as it would be if it lied: every size field of its one entry
// says `size` bytes unpacked.
QByteArray with_stated_size(QByteArray zip, quint32 size)
{
    // A zip states an entry's unpacked size twice, as 32-bit little-endian numbers: 22 bytes into
    // the local header and 24 bytes into the central directory record. Both are overwritten, while
    // the packed data stays as it was.
    const qsizetype local = zip.indexOf("PK\x03\x04");
    // Searched from the end, because the central directory follows the packed data, which could
    // hold the same four bytes by chance.
    const qsizetype central = zip.lastIndexOf("PK\x01\x02");
    // An empty result means the zip was not laid out as expected. refusals() checks for it, as a
    // zip left unpatched would put something else to the test.
    if (local != 0 || central < 0)
        return QByteArray();
    qToLittleEndian(size, zip.data() + local + 22);
    qToLittleEndian(size, zip.data() + central + 24);
    return zip;
}

// What a refusals() row spoils.
enum class DenoFault {
    ZipChanged,
    ZipHtml,
    ZipStall,
    Checksum404,
    ChecksumOfAnotherZip,
    PowershellOfAnotherZip,
    ChecksumTooLarge,
    NotAZip,
    NoDeno,
    DenoInASubfolder,
    DenoAbove,
    DenoFolder,
    DenoSymlink,
    DenoTwice,
    DenoTooLarge,
    DenoUnderstated,
    DenoTooOld,
    DenoOtherVersion,
    DenoDoesNotRun,
};

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the anonymous
// namespace has closed. It lets a fault travel as a test data column.
Q_DECLARE_METATYPE(DenoFault)

void TestDenoUpdate::initTestCase()
{
    QVERIFY(runtime_dir.isValid());
    // Set before the fixture or an updater exists, so the programs they start inherit it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
    fixture = std::make_unique<ReleaseFixture>();
    QVERIFY(fixture->ok());
    asset = ReleaseFixture::deno_asset();
    // A failure in initTestCase() keeps Qt Test from running the test functions, which could not
    // name their zip without this.
    QVERIFY2(!asset.isEmpty(), "deno publishes no build for this machine");
}

void TestDenoUpdate::init()
{
    // Published anew for each test, because the one before may have rewritten the zip or its
    // checksum, or published another tag.
    QVERIFY(fixture->publish_deno());
    work = std::make_unique<QTemporaryDir>();
    // The tools folder gets a parent that holds nothing else, so a file written one level up would
    // show there.
    tools = work->filePath("data/quarn-downloader/tools");
    QVERIFY(write_file(tools + "/deno", old_copy, owner_program));
    requests_before = fixture->server().requests().size();
}

// Qt Test calls this after a failed test as well, when an updater's worker may still be busy.
void TestDenoUpdate::cleanup()
{
    // No worker outlives its test, nor writes into the next one's folder.
    QTRY_COMPARE_WITH_TIMEOUT(ToolUpdater::running_workers(), 0, 30000);
    work.reset();
}

DenoUpdateSettings TestDenoUpdate::settings() const
{
    DenoUpdateSettings settings;
    settings.source = fixture->source();
    // deno's release has no signature: the key must play no part.
    settings.source.keyring.clear();
    settings.source.fingerprint.clear();
    settings.tools_folder = tools;
    return settings;
}

// A failed QCOMPARE returns from this helper only, not from the test that called it. The tests
// therefore call it as their last step.
void TestDenoUpdate::expect_old_copy_untouched() const
{
    // Comparing the whole list also rules out a leftover zip, lock or deno.previous.
    QCOMPARE(entries(tools), QStringList{"deno"});
    QCOMPARE(read_file(tools + "/deno"), old_copy);
    QCOMPARE(version_of(tools + "/deno"), first_line_of("2.4.0"));
    // Nor anything beside the folder, where "../deno" would have gone.
    QCOMPARE(entries(work->filePath("data/quarn-downloader")), QStringList{"tools"});
}

QStringList TestDenoUpdate::requests_of_this_test() const
{
    return fixture->server().requests().mid(requests_before);
}

void TestDenoUpdate::asset_for_the_machine_data()
{
    // The kernel and cpu values are spelled as QSysInfo spells them, the zips by Rust target
    // names. So arm64 turns into aarch64, and winnt into pc-windows-msvc.
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<QString>("asset");

    QTest::newRow("Linux, x86_64") << "linux" << "x86_64" << "deno-x86_64-unknown-linux-gnu.zip";
    QTest::newRow("Linux, ARM 64-bit") << "linux" << "arm64" << "deno-aarch64-unknown-linux-gnu.zip";
    QTest::newRow("macOS, Intel") << "darwin" << "x86_64" << "deno-x86_64-apple-darwin.zip";
    QTest::newRow("macOS, Apple chip") << "darwin" << "arm64" << "deno-aarch64-apple-darwin.zip";
    QTest::newRow("Windows, x86_64") << "winnt" << "x86_64" << "deno-x86_64-pc-windows-msvc.zip";
    // An empty name stands for no build. Windows on ARM is not given the x86_64 zip in its place.
    QTest::newRow("Windows, ARM 64-bit") << "winnt" << "arm64" << "";
    QTest::newRow("Linux, 32-bit x86") << "linux" << "i386" << "";
    QTest::newRow("Linux, 32-bit ARM") << "linux" << "arm" << "";
    QTest::newRow("Linux, RISC-V") << "linux" << "riscv64" << "";
    QTest::newRow("FreeBSD, x86_64") << "freebsd" << "x86_64" << "";
}

void TestDenoUpdate::asset_for_the_machine()
{
    QFETCH(QString, kernel);
    QFETCH(QString, cpu);
    QFETCH(QString, asset);
    QCOMPARE(deno_asset_name(kernel, cpu), asset);
}

void TestDenoUpdate::published_checksum_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QByteArray>("sha256"); // empty: none

    // 64 hex digits, the length of a SHA-256. Rows that expect a checksum expect this lower-case
    // form, even where the file writes it in upper case.
    const QByteArray lower = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
    const QByteArray upper = lower.toUpper();
    const QString linux_zip = "deno-x86_64-unknown-linux-gnu.zip";
    const QString windows_zip = "deno-x86_64-pc-windows-msvc.zip";
    const QByteArray powershell_path = "Path      : D:\\a\\deno\\deno\\target\\release\\";
    // The list form of PowerShell's Get-FileHash: CRLF line ends, blank lines around the fields,
    // and a full Windows path whose last part is the zip's name.
    const QByteArray powershell = "\r\nAlgorithm : SHA256\r\nHash      : " + upper + "\r\n" + powershell_path
                                  + windows_zip.toUtf8() + "\r\n\r\n\r\n";

    QTest::newRow("shasum") << lower + "  " + linux_zip.toUtf8() + "\n" << linux_zip << lower;
    // shasum puts an asterisk before the name of a file read in binary mode, where text mode has a
    // second space.
    QTest::newRow("shasum, binary mode") << lower + " *" + linux_zip.toUtf8() + "\n" << linux_zip << lower;
    QTest::newRow("shasum, upper-case hex") << upper + "  " + linux_zip.toUtf8() + "\n" << linux_zip << lower;
    QTest::newRow("shasum, no final newline") << lower + "  " + linux_zip.toUtf8() << linux_zip << lower;
    // The checksum is well formed but belongs to another zip, so the answer must be none rather
    // than the only checksum in the file.
    QTest::newRow("shasum, another file named") << lower + "  deno-aarch64-unknown-linux-gnu.zip\n" << linux_zip
                                                << QByteArray();
    // The wanted name is the start of the longer one, so a plain search for it would accept this
    // line.
    QTest::newRow("shasum, the name only in a longer one")
        << lower + "  " + linux_zip.toUtf8() + ".sig\n" << linux_zip << QByteArray();
    QTest::newRow("shasum, 63 digits") << lower.left(63) + "  " + linux_zip.toUtf8() + "\n" << linux_zip
                                       << QByteArray();
    // Still 64 characters long, so only a look at each digit can turn it down.
    QTest::newRow("shasum, not hex") << "g" + lower.mid(1) + "  " + linux_zip.toUtf8() + "\n" << linux_zip
                                     << QByteArray();
    QTest::newRow("PowerShell") << powershell << windows_zip << lower;
    QTest::newRow("PowerShell, lower-case hex, LF, no blank lines")
        << "Algorithm : SHA256\nHash      : " + lower + "\n" + powershell_path + windows_zip.toUtf8() + "\n"
        << windows_zip << lower;
    // The name follows a forward slash here instead of a backslash, and the last line has no line
    // end.
    QTest::newRow("PowerShell, Path with forward slashes")
        << "Algorithm : SHA256\r\nHash      : " + upper + "\r\nPath      : /home/runner/work/" + windows_zip.toUtf8()
        << windows_zip << lower;
    QTest::newRow("PowerShell, another file's Path") << powershell << linux_zip << QByteArray();
    QTest::newRow("PowerShell, Path ends in a longer name")
        << QByteArray(powershell).replace(".zip", ".zip.old") << windows_zip << QByteArray();
    // The hash still has 64 digits, so the Algorithm line alone shows that it is not a SHA-256.
    QTest::newRow("PowerShell, another algorithm")
        << QByteArray(powershell).replace("SHA256", "SHA512") << windows_zip << QByteArray();
    // The label changes but keeps its width: a valid digest stands in the right place under the
    // wrong name.
    QTest::newRow("PowerShell, no Hash") << QByteArray(powershell).replace("Hash ", "Size ") << windows_zip
                                         << QByteArray();
    // Both hashes are equal, yet the file is refused: a repeated field is an error whatever its
    // value.
    QTest::newRow("PowerShell, Hash twice") << powershell + "Hash      : " + upper + "\r\n" << windows_zip
                                            << QByteArray();
    // Without a Path nothing ties the hash to this zip, so it does not count.
    QTest::newRow("PowerShell, no Path")
        << "\r\nAlgorithm : SHA256\r\nHash      : " + upper + "\r\n" << windows_zip << QByteArray();
    // An unknown line between the fields spoils the whole file instead of being skipped.
    QTest::newRow("PowerShell, another line among the fields")
        << QByteArray(powershell).replace("\r\nHash", "\r\nsee https://example.invalid/\r\nHash") << windows_zip
        << QByteArray();
    QTest::newRow("an HTML page") << QByteArray("<!DOCTYPE html>\n<html><body>Not Found</body></html>\n")
                                  << linux_zip << QByteArray();
    QTest::newRow("empty") << QByteArray() << linux_zip << QByteArray();
}

void TestDenoUpdate::published_checksum()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, asset);
    QFETCH(QByteArray, sha256);
    const std::optional<QByteArray> found = deno_published_sha256(file, asset);
    // No checksum found turns into an empty array, which is how the table writes none.
    QCOMPARE(found.value_or(QByteArray()), sha256);
}

void TestDenoUpdate::installs_the_release_data()
{
    QTest::addColumn<bool>("powershell_form");
    QTest::newRow("checksum as shasum writes it") << false;
    QTest::newRow("checksum as PowerShell writes it") << true;
}

void TestDenoUpdate::installs_the_release()
{
    QFETCH(bool, powershell_form);
    // Only the checksum file is rewritten, for the same zip, so both rows expect the same result.
    if (powershell_form)
        QVERIFY(fixture->write_deno_checksum(asset, ChecksumForm::PowerShell));

    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, default_deno_tag);
    QCOMPARE(run.outcome.detail, asset);

    // The zip's deno, runnable by its owner alone, the old one kept, and
    // nothing else: neither the zip nor the lock.
    QCOMPARE(read_file(tools + "/deno"), stand_in_deno("2.6.0"));
    QCOMPARE(QFileInfo(tools + "/deno").permissions() & ~user_bits, owner_program);
    QCOMPARE(version_of(tools + "/deno"), first_line_of("2.6.0"));
    QCOMPARE(read_file(tools + "/deno.previous"), old_copy);
    QCOMPARE(entries(tools), (QStringList{"deno", "deno.previous"}));

    // The runtime search finds it where the update put it.
    const std::optional<JsRuntime> runtime = find_js_runtime(RuntimeSearch{tools, QString(), {}});
    QVERIFY(runtime.has_value());
    QCOMPARE(*runtime, (JsRuntime{"deno", tools + "/deno", "2.6.0"}));

    // The tag read from the redirect, never followed; both files by that tag.
    const QString release = "/denoland/deno/releases/";
    const QString by_tag = release + "download/" + default_deno_tag + "/";
    QStringList asked;
    // The list is compared in order, so the checksum file has to be asked for before the zip.
    // Paths outside deno's releases are left out.
    for (const QString& path : requests_of_this_test()) {
        if (path.startsWith(release))
            asked << path;
    }
    QCOMPARE(asked, (QStringList{release + "latest", by_tag + asset + ".sha256sum", by_tag + asset}));

    QVERIFY(!run.progress.isEmpty());
    // Two equal percentages in a row pass; a step back does not.
    QVERIFY(std::is_sorted(run.progress.begin(), run.progress.end()));
    QCOMPARE(run.progress.last(), 100.0);
}

void TestDenoUpdate::second_install_keeps_the_first()
{
    // Takes away the folder that init() made, parents included, so the updater has to create it.
    // With no deno to replace, the first run must leave no deno.previous.
    QVERIFY(QDir(work->filePath("data")).removeRecursively());
    const Run first = run_update(settings());
    QVERIFY2(first.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(first.outcome)));
    QCOMPARE(entries(tools), QStringList{"deno"});
    QCOMPARE(QFileInfo(tools).permissions() & ~user_bits, owner_program);

    // An install keeps the copy it replaces: 2.6.0 goes in first, then 2.7.1 takes its place and
    // 2.6.0 becomes deno.previous.
    QVERIFY(fixture->publish_deno("v2.7.1"));
    const Run second = run_update(settings());
    QVERIFY2(second.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(second.outcome)));
    QCOMPARE(second.outcome.tag, QStringLiteral("v2.7.1"));
    QCOMPARE(entries(tools), (QStringList{"deno", "deno.previous"}));
    QCOMPARE(version_of(tools + "/deno"), first_line_of("2.7.1"));
    QCOMPARE(version_of(tools + "/deno.previous"), first_line_of("2.6.0"));
}

void TestDenoUpdate::already_newest()
{
    // The same version that the default tag v2.6.0 names, so the run can end as soon as the tag is
    // read.
    const QByteArray newest = stand_in_deno("2.6.0");
    QVERIFY(write_file(tools + "/deno", newest, owner_program));

    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::AlreadyNewest, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, default_deno_tag);
    // What the detail holds depends on the kind: the tool's path here, the zip's name after an
    // install, the own version for OlderRelease.
    QCOMPARE(run.outcome.detail, tools + "/deno");
    // Nothing fetched beyond the tag, nothing written.
    QCOMPARE(requests_of_this_test(), QStringList{"/denoland/deno/releases/latest"});
    QVERIFY(run.progress.isEmpty());
    QCOMPARE(entries(tools), QStringList{"deno"});
    QCOMPARE(read_file(tools + "/deno"), newest);
}

void TestDenoUpdate::refusals_data()
{
    QTest::addColumn<DenoFault>("fault");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail"); // contained in the outcome's detail

    // An empty detail asks for nothing, as any string contains the empty one. Such rows check the
    // kind alone.
    QTest::newRow("zip changed after its checksum was published") << DenoFault::ZipChanged << "ChecksumMismatch"
                                                                  << "";
    QTest::newRow("an HTML page served for the zip") << DenoFault::ZipHtml << "ChecksumMismatch" << "";
    QTest::newRow("zip's transfer stalls") << DenoFault::ZipStall << "Unreachable" << "timed out";
    QTest::newRow("no checksum file (404)") << DenoFault::Checksum404 << "UnexpectedAnswer" << "HTTP 404";
    QTest::newRow("checksum file names another zip") << DenoFault::ChecksumOfAnotherZip << "UnexpectedAnswer"
                                                     << "no checksum for";
    QTest::newRow("PowerShell's checksum of another zip") << DenoFault::PowershellOfAnotherZip << "UnexpectedAnswer"
                                                          << "no checksum for";
    QTest::newRow("checksum file larger than 4 KiB") << DenoFault::ChecksumTooLarge << "UnexpectedAnswer"
                                                     << "larger than";
    QTest::newRow("not a zip, checksum and all") << DenoFault::NotAZip << "UnexpectedAnswer" << "";
    QTest::newRow("zip without deno") << DenoFault::NoDeno << "UnexpectedAnswer" << "no deno in it";
    QTest::newRow("deno only in a subfolder") << DenoFault::DenoInASubfolder << "UnexpectedAnswer" << "no deno in it";
    QTest::newRow("deno only above the folder (../deno)") << DenoFault::DenoAbove << "UnexpectedAnswer"
                                                          << "no deno in it";
    QTest::newRow("deno as a folder") << DenoFault::DenoFolder << "UnexpectedAnswer" << "no deno in it";
    QTest::newRow("deno is a symbolic link") << DenoFault::DenoSymlink << "UnexpectedAnswer" << "not a plain file";
    QTest::newRow("deno twice") << DenoFault::DenoTwice << "UnexpectedAnswer" << "deno twice";
    QTest::newRow("deno larger than the cap") << DenoFault::DenoTooLarge << "UnexpectedAnswer" << "larger than";
    // Stopped by the count of what was written: libarchive itself would
    // notice the lie only after unpacking all of it onto the disk.
    QTest::newRow("zip understates deno's size") << DenoFault::DenoUnderstated << "UnexpectedAnswer"
                                                 << "larger than";
    // The space after the version keeps a longer number, such as 2.2.01, from matching.
    QTest::newRow("deno older than yt-dlp takes (2.2.0)") << DenoFault::DenoTooOld << "DoesNotRun" << "deno 2.2.0 ";
    QTest::newRow("deno prints another version") << DenoFault::DenoOtherVersion << "DoesNotRun" << "deno 2.5.0 ";
    QTest::newRow("deno does not run") << DenoFault::DenoDoesNotRun << "DoesNotRun" << "";
}

void TestDenoUpdate::refusals()
{
    QFETCH(DenoFault, fault);
    QFETCH(QString, kind);
    QFETCH(QString, detail);

    // The local variable hides the member function of the same name, hence this->.
    DenoUpdateSettings settings = this->settings();
    QString tag = default_deno_tag;
    const QString checksum = asset + ".sha256sum";
    // The tag is captured by reference, so a case can change it before it publishes again.
    const auto republish = [&](const QList<ZipEntry>& held) { return fixture->publish_deno(tag, held); };
    const ZipEntry deno{"deno", stand_in_deno("2.6.0")};
    // A deno the size of two caps, all of it a comment.
    settings.unpacked_cap = 1024 * 1024;
    // The cap is 1,048,576 bytes and the filler alone takes 2,097,152. As a shell comment it
    // leaves the script runnable, so the size is the only reason to refuse it.
    const ZipEntry large_deno{"deno", deno.data + "# " + QByteArray(2 * settings.unpacked_cap, 'x') + "\n"};

    switch (fault) {
    case DenoFault::ZipChanged:
        // The checksum file stays as published, so one added byte must be enough for a mismatch.
        QVERIFY(fixture->write_deno_file(asset, read_file(fixture->deno_file(asset)) + "\n"));
        break;
    case DenoFault::ZipHtml:
        fixture->server().set_fault(asset, {ServedFault::Kind::Html});
        break;
    case DenoFault::ZipStall:
        fixture->server().set_fault(asset, {ServedFault::Kind::Stall});
        // One second instead of the default, so the run ends by its own limit and well before the
        // 60 seconds run_update() allows.
        settings.stall_timeout_ms = 1000;
        break;
    case DenoFault::Checksum404:
        fixture->server().set_fault(checksum, {ServedFault::Kind::Status, 404});
        break;
    case DenoFault::ChecksumOfAnotherZip: {
        const QString other = fixture->deno_file("deno-x86_64-apple-darwin.zip.sha256sum");
        QVERIFY(fixture->write_deno_file(checksum, read_file(other)));
        break;
    }
    case DenoFault::PowershellOfAnotherZip: {
        // The Windows zip's checksum file is in PowerShell's form, which names the zip on its Path
        // line.
        const QString other = fixture->deno_file("deno-x86_64-pc-windows-msvc.zip.sha256sum");
        QVERIFY(fixture->write_deno_file(checksum, read_file(other)));
        break;
    }
    case DenoFault::ChecksumTooLarge:
        // The file still starts with a valid checksum; 4096 newlines push it past 4 KiB, so its
        // size alone gets it refused.
        QVERIFY(fixture->write_deno_file(checksum, read_file(fixture->deno_file(checksum)) + QByteArray(4096, '\n')));
        break;
    case DenoFault::NotAZip:
        // The bare script is served under the zip's name with a checksum that matches, so the run
        // gets past the digest and the unpacking has to notice.
        QVERIFY(fixture->write_deno_file(asset, stand_in_deno("2.6.0")));
        QVERIFY(fixture->write_deno_checksum(asset, ChecksumForm::Shasum));
        break;
    case DenoFault::NoDeno:
        QVERIFY(republish({{"README.md", "# deno\n", ZipEntry::Kind::File, 0644}}));
        break;
    case DenoFault::DenoInASubfolder:
        // The entry must be named deno at the top of the zip; the last part of a longer path does
        // not count.
        QVERIFY(republish({{"bin/", {}, ZipEntry::Kind::Directory}, {"bin/deno", deno.data}}));
        break;
    case DenoFault::DenoAbove:
        // The name is not resolved against the tools folder. The check at the end also looks one
        // level up, where such a file would land.
        QVERIFY(republish({{"../deno", deno.data}}));
        break;
    case DenoFault::DenoFolder:
        QVERIFY(republish({{"deno/", {}, ZipEntry::Kind::Directory}, {"deno/deno", deno.data}}));
        break;
    case DenoFault::DenoSymlink:
        // A symbolic link's data is its target. /bin/sh exists, so following the link would reach
        // a real program.
        QVERIFY(republish({{"deno", "/bin/sh", ZipEntry::Kind::Symlink, 0777}}));
        break;
    case DenoFault::DenoTwice:
        // The good deno comes first. Code that stopped at the first match would install it and
        // never see the second.
        QVERIFY(republish({deno, {"deno", "#!/bin/sh\nexit 0\n"}}));
        break;
    case DenoFault::DenoTooLarge:
        QVERIFY(republish({large_deno}));
        break;
    case DenoFault::DenoUnderstated: {
        QVERIFY(republish({large_deno}));
        // The stated size is the short script's, well below the cap, while more than 2 MiB come
        // out. A check of the stated size alone would let it pass.
        const QByteArray lying = with_stated_size(read_file(fixture->deno_file(asset)), quint32(deno.data.size()));
        QVERIFY(!lying.isEmpty());
        QVERIFY(fixture->write_deno_file(asset, lying));
        // The patched sizes changed the zip's digest. Without a new checksum the run would end as
        // ChecksumMismatch, before anything is unpacked.
        QVERIFY(fixture->write_deno_checksum(asset, ChecksumForm::Shasum));
        break;
    }
    case DenoFault::DenoTooOld:
        // With no own deno to compare with: else the tag, older than it,
        // would be refused before anything is fetched.
        QVERIFY(QFile::remove(tools + "/deno"));
        tag = "v2.2.0";
        QVERIFY(republish({}));
        break;
    case DenoFault::DenoOtherVersion:
        // The tag stays v2.6.0, so the program disagrees with the release it came in.
        QVERIFY(republish({{"deno", stand_in_deno("2.5.0")}}));
        break;
    case DenoFault::DenoDoesNotRun:
        QVERIFY(republish({{"deno", "#!/bin/sh\necho \"$0: no such luck\" >&2\nexit 3\n"}}));
        break;
    }

    const Run run = run_update(settings);
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QVERIFY2(run.outcome.detail.contains(detail), qPrintable(describe(run.outcome)));
    // The tag is read before any of these faults is met, so a refused run still names it.
    QCOMPARE(run.outcome.tag, tag);
    // This case removed the old deno itself, so the folder has to end up empty and the check for
    // the old copy does not apply.
    if (fault == DenoFault::DenoTooOld) {
        QCOMPARE(entries(tools), QStringList());
        return;
    }
    expect_old_copy_untouched();
}

void TestDenoUpdate::cancel_mid_download()
{
    // The stall holds the transfer open once part of it has arrived, so the cancel meets a
    // download under way. run_update() is of no use here, as it returns only when the update is
    // over.
    fixture->server().set_fault(asset, {ServedFault::Kind::Stall});
    ToolUpdater updater(deno_update(settings()));
    QSignalSpy progress(&updater, &ToolUpdater::progress_changed);
    QSignalSpy finished(&updater, &ToolUpdater::finished);
    updater.start();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 30000);
    // Part of the zip is on disk, beside the old deno.
    QCOMPARE(entries(tools).size(), 3); // deno, the partial zip, the lock
    // Had the update ended already, the cancel below would test nothing.
    QVERIFY(finished.isEmpty());

    updater.cancel();
    QVERIFY(finished.wait(30000));
    const UpdateOutcome outcome = finished.at(0).at(0).value<UpdateOutcome>();
    QVERIFY2(outcome.kind == UpdateOutcome::Kind::Canceled, qPrintable(describe(outcome)));
    // By the time finished arrives the updater already counts as stopped, with no further wait.
    QVERIFY(!updater.is_running());
    expect_old_copy_untouched();
}

void TestDenoUpdate::version_order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1: a before b, 0: the same, 1: a after b, 2: not comparable

    QTest::newRow("a patch apart") << "2.6.0" << "2.6.1" << -1;
    // Compared as text, 2.10.0 would come before 2.9.9.
    QTest::newRow("minor versions as numbers") << "2.10.0" << "2.9.9" << 1;
    QTest::newRow("major versions") << "1.46.3" << "2.0.0" << -1;
    QTest::newRow("the same") << "2.6.0" << "2.6.0" << 0;
    QTest::newRow("a canary counts as its release") << "2.6.0+1a2b3c" << "2.6.0" << 0;
    QTest::newRow("a canary before the next release") << "2.6.0+1a2b3c" << "2.6.1" << -1;
    // The v of a tag has to come off before the comparison; with it the text is not a version.
    QTest::newRow("still with its v") << "v2.6.0" << "2.5.0" << 2;
    QTest::newRow("two parts only") << "2.6" << "2.5.0" << 2;
    // In a regular expression, $ also matches before a final newline, so a pattern that ends in it
    // would accept this.
    QTest::newRow("a newline after it") << "2.6.0\n" << "2.5.0" << 2;
    QTest::newRow("empty") << "" << "2.5.0" << 2;
}

void TestDenoUpdate::version_order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // Maps the result onto the table's integers, 2 for no result. A strong_ordering does not
    // convert to int, so it is compared with zero instead.
    const auto as_number = [](std::optional<std::strong_ordering> found) {
        return !found ? 2 : *found < 0 ? -1 : *found > 0 ? 1 : 0;
    };
    QCOMPARE(as_number(deno_version_order(a, b)), order);
    // Swapped arguments must give the mirrored answer: -1 becomes 1, 0 stays 0, and 2 stays 2,
    // since what cannot be compared one way cannot be compared the other.
    QCOMPARE(as_number(deno_version_order(b, a)), order == 2 ? 2 : -order);
}

void TestDenoUpdate::older_release_is_refused_data()
{
    QTest::addColumn<QString>("own_version");
    QTest::addColumn<QString>("kind");

    // The release is v2.6.0.
    QTest::newRow("own deno a patch newer") << "2.6.1" << "OlderRelease";
    QTest::newRow("own deno a major version newer") << "3.0.0" << "OlderRelease";
    QTest::newRow("own deno a canary of a newer one") << "2.7.0+1a2b3c" << "OlderRelease";
    // The counter-case: the same release does install over an older deno, so the refusals above
    // come from the order of versions.
    QTest::newRow("own deno older") << "2.5.6" << "Installed";
}

// The tag GitHub names as deno's newest never takes the own deno back to
// an older version; refused before anything else is fetched.
void TestDenoUpdate::older_release_is_refused()
{
    QFETCH(QString, own_version);
    QFETCH(QString, kind);
    const QByteArray own = stand_in_deno(own_version);
    QVERIFY(write_file(tools + "/deno", own, owner_program));

    const Run run = run_update(settings());
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, default_deno_tag);
    if (kind == "Installed") {
        QCOMPARE(version_of(tools + "/deno"), first_line_of("2.6.0"));
        return;
    }
    QCOMPARE(run.outcome.detail, own_version);
    QCOMPARE(requests_of_this_test(), QStringList{"/denoland/deno/releases/latest"});
    QCOMPARE(entries(tools), QStringList{"deno"});
    QCOMPARE(read_file(tools + "/deno"), own);
}

// A tools folder that leads elsewhere could be anyone's: the deno in it
// (one that would answer as the newest) is never run, nothing is fetched.
void TestDenoUpdate::tools_folder_that_is_a_link_is_refused()
{
    const QString elsewhere = work->filePath("elsewhere");
    const QString marker = work->filePath("planted-ran.txt");
    // The real folder has to go first, so that the link can take its path.
    QVERIFY(QDir(tools).removeRecursively());
    QVERIFY(write_file(elsewhere + "/deno",
                       "#!/bin/sh\necho ran >> '" + marker.toUtf8() + "'\n" + stand_in_deno("2.6.0").mid(10),
                       owner_program));
    QVERIFY(make_unsafe(tools, Unsafe::Link, elsewhere));

    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::UnsafeFolder, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.detail, tools + " is a symbolic link");
    QCOMPARE(requests_of_this_test(), QStringList());
    QVERIFY(!QFileInfo::exists(marker));
    // Nothing may be written through the link either, neither a lock nor a zip.
    QCOMPARE(entries(elsewhere), QStringList{"deno"});
}

// Makes a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestDenoUpdate)
#include "tst_deno_update.moc"
