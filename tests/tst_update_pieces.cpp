// The pieces of a tool's update, each on its own: reading a checksum list,
// judging gpgv's verdict, the real gpgv against throwaway keys and against
// the key built into the program, the choice of yt-dlp's release file, the
// tools folder (where it is, installing with a previous copy, rolling back,
// leaving nothing behind), running a program with a time limit, and Cancel
// reaching a waiting worker.
#include "support/release_fixture.h"
#include "update/cancellation.h"
#include "update/process_run.h"
#include "update/signature_check.h"
#include "update/tool_folder.h"
#include "update/update_outcome.h"
#include "update/ytdlp_update.h"
#include "support/test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class TestUpdatePieces : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void checksum_line_data();
    void checksum_line();
    void gpgv_verdict_data();
    void gpgv_verdict();
    void gpgv_checks_the_signature_data();
    void gpgv_checks_the_signature();
    void built_in_keyring_holds_only_ytdlp_key();
    void built_in_key_refuses_a_throwaway_signature();

    void asset_for_the_machine_data();
    void asset_for_the_machine();

    void own_tools_folder_follows_xdg_data_home_data();
    void own_tools_folder_follows_xdg_data_home();
    void install_keeps_the_previous_copy();
    void first_install_makes_a_private_folder();
    void abandoned_copy_leaves_nothing_data();
    void abandoned_copy_leaves_nothing();
    void second_updater_is_told_busy();
    void leftovers_of_a_killed_update_go();
    void roll_back_restores_the_previous_copy();

    void process_time_limit_ends_the_whole_group();
    void process_that_cannot_start();
    void cancel_reaches_a_waiting_worker();
    void cancel_before_waiting_returns_at_once();

private:
    std::unique_ptr<QTemporaryDir> keys_directory;
    std::unique_ptr<SigningKey> key;
    std::unique_ptr<SigningKey> other_key;
};

namespace {

const QByteArray sha_a = QByteArray(64, 'a');
const QByteArray sha_b = QByteArray(64, 'b');

constexpr QFile::Permissions owner_program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The permission bits as chmod shows them, so a failure reads plainly.
QString mode_of(const QString& path)
{
    const QFile::Permissions p = QFileInfo(path).permissions();
    const auto bits = [&](QFile::Permission r, QFile::Permission w, QFile::Permission x) {
        return ((p & r) ? 4 : 0) + ((p & w) ? 2 : 0) + ((p & x) ? 1 : 0);
    };
    return QStringLiteral("%1%2%3")
        .arg(bits(QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner))
        .arg(bits(QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup))
        .arg(bits(QFile::ReadOther, QFile::WriteOther, QFile::ExeOther));
}

// Stages a tool with `bytes` in `folder` and installs it, as an update does.
void stage_and_install(const QString& folder, const QString& name, const QByteArray& bytes)
{
    ToolFolder tools(folder);
    tools.open();
    StagedTool staged(tools, name);
    staged.file().write(bytes);
    staged.finish_writing();
    staged.install();
}

// What the verifier did: "accepted", or the kind it stopped with.
QString verdict_of(const SignatureVerifier& verifier, const QByteArray& data, const QByteArray& signature)
{
    Cancellation cancellation;
    try {
        verifier.verify(data, signature, cancellation);
        return QStringLiteral("accepted");
    } catch (const UpdateStop& stop) {
        return kind_name(stop.kind);
    }
}

// A VALIDSIG line as gpgv prints it.
QByteArray validsig(const QByteArray& signer, const QByteArray& primary)
{
    return "[GNUPG:] VALIDSIG " + signer + " 2026-12-16 1797409906 0 4 0 22 8 00 " + primary + '\n';
}

} // namespace

void TestUpdatePieces::initTestCase()
{
    keys_directory = std::make_unique<QTemporaryDir>();
    key = std::make_unique<SigningKey>(keys_directory->filePath(QStringLiteral("release")));
    other_key = std::make_unique<SigningKey>(keys_directory->filePath(QStringLiteral("other")));
    QVERIFY(key->ok());
    QVERIFY(other_key->ok());
    QVERIFY2(!found_gpgv().isEmpty(), "gpgv is needed: apt-get install gpgv");
}

