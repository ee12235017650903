// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of a tool's update, each on its own: reading a checksum list,
// judging gpgv's verdict, the real gpgv against throwaway keys and against
// the key built into the program, the choice of yt-dlp's release file, the
// tools folder (where it is, installing with a previous copy, leaving nothing
// behind), running a program with a time limit, Cancel reaching a waiting
// worker, and the look for the newest release.
#include "job/private_files.h"
#include "job/tool_process.h"
#include "support/release_fixture.h"
#include "job/detached_workers.h"
#include "update/cancellation.h"
#include "update/latest_release.h"
#include "update/release_fetcher.h"
#include "update/process_run.h"
#include "update/signature_check.h"
#include "update/tool_folder.h"
#include "update/update_outcome.h"
#include "update/ytdlp_update.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/unsafe_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots in the order they are declared, and feeds each slot x the rows
// made by x_data(), so a new test runs only once it is declared here. The tests share just the
// runtime folder and the two signing keys; everything else is made afresh in a temporary folder
// per test or row. One slot, install_keeps_the_previous_copy(), is also started by name in a
// second run of this program, so renaming it means changing that call too.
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

    void folder_check_data();
    void folder_check();
    void staged_copy_reaches_the_disk_before_its_rename();
    void ytdlp_version_order_data();
    void ytdlp_version_order();
    void plain_tag_data();
    void plain_tag();
    void programs_are_found_in_absolute_path_entries_only_data();
    void programs_are_found_in_absolute_path_entries_only();
    void programs_in_relative_path_entries_never_run();

    void process_time_limit_ends_the_whole_group();
    void process_that_cannot_start();
    void cancel_reaches_a_waiting_worker();
    void cancel_before_waiting_returns_at_once();
    void latest_release_check_answers_on_its_owners_thread();
    void latest_release_check_destroyed_mid_request_waits_for_nothing();

private:
    // Lives as long as the test object, so the path put into XDG_RUNTIME_DIR stays valid until the
    // last test and the cleanup are over.
    QTemporaryDir runtime_dir; // where the tools run, never the user's
    // Declared before the keys because members are destroyed in reverse order: the folder must
    // outlast the keys that were made inside it.
    std::unique_ptr<QTemporaryDir> keys_directory;
    // The key the tests treat as trusted. other_key makes signatures that are just as well formed,
    // so a refusal of one of them is about who signed, not about how.
    std::unique_ptr<SigningKey> key;
    std::unique_ptr<SigningKey> other_key;
};

