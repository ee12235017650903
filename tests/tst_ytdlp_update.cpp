// SPDX-License-Identifier: GPL-3.0-or-later
// The yt-dlp update end to end, against a release served over HTTPS on
// 127.0.0.1 as GitHub serves one (ReleaseFixture): a real yt-dlp zipapp,
// its checksum list signed with a throwaway key that the updater is handed
// as the release's key, the real gpgv, and a tools folder of a test's own
// holding an "old yt-dlp" (the system's, behind a script).
//
// Every refusal must leave that old yt-dlp in place and working, and
// nothing new in the tools folder.
#include "support/release_fixture.h"
#include "update/signature_check.h"
#include "update/tool_folder.h"
#include "update/tool_updater.h"
#include "update/ytdlp_update.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/unsafe_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <new>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

class TestYtDlpUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installs_the_signed_release();
    void first_install_makes_the_folder();
    void already_newest_data();
    void already_newest();
    void own_copy_decides_over_the_one_in_use();
    void refusals_data();
    void refusals();
    void verifier_is_handed_what_was_fetched();
    void step_that_throws_ends_as_a_failed_update_data();
    void step_that_throws_ends_as_a_failed_update();
    void where_latest_leads_data();
    void where_latest_leads();
    void standalone_build_without_python();
    void cannot_write_data();
    void cannot_write();
    void cancel_mid_download();
    void destroying_the_updater_mid_download();
    void tools_folder_must_be_the_users_own_data();
    void tools_folder_must_be_the_users_own();
    void older_release_is_refused_data();
    void older_release_is_refused();
    void own_copy_that_tells_no_version_data();
    void own_copy_that_tells_no_version();
    void older_release_check_holds_the_lock();
    void trickling_answers_end_data();
    void trickling_answers_end();
    void windows_build_goes_in_as_a_folder();
    void windows_build_refusals_data();
    void windows_build_refusals();
    void windows_build_older_than_the_own_folder_is_refused();

private:
    YtDlpUpdateSettings settings() const;
    // The tools folder holding an old yt-dlp as Windows keeps it, and the
    // settings of the update that lays it out so.
    YtDlpUpdateSettings settings_for_a_folder();
    bool publish_windows_build(const QList<ZipEntry>& entries);
    void expect_old_copy_untouched() const;
    QStringList requests_of_this_test() const;

    QTemporaryDir runtime_dir; // where the tools run, never the user's
    std::unique_ptr<ReleaseFixture> fixture;
    std::unique_ptr<QTemporaryDir> work;
    QString tools;
    QString in_use;
    qsizetype requests_before = 0;
};