void TestUpdatePieces::cleanupTestCase()
{
    key.reset();
    other_key.reset();
}

void TestUpdatePieces::checksum_line_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected"); // empty: none

    const QByteArray others = sha_b + "  yt-dlp.exe\n" + sha_b + "  yt-dlp_linux\n";
    QTest::newRow("own line among others") << others + sha_a + "  yt-dlp\n" << "yt-dlp" << sha_a;
    QTest::newRow("binary mode mark") << sha_a + " *yt-dlp\n" << "yt-dlp" << sha_a;
    QTest::newRow("CRLF, no final newline") << sha_b + "  x\r\n" + sha_a + "  yt-dlp" << "yt-dlp" << sha_a;
    QTest::newRow("upper-case digits") << sha_a.toUpper() + "  yt-dlp\n" << "yt-dlp" << sha_a;
    QTest::newRow("not listed") << others << "yt-dlp" << QByteArray();
    QTest::newRow("only a longer name") << sha_a + "  yt-dlp_linux\n" << "yt-dlp" << QByteArray();
    QTest::newRow("only a path to it") << sha_a + "  ./yt-dlp\n" << "yt-dlp" << QByteArray();
    QTest::newRow("name with a trailing space") << sha_a + "  yt-dlp \n" << "yt-dlp" << QByteArray();
    QTest::newRow("within another line") << "note: " + sha_a + "  yt-dlp\n" << "yt-dlp" << QByteArray();
    QTest::newRow("63 digits") << sha_a.left(63) + "  yt-dlp\n" << "yt-dlp" << QByteArray();
    QTest::newRow("listed twice, agreeing") << sha_a + "  yt-dlp\n" + sha_a + " *yt-dlp\n" << "yt-dlp" << sha_a;
    QTest::newRow("listed twice, disagreeing") << sha_a + "  yt-dlp\n" + sha_b + "  yt-dlp\n" << "yt-dlp"
                                               << QByteArray();
    QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html>" + sha_a + "  yt-dlp</html>") << "yt-dlp"
                          << QByteArray();
}

void TestUpdatePieces::checksum_line()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    QCOMPARE(listed_sha256(list, name).value_or(QByteArray()), expected);
}

void TestUpdatePieces::gpgv_verdict_data()
{
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("accepted");

    const QByteArray pinned = "AC0CBBE6848D6A873464AF4E57CF65933B5A7581";
    const QByteArray other = "29CDAB16EBDB04D3AF8F2DD437FD5115460C070E";
    const QByteArray good = "[GNUPG:] NEWSIG\n[GNUPG:] KEY_CONSIDERED " + pinned + " 0\n"
                            "[GNUPG:] GOODSIG 57CF65933B5A7581 Simon Sawicki (yt-dlp signing key) <contact@grub4k.xyz>\n";

    QTest::newRow("good, by the pinned key") << 0 << good + validsig(pinned, pinned) << true;
    QTest::newRow("good, by another key") << 0 << good + validsig(other, other) << false;
    QTest::newRow("by a subkey of another key") << 0 << good + validsig(pinned, other) << false;
    QTest::newRow("by a subkey of the pinned key") << 0 << good + validsig(other, pinned) << false;
    QTest::newRow("VALIDSIG without the primary key's field")
        << 0 << good + "[GNUPG:] VALIDSIG " + pinned + " 2026-12-16 1797409906 0 4 0 22 8 00\n" << false;
    QTest::newRow("non-zero exit") << 1 << good + validsig(pinned, pinned) << false;
    QTest::newRow("no VALIDSIG") << 0 << good << false;
    QTest::newRow("no GOODSIG") << 0 << validsig(pinned, pinned) << false;
    QTest::newRow("expired key") << 0 << good + validsig(pinned, pinned) + "[GNUPG:] EXPKEYSIG 57CF65933B5A7581 x\n"
                                 << false;
    QTest::newRow("revoked key") << 0 << good + validsig(pinned, pinned) + "[GNUPG:] REVKEYSIG 57CF65933B5A7581 x\n"
                                 << false;
    QTest::newRow("a second, bad signature")
        << 0 << good + validsig(pinned, pinned) + "[GNUPG:] BADSIG 57CF65933B5A7581 x\n" << false;
    QTest::newRow("a second signature by an unknown key")
        << 0 << good + validsig(pinned, pinned) + "[GNUPG:] ERRSIG 37FD5115460C070E 22 8 00 1797409906 9 -\n" << false;
    QTest::newRow("status words in another field")
        << 0 << "[GNUPG:] GOODSIG x\nnot a status line [GNUPG:] VALIDSIG " + pinned + '\n' << false;
    QTest::newRow("nothing") << 0 << QByteArray() << false;
}