namespace {

// Digests of the right length, 64 hex digits, but plainly not of any real file. The two differ so
// that a result shows which line of a list it was read from.
const QByteArray sha_a = QByteArray(64, 'a');
const QByteArray sha_b = QByteArray(64, 'b');

// Mode 0700, which mode_of() shows as "700".
constexpr QFile::Permissions owner_program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The permission bits as chmod shows them, so a failure reads plainly.
QString mode_of(const QString& path)
{
    // QFileInfo looks through a link at its target, where raw_mode() below looks at the link
    // itself.
    const QFile::Permissions p = QFileInfo(path).permissions();
    // Builds one octal digit per class: read, write and execute give 4 + 2 + 1 = 7, read and
    // execute alone 4 + 0 + 1 = 5, so 0755 comes out as "755".
    const auto bits = [&](QFile::Permission r, QFile::Permission w, QFile::Permission x) {
        return ((p & r) ? 4 : 0) + ((p & w) ? 2 : 0) + ((p & x) ? 1 : 0);
    };
    return QStringLiteral("%1%2%3")
        .arg(bits(QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner))
        .arg(bits(QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup))
        .arg(bits(QFile::ReadOther, QFile::WriteOther, QFile::ExeOther));
}

// The permission bits, as chmod takes them, of the path itself (a link is
// not followed); -1 when there is nothing.
int raw_mode(const QString& path)
{
    struct stat status {};
    // The mask drops the file type from st_mode but keeps setuid, setgid and sticky, so a stray
    // special bit fails a comparison too. No masked mode is negative, so -1 cannot be mistaken for
    // one.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

// What stands where the tools folder (or quarn-downloader/ above it) is
// looked for, before check_own_folder() looks.
struct FolderLayout {
    // `which` says whose place is spoiled and How says in what way. folder_check() builds the
    // layout in two steps: both folders as plain 0755 ones, then the target changed or replaced.
    // Nothing skips the first step, so not even data/ exists.
    enum class How {
        Nothing,      // neither folder is there
        Mode,         // both there, `which` with `mode`, the other 0755
        Link,         // `which` is a link to a folder elsewhere
        DanglingLink, // `which` is a link to nothing
        OtherUser,    // `which` belongs to another user
        File,         // a file stands where `which` should be
    };
    Spoiled which = Spoiled::Itself;
    How how = How::Nothing;
    // Read only for How::Mode; the other kinds ignore it.
    int mode = 0755;
};
// Lets QTest::addColumn() and QFETCH carry the type. The macro has to stand at global scope, which
// is why FolderLayout sits between the two unnamed namespaces and not inside one.
Q_DECLARE_METATYPE(FolderLayout)
Q_DECLARE_METATYPE(Spoiled)
Q_DECLARE_METATYPE(FolderCheck::Verdict)

namespace {

// Runs `action` with PATH and the working folder set as given.
template<typename Action>
void with_path_and_folder(const QByteArray& path, const QString& folder, Action action)
{
    // Both PATH and the working folder belong to the whole process, so the change has to end with
    // this call or later tests would look for programs in the wrong places.
    const ScopedEnvironment path_variable("PATH", path);
    const QString saved_folder = QDir::currentPath();
    // Armed before the folder changes, so the old one comes back even when the action throws.
    // Otherwise the tests after it would run from a temporary folder that has since been deleted.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(saved_folder); });
    QDir::setCurrent(folder);
    // A failing QCOMPARE or QVERIFY inside the action returns from the action only; the calling
    // test records the failure and goes on with its next statement.
    action();
}

// Stages a tool with `bytes` in `folder` and installs it, as an update does.
void stage_and_install(const QString& folder, const QString& name, const QByteArray& bytes)
{
    // The order matters: the folder is opened before anything is staged in it, the bytes are
    // finished before the install, and `staged` is destroyed before the `tools` it was made from.
    // No UpdateStop is caught here, so a refused step breaks the calling test loudly.
    ToolFolder tools(folder);
    tools.open();
    StagedTool staged(tools, name);
    // The result of the write is not looked at here; the callers compare the bytes of the
    // installed file instead.
    staged.file().write(bytes);
    staged.finish_writing();
    staged.install();
}

// What the verifier did: "accepted", or the kind it stopped with.
QString verdict_of(const SignatureVerifier& verifier, const QByteArray& data, const QByteArray& signature)
{
    // Nobody cancels this one, so an answer other than "accepted" comes from the verifier's own
    // judgement. verify() says yes by returning and no by throwing UpdateStop; turning both into
    // text lets a table row hold either. Other exceptions pass through.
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
    // Only the first fingerprint (the signing key) and the last (its primary key) vary; the fields
    // between are the same in each call, so rows that differ in verdict differ because of the two
    // keys.
    return "[GNUPG:] VALIDSIG " + signer + " 2026-12-16 1797409906 0 4 0 22 8 00 " + primary + '\n';
}

} // namespace

// Qt Test runs none of the tests when this fails, so a key that could not be made or a machine
// without gpgv shows up once, here, and not as a string of misleading verdicts.
void TestUpdatePieces::initTestCase()
{
    QVERIFY(runtime_dir.isValid());
    // Set before the keys are made and the first tool is run, and not put back: the whole process,
    // and the programs it starts, use the temporary folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
    keys_directory = std::make_unique<QTemporaryDir>();
    key = std::make_unique<SigningKey>(keys_directory->filePath(QStringLiteral("release")));
    other_key = std::make_unique<SigningKey>(keys_directory->filePath(QStringLiteral("other")));
    QVERIFY(key->ok());
    QVERIFY(other_key->ok());
    QVERIFY2(!found_gpgv().isEmpty(), "gpgv is needed: apt-get install gpgv");
}

// The keys go while keys_directory is still there; the folder itself goes with the test object.
void TestUpdatePieces::cleanupTestCase()
{
    key.reset();
    other_key.reset();
}

// Wrong lines mostly carry sha_b and right ones sha_a, so taking the wrong line gives a wrong
// digest and not a lucky pass. Where the expected value is empty, sha_a is often on offer in a
// form that must not count.
void TestUpdatePieces::checksum_line_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected"); // empty: none

    const QByteArray others = sha_b + "  yt-dlp.exe\n" + sha_b + "  yt-dlp_linux\n";
    QTest::newRow("own line among others") << others + sha_a + "  yt-dlp\n" << "yt-dlp" << sha_a;
    QTest::newRow("binary mode mark") << sha_a + " *yt-dlp\n" << "yt-dlp" << sha_a;
    // Two traps in one: the first line ends in CR LF, and the wanted line is the last and has no
    // newline at all.
    QTest::newRow("CRLF, no final newline") << sha_b + "  x\r\n" + sha_a + "  yt-dlp" << "yt-dlp" << sha_a;
    // The digest is expected back in lower case, so it can be compared with a computed one byte
    // for byte.
    QTest::newRow("upper-case digits") << sha_a.toUpper() + "  yt-dlp\n" << "yt-dlp" << sha_a;
    QTest::newRow("not listed") << others << "yt-dlp" << QByteArray();
    // The name has to match to the end of the line; a mere prefix match would hand out the digest
    // of yt-dlp_linux for yt-dlp.
    QTest::newRow("only a longer name") << sha_a + "  yt-dlp_linux\n" << "yt-dlp" << QByteArray();
    QTest::newRow("only a path to it") << sha_a + "  ./yt-dlp\n" << "yt-dlp" << QByteArray();
    QTest::newRow("name with a trailing space") << sha_a + "  yt-dlp \n" << "yt-dlp" << QByteArray();
    QTest::newRow("within another line") << "note: " + sha_a + "  yt-dlp\n" << "yt-dlp" << QByteArray();
    QTest::newRow("63 digits") << sha_a.left(63) + "  yt-dlp\n" << "yt-dlp" << QByteArray();
    // A repeated name is fine while the digests agree, even if the two lines use different mode
    // marks.
    QTest::newRow("listed twice, agreeing") << sha_a + "  yt-dlp\n" + sha_a + " *yt-dlp\n" << "yt-dlp" << sha_a;
    // Two digests for one name leave no way to tell which holds, so neither is given, not even the
    // first.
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
    // No result becomes an empty array, which is how the table writes "none".
    QCOMPARE(listed_sha256(list, name).value_or(QByteArray()), expected);
}

void TestUpdatePieces::gpgv_verdict_data()
{
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("accepted");

    // The 16 digits in the GOODSIG line of `good` are the end of this fingerprint, and those in
    // the ERRSIG row further down are the end of `other`.
    const QByteArray pinned = "AC0CBBE6848D6A873464AF4E57CF65933B5A7581";
    const QByteArray other = "29CDAB16EBDB04D3AF8F2DD437FD5115460C070E";
    // Everything a good run prints except VALIDSIG, which each row adds for itself. GOODSIG names
    // the pinned key throughout, so in the rows with another key only the fingerprints in VALIDSIG
    // can give it away.
    const QByteArray good = "[GNUPG:] NEWSIG\n[GNUPG:] KEY_CONSIDERED " + pinned + " 0\n"
                            "[GNUPG:] GOODSIG 57CF65933B5A7581 Simon Sawicki (yt-dlp signing key) <contact@grub4k.xyz>\n";

    QTest::newRow("good, by the pinned key") << 0 << good + validsig(pinned, pinned) << true;
    QTest::newRow("good, by another key") << 0 << good + validsig(other, other) << false;
    // This row and the next swap the two fingerprints. Both the signing key and its primary key
    // have to be the pinned one; matching in just one of the two fields is not enough.
    QTest::newRow("by a subkey of another key") << 0 << good + validsig(pinned, other) << false;
    QTest::newRow("by a subkey of the pinned key") << 0 << good + validsig(other, pinned) << false;
    // The line stops before its last field. The signer is right, but there is no primary key to
    // compare, and a missing field must count as a mismatch.
    QTest::newRow("VALIDSIG without the primary key's field")
        << 0 << good + "[GNUPG:] VALIDSIG " + pinned + " 2026-12-16 1797409906 0 4 0 22 8 00\n" << false;
    // The status lines are the same as in the accepted row, so the exit code alone decides.
    QTest::newRow("non-zero exit") << 1 << good + validsig(pinned, pinned) << false;
    QTest::newRow("no VALIDSIG") << 0 << good << false;
    QTest::newRow("no GOODSIG") << 0 << validsig(pinned, pinned) << false;
    // In this row and the three after it, the full set of good lines is there with exit code 0,
    // and one further line spoils it. A check that stopped at the first VALIDSIG would accept them
    // all.
    QTest::newRow("expired key") << 0 << good + validsig(pinned, pinned) + "[GNUPG:] EXPKEYSIG 57CF65933B5A7581 x\n"
                                 << false;
    QTest::newRow("revoked key") << 0 << good + validsig(pinned, pinned) + "[GNUPG:] REVKEYSIG 57CF65933B5A7581 x\n"
                                 << false;
    QTest::newRow("a second, bad signature")
        << 0 << good + validsig(pinned, pinned) + "[GNUPG:] BADSIG 57CF65933B5A7581 x\n" << false;
    QTest::newRow("a second signature by an unknown key")
        << 0 << good + validsig(pinned, pinned) + "[GNUPG:] ERRSIG 37FD5115460C070E 22 8 00 1797409906 9 -\n" << false;
    // The words count only where a line starts with the status prefix; here VALIDSIG stands in the
    // middle of an ordinary line.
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
    // An empty fingerprint must refuse too. Read as "no restriction", it would let any key
    // through, including in the one row that is accepted with the real fingerprint.
    QVERIFY(!gpgv_accepts(exit_code, status, QString()));
}

// case_name picks the one thing that gpgv_checks_the_signature() spoils. "good" matches no branch
// there, so a misspelt name would quietly run as the good case.
void TestUpdatePieces::gpgv_checks_the_signature_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("signed by the trusted key") << "good" << "accepted";
    QTest::newRow("signed by another key") << "other key" << "NotSigned";
    QTest::newRow("data changed after signing") << "changed" << "NotSigned";
    QTest::newRow("signature is an HTML page") << "html" << "NotSigned";
    QTest::newRow("no signature") << "empty" << "NotSigned";
    // gpgv itself has nothing to object to here: the signature is right and the key is in the
    // keyring. Only the comparison with the pinned fingerprint refuses it.
    QTest::newRow("trusted key pinned with another fingerprint") << "pinned other" << "NotSigned";
    QTest::newRow("keyring holds another key under the pinned fingerprint") << "other keyring" << "NotSigned";
    QTest::newRow("no keyring") << "no keyring" << "NotSigned";
    // The only row with another kind of refusal: not being able to check is kept apart from having
    // checked and said no.
    QTest::newRow("no gpgv") << "no gpgv" << "NoVerifier";
}