namespace {

const QByteArray old_copy = "#!/bin/sh\nexec /usr/bin/yt-dlp \"$@\"\n";
const QString old_version = QStringLiteral("2023.03.04");
constexpr QFile::Permissions owner_program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// What `tool --version` prints, as a user would run it.
QString version_of(const QString& tool)
{
    QProcess process;
    process.start(tool, {"--version"});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<did not run: %1>").arg(process.errorString());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A yt-dlp that prints `version` and notes each of its runs in `marker`.
QByteArray planted_ytdlp(const QString& marker, const QString& version)
{
    return "#!/bin/sh\necho \"$0 $*\" >> '" + marker.toUtf8() + "'\necho " + version.toUtf8() + "\n";
}

// The permission bits, as chmod takes them.
mode_t mode_of(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// What a refusals() row spoils: a file the server answers wrong, or
// something about the release or the settings.
struct Fault {
    enum class Kind {
        Served,
        OtherKey,
        SumsChanged,
        SignatureGarbled,
        NotListed,
        AssetChanged,
        Untrusted,
        OtherVersion,
        DoesNotRun,
        SumsTooLarge,
    };
    Kind kind = Kind::Served;
    QString file;       // Served: "latest", "yt-dlp" or "SHA2-256SUMS.sig"
    ServedFault served; // Served: how it is answered
};

Fault served(const QString& file, ServedFault how)
{
    return {Fault::Kind::Served, file, how};
}

Fault spoiled(Fault::Kind kind)
{
    return {kind, {}, {}};
}

struct Run {
    UpdateOutcome outcome;
    QList<double> progress;
    int ticks = 0;         // of a timer on the test's thread while the update ran
    bool said_at_once = false; // an outcome before start() returned
};

QString describe(const UpdateOutcome& outcome)
{
    return kind_name(outcome.kind) + " tag=" + outcome.tag + " detail=" + outcome.detail;
}

Run run_update(const YtDlpUpdateSettings& settings)
{
    Run run;
    ToolUpdater updater(ytdlp_update(settings));
    QSignalSpy finished(&updater, &ToolUpdater::finished);
    QObject::connect(&updater, &ToolUpdater::progress_changed, &updater,
                     [&](double percentage) { run.progress << percentage; });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &updater, [&] { ++run.ticks; });
    ticker.start(10);
    updater.start();
    run.said_at_once = !finished.isEmpty();
    if (!finished.wait(120000) || finished.size() != 1) {
        run.outcome = UpdateOutcome{UpdateOutcome::Kind::Canceled, QString(), QStringLiteral("<no outcome>")};
        return run;
    }
    run.outcome = finished.at(0).at(0).value<UpdateOutcome>();
    return run;
}

// yt-dlp's unpacked Windows build in small: its program, here a script that
// prints `version`, and an _internal/ folder beside it.
QList<ZipEntry> windows_build(const QString& version)
{
    return {{"yt-dlp.exe", "#!/bin/sh\necho " + version.toUtf8() + "\n"},
            {"_internal/", {}, ZipEntry::Kind::Directory},
            {"_internal/base_library.zip", "python's own"}};
}

const QByteArray old_folder_program = "#!/bin/sh\necho 2023.03.04\n";

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(QList<ZipEntry>)

void TestYtDlpUpdate::initTestCase()
{
    QVERIFY(runtime_dir.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
    QVERIFY2(!found_gpgv().isEmpty(), "gpgv is needed: apt-get install gpgv");
    fixture = std::make_unique<ReleaseFixture>();
    QVERIFY(fixture->ok());
    QCOMPARE(version_of(fixture->zipapp()), fixture->tag());
}

void TestYtDlpUpdate::init()
{
    QVERIFY(fixture->publish());
    work = std::make_unique<QTemporaryDir>();
    tools = work->filePath("data/quarn-downloader/tools");
    in_use = work->filePath("bin/yt-dlp");
    QVERIFY(write_file(tools + "/yt-dlp", old_copy, owner_program));
    QVERIFY(write_file(in_use, old_copy, owner_program));
    requests_before = fixture->server().requests().size();
}

void TestYtDlpUpdate::cleanup()
{
    // No worker outlives its test, nor writes into the next one's folder.
    QTRY_COMPARE_WITH_TIMEOUT(ToolUpdater::running_workers(), 0, 30000);
    work.reset();
}

YtDlpUpdateSettings TestYtDlpUpdate::settings() const
{
    YtDlpUpdateSettings settings;
    settings.source = fixture->source();
    settings.tools_folder = tools;
    settings.tool_in_use = in_use;
    return settings;
}

YtDlpUpdateSettings TestYtDlpUpdate::settings_for_a_folder()
{
    YtDlpUpdateSettings settings = this->settings();
    settings.layout = YtDlpLayout::Folder;
    if (!QFile::remove(tools + "/yt-dlp") || !write_file(tools + "/yt-dlp/yt-dlp.exe", old_folder_program, owner_program)
        || !write_file(tools + "/yt-dlp/_internal/old.dll", "old part"))
        qWarning("cannot lay out the old yt-dlp folder");
    return settings;
}

// yt-dlp_win.zip of `entries` beside the release's other files, listed in
// SHA2-256SUMS and signed with the release's key.
bool TestYtDlpUpdate::publish_windows_build(const QList<ZipEntry>& entries)
{
    const QString made = work->filePath("made/yt-dlp_win.zip");
    return QDir().mkpath(work->filePath("made")) && make_zip(made, entries)
           && fixture->write_file("yt-dlp_win.zip", read_file(made))
           && fixture->write_sums({"yt-dlp", "yt-dlp_win.zip"}) && fixture->sign_sums(fixture->key());
}

void TestYtDlpUpdate::expect_old_copy_untouched() const
{
    QCOMPARE(entries(tools), QStringList{"yt-dlp"});
    QCOMPARE(read_file(tools + "/yt-dlp"), old_copy);
    QCOMPARE(version_of(tools + "/yt-dlp"), old_version);
}

QStringList TestYtDlpUpdate::requests_of_this_test() const
{
    return fixture->server().requests().mid(requests_before);
}

void TestYtDlpUpdate::installs_the_signed_release()
{
    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, fixture->tag());
    QCOMPARE(run.outcome.detail, QStringLiteral("yt-dlp")); // the zipapp, as python3 is here

    // The release's own file, runnable by its owner alone, the old one kept.
    QCOMPARE(read_file(tools + "/yt-dlp"), read_file(fixture->zipapp()));
    QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
    QCOMPARE(QFileInfo(tools + "/yt-dlp").permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             owner_program);
    QCOMPARE(read_file(tools + "/yt-dlp.previous"), old_copy);
    QCOMPARE(entries(tools), (QStringList{"yt-dlp", "yt-dlp.previous"}));
    QCOMPARE(read_file(in_use), old_copy);

    // The tag read from the redirect, never followed; every file by that tag.
    const QStringList requests = requests_of_this_test();
    const QString release = "/yt-dlp/yt-dlp/releases/";
    const QString by_tag = release + "download/" + fixture->tag() + "/";
    QCOMPARE(requests.value(0), release + "latest");
    QStringList fetched;
    for (const QString& path : requests) {
        QVERIFY2(!path.startsWith(release + "tag/"), qPrintable(path));
        if (path.startsWith(release + "download/"))
            fetched << path.mid(by_tag.size());
        if (path.startsWith(release + "download/"))
            QVERIFY2(path.startsWith(by_tag), qPrintable(path));
    }
    QCOMPARE(fetched, (QStringList{"SHA2-256SUMS", "SHA2-256SUMS.sig", "yt-dlp"}));

    // Progress of the download, in order, to the end.
    QVERIFY(!run.progress.isEmpty());
    QVERIFY(std::is_sorted(run.progress.begin(), run.progress.end()));
    QCOMPARE(run.progress.last(), 100.0);
    // The test's thread was never held: the outcome came later, queued, and
    // the thread's timer kept firing meanwhile.
    QVERIFY(!run.said_at_once);
    QVERIFY(run.ticks > 0);
}

void TestYtDlpUpdate::first_install_makes_the_folder()
{
    QVERIFY(QDir(work->filePath("data")).removeRecursively());
    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(run.outcome)));
    QCOMPARE(entries(tools), QStringList{"yt-dlp"});
    QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
    QCOMPARE(QFileInfo(tools).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             owner_program);
}

void TestYtDlpUpdate::already_newest_data()
{
    QTest::addColumn<bool>("own_copy"); // else only the one in use prints the tag
    QTest::newRow("the own copy prints the tag") << true;
    QTest::newRow("no own copy, the one in use prints it") << false;
}