void TestUpdatePieces::gpgv_verdict()
{
    QFETCH(int, exit_code);
    QFETCH(QByteArray, status);
    QFETCH(bool, accepted);
    const QString pinned = QStringLiteral("AC0CBBE6848D6A873464AF4E57CF65933B5A7581");
    QCOMPARE(gpgv_accepts(exit_code, status, pinned), accepted);
    // A fingerprint that is not one never matches, whatever gpgv said.
    QVERIFY(!gpgv_accepts(exit_code, status, pinned.toLower()));
    QVERIFY(!gpgv_accepts(exit_code, status, QString()));
}

void TestUpdatePieces::gpgv_checks_the_signature_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("signed by the trusted key") << "good" << "accepted";
    QTest::newRow("signed by another key") << "other key" << "NotSigned";
    QTest::newRow("data changed after signing") << "changed" << "NotSigned";
    QTest::newRow("signature is an HTML page") << "html" << "NotSigned";
    QTest::newRow("no signature") << "empty" << "NotSigned";
    QTest::newRow("trusted key pinned with another fingerprint") << "pinned other" << "NotSigned";
    QTest::newRow("keyring holds another key under the pinned fingerprint") << "other keyring" << "NotSigned";
    QTest::newRow("no keyring") << "no keyring" << "NotSigned";
    QTest::newRow("no gpgv") << "no gpgv" << "NoVerifier";
}

void TestUpdatePieces::gpgv_checks_the_signature()
{
    QFETCH(QString, case_name);
    QFETCH(QString, expected);

    QTemporaryDir work;
    const QByteArray data = sha_a + "  yt-dlp\n";
    QVERIFY(write_file(work.filePath("data"), data));
    const SigningKey& signer = case_name == u"other key" ? *other_key : *key;
    QVERIFY(signer.sign(work.filePath("data"), work.filePath("data.sig")));
    QByteArray signature = read_file(work.filePath("data.sig"));
    QByteArray checked = data;
    QByteArray keyring = key->keyring();
    QString fingerprint = key->fingerprint();
    QString gpgv;
    if (case_name == u"changed")
        checked = sha_b + "  yt-dlp\n";
    else if (case_name == u"html")
        signature = "<!DOCTYPE html><html><body>Not here</body></html>";
    else if (case_name == u"empty")
        signature.clear();
    else if (case_name == u"pinned other")
        fingerprint = other_key->fingerprint();
    else if (case_name == u"other keyring")
        keyring = other_key->keyring();
    else if (case_name == u"no keyring")
        keyring.clear();
    else if (case_name == u"no gpgv")
        gpgv = work.filePath("gpgv-is-not-here");

    const GpgvVerifier verifier(keyring, fingerprint, gpgv.isEmpty() ? found_gpgv() : gpgv);
    QCOMPARE(verdict_of(verifier, checked, signature), expected);
}