// Starts from a set where data, signature, keyring and fingerprint all fit together, then changes
// a single piece, so each verdict has one possible cause.
void TestUpdatePieces::gpgv_checks_the_signature()
{
    QFETCH(QString, case_name);
    QFETCH(QString, expected);

    QTemporaryDir work;
    const QByteArray data = sha_a + "  yt-dlp\n";
    QVERIFY(write_file(work.filePath("data"), data));
    // The signer is chosen before signing; the other cases change things only after a signature
    // exists.
    const SigningKey& signer = case_name == u"other key" ? *other_key : *key;
    QVERIFY(signer.sign(work.filePath("data"), work.filePath("data.sig")));
    QByteArray signature = read_file(work.filePath("data.sig"));
    // A copy, so the "changed" case can hand the verifier other bytes than the ones on disk that
    // were signed.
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

    // An empty path means the gpgv found on this machine; only the "no gpgv" case sets one, to a
    // file that does not exist.
    const GpgvVerifier verifier(keyring, fingerprint, gpgv.isEmpty() ? found_gpgv() : gpgv);
    QCOMPARE(verdict_of(verifier, checked, signature), expected);
}

void TestUpdatePieces::built_in_keyring_holds_only_ytdlp_key()
{
    const QByteArray keyring = ytdlp_release_keyring();
    QVERIFY(!keyring.isEmpty());
    // The fingerprint is written out here on purpose: compared only with the program's own value,
    // a swapped key and fingerprint would still agree with each other.
    QCOMPARE(ytdlp_release_fingerprint(), QStringLiteral("AC0CBBE6848D6A873464AF4E57CF65933B5A7581"));

    QTemporaryDir work;
    QVERIFY(write_file(work.filePath("keyring.gpg"), keyring));
    QVERIFY(QFile::setPermissions(work.path(), owner_program));
    QProcess gpg;
    // An empty home folder and no option file keep the user's own gpg settings and keys out of the
    // listing, so it shows just what the built-in keyring holds.
    gpg.start("gpg", {"--batch", "--no-options", "--homedir", work.path(), "--with-colons", "--show-keys",
                      work.filePath("keyring.gpg")});
    QVERIFY(gpg.waitForFinished(30000));
    QCOMPARE(gpg.exitCode(), 0);
    const QString listing = QString::fromLatin1(gpg.readAllStandardOutput());
    // With MultilineOption, ^ matches at each line start, so this counts the primary keys in the
    // listing. A second key in the ring would be a second one whose signatures gpgv could find
    // good.
    QCOMPARE(listing.count(QRegularExpression("^pub:", QRegularExpression::MultilineOption)), 1);
    // The fpr line has to follow the pub line directly, which makes it the fingerprint of the
    // primary key and not that of a subkey listed later.
    QVERIFY2(listing.contains(QRegularExpression("^pub:[^\\n]*\\nfpr:::::::::" + ytdlp_release_fingerprint() + ":",
                                                 QRegularExpression::MultilineOption)),
             qPrintable(listing));
}