void TestYtDlpUpdate::already_newest()
{
    QFETCH(bool, own_copy);
    const QByteArray newest = read_file(fixture->zipapp());
    if (own_copy) {
        QVERIFY(write_file(tools + "/yt-dlp", newest, owner_program));
    } else {
        QVERIFY(QDir(work->filePath("data")).removeRecursively());
        QVERIFY(write_file(in_use, newest, owner_program));
    }

    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::AlreadyNewest, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, fixture->tag());
    QCOMPARE(run.outcome.detail, own_copy ? tools + "/yt-dlp" : in_use);
    // Nothing fetched beyond the tag, nothing written.
    QCOMPARE(requests_of_this_test(), QStringList{"/yt-dlp/yt-dlp/releases/latest"});
    QVERIFY(run.progress.isEmpty());
    if (own_copy)
        QCOMPARE(entries(tools), QStringList{"yt-dlp"});
    else
        QVERIFY(!QFileInfo::exists(work->filePath("data")));
}

// The launcher starts the own copy first, so while there is one, it is
// the one to bring up to date, whatever the others print.
void TestYtDlpUpdate::own_copy_decides_over_the_one_in_use()
{
    QVERIFY(write_file(in_use, read_file(fixture->zipapp()), owner_program));
    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(run.outcome)));
    QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
}

void TestYtDlpUpdate::refusals_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail"); // contained in the outcome's detail

    using Kind = Fault::Kind;
    using Served = ServedFault::Kind;
    QTest::newRow("checksums signed by another key") << spoiled(Kind::OtherKey) << "NotSigned" << "gpgv status";
    QTest::newRow("checksums changed after signing") << spoiled(Kind::SumsChanged) << "NotSigned" << "gpgv status";
    QTest::newRow("signature garbled") << spoiled(Kind::SignatureGarbled) << "NotSigned" << "gpgv status";
    QTest::newRow("signed checksums without the file's line") << spoiled(Kind::NotListed) << "NotSigned"
                                                              << "not listed";
    QTest::newRow("file's bytes differ from the signed checksum") << spoiled(Kind::AssetChanged)
                                                                  << "ChecksumMismatch" << "";
    QTest::newRow("an HTML page served for the file") << served("yt-dlp", {Served::Html}) << "ChecksumMismatch"
                                                      << "";
    QTest::newRow("file not found (404)") << served("yt-dlp", {Served::Status, 404}) << "UnexpectedAnswer"
                                          << "HTTP 404";
    QTest::newRow("no signature (404)") << served("SHA2-256SUMS.sig", {Served::Status, 404}) << "UnexpectedAnswer"
                                        << "HTTP 404";
    QTest::newRow("latest release refused (403)") << served("latest", {Served::Status, 403}) << "Refused"
                                                  << "HTTP 403";
    QTest::newRow("latest release refused (429)") << served("latest", {Served::Status, 429}) << "Refused"
                                                  << "HTTP 429";
    QTest::newRow("file refused (429)") << served("yt-dlp", {Served::Status, 429}) << "Refused" << "HTTP 429";
    QTest::newRow("latest release is a page, no redirect") << served("latest", {Served::Html}) << "UnexpectedAnswer"
                                                            << "without a redirect";
    QTest::newRow("file's body cut short") << served("yt-dlp", {Served::Truncated}) << "Unreachable" << "";
    QTest::newRow("file's transfer stalls") << served("yt-dlp", {Served::Stall}) << "Unreachable" << "timed out";
    QTest::newRow("file redirected to plain HTTP") << served("yt-dlp", {Served::RedirectToHttp})
                                                   << "UnexpectedAnswer" << "";
    QTest::newRow("server's certificate not trusted") << spoiled(Kind::Untrusted) << "Unreachable" << "";
    QTest::newRow("signed file prints another version") << spoiled(Kind::OtherVersion) << "DoesNotRun"
                                                        << "2020.01.01";
    QTest::newRow("signed file does not run") << spoiled(Kind::DoesNotRun) << "DoesNotRun" << "";
    QTest::newRow("checksum list over 64 KiB") << spoiled(Kind::SumsTooLarge) << "UnexpectedAnswer"
                                               << "larger than 65536 bytes";
}

void TestYtDlpUpdate::refusals()
{
    QFETCH(Fault, fault);
    QFETCH(QString, kind);
    QFETCH(QString, detail);

    YtDlpUpdateSettings settings = this->settings();
    ReleaseServer& server = fixture->server();
    const QString sums = fixture->file("SHA2-256SUMS");
    const auto re_sign = [&](const QByteArray& asset) {
        return fixture->write_file("yt-dlp", asset) && fixture->write_sums({"yt-dlp"})
               && fixture->sign_sums(fixture->key());
    };
    switch (fault.kind) {
    case Fault::Kind::Served:
        server.set_fault(fault.file, fault.served);
        if (fault.served.kind == ServedFault::Kind::Stall)
            settings.stall_timeout_ms = 1000;
        break;
    case Fault::Kind::OtherKey:
        QVERIFY(fixture->sign_sums(fixture->other_key()));
        break;
    case Fault::Kind::SumsChanged:
        QVERIFY(write_file(sums, read_file(sums) + QByteArray(64, 'c') + "  yt-dlp_linux\n"));
        break;
    case Fault::Kind::SignatureGarbled: {
        QByteArray signature = read_file(fixture->file("SHA2-256SUMS.sig"));
        signature[signature.size() - 8] = char(signature[signature.size() - 8] ^ 0x55);
        QVERIFY(fixture->write_file("SHA2-256SUMS.sig", signature));
        break;
    }
    case Fault::Kind::NotListed:
        QVERIFY(fixture->write_sums({}) && fixture->sign_sums(fixture->key()));
        break;
    case Fault::Kind::AssetChanged:
        QVERIFY(fixture->write_file("yt-dlp", read_file(fixture->zipapp()) + "\n"));
        break;
    case Fault::Kind::Untrusted:
        settings.source.extra_ca.clear();
        break;
    case Fault::Kind::OtherVersion: {
        const QString other = work->filePath("other/yt-dlp");
        QVERIFY(make_ytdlp_zipapp(other, "2020.01.01"));
        QVERIFY(re_sign(read_file(other)));
        break;
    }
    case Fault::Kind::DoesNotRun:
        QVERIFY(re_sign("#!/bin/sh\necho \"$0: no such luck\" >&2\nexit 3\n"));
        break;
    case Fault::Kind::SumsTooLarge:
        // Signed, and it lists the file: only its size is wrong.
        QVERIFY(write_file(sums, read_file(sums) + QByteArray(70 * 1024, '\n')));
        QVERIFY(fixture->sign_sums(fixture->key()));
        break;
    }

    const Run run = run_update(settings);
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QVERIFY2(run.outcome.detail.contains(detail), qPrintable(describe(run.outcome)));
    // The tag is known once the latest release was answered.
    if (fault.file != "latest" && fault.kind != Fault::Kind::Untrusted)
        QCOMPARE(run.outcome.tag, fixture->tag());
    expect_old_copy_untouched();
    QCOMPARE(read_file(in_use), old_copy);
}