void TestUpdatePieces::built_in_keyring_holds_only_ytdlp_key()
{
    const QByteArray keyring = ytdlp_release_keyring();
    QVERIFY(!keyring.isEmpty());
    QCOMPARE(ytdlp_release_fingerprint(), QStringLiteral("AC0CBBE6848D6A873464AF4E57CF65933B5A7581"));

    QTemporaryDir work;
    QVERIFY(write_file(work.filePath("keyring.gpg"), keyring));
    QVERIFY(QFile::setPermissions(work.path(), owner_program));
    QProcess gpg;
    gpg.start("gpg", {"--batch", "--no-options", "--homedir", work.path(), "--with-colons", "--show-keys",
                      work.filePath("keyring.gpg")});
    QVERIFY(gpg.waitForFinished(30000));
    QCOMPARE(gpg.exitCode(), 0);
    const QString listing = QString::fromLatin1(gpg.readAllStandardOutput());
    QCOMPARE(listing.count(QRegularExpression("^pub:", QRegularExpression::MultilineOption)), 1);
    QVERIFY2(listing.contains(QRegularExpression("^pub:[^\\n]*\\nfpr:::::::::" + ytdlp_release_fingerprint() + ":",
                                                 QRegularExpression::MultilineOption)),
             qPrintable(listing));
}

void TestUpdatePieces::built_in_key_refuses_a_throwaway_signature()
{
    QTemporaryDir work;
    const QByteArray data = sha_a + "  yt-dlp\n";
    QVERIFY(write_file(work.filePath("data"), data));
    QVERIFY(key->sign(work.filePath("data"), work.filePath("data.sig")));
    const GpgvVerifier verifier(ytdlp_release_keyring(), ytdlp_release_fingerprint());
    QCOMPARE(verdict_of(verifier, data, read_file(work.filePath("data.sig"))), QStringLiteral("NotSigned"));
}

void TestUpdatePieces::asset_for_the_machine_data()
{
    QTest::addColumn<QString>("python");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Python 3.11, Linux") << "3.11.2" << "linux" << "x86_64" << "yt-dlp";
    QTest::newRow("Python 3.10, ARM Linux") << "3.10.0" << "linux" << "arm64" << "yt-dlp";
    QTest::newRow("Python 3.12, macOS") << "3.12.1" << "darwin" << "arm64" << "yt-dlp";
    QTest::newRow("Python 3.9, Linux") << "3.9.18" << "linux" << "x86_64" << "yt-dlp_linux";
    QTest::newRow("no Python, Linux") << "" << "linux" << "x86_64" << "yt-dlp_linux";
    QTest::newRow("no Python, ARM Linux") << "" << "linux" << "arm64" << "yt-dlp_linux_aarch64";
    QTest::newRow("no Python, macOS") << "" << "darwin" << "x86_64" << "yt-dlp_macos";
    QTest::newRow("no Python, 32-bit ARM Linux") << "" << "linux" << "arm" << "";
    QTest::newRow("no Python, FreeBSD") << "" << "freebsd" << "x86_64" << "";
}

void TestUpdatePieces::asset_for_the_machine()
{
    QFETCH(QString, python);
    QFETCH(QString, kernel);
    QFETCH(QString, cpu);
    QFETCH(QString, expected);
    const std::optional<QVersionNumber> version =
        python.isEmpty() ? std::nullopt : std::optional(QVersionNumber::fromString(python));
    QCOMPARE(ytdlp_asset_name(version, kernel, cpu), expected);
}

void TestUpdatePieces::own_tools_folder_follows_xdg_data_home_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("data_home"); // "-": unset
    QTest::addColumn<QString>("expected");

    QTest::newRow("XDG_DATA_HOME unset") << QByteArray("/home/u") << QByteArray("-")
                                         << "/home/u/.local/share/quarn-downloader/tools";
    QTest::newRow("XDG_DATA_HOME set") << QByteArray("/home/u") << QByteArray("/data/u")
                                       << "/data/u/quarn-downloader/tools";
    QTest::newRow("XDG_DATA_HOME empty") << QByteArray("/home/u") << QByteArray("")
                                         << "/home/u/.local/share/quarn-downloader/tools";
    QTest::newRow("XDG_DATA_HOME relative, so ignored") << QByteArray("/home/u") << QByteArray("data")
                                                        << "/home/u/.local/share/quarn-downloader/tools";
    QTest::newRow("no home") << QByteArray() << QByteArray("-") << "";
    QTest::newRow("relative home") << QByteArray("home/u") << QByteArray("-") << "";
}