// The signature is correct for the data, so the refusal can only come from the key not being the
// built-in one. This is the check that the program's real keyring and fingerprint, and not just
// test values, keep others out.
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

    // On Linux and macOS, Python 3.10 or newer selects the plain yt-dlp file, whatever the
    // processor; without it the choice falls to a build made for the system and processor.
    QTest::newRow("Python 3.11, Linux") << "3.11.2" << "linux" << "x86_64" << "yt-dlp";
    QTest::newRow("Python 3.10, ARM Linux") << "3.10.0" << "linux" << "arm64" << "yt-dlp";
    QTest::newRow("Python 3.12, macOS") << "3.12.1" << "darwin" << "arm64" << "yt-dlp";
    // Just below the limit. Versions have to be compared number by number: as text, "3.9" would
    // sort after "3.10" and pick the wrong file.
    QTest::newRow("Python 3.9, Linux") << "3.9.18" << "linux" << "x86_64" << "yt-dlp_linux";
    QTest::newRow("no Python, Linux") << "" << "linux" << "x86_64" << "yt-dlp_linux";
    QTest::newRow("no Python, ARM Linux") << "" << "linux" << "arm64" << "yt-dlp_linux_aarch64";
    QTest::newRow("no Python, macOS") << "" << "darwin" << "x86_64" << "yt-dlp_macos";
    // An empty name stands for "no file suits this machine"; the processor must not be rounded to
    // a similar one such as the 64-bit ARM build.
    QTest::newRow("no Python, 32-bit ARM Linux") << "" << "linux" << "arm" << "";
    QTest::newRow("no Python, FreeBSD") << "" << "freebsd" << "x86_64" << "";
    // Windows: the unpacked build, never the zipapp, whatever Python is there.
    QTest::newRow("no Python, Windows") << "" << "winnt" << "x86_64" << "yt-dlp_win.zip";
    QTest::newRow("Python 3.12, Windows") << "3.12.1" << "winnt" << "x86_64" << "yt-dlp_win.zip";
    QTest::newRow("no Python, Windows on Arm") << "" << "winnt" << "arm64" << "yt-dlp_win.zip";
    QTest::newRow("no Python, 32-bit Windows") << "" << "winnt" << "i386" << "";
}

void TestUpdatePieces::asset_for_the_machine()
{
    QFETCH(QString, python);
    QFETCH(QString, kernel);
    QFETCH(QString, cpu);
    QFETCH(QString, expected);
    // No Python is passed as nullopt, not as the null version that parsing an empty string would
    // give.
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
    // Set but empty counts as unset, which is why the table needs "-" as a separate sign for a
    // variable that is really not there.
    QTest::newRow("XDG_DATA_HOME empty") << QByteArray("/home/u") << QByteArray("")
                                         << "/home/u/.local/share/quarn-downloader/tools";
    QTest::newRow("XDG_DATA_HOME relative, so ignored") << QByteArray("/home/u") << QByteArray("data")
                                                        << "/home/u/.local/share/quarn-downloader/tools";
    QTest::newRow("no home") << QByteArray() << QByteArray("-") << "";
    // A relative home would make the folder depend on where the program was started, so there is
    // no folder at all, the same as without a home.
    QTest::newRow("relative home") << QByteArray("home/u") << QByteArray("-") << "";
}

void TestUpdatePieces::own_tools_folder_follows_xdg_data_home()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, data_home);
    QFETCH(QString, expected);

    const ScopedEnvironment home_variable("HOME", home.isEmpty() ? std::nullopt : std::optional(home));
    const ScopedEnvironment data_variable("XDG_DATA_HOME", data_home == "-" ? std::nullopt : std::optional(data_home));

    QCOMPARE(own_tools_folder(), expected);
    // Without a folder the tool's path is empty as well; simply appending the name would give
    // "/yt-dlp", a file in the root folder.
    QCOMPARE(own_tool_path("yt-dlp"), expected.isEmpty() ? QString() : expected + "/yt-dlp");
}

// Traced through: "old copy" is current, then "new copy" with "old copy" as previous, then "newer
// copy" with "new copy" as previous, and "old copy" is gone.
// staged_copy_reaches_the_disk_before_its_rename() runs this test under strace and counts its two
// installs, so adding one here changes the number expected there.
void TestUpdatePieces::install_keeps_the_previous_copy()
{
    QTemporaryDir work;
    const QString folder = work.filePath("tools");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(write_file(folder + "/yt-dlp", "old copy", owner_program));

    stage_and_install(folder, "yt-dlp", "new copy");
    QCOMPARE(read_file(folder + "/yt-dlp"), QByteArray("new copy"));
    QCOMPARE(read_file(folder + "/yt-dlp.previous"), QByteArray("old copy"));
    // stage_and_install() sets no permissions, so the mode comes from the staging itself: the tool
    // must be runnable, and by its owner only.
    QCOMPARE(mode_of(folder + "/yt-dlp"), QStringLiteral("700"));
    // An exact list, hidden names included, so a staged file or a half-moved previous copy left
    // behind would fail it.
    QCOMPARE(entries(folder), (QStringList{"yt-dlp", "yt-dlp.previous"}));

    // One rollback's worth: the copy before the last, not every copy ever.
    stage_and_install(folder, "yt-dlp", "newer copy");
    QCOMPARE(read_file(folder + "/yt-dlp"), QByteArray("newer copy"));
    QCOMPARE(read_file(folder + "/yt-dlp.previous"), QByteArray("new copy"));
    QCOMPARE(entries(folder), (QStringList{"yt-dlp", "yt-dlp.previous"}));
}

// Nothing of the path exists beforehand. There is no old copy to keep either, so no .previous file
// may appear, and both folders that belong to the program must be closed to others, not just the
// innermost.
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
        // Neither finish_writing() nor install() follows, which is the state a failed download or
        // a Cancel leaves.
        staged.file().write("half a download");
        QVERIFY(QFileInfo::exists(staged.path()));
        // The copy is staged in the tools folder itself, so the final rename stays within one file
        // system and can replace the old tool in a single step.
        QCOMPARE(QFileInfo(staged.path()).path(), folder);
    }
    if (had_folder) {
        QCOMPARE(entries(folder), QStringList{"yt-dlp"});
        QCOMPARE(read_file(folder + "/yt-dlp"), QByteArray("old copy"));
    } else {
        // Even share/ is gone, so the folders made on the way are taken away up to the one that
        // was there before.
        QCOMPARE(entries(work.path()), QStringList());
    }
}

// `first` keeps the folder while `second` asks for it. Both live in one process, so the claim has
// to hold between two objects as well as between two running programs.
void TestUpdatePieces::second_updater_is_told_busy()
{
    QTemporaryDir work;
    ToolFolder first(work.filePath("tools"));
    first.open();
    ToolFolder second(work.filePath("tools"));
    try {
        second.open();
        QFAIL("a second updater got the folder");
    } catch (const UpdateStop& stop) {
        QCOMPARE(kind_name(stop.kind), QStringLiteral("Busy"));
    }
}