// The signature check is a piece of its own (gpgv here, something else for
// another tool): whatever takes its place is handed exactly the list and
// signature the release holds, and its refusal stops the update.
void TestYtDlpUpdate::verifier_is_handed_what_was_fetched()
{
    struct Recorder : SignatureVerifier {
        mutable QByteArray data, signature;
        void verify(const QByteArray& d, const QByteArray& s, Cancellation&) const override
        {
            data = d;
            signature = s;
            throw UpdateStop{UpdateOutcome::Kind::NotSigned, QStringLiteral("recorder")};
        }
    };
    const auto recorder = std::make_shared<Recorder>();
    YtDlpUpdateSettings settings = this->settings();
    settings.verifier = recorder;

    const Run run = run_update(settings);
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::NotSigned, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.detail, QStringLiteral("recorder"));
    QCOMPARE(recorder->data, read_file(fixture->file("SHA2-256SUMS")));
    QCOMPARE(recorder->signature, read_file(fixture->file("SHA2-256SUMS.sig")));
    expect_old_copy_untouched();
}

namespace {

enum class Thrown { StdException, BadAlloc, NonStd };

// A step of the update that fails in a way none foresaw.
struct ThrowingVerifier : SignatureVerifier {
    Thrown thrown;
    explicit ThrowingVerifier(Thrown thrown) : thrown(thrown) {}
    void verify(const QByteArray&, const QByteArray&, Cancellation&) const override
    {
        switch (thrown) {
        case Thrown::StdException:
            throw std::runtime_error("keyring went missing");
        case Thrown::BadAlloc:
            throw std::bad_alloc();
        case Thrown::NonStd:
            throw 42;
        }
    }
};

} // namespace

void TestYtDlpUpdate::step_that_throws_ends_as_a_failed_update_data()
{
    QTest::addColumn<Thrown>("thrown");
    QTest::addColumn<QString>("detail");
    QTest::newRow("a std::exception") << Thrown::StdException << "keyring went missing";
    QTest::newRow("no memory") << Thrown::BadAlloc << QString::fromLocal8Bit(std::bad_alloc().what());
    QTest::newRow("not a std::exception") << Thrown::NonStd << "unexpected error";
}

// The update ends as a failure with the step's reason, leaves the old copy
// and the tools folder as they were, and the next update goes ahead.
void TestYtDlpUpdate::step_that_throws_ends_as_a_failed_update()
{
    QFETCH(Thrown, thrown);
    QFETCH(QString, detail);
    YtDlpUpdateSettings throwing = settings();
    throwing.verifier = std::make_shared<ThrowingVerifier>(thrown);

    const Run failed = run_update(throwing);
    QVERIFY2(failed.outcome.kind == UpdateOutcome::Kind::Unexpected, qPrintable(describe(failed.outcome)));
    QCOMPARE(failed.outcome.detail, detail);
    expect_old_copy_untouched();
    QTRY_COMPARE_WITH_TIMEOUT(ToolUpdater::running_workers(), 0, 30000);

    const Run next = run_update(settings());
    QVERIFY2(next.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(next.outcome)));
    QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
}

void TestYtDlpUpdate::where_latest_leads_data()
{
    QTest::addColumn<QString>("location"); // PORT and TAG stand for the server's
    QTest::addColumn<QString>("kind");

    QTest::newRow("a relative tag page") << "/yt-dlp/yt-dlp/releases/tag/TAG" << "Installed";
    QTest::newRow("the same tag page by its full address")
        << "https://127.0.0.1:PORT/yt-dlp/yt-dlp/releases/tag/TAG" << "Installed";
    QTest::newRow("another server") << "https://localhost:PORT/yt-dlp/yt-dlp/releases/tag/TAG" << "UnexpectedAnswer";
    QTest::newRow("plain HTTP") << "http://127.0.0.1:PORT/yt-dlp/yt-dlp/releases/tag/TAG" << "UnexpectedAnswer";
    QTest::newRow("another repository") << "/yt-dlp/other/releases/tag/TAG" << "UnexpectedAnswer";
    QTest::newRow("the release list, no tag") << "/yt-dlp/yt-dlp/releases" << "UnexpectedAnswer";
    QTest::newRow("a tag that climbs out") << "/yt-dlp/yt-dlp/releases/tag/..%2F..%2Fother" << "UnexpectedAnswer";
    QTest::newRow("a tag with a path below it") << "/yt-dlp/yt-dlp/releases/tag/TAG/x" << "UnexpectedAnswer";
    QTest::newRow("a tag that ends in a newline") << "/yt-dlp/yt-dlp/releases/tag/TAG%0A" << "UnexpectedAnswer";
    QTest::newRow("a tag that ends in CR LF") << "/yt-dlp/yt-dlp/releases/tag/TAG%0D%0A" << "UnexpectedAnswer";
}