void TestUpdatePieces::own_tools_folder_follows_xdg_data_home()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, data_home);
    QFETCH(QString, expected);

    const QByteArray saved_home = qgetenv("HOME");
    const std::optional<QByteArray> saved_data =
        qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", saved_home);
        saved_data ? qputenv("XDG_DATA_HOME", *saved_data) : qunsetenv("XDG_DATA_HOME");
    });
    home.isEmpty() ? qunsetenv("HOME") : qputenv("HOME", home);
    data_home == "-" ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", data_home);

    QCOMPARE(own_tools_folder(), expected);
    QCOMPARE(own_tool_path("yt-dlp"), expected.isEmpty() ? QString() : expected + "/yt-dlp");
}

void TestUpdatePieces::install_keeps_the_previous_copy()
{
    QTemporaryDir work;
    const QString folder = work.filePath("tools");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(write_file(folder + "/yt-dlp", "old copy", owner_program));

    stage_and_install(folder, "yt-dlp", "new copy");
    QCOMPARE(read_file(folder + "/yt-dlp"), QByteArray("new copy"));
    QCOMPARE(read_file(folder + "/yt-dlp.previous"), QByteArray("old copy"));
    QCOMPARE(mode_of(folder + "/yt-dlp"), QStringLiteral("700"));
    QCOMPARE(entries(folder), (QStringList{"yt-dlp", "yt-dlp.previous"}));

    // One rollback's worth: the copy before the last, not every copy ever.
    stage_and_install(folder, "yt-dlp", "newer copy");
    QCOMPARE(read_file(folder + "/yt-dlp"), QByteArray("newer copy"));
    QCOMPARE(read_file(folder + "/yt-dlp.previous"), QByteArray("new copy"));
    QCOMPARE(entries(folder), (QStringList{"yt-dlp", "yt-dlp.previous"}));
}

void TestUpdatePieces::first_install_makes_a_private_folder()
{
    QTemporaryDir work;
    const QString folder = work.filePath("share/quarn-downloader/tools");
    stage_and_install(folder, "yt-dlp", "first copy");
    QCOMPARE(read_file(folder + "/yt-dlp"), QByteArray("first copy"));
    QCOMPARE(entries(folder), QStringList{"yt-dlp"});
    QCOMPARE(mode_of(folder), QStringLiteral("700"));
    QCOMPARE(mode_of(work.filePath("share/quarn-downloader")), QStringLiteral("700"));
}

void TestUpdatePieces::abandoned_copy_leaves_nothing_data()
{
    QTest::addColumn<bool>("had_folder");
    QTest::newRow("folder there before") << true;
    QTest::newRow("folder made for the update") << false;
}

// A staged copy that is never installed (a failed check, a Cancel) goes,
// and with it the folders made for it.
void TestUpdatePieces::abandoned_copy_leaves_nothing()
{
    QFETCH(bool, had_folder);
    QTemporaryDir work;
    const QString folder = work.filePath("share/quarn-downloader/tools");
    if (had_folder) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(write_file(folder + "/yt-dlp", "old copy", owner_program));
    }
    {
        ToolFolder tools(folder);
        tools.open();
        StagedTool staged(tools, "yt-dlp");
        staged.file().write("half a download");
        QVERIFY(QFileInfo::exists(staged.path()));
        QCOMPARE(QFileInfo(staged.path()).path(), folder);
    }
    if (had_folder) {
        QCOMPARE(entries(folder), QStringList{"yt-dlp"});
        QCOMPARE(read_file(folder + "/yt-dlp"), QByteArray("old copy"));
    } else {
        QCOMPARE(entries(work.path()), QStringList());
    }
}

void TestUpdatePieces::second_updater_is_told_busy()
{
    QTemporaryDir work;
    ToolFolder first(work.path());
    first.open();
    ToolFolder second(work.path());
    try {
        second.open();
        QFAIL("a second updater got the folder");
    } catch (const UpdateStop& stop) {
        QCOMPARE(kind_name(stop.kind), QStringLiteral("Busy"));
    }
}