// Opening the folder is enough to clear it; nothing is staged or installed here. Only names in the
// updater's own two patterns go: the user's hidden file starts with a dot too and has to stay.
void TestUpdatePieces::leftovers_of_a_killed_update_go()
{
    QTemporaryDir work;
    const QString folder = work.filePath("tools");
    QVERIFY(write_file(folder + "/.yt-dlp.part-AbC123", "half"));
    QVERIFY(write_file(folder + "/.yt-dlp.previous-4242", "kept"));
    QVERIFY(write_file(folder + "/yt-dlp", "current", owner_program));
    QVERIFY(write_file(folder + "/.hidden-of-the-user", "mine"));
    {
        ToolFolder tools(folder);
        tools.open();
    }
    QCOMPARE(entries(folder), (QStringList{".hidden-of-the-user", "yt-dlp"}));
}

void TestUpdatePieces::folder_check_data()
{
    using Verdict = FolderCheck::Verdict;
    QTest::addColumn<FolderLayout>("layout"); // what stands at data/quarn-downloader/tools and above before the check
    QTest::addColumn<bool>("make");           // MissingFolder::Make, else Leave
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<Spoiled>("named");       // the folder the verdict names
    QTest::addColumn<int>("tools_mode");      // of the tools folder afterwards; -1: not there, -2: not looked at

    using enum Spoiled;
    using enum FolderLayout::How;
    QTest::newRow("missing: made owner-only") << FolderLayout{Itself, Nothing} << true << Verdict::Usable << Itself << 0700;
    // The verdict names the upper folder, not tools: it is the first of the program's two folders
    // that is absent.
    QTest::newRow("missing, not to be made") << FolderLayout{Itself, Nothing} << false << Verdict::Missing << Above << -1;
    QTest::newRow("the user's, 0755: left as it is") << FolderLayout{Itself, Mode, 0755} << true << Verdict::Usable << Itself << 0755;
    // `make` is false here, and still the folder is closed: Leave forbids creating a folder, not
    // tightening one that is there.
    QTest::newRow("the user's, open to everyone (0777): closed")
        << FolderLayout{Itself, Mode, 0777} << false << Verdict::Usable << Itself << 0700;
    QTest::newRow("the user's, open to the group (0770): closed")
        << FolderLayout{Itself, Mode, 0770} << false << Verdict::Usable << Itself << 0700;
    // Only the folder above was too open, so tools keeps its 0755, while folder_check() expects
    // 0700 for the one above.
    QTest::newRow("quarn-downloader/ above open to everyone: closed too")
        << FolderLayout{Above, Mode, 0777} << false << Verdict::Usable << Itself << 0755;
    // The tools mode is not looked at for links: raw_mode() does not follow them and would report
    // the mode of the link itself.
    QTest::newRow("a link to a folder elsewhere") << FolderLayout{Itself, Link} << true << Verdict::Unsafe << Itself << -2;
    QTest::newRow("a link to a folder elsewhere, not to be made")
        << FolderLayout{Itself, Link} << false << Verdict::Unsafe << Itself << -2;
    QTest::newRow("quarn-downloader/ above is a link") << FolderLayout{Above, Link} << true << Verdict::Unsafe << Above << -2;
    // A link to nothing is still a link. Judged by whether its target exists, it would pass for a
    // missing folder and be reported or made as one.
    QTest::newRow("a dangling link") << FolderLayout{Itself, DanglingLink} << true << Verdict::Unsafe << Itself << -2;
    QTest::newRow("another user's") << FolderLayout{Itself, OtherUser} << true << Verdict::Unsafe << Itself << 0755;
    QTest::newRow("quarn-downloader/ above is another user's")
        << FolderLayout{Above, OtherUser} << true << Verdict::Unsafe << Above << 0755;
    QTest::newRow("a file in its place") << FolderLayout{Itself, File} << true << Verdict::CannotMake << Itself << -2;
}

// The folders the program writes to, links from and runs from: made
// owner-only, closed when they are the user's and too open, refused when
// they are a link or another user's; and so is quarn-downloader/ above them.
void TestUpdatePieces::folder_check()
{
    using How = FolderLayout::How;
    QFETCH(FolderLayout, layout);
    QFETCH(bool, make);
    QFETCH(FolderCheck::Verdict, verdict);
    QFETCH(Spoiled, named);
    QFETCH(int, tools_mode);
    // Giving a folder to another user takes root, so these rows are skipped for ordinary users
    // before anything is created.
    if (layout.how == How::OtherUser && !can_make_unsafe(Unsafe::OtherUser))
        QSKIP("making a folder of another user needs root");

    QTemporaryDir work;
    const QString tools = work.filePath("data/quarn-downloader/tools");
    const QString above = work.filePath("data/quarn-downloader");
    const QString target = layout.which == Spoiled::Itself ? tools : above;
    const QString elsewhere = work.filePath("elsewhere");
    // True for a plain file as well: these are the layouts in which `elsewhere` is opened to 0777
    // below and must still be 0777 at the end.
    const bool linked = layout.how == How::Link || layout.how == How::DanglingLink || layout.how == How::File;
    if (layout.how != How::Nothing) {
        // `elsewhere` gets a tools folder of its own, so with the upper folder linked the full
        // path still leads to a real folder. The refusal then has to come from seeing the link,
        // not from finding tools absent.
        QVERIFY(QDir().mkpath(tools) && QDir().mkpath(elsewhere + "/tools"));
        // Set outright, because the mode mkpath() gives depends on the umask of whoever runs the
        // tests.
        for (const QString& folder : {above, tools, elsewhere, elsewhere + "/tools"})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    switch (layout.how) {
    case How::Nothing:
        break;
    case How::Mode:
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(layout.mode)), 0);
        break;
    case How::Link:
    case How::DanglingLink:
    case How::File:
        // The real folder has to go before a link or file can take its place; when the target is
        // the upper folder, tools goes with it.
        QVERIFY(QDir(target).removeRecursively());
        if (layout.how == How::File)
            QVERIFY(write_file(target, "in the way"));
        else
            QVERIFY(make_unsafe(target, Unsafe::Link, layout.how == How::Link ? elsewhere : work.filePath("nowhere")));
        // Wide open on purpose: a check that followed the link would see a folder to close and
        // change this mode, which the end of the test would notice.
        QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
        break;
    case How::OtherUser:
        QVERIFY(make_unsafe(target, Unsafe::OtherUser));
        break;
    }

    const FolderCheck check = check_own_folder(tools, make ? MissingFolder::Make : MissingFolder::Leave);
    const QString named_folder = named == Spoiled::Itself ? tools : above;
    QCOMPARE(check.verdict, verdict);
    QCOMPARE(check.folder, named_folder);
    QCOMPARE(check.usable(), verdict == FolderCheck::Verdict::Usable);
    // A usable folder carries no problem text and an unusable one always does, so callers may go
    // by either.
    QVERIFY2(check.usable() == check.problem.isEmpty(), qPrintable(check.message()));
    if (!check.usable())
        QVERIFY(check.message().startsWith(named_folder + ' '));
    // -2 marks the rows where the mode is left out; -1 is a real expectation, that raw_mode()
    // finds nothing there.
    if (tools_mode != -2)
        QCOMPARE(raw_mode(tools), tools_mode);
    // What the program made or closed is closed; a folder above that it
    // did not make is not its business; a link's target is never touched.
    if (check.usable())
        QCOMPARE(raw_mode(above),
                 layout.how == How::Nothing || (layout.how == How::Mode && layout.which == Spoiled::Above) ? 0700 : 0755);
    if (linked)
        QCOMPARE(raw_mode(elsewhere), 0777);
    // The test runs as root here and could change the mode, so an untouched 0755 shows that the
    // check leaves another user's folder alone.
    if (layout.how == How::OtherUser)
        QCOMPARE(raw_mode(target), 0755);
    // Looking must not create anything, not even the outermost folder of the path.
    if (verdict == FolderCheck::Verdict::Missing)
        QVERIFY(!QFileInfo::exists(work.filePath("data")));
}