// Only the tag page of the same repository on the same server names the
// release; the files are fetched from nowhere else.
void TestYtDlpUpdate::where_latest_leads()
{
    QFETCH(QString, location);
    QFETCH(QString, kind);
    location.replace("PORT", QString::number(fixture->server().port())).replace("TAG", fixture->tag());
    fixture->server().set_fault("latest", {ServedFault::Kind::RedirectTo, 0, location});

    const Run run = run_update(settings());
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    if (kind == "Installed") {
        QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
    } else {
        QCOMPARE(requests_of_this_test(), QStringList{"/yt-dlp/yt-dlp/releases/latest"});
        expect_old_copy_untouched();
    }
}

// Without a python3 to run the zipapp, the build for the machine is
// fetched instead, under its own name in the signed list.
void TestYtDlpUpdate::standalone_build_without_python()
{
    const QString asset = ytdlp_asset_name(std::nullopt, QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture());
    if (asset.isEmpty())
        QSKIP("yt-dlp has no standalone build for this machine");
    // A stand-in for the standalone build: the choice of file is what is
    // tested here, the real zipapp everywhere else.
    const QByteArray standalone = "#!/bin/sh\necho " + fixture->tag().toUtf8() + "\n";
    QVERIFY(fixture->write_file(asset, standalone));
    QVERIFY(fixture->write_sums({"yt-dlp", asset}) && fixture->sign_sums(fixture->key()));

    Run run;
    {
        const ScopedEnvironment path("PATH", work->filePath("no-python").toUtf8());
        run = run_update(settings());
    }

    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.detail, asset);
    QCOMPARE(read_file(tools + "/yt-dlp"), standalone);
    QVERIFY(requests_of_this_test().contains("/yt-dlp/yt-dlp/releases/download/" + fixture->tag() + "/" + asset));
}

void TestYtDlpUpdate::cannot_write_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder would lie below a file") << "below a file" << "CannotWrite";
    QTest::newRow("a file in the folder's place") << "a file" << "CannotWrite";
    QTest::newRow("another copy of the program is updating") << "locked" << "Busy";
}

void TestYtDlpUpdate::cannot_write()
{
    QFETCH(QString, place);
    QFETCH(QString, kind);

    YtDlpUpdateSettings settings = this->settings();
    std::unique_ptr<ToolFolder> other_copy;
    const QString blocker = work->filePath("blocker");
    if (place == "below a file") {
        QVERIFY(write_file(blocker, "in the way"));
        settings.tools_folder = blocker + "/tools";
    } else if (place == "a file") {
        QVERIFY(write_file(blocker, "in the way"));
        settings.tools_folder = blocker;
    } else {
        other_copy = std::make_unique<ToolFolder>(tools);
        other_copy->open();
    }

    const Run run = run_update(settings);
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, fixture->tag());
    other_copy.reset();
    if (place != "locked")
        QCOMPARE(read_file(blocker), QByteArray("in the way"));
    expect_old_copy_untouched();
    QCOMPARE(read_file(in_use), old_copy);
}

void TestYtDlpUpdate::cancel_mid_download()
{
    fixture->server().set_fault("yt-dlp", {ServedFault::Kind::Stall});
    ToolUpdater updater(ytdlp_update(settings()));
    QSignalSpy progress(&updater, &ToolUpdater::progress_changed);
    QSignalSpy finished(&updater, &ToolUpdater::finished);
    updater.start();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 60000);
    // Part of the file is on disk, beside the old one.
    QCOMPARE(entries(tools).size(), 3); // yt-dlp, the partial file, the lock
    QVERIFY(finished.isEmpty());

    updater.cancel();
    QVERIFY(finished.wait(30000));
    const UpdateOutcome outcome = finished.at(0).at(0).value<UpdateOutcome>();
    QVERIFY2(outcome.kind == UpdateOutcome::Kind::Canceled, qPrintable(describe(outcome)));
    QVERIFY(!updater.is_running());
    expect_old_copy_untouched();
}

// A window closed mid-update: the worker ends what it was doing and
// cleans up with nobody to tell.
void TestYtDlpUpdate::destroying_the_updater_mid_download()
{
    fixture->server().set_fault("yt-dlp", {ServedFault::Kind::Stall});
    auto updater = std::make_unique<ToolUpdater>(ytdlp_update(settings()));
    QSignalSpy progress(updater.get(), &ToolUpdater::progress_changed);
    updater->start();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 60000);
    updater.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ToolUpdater::running_workers(), 0, 30000);
    expect_old_copy_untouched();
}

void TestYtDlpUpdate::tools_folder_must_be_the_users_own_data()
{
    QTest::addColumn<UnsafeFolder>("setting"); // the tools folder itself, or quarn-downloader/ above it
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refused"); // the folder named in the refusal, below the test's data folder

    QTest::newRow("tools folder open to everyone (0777): closed, then used")
        << UnsafeFolder{Spoiled::Itself, Unsafe::OpenToAll} << "Installed" << "";
    QTest::newRow("quarn-downloader/ above it open to everyone: closed, then used")
        << UnsafeFolder{Spoiled::Above, Unsafe::OpenToAll} << "Installed" << "";
    QTest::newRow("tools folder is a link to a folder elsewhere")
        << UnsafeFolder{Spoiled::Itself, Unsafe::Link} << "UnsafeFolder" << "quarn-downloader/tools";
    QTest::newRow("quarn-downloader/ above it is a link")
        << UnsafeFolder{Spoiled::Above, Unsafe::Link} << "UnsafeFolder" << "quarn-downloader";
    QTest::newRow("tools folder belongs to another user")
        << UnsafeFolder{Spoiled::Itself, Unsafe::OtherUser} << "UnsafeFolder" << "quarn-downloader/tools";
    QTest::newRow("quarn-downloader/ above it belongs to another user")
        << UnsafeFolder{Spoiled::Above, Unsafe::OtherUser} << "UnsafeFolder" << "quarn-downloader";
}