void TestUpdatePieces::leftovers_of_a_killed_update_go()
{
    QTemporaryDir work;
    QVERIFY(write_file(work.filePath(".yt-dlp.part-AbC123"), "half"));
    QVERIFY(write_file(work.filePath(".yt-dlp.previous-4242"), "kept"));
    QVERIFY(write_file(work.filePath("yt-dlp"), "current", owner_program));
    QVERIFY(write_file(work.filePath(".hidden-of-the-user"), "mine"));
    {
        ToolFolder tools(work.path());
        tools.open();
    }
    QCOMPARE(entries(work.path()), (QStringList{".hidden-of-the-user", "yt-dlp"}));
}

void TestUpdatePieces::roll_back_restores_the_previous_copy()
{
    QTemporaryDir work;
    QVERIFY(!roll_back_tool(work.path(), "yt-dlp"));
    QVERIFY(write_file(work.filePath("yt-dlp"), "old copy", owner_program));
    stage_and_install(work.path(), "yt-dlp", "new copy");
    QVERIFY(roll_back_tool(work.path(), "yt-dlp"));
    QCOMPARE(read_file(work.filePath("yt-dlp")), QByteArray("old copy"));
    QCOMPARE(entries(work.path()), QStringList{"yt-dlp"});
    QVERIFY(!roll_back_tool(work.path(), "yt-dlp"));
}

void TestUpdatePieces::process_time_limit_ends_the_whole_group()
{
    QTemporaryDir work;
    // A program that hangs, and a child of it that would outlive it.
    const QString script = work.filePath("hangs");
    const QString child_pid = work.filePath("child.pid");
    QVERIFY(write_file(script, "#!/bin/sh\nsleep 300 &\necho $! > '" + child_pid.toUtf8() + "'\nwait\n",
                       owner_program));
    Cancellation cancellation;
    QElapsedTimer elapsed;
    elapsed.start();
    const ProcessResult result = run_process(script, {}, 500, cancellation);
    QCOMPARE(int(result.end), int(ProcessResult::End::TimedOut));
    QVERIFY(elapsed.elapsed() < 30000);
    const qint64 pid = read_file(child_pid).trimmed().toLongLong();
    QVERIFY(pid > 0);
    // Gone, or a zombie waiting for init: either way no longer sleeping.
    QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))
                || read_file(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z "));
}

void TestUpdatePieces::process_that_cannot_start()
{
    QTemporaryDir work;
    QVERIFY(write_file(work.filePath("not-a-program"), "just text"));
    Cancellation cancellation;
    for (const QString& program : {work.filePath("missing"), work.filePath("not-a-program")}) {
        const ProcessResult result = run_process(program, {"--version"}, 30000, cancellation);
        QCOMPARE(int(result.end), int(ProcessResult::End::FailedToStart));
        QVERIFY(!printed_version(program, 30000, cancellation).has_value());
    }
}

// The worker waits in a loop of its own thread; Cancel comes from another.
void TestUpdatePieces::cancel_reaches_a_waiting_worker()
{
    Cancellation cancellation;
    std::optional<bool> waited;
    std::atomic<bool> in_loop{false};
    QThread* worker = QThread::create([&] {
        QEventLoop loop; // never quit by anything else
        QTimer::singleShot(0, &loop, [&] { in_loop = true; });
        waited = cancellation.wait(loop);
    });
    worker->start();
    QTRY_VERIFY(in_loop.load());
    cancellation.cancel();
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(waited, std::optional(false));
    QVERIFY(cancellation.canceled());
}

void TestUpdatePieces::cancel_before_waiting_returns_at_once()
{
    Cancellation cancellation;
    cancellation.cancel();
    QEventLoop loop;
    QVERIFY(!cancellation.wait(loop));

    // And a loop quit by what it waits for is no cancellation.
    Cancellation untouched;
    QEventLoop finished;
    QTimer::singleShot(0, &finished, &QEventLoop::quit);
    QVERIFY(untouched.wait(finished));
}

QTEST_GUILESS_MAIN(TestUpdatePieces)
#include "tst_update_pieces.moc"