// A power cut right after the rename must find the whole new file under
// the tool's name, never an empty one: the staged file, and the folder that
// holds its name, are on the disk before the rename. Watched with strace,
// which shows the calls in the order the kernel saw them.
void TestUpdatePieces::staged_copy_reaches_the_disk_before_its_rename()
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir work;
    QProcess traced;
    // strace writes its own complaints to stderr; merged, they are in the text searched below for
    // a refused ptrace.
    traced.setProcessChannelMode(QProcess::MergedChannels);
    // LeakSanitizer cannot work under ptrace; the leak check is the plain
    // run's business.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value("ASAN_OPTIONS");
    // Options already set are kept and the new one goes last: "a=1" becomes "a=1:detect_leaks=0",
    // and no options at all just "detect_leaks=0".
    environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + "detect_leaks=0");
    traced.setProcessEnvironment(environment);
    const QString log = work.filePath("trace.log");
    // The test function runs on the main thread, the one strace follows.
    traced.start(strace, {"-o", log, "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2,close",
                          QCoreApplication::applicationFilePath(), "install_keeps_the_previous_copy"});
    QVERIFY(traced.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(traced.readAll());
    // Looked at before the exit code, since a machine that forbids tracing also makes the run
    // fail. Any other failure is a real one and is shown with its output.
    if (said.contains("ptrace") && said.contains("Operation not permitted"))
        QSKIP("this machine does not let strace watch a process");
    QVERIFY2(traced.exitCode() == 0, qPrintable(said));

    // For each install: the staged file opened (its descriptor), written,
    // fsync'd, closed; the folder opened and fsync'd; then the rename.
    const QStringList lines = QString::fromLocal8Bit(read_file(log)).split('\n');
    // Takes the path and the descriptor from an open that worked; a failed one ends in "= -1",
    // which the digits at the end do not match.
    static const QRegularExpression opened(R"re(openat\(AT_FDCWD, "([^"]+)", ([^)]*)\) = (\d+))re");
    // Only a successful fsync counts. strace pads the space before the result, as in "fsync(7)
    // = 0", hence the "+" after it.
    static const QRegularExpression synced(R"re(fsync\((\d+)\) += 0)re");
    static const QRegularExpression renamed(
        R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]+)", (?:AT_FDCWD, )?"([^"]+)")re");
    // fsync is logged with a number only, and this map turns it back into a path. Numbers are
    // reused, so a later open that gets the same one replaces the entry.
    QHash<QString, QString> open_files; // descriptor -> path, while open
    QSet<QString> synced_paths;
    int installs = 0;
    for (const QString& line : lines) {
        QRegularExpressionMatch match;
        if ((match = opened.match(line)).hasMatch()) {
            open_files.insert(match.captured(3), match.captured(1));
        } else if ((match = synced.match(line)).hasMatch()) {
            // The log is read from top to bottom, so a path is in this set only if its fsync came
            // before the line being looked at.
            synced_paths.insert(open_files.value(match.captured(1)));
        } else if ((match = renamed.match(line)).hasMatch()
                   && QFileInfo(match.captured(1)).fileName().startsWith(".yt-dlp.part-")) {
            // Only renames of a staged file get here; others, such as those that deal with the
            // previous copy, are passed over.
            const QString staged = match.captured(1);
            QVERIFY2(synced_paths.contains(staged), qPrintable("renamed before its fsync: " + staged));
            // The file's own fsync does not cover its name, which is data of the folder; both have
            // to be on disk.
            QVERIFY2(synced_paths.contains(QFileInfo(staged).path()),
                     qPrintable("renamed before its folder's fsync: " + staged));
            ++installs;
            // Forgotten after each install, so the fsync counted for this rename cannot vouch for
            // the next one.
            synced_paths.remove(QFileInfo(staged).path());
        }
    }
    // The traced test installs twice. The count also guards the patterns: had they matched nothing
    // in the log, no check in the loop would have run.
    QCOMPARE(installs, 2);
}

void TestUpdatePieces::ytdlp_version_order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1: a before b, 0: the same, 1: a after b, 2: not comparable

    QTest::newRow("a day apart") << "2025.01.15" << "2025.01.16" << -1;
    // With equal leading parts the longer version comes later, so a nightly with a time added
    // follows the plain release of that day.
    QTest::newRow("a release before its own nightly") << "2025.01.15" << "2025.01.15.232512" << -1;
    QTest::newRow("a nightly before the next day's release") << "2025.01.15.232512" << "2025.01.16" << -1;
    QTest::newRow("two nightlies of a day") << "2025.01.15.232512" << "2025.01.15.010203" << 1;
    // As text, "10" would sort before "9"; as numbers, October follows September.
    QTest::newRow("months compared as numbers") << "2025.10.01" << "2025.9.30" << 1;
    QTest::newRow("years apart") << "2024.12.31" << "2025.01.01" << -1;
    QTest::newRow("the same") << "2025.01.15" << "2025.01.15" << 0;
    QTest::newRow("the same written without zeros") << "2025.1.5" << "2025.01.05" << 0;
    QTest::newRow("not a dated version") << "2025.01.15" << "unknown" << 2;
    // A regular expression ending in $ also accepts one newline at the very end, so this row would
    // slip past a check written that way.
    QTest::newRow("a tag with a newline") << "2025.01.15\n" << "2025.01.14" << 2;
    QTest::newRow("a tag with a letter") << "2025.01.15a" << "2025.01.14" << 2;
    QTest::newRow("empty") << "" << "2025.01.14" << 2;
}