// Whoever can write to the tools folder can swap the yt-dlp in it, and
// their code runs as the user at the next download. In every refused
// folder lies a yt-dlp that works and prints the release's tag, so that
// running it would end the update as AlreadyNewest: it must never run, and
// nothing may be fetched or written.
void TestYtDlpUpdate::tools_folder_must_be_the_users_own()
{
    QFETCH(UnsafeFolder, setting);
    QFETCH(QString, kind);
    QFETCH(QString, refused);
    const Unsafe how = setting.how;
    if (!can_make_unsafe(how))
        QSKIP("making a folder of another user needs root");

    const QString above = work->filePath("data/quarn-downloader");
    const bool itself = setting.which == Spoiled::Itself;
    const QString target = itself ? tools : above;
    const QString marker = work->filePath("planted-ran.txt");
    const QString elsewhere = work->filePath("elsewhere");
    if (how == Unsafe::OpenToAll) {
        QVERIFY(make_unsafe(target, how));
        QCOMPARE(mode_of(target), mode_t(0777));
    } else {
        // The folder as someone else laid it out, with a working yt-dlp.
        QVERIFY(QDir(target).removeRecursively());
        const QString planted_folder = itself ? elsewhere : elsewhere + "/tools";
        QVERIFY(write_file(planted_folder + "/yt-dlp", planted_ytdlp(marker, fixture->tag()), owner_program));
        if (how == Unsafe::Link) {
            QVERIFY(make_unsafe(target, how, elsewhere));
        } else {
            QVERIFY(QDir().rename(elsewhere, target));
            QVERIFY(make_unsafe(target, how));
        }
    }

    const Run run = run_update(settings());
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    if (kind == "Installed") {
        QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
        QCOMPARE(mode_of(target), mode_t(0700));
        for (const QString& folder : {tools, above})
            QCOMPARE(mode_of(folder) & (S_IWGRP | S_IWOTH), mode_t(0));
        return;
    }
    // Refused with the folder's name, before anything was asked of the
    // server or run.
    QVERIFY2(run.outcome.detail.startsWith(work->filePath("data/" + refused) + " "), qPrintable(describe(run.outcome)));
    QVERIFY2(run.outcome.detail.contains(unsafe_words(how)), qPrintable(describe(run.outcome)));
    QCOMPARE(requests_of_this_test(), QStringList());
    QVERIFY2(!QFileInfo::exists(marker), qPrintable(read_file(marker)));
    QCOMPARE(read_file(in_use), old_copy);
    // Left as it was: no lock, no partial file, no change of rights.
    QCOMPARE(entries(how == Unsafe::Link ? elsewhere : target), itself ? QStringList{"yt-dlp"} : QStringList{"tools"});
    if (how == Unsafe::Link)
        QVERIFY(QFileInfo(target).isSymLink());
}

void TestYtDlpUpdate::older_release_is_refused_data()
{
    QTest::addColumn<QString>("version_in_use");
    QTest::addColumn<bool>("own_copy"); // else only the one in use
    QTest::addColumn<QString>("kind");

    // The release is 2026.12.01.
    QTest::newRow("own copy a day newer") << "2026.12.02" << true << "OlderRelease";
    QTest::newRow("own copy a nightly of the same day") << "2026.12.01.232512" << true << "OlderRelease";
    QTest::newRow("own copy a year newer") << "2027.01.02" << true << "OlderRelease";
    QTest::newRow("no own copy, the one in use a day newer") << "2026.12.02" << false << "OlderRelease";
    QTest::newRow("own copy a nightly of the day before") << "2026.11.30.235959" << true << "Installed";
    QTest::newRow("own copy prints no dated version") << "unknown" << true << "Installed";
}

// A release older than the yt-dlp in use, signed and all, is never
// installed: whoever controls the answer that names the newest release
// would otherwise bring back an old yt-dlp. Refused before any of its files
// is fetched.
void TestYtDlpUpdate::older_release_is_refused()
{
    QFETCH(QString, version_in_use);
    QFETCH(bool, own_copy);
    QFETCH(QString, kind);

    const QByteArray newer = "#!/bin/sh\necho " + version_in_use.toUtf8() + "\n";
    if (own_copy)
        QVERIFY(write_file(tools + "/yt-dlp", newer, owner_program));
    else
        QVERIFY(QDir(work->filePath("data")).removeRecursively() && write_file(in_use, newer, owner_program));

    const Run run = run_update(settings());
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, fixture->tag());
    if (kind == "Installed") {
        QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
        return;
    }
    QCOMPARE(run.outcome.detail, version_in_use);
    QCOMPARE(requests_of_this_test(), QStringList{"/yt-dlp/yt-dlp/releases/latest"});
    if (own_copy) {
        QCOMPARE(entries(tools), QStringList{"yt-dlp"});
        QCOMPARE(read_file(tools + "/yt-dlp"), newer);
    } else {
        QVERIFY(!QFileInfo::exists(work->filePath("data")));
    }
}

void TestYtDlpUpdate::own_copy_that_tells_no_version_data()
{
    // What each copy prints for --version: "<none>" for no copy, empty for
    // nothing at all, "<own>" for the copy in use being the own one.
    QTest::addColumn<QString>("own_says");
    QTest::addColumn<QString>("in_use_says");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail"); // of a refusal

    // The release is 2026.12.01.
    QTest::newRow("silent, the one in use a day newer") << "" << "2026.12.02" << "OlderRelease" << "2026.12.02";
    QTest::newRow("undated, the one in use a day newer") << "unknown" << "2026.12.02" << "OlderRelease"
                                                         << "2026.12.02";
    QTest::newRow("silent, the one in use older") << "" << old_version << "Installed" << QString();
    QTest::newRow("silent, the one in use the release") << "" << "2026.12.01" << "Installed" << QString();
    QTest::newRow("silent, and the one in use too") << "" << "" << "OlderRelease" << QString();
    QTest::newRow("silent, and the one in use is it") << "" << "<own>" << "OlderRelease" << QString();
    QTest::newRow("undated, the one in use undated") << "unknown" << "unknown" << "OlderRelease" << QString();
    // Nothing in the tools folder to go back from.
    QTest::newRow("no own copy, the one in use silent") << "<none>" << "" << "Installed" << QString();
}

// An own copy that prints no version, broken or replaced, is no licence to
// install an older release: what the copy in use says decides, and with
// nothing said at all the release is refused, as it could be older.
void TestYtDlpUpdate::own_copy_that_tells_no_version()
{
    QFETCH(QString, own_says);
    QFETCH(QString, in_use_says);
    QFETCH(QString, kind);
    QFETCH(QString, detail);

    const auto saying = [](const QString& version) {
        return version.isEmpty() ? QByteArray("#!/bin/sh\nexit 1\n")
                                 : "#!/bin/sh\necho " + version.toUtf8() + "\n";
    };
    YtDlpUpdateSettings settings = this->settings();
    const QByteArray own_copy = saying(own_says);
    if (own_says == "<none>")
        QVERIFY(QDir(work->filePath("data")).removeRecursively());
    else
        QVERIFY(write_file(tools + "/yt-dlp", own_copy, owner_program));
    if (in_use_says == "<own>")
        settings.tool_in_use = tools + "/yt-dlp";
    else
        QVERIFY(write_file(in_use, saying(in_use_says), owner_program));

    const Run run = run_update(settings);
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, fixture->tag());
    if (kind == "Installed") {
        QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
        return;
    }
    QCOMPARE(run.outcome.detail, detail);
    QCOMPARE(requests_of_this_test(), QStringList{"/yt-dlp/yt-dlp/releases/latest"});
    QCOMPARE(entries(tools), QStringList{"yt-dlp"});
    QCOMPARE(read_file(tools + "/yt-dlp"), own_copy);
}

// The copy in place is looked at with the tools folder locked, so that
// another copy of the program cannot put a newer one there between the look
// and the rename.
void TestYtDlpUpdate::older_release_check_holds_the_lock()
{
    const QString marker = work->filePath("marker");
    QVERIFY(write_file(tools + "/yt-dlp",
                       "#!/bin/sh\nif [ -e \"$(dirname \"$0\")/.update.lock\" ]; then echo locked; else echo unlocked; "
                       "fi >> '" + marker.toUtf8() + "'\necho 2026.12.02\n",
                       owner_program));
    const Run run = run_update(settings());
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::OlderRelease, qPrintable(describe(run.outcome)));
    QCOMPARE(read_file(marker), QByteArray("locked\n"));
    // Released again.
    QCOMPARE(entries(tools), QStringList{"yt-dlp"});
}

void TestYtDlpUpdate::trickling_answers_end_data()
{
    QTest::addColumn<QString>("name"); // what trickles: "latest" or a release file
    QTest::addColumn<int>("status");   // ServedFault::status
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");

    QTest::newRow("the redirect that names the release trickles on") << "latest" << 0 << "Installed" << "";
    QTest::newRow("the file's redirect to its server trickles on") << "yt-dlp" << 302 << "Installed" << "";
    QTest::newRow("a 404 for the signature trickles on") << "SHA2-256SUMS.sig" << 404 << "UnexpectedAnswer"
                                                         << "HTTP 404";
    QTest::newRow("the file itself trickles past its time limit") << "yt-dlp" << 0 << "Unreachable"
                                                                 << "not done within 3 s";
}

// Answers whose bodies come 2 KiB a second, too fast for the stall
// time-out and endless for anyone who waits for their end (64 MiB announced).
// A redirect or an error ends with its status, unread; a release file ends
// at its time limit. Each ends on its own, long before the test would give
// up, and the connection is closed.
void TestYtDlpUpdate::trickling_answers_end()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(QString, kind);
    QFETCH(QString, detail);

    fixture->server().set_fault(name, {ServedFault::Kind::Trickle, status});
    YtDlpUpdateSettings settings = this->settings();
    // Short enough for a wrong turn to show as the wrong outcome, long
    // enough for the whole update on a slow machine.
    settings.answer_time_limit_ms = 60000;
    if (kind == "Unreachable")
        settings.download_time_limit_ms = 3000;

    const Run run = run_update(settings);
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QVERIFY2(run.outcome.detail.contains(detail), qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.tag, fixture->tag());
    QTRY_COMPARE_WITH_TIMEOUT(fixture->server().trickling(), 0, 30000);
    if (kind == "Installed")
        QCOMPARE(version_of(tools + "/yt-dlp"), fixture->tag());
    else
        expect_old_copy_untouched();
}