void TestUpdatePieces::ytdlp_version_order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // Gives the "not comparable" case a number of its own, since an ordering has no value for it.
    const auto as_number = [](std::optional<std::strong_ordering> found) {
        return !found ? 2 : *found < 0 ? -1 : *found > 0 ? 1 : 0;
    };
    // The leading :: is needed: inside this class the plain name means the test function itself.
    QCOMPARE(as_number(::ytdlp_version_order(a, b)), order);
    // Swapping the sides must turn the answer round, -1 into 1 and back, while 2 stays 2: if one
    // side cannot be read, its position does not matter.
    QCOMPARE(as_number(::ytdlp_version_order(b, a)), order == 2 ? 2 : -order);
}

void TestUpdatePieces::plain_tag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("plain");

    QTest::newRow("a dated tag") << "2025.01.15" << true;
    QTest::newRow("a deno tag") << "v2.6.0" << true;
    QTest::newRow("a nightly") << "2025.01.15.232512" << true;
    // The same trap of $ matching before a final newline as in the version rows, here for the
    // check of the tag itself.
    QTest::newRow("ends in a newline") << "2025.01.15\n" << false;
    QTest::newRow("ends in CR LF") << "2025.01.15\r\n" << false;
    QTest::newRow("a newline inside") << "2025.01.15\nx" << false;
    QTest::newRow("starts with a newline") << "\n2025.01.15" << false;
    QTest::newRow("a slash") << "2025/01" << false;
    // Put into a path or an address, such a tag would lead to another place than the one meant.
    QTest::newRow("climbs out") << "../x" << false;
    QTest::newRow("starts with a dot") << ".hidden" << false;
    // Handed to a program as an argument, this would read as an option.
    QTest::newRow("starts with a dash") << "-x" << false;
    QTest::newRow("a space") << "2025 01" << false;
    QTest::newRow("empty") << "" << false;
    // The limit is inclusive: 100 characters pass, 101 do not.
    QTest::newRow("100 characters") << QString(100, 'a') << true;
    QTest::newRow("101 characters") << QString(101, 'a') << false;
}

void TestUpdatePieces::plain_tag()
{
    QFETCH(QString, tag);
    QFETCH(bool, plain);
    QCOMPARE(is_plain_tag(tag), plain);
}

void TestUpdatePieces::programs_are_found_in_absolute_path_entries_only_data()
{
    QTest::addColumn<QString>("path"); // ABS: a folder of the test's by its full path
    QTest::addColumn<QString>("found"); // "ABS", or "" for none

    QTest::newRow("the current folder") << "." << "";
    // Two colons make empty entries, which a shell takes to mean the current folder, so they are
    // as relative as ".".
    QTest::newRow("an empty entry") << "::" << "";
    QTest::newRow("a relative folder") << "sub" << "";
    QTest::newRow("a relative folder that climbs") << "../start/sub" << "";
    // The current folder holds a match and comes first, but must be passed over and the search go
    // on; giving up at the first relative entry would fail here.
    QTest::newRow("the current folder first") << ".:ABS" << "ABS";
    QTest::newRow("an absolute folder first") << "ABS:." << "ABS";
}

// Every program this one starts by name is looked for in absolute PATH
// entries only: one in the folder the program was started from, or below
// it, is never found.
void TestUpdatePieces::programs_are_found_in_absolute_path_entries_only()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    QTemporaryDir work;
    const QString start = work.filePath("start");
    const QString absolute = work.filePath("abs");
    // Each folder has all three programs, so when none is found it is the PATH rule that kept them
    // out, not a missing file.
    for (const QString& folder : {start, start + "/sub", absolute}) {
        for (const char* name : {"gpgv", "python3", "xdg-open"})
            QVERIFY(write_file(folder + '/' + name, "#!/bin/sh\nexit 0\n", owner_program));
    }
    with_path_and_folder(QFile::encodeName(QString(path).replace("ABS", absolute)), start, [&] {
        for (const char* name : {"gpgv", "python3", "xdg-open"})
            QCOMPARE(program_on_path(name), found.isEmpty() ? QString() : absolute + '/' + name);
    });
}

// A gpgv that vouches for anything and a python3 that says it is new, both
// in the folder the program was started from, with "." and a relative
// entry first on PATH: neither ever runs (each would note it in a marker
// file), the signature check is the real gpgv's, and python3's version the
// system's.
void TestUpdatePieces::programs_in_relative_path_entries_never_run()
{
    QTemporaryDir work;
    const QString start = work.filePath("start");
    const QString marker = work.filePath("ran.txt");
    // The false gpgv vouches for the very key the verifier pins, so if it ran, its answer would be
    // accepted.
    const QByteArray pinned = key->fingerprint().toLatin1();
    const QByteArray yes_gpgv = "#!/bin/sh\necho \"$0\" >> '" + marker.toUtf8() + "'\n"
                                "echo '[GNUPG:] GOODSIG 0 x'\n"
                                "echo '" + validsig(pinned, pinned).trimmed() + "'\nexit 0\n";
    const QByteArray new_python = "#!/bin/sh\necho \"$0\" >> '" + marker.toUtf8() + "'\necho 'Python 3.99.0'\n";
    // One copy for "." and the empty entry, one for "bin": each relative entry on the PATH used
    // below leads to a program that would run.
    for (const QString& folder : {start, start + "/bin"}) {
        QVERIFY(write_file(folder + "/gpgv", yes_gpgv, owner_program));
        QVERIFY(write_file(folder + "/python3", new_python, owner_program));
    }
    // Would it run, it would say yes.
    QVERIFY(gpgv_accepts(0, "[GNUPG:] GOODSIG 0 x\n" + validsig(pinned, pinned), key->fingerprint()));

    // Gives the entries ".", "bin" and an empty one, followed by the machine's own folders, where
    // the real programs are found.
    with_path_and_folder(".:bin::" + qgetenv("PATH"), start, [&] {
        const GpgvVerifier verifier(key->keyring(), key->fingerprint(), program_on_path("gpgv"));
        // Neither data nor signature is real, so the true gpgv has to refuse; "accepted" could
        // only be the false one speaking.
        QCOMPARE(verdict_of(verifier, "not what was signed", "not a signature"), QStringLiteral("NotSigned"));
        Cancellation cancellation;
        const std::optional<QVersionNumber> python = python3_version(30000, cancellation);
        QVERIFY(python.has_value());
        // The planted python3 claims 3.99.0, so any lower version must be the system's.
        QVERIFY2(*python < QVersionNumber(3, 99), qPrintable(python->toString()));
    });
    QVERIFY(found_gpgv().startsWith('/'));
    // Should it fail, the message is the marker's content: the path of each planted program that
    // ran.
    QVERIFY2(!QFileInfo::exists(marker), read_file(marker).constData());
}

void TestUpdatePieces::process_time_limit_ends_the_whole_group()
{
    QTemporaryDir work;
    // A program that hangs, and a child of it that would outlive it.
    const QString script = work.filePath("hangs");
    const QString child_pid = work.filePath("child.pid");
    // The shell notes the number of its background sleep and then waits for it. Ending only the
    // shell would leave the sleep running for its 300 seconds.
    QVERIFY(write_file(script, "#!/bin/sh\nsleep 300 &\necho $! > '" + child_pid.toUtf8() + "'\nwait\n",
                       owner_program));
    Cancellation cancellation;
    QElapsedTimer elapsed;
    elapsed.start();
    const ProcessResult result = run_process(script, {}, 500, cancellation);
    QCOMPARE(int(result.end), int(ProcessResult::End::TimedOut));
    // Far above the 500 ms limit to allow for a slow machine, yet far below 300 seconds, so
    // waiting for the child to finish by itself would fail.
    QVERIFY(elapsed.elapsed() < 30000);
    const qint64 pid = read_file(child_pid).trimmed().toLongLong();
    QVERIFY(pid > 0);
    // Gone, or a zombie waiting for init: either way no longer sleeping.
    QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))
                || read_file(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z "));
}

// Two ways to fail: no such file, and a file that is there but is no program. Both must end as
// FailedToStart and not as a time-out, and asking such a program for its version gives nothing,
// not an empty version.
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
    // Stays empty unless wait() returned in the worker, so "never came back" and "came back with
    // false" differ in the comparison at the end.
    std::optional<bool> waited;
    std::atomic<bool> in_loop{false};
    QThread* worker = QThread::create([&] {
        // Made inside the worker, because an event loop belongs to the thread that creates it.
        QEventLoop loop; // never quit by anything else
        // A timer of zero fires only once the loop is running, so in_loop tells the main thread
        // that the worker is truly waiting. Cancelling sooner would test the other case, a cancel
        // that comes before the wait.
        QTimer::singleShot(0, &loop, [&] { in_loop = true; });
        waited = cancellation.wait(loop);
    });
    worker->start();
    QTRY_VERIFY(in_loop.load());
    cancellation.cancel();
    // Besides bounding the test, this makes reading `waited` afterwards sound: the worker has
    // ended, so the plain variable needs no atomic.
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(waited, std::optional(false));
    QVERIFY(cancellation.canceled());
}

// A loop that is not running yet cannot be told to quit, so an early cancel has to be remembered
// and looked at by wait(). The second half checks the other answer: true when the loop was quit by
// its own event.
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

// The check's tag comes back on the thread that started it.
void TestUpdatePieces::latest_release_check_answers_on_its_owners_thread()
{
    ReleaseFixture release;
    QVERIFY(release.ok());
    // The count is for the whole process and may include workers of earlier tests, so only the
    // difference from here on is compared.
    const int running_before = DetachedWorkers::running();
    LatestReleaseCheck check(release.source(), QStringLiteral("yt-dlp/yt-dlp"));
    QStringList answers;
    connect(&check, &LatestReleaseCheck::answered, this, [&](const QString& tag) {
        QCOMPARE(QThread::currentThread(), thread());
        answers << tag;
    });
    check.start();
    // The worker is counted as soon as start() returns, with no event loop run in between.
    QCOMPARE(DetachedWorkers::running(), running_before + 1);
    QTRY_COMPARE_WITH_TIMEOUT(answers, QStringList{release.tag()}, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(DetachedWorkers::running(), running_before, 10000);
    // Compared again after the worker has ended, to catch a second answer to the same request.
    QCOMPARE(answers, QStringList{release.tag()});
}

// Destroyed while its request waits for a server that never answers, the
// check neither waits for its worker nor hears from it; the worker ends on
// its own.
void TestUpdatePieces::latest_release_check_destroyed_mid_request_waits_for_nothing()
{
    // Connections are taken up by the listening socket, but nothing is ever sent back, so a client
    // speaking https stays stuck in its handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const int running_before = DetachedWorkers::running();
    // Held by pointer so the test can destroy it at a chosen moment.
    auto check = std::make_unique<LatestReleaseCheck>(
        ReleaseSource{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort())), {}, {}, {}},
        QStringLiteral("yt-dlp/yt-dlp"));
    int answers = 0;
    connect(check.get(), &LatestReleaseCheck::answered, this, [&] { ++answers; });
    check->start();
    // The worker's connection shows the request is under way; without this wait the check might be
    // destroyed before its worker had asked for anything.
    QVERIFY(silent.waitForNewConnection(10000));
    QElapsedTimer destroying;
    destroying.start();
    check.reset();
    // Waiting for the stuck worker would show up here as a long destructor.
    QVERIFY2(destroying.elapsed() < 1000, qPrintable(QString::number(destroying.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(DetachedWorkers::running(), running_before, 10000);
    // Runs the event loop a little longer after the worker has gone, so an answer still queued
    // would be delivered and counted.
    QTest::qWait(50);
    QCOMPARE(answers, 0);
}

// Runs the tests under a QCoreApplication, so no display is needed, while timers, sockets and
// event loops still work.
QTEST_GUILESS_MAIN(TestUpdatePieces)
#include "tst_update_pieces.moc"