QTEST_GUILESS_MAIN(TestYtDlpUpdate)
// On Windows yt-dlp is its unpacked build, a folder: yt-dlp_win.zip,
// checked against the signed list, unpacked into a hidden folder in the
// tools folder, run there, and renamed into place, the old folder kept.
// Left over from a killed update, a staged folder and zip are swept away.
void TestYtDlpUpdate::windows_build_goes_in_as_a_folder()
{
    YtDlpUpdateSettings settings = settings_for_a_folder();
    QVERIFY(publish_windows_build(windows_build(fixture->tag())));
    QVERIFY(write_file(tools + "/.yt-dlp.part-k1ll3d/_internal/half.dll", "half"));
    QVERIFY(write_file(tools + "/.yt-dlp_win.zip.part-k1ll3d", "half a zip"));

    const Run run = run_update(settings);
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::Installed, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.detail, QStringLiteral("yt-dlp_win.zip"));
    QCOMPARE(entries(tools), (QStringList{"yt-dlp", "yt-dlp.previous"}));
    QCOMPARE(entries(tools + "/yt-dlp"), (QStringList{"_internal", "yt-dlp.exe"}));
    QCOMPARE(version_of(tools + "/yt-dlp/yt-dlp.exe"), fixture->tag());
    QCOMPARE(read_file(tools + "/yt-dlp/_internal/base_library.zip"), QByteArray("python's own"));
    QCOMPARE(read_file(tools + "/yt-dlp.previous/yt-dlp.exe"), old_folder_program);
    QCOMPARE(read_file(tools + "/yt-dlp.previous/_internal/old.dll"), QByteArray("old part"));
    QCOMPARE(read_file(in_use), old_copy);
    const QString by_tag = "/yt-dlp/yt-dlp/releases/download/" + fixture->tag() + "/";
    QVERIFY(requests_of_this_test().contains(by_tag + "yt-dlp_win.zip"));
    QVERIFY(!requests_of_this_test().contains(by_tag + "yt-dlp"));

    // The own folder's program is the one asked next time.
    const Run again = run_update(settings);
    QVERIFY2(again.outcome.kind == UpdateOutcome::Kind::AlreadyNewest, qPrintable(describe(again.outcome)));
    QCOMPARE(again.outcome.detail, tools + "/yt-dlp/yt-dlp.exe");
}

void TestYtDlpUpdate::windows_build_refusals_data()
{
    QTest::addColumn<QList<ZipEntry>>("zip");
    QTest::addColumn<qint64>("file_cap");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail"); // contained in the outcome's detail

    const QList<ZipEntry> good = windows_build(default_test_tag);
    QTest::newRow("a way up and out") << (good + QList<ZipEntry>{{"../escaped.dll", "x"}}) << qint64(1 << 20)
                                      << "UnexpectedAnswer" << "\"../escaped.dll\" is not a plain path";
    QTest::newRow("an absolute name") << (good + QList<ZipEntry>{{"/tmp/escaped.dll", "x"}}) << qint64(1 << 20)
                                      << "UnexpectedAnswer" << "\"/tmp/escaped.dll\" is not a plain path";
    QTest::newRow("a symbolic link")
        << (good + QList<ZipEntry>{{"_internal/python.dll", "/usr/lib/libc.so.6", ZipEntry::Kind::Symlink}})
        << qint64(1 << 20) << "UnexpectedAnswer" << "_internal/python.dll is not a plain file or folder";
    QTest::newRow("a file larger than the cap") << (good + QList<ZipEntry>{{"_internal/big.dll", QByteArray(3000, 'b')}})
                                                << qint64(2048) << "UnexpectedAnswer"
                                                << "_internal/big.dll is larger than 2048 bytes";
    QTest::newRow("no yt-dlp.exe") << good.mid(1) << qint64(1 << 20) << "UnexpectedAnswer"
                                   << "yt-dlp_win.zip: no yt-dlp.exe in it";
    QTest::newRow("yt-dlp.exe only in a folder")
        << (good.mid(1) + QList<ZipEntry>{{"yt-dlp/yt-dlp.exe", good[0].data}}) << qint64(1 << 20)
        << "UnexpectedAnswer" << "no yt-dlp.exe in it";
    QTest::newRow("yt-dlp.exe prints another version") << windows_build("2020.01.01") << qint64(1 << 20)
                                                       << "DoesNotRun" << "2020.01.01";
}

// Whatever is wrong with the zip, the old folder stays as it was and
// nothing else is left in the tools folder.
void TestYtDlpUpdate::windows_build_refusals()
{
    QFETCH(QList<ZipEntry>, zip);
    QFETCH(qint64, file_cap);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    YtDlpUpdateSettings settings = settings_for_a_folder();
    settings.unpack_limits.file_cap = file_cap;
    QVERIFY(publish_windows_build(zip));

    const Run run = run_update(settings);
    QVERIFY2(kind_name(run.outcome.kind) == kind, qPrintable(describe(run.outcome)));
    QVERIFY2(run.outcome.detail.contains(detail), qPrintable(describe(run.outcome)));
    QCOMPARE(entries(tools), QStringList{"yt-dlp"});
    QCOMPARE(entries(tools + "/yt-dlp"), (QStringList{"_internal", "yt-dlp.exe"}));
    QCOMPARE(read_file(tools + "/yt-dlp/yt-dlp.exe"), old_folder_program);
    QCOMPARE(version_of(tools + "/yt-dlp/yt-dlp.exe"), old_version);
    QVERIFY(!QFileInfo::exists(work->filePath("escaped.dll")) && !QFileInfo::exists("/tmp/escaped.dll"));
}

void TestYtDlpUpdate::windows_build_older_than_the_own_folder_is_refused()
{
    YtDlpUpdateSettings settings = settings_for_a_folder();
    const QByteArray newer = "#!/bin/sh\necho 2026.12.02\n";
    QVERIFY(write_file(tools + "/yt-dlp/yt-dlp.exe", newer, owner_program));
    QVERIFY(publish_windows_build(windows_build(fixture->tag())));
    const Run run = run_update(settings);
    QVERIFY2(run.outcome.kind == UpdateOutcome::Kind::OlderRelease, qPrintable(describe(run.outcome)));
    QCOMPARE(run.outcome.detail, QStringLiteral("2026.12.02"));
    QCOMPARE(entries(tools), QStringList{"yt-dlp"});
    QCOMPARE(read_file(tools + "/yt-dlp/yt-dlp.exe"), newer);
}

#include "tst_ytdlp_update.moc"
