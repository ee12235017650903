// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/name_reservation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace {

// Checks that a file name promised to one download is not promised to another, whether the rival
// is in the same process or in a second one. A reservation shows up as a lock file in a
// reservation directory kept apart from the download folder, so the tests watch both: the first
// for who holds what, the second to see that nothing was written there. Tests across processes
// start a helper program and talk to it line by line: it says "ready", gets "go", prints the name
// it received, and holds that name until told "done". The temporary directories are declared
// before the reservations that use them, so a reservation is given back while its directory still
// exists.
const QString base = QStringLiteral("Clip.webm");

// Hidden files count, and QDir::System is what makes QDir list a link whose target is missing;
// without it a leftover could go unnoticed. The sort by name makes comparisons with a fixed list
// stable. A directory that does not exist also gives an empty list, so an empty result alone does
// not prove that the directory is there.
QStringList entries(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

// Opening for writing creates the empty file, or truncates one already there; the QFile closes it
// when it goes out of scope. False means it could not be created.
bool make_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The pid written into the only lock file of a reservation directory, or 0
// when there is not exactly one.
qint64 holder_of_only_lock(const QString& reservation_directory)
{
    const QStringList names = entries(reservation_directory);
    if (names.size() != 1 || !names.first().endsWith(QStringLiteral(".lock")))
        return 0;
    // Reading the lock's information does not take the lock, so a live holder is not disturbed.
    // The pid stays 0 if the file cannot be read, which callers see as a mismatch.
    qint64 pid = 0;
    QLockFile(QDir(reservation_directory).filePath(names.first())).getLockInfo(&pid, nullptr, nullptr);
    return pid;
}

// Data may arrive in pieces, so one wait is not enough: the loop goes on until a whole line is
// buffered, the process ends or the time is up. The ten seconds cover all the waits together, not
// each one. On failure the result is whatever had arrived, perhaps an empty string, and the
// caller's comparison fails instead of hanging.
QString read_line(QProcess& process)
{
    const QDeadlineTimer deadline(10000);
    while (!process.canReadLine() && !deadline.hasExpired()
           && process.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

// Another copy of the program holding a reservation (tests/reserve_name).
std::unique_ptr<QProcess> start_holder(const QString& folder, const QString& reservation_directory)
{
    // Does not wait for the program to start; a failed start shows later, when no "ready" line
    // comes. The caller owns the process, and QProcess kills a child still running when it is
    // destroyed, so a test that fails halfway leaves no holder behind.
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(RESERVE_NAME_PATH), {folder, base, reservation_directory});
    return process;
}

// The line the holder printed after reserving: "held NAME" or "unheld NAME".
QString reserve_in(QProcess& holder)
{
    // An empty string means the helper never got ready. It cannot be mistaken for an answer, since
    // those begin with "held" or "unheld".
    if (read_line(holder) != QStringLiteral("ready"))
        return QString();
    holder.write("go\n");
    return read_line(holder);
}

// Ends a holder the orderly way, in contrast to kill(). Closing the write channel also gives the
// helper an end of input, so it cannot wait for more. True requires both an exit within ten
// seconds and exit code 0.
bool let_go(QProcess& holder)
{
    holder.write("done\n");
    holder.closeWriteChannel();
    return holder.waitForFinished(10000) && holder.exitCode() == 0;
}

} // namespace

// Qt Test runs initTestCase() once before the other slots, and calls a slot repeatedly, once per
// row, where a slot of the same name ending in _data supplies rows.
class TestNameReservation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reservations_in_one_process_data();
    void reservations_in_one_process();
    void release_and_destruction_remove_the_lock_file();
    void moving_keeps_one_holder();
    void files_on_disk_data();
    void files_on_disk();
    void same_folder_spelled_differently_shares_names();
    void reservations_under_rules_data();
    void reservations_under_rules();
    void live_process_holds_its_name();
    void old_reservation_of_live_process_is_not_stale();
    void simultaneous_processes_get_different_names();
    void killed_holder_does_not_block_the_name();
    void unusable_reservation_directory_gives_plain_free_name_data();
    void unusable_reservation_directory_gives_plain_free_name();
    void default_directory_is_private_and_per_user();

private:
    // A member rather than a local, so that the directory the environment points to lasts for the
    // whole run.
    QTemporaryDir runtime_directory;
};

void TestNameReservation::initTestCase()
{
    // The default reservation directory follows XDG_RUNTIME_DIR (on Windows
    // the user's temporary folder, TMP): keep it away from the real one of
    // whoever runs the tests.
    QVERIFY(runtime_directory.isValid());
    // Has to happen before a test asks for the default directory. The setting holds for the whole
    // process and is inherited by the helpers it starts.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_directory.path()));
#if defined(Q_OS_WIN)
    qputenv("TMP", QDir::toNativeSeparators(runtime_directory.path()).toUtf8());
#endif
}

// The column "third" is the name given after both reservations have ended. With files written,
// "Clip.webm" and "Clip (1).webm" are taken on disk, so the next is "Clip (2).webm"; with nothing
// written, the base name is free again. The number goes before the last extension only:
// "archive.tar (1).gz".
void TestNameReservation::reservations_in_one_process_data()
{
    QTest::addColumn<QString>("base_name");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("files_written");
    QTest::addColumn<QString>("third");
    QTest::newRow("files written") << base << base << "Clip (1).webm" << true << "Clip (2).webm";
    QTest::newRow("nothing written") << base << base << "Clip (1).webm" << false << base;
    QTest::newRow("double extension")
        << "archive.tar.gz" << "archive.tar.gz" << "archive.tar (1).gz" << true << "archive.tar (2).gz";
}

void TestNameReservation::reservations_in_one_process()
{
    QFETCH(QString, base_name);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, files_written);
    QFETCH(QString, third);
    QTemporaryDir folder;
    QTemporaryDir reservations;
    NameReservation one = reserve_free_file_name(folder.path(), base_name, reservations.path());
    NameReservation two = reserve_free_file_name(folder.path(), base_name, reservations.path());
    QCOMPARE(one.name(), first);
    QCOMPARE(two.name(), second);
    QVERIFY(one.is_held());
    QVERIFY(two.is_held());
    // One lock file per reservation, and no placeholder in the download folder itself.
    QCOMPARE(entries(reservations.path()).size(), 2);
    QCOMPARE(entries(folder.path()), QStringList());

    // The files are made while the names are still held, so neither name is free at any moment
    // between reservation and file.
    if (files_written) {
        QVERIFY(make_file(one.file_path()));
        QVERIFY(make_file(two.file_path()));
    }
    one.release();
    two.release();
    // This third reservation is a temporary: it is given back at the end of the statement, after
    // its name has been compared.
    QCOMPARE(reserve_free_file_name(folder.path(), base_name, reservations.path()).name(), third);
}

void TestNameReservation::release_and_destruction_remove_the_lock_file()
{
    QTemporaryDir folder;
    QTemporaryDir reservations;
    {
        NameReservation name = reserve_free_file_name(folder.path(), base, reservations.path());
        QCOMPARE(holder_of_only_lock(reservations.path()), QCoreApplication::applicationPid());
        name.release();
        QVERIFY(!name.is_held());
        QCOMPARE(entries(reservations.path()), QStringList());
        QCOMPARE(name.name(), base); // still known, for the job's report
        QCOMPARE(name.file_path(), folder.filePath(base));
        // Releasing twice must be harmless, as must destroying a reservation that was already
        // released, which happens to this one at the end of the block.
        name.release();
        QCOMPARE(entries(reservations.path()), QStringList());

        // Left held on purpose: the end of the block has to remove its lock file through the
        // destructor alone.
        NameReservation again = reserve_free_file_name(folder.path(), base, reservations.path());
        QCOMPARE(again.name(), base);
        QCOMPARE(entries(reservations.path()).size(), 1);
    }
    QCOMPARE(entries(reservations.path()), QStringList());
    QCOMPARE(entries(folder.path()), QStringList());
}

void TestNameReservation::moving_keeps_one_holder()
{
    QTemporaryDir folder;
    QTemporaryDir reservations;
    NameReservation first = reserve_free_file_name(folder.path(), base, reservations.path());
    // The lock must pass to the new object without being dropped or doubled, hence exactly one
    // lock file below. The moved-from object lives on until the end of the test and must no longer
    // count as a holder.
    NameReservation moved(std::move(first));
    QVERIFY(moved.is_held());
    QCOMPARE(moved.name(), base);
    QCOMPARE(entries(reservations.path()).size(), 1);

    NameReservation other = reserve_free_file_name(folder.path(), base, reservations.path());
    QCOMPARE(other.name(), QString("Clip (1).webm"));
    moved = std::move(other); // gives back "Clip.webm"
    QCOMPARE(moved.name(), QString("Clip (1).webm"));
    // Two locks existed before the assignment. The one left belongs to "Clip (1).webm", which the
    // next line confirms by getting "Clip.webm" again.
    QCOMPARE(entries(reservations.path()).size(), 1);
    QCOMPARE(reserve_free_file_name(folder.path(), base, reservations.path()).name(), base);
}

void TestNameReservation::files_on_disk_data()
{
    QTest::addColumn<QString>("existing"); // "NAME" a file, "NAME/" a folder, "NAME@" a dangling link
    QTest::addColumn<QString>("chosen");
    // Only the final name counts: a partial file that nobody holds does not push the download on
    // to "Clip (1).webm".
    QTest::newRow("leftover part, no holder") << "Clip.webm.part" << base;
    QTest::newRow("file") << "Clip.webm" << "Clip (1).webm";
    QTest::newRow("folder") << "Clip.webm/" << "Clip (1).webm";
    // QFile::exists() follows links and says false for this one, yet the name is taken in the
    // folder, so a plain existence test would not be enough to pass this row.
    QTest::newRow("dangling link") << "Clip.webm@" << "Clip (1).webm";
}

void TestNameReservation::files_on_disk()
{
    QFETCH(QString, existing);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    QTemporaryDir reservations;
#if defined(Q_OS_WIN)
    if (existing.endsWith(u'@'))
        QSKIP("QFile::link makes a shortcut on Windows, not a link");
#endif
    if (existing.endsWith(u'/'))
        QVERIFY(QDir(folder.path()).mkdir(existing.chopped(1)));
    else if (existing.endsWith(u'@'))
        QVERIFY(QFile::link(folder.filePath("nowhere/else"), folder.filePath(existing.chopped(1))));
    else
        QVERIFY(make_file(folder.filePath(existing)));

    const NameReservation name = reserve_free_file_name(folder.path(), base, reservations.path());
    QCOMPARE(name.name(), chosen);
    QVERIFY(name.is_held());
    const bool marked = existing.endsWith(u'/') || existing.endsWith(u'@');
    // The folder must hold just what the test put there, under its real name without the marker
    // character.
    QCOMPARE(entries(folder.path()), QStringList{marked ? existing.chopped(1) : existing});
}

void TestNameReservation::same_folder_spelled_differently_shares_names()
{
    QTemporaryDir top;
    // The subfolder has to exist, because the dotted spelling below goes through it and back up.
    QVERIFY(QDir(top.path()).mkpath("videos/sub"));
    QTemporaryDir reservations;
    const NameReservation plain = reserve_free_file_name(top.filePath("videos"), base, reservations.path());
    // Both spellings lead to the same folder, so the first reservation must be seen here. If locks
    // were told apart by the path as typed, both callers would get "Clip.webm" and write to one
    // file.
    const NameReservation dotted =
        reserve_free_file_name(top.filePath("videos/./sub/../"), base, reservations.path());
    QCOMPARE(plain.name(), base);
    QCOMPARE(dotted.name(), QString("Clip (1).webm"));
#if defined(Q_OS_WIN)
    QSKIP("QFile::link makes a shortcut on Windows, not a link to the folder");
#endif
    // The link leads to the folder already used twice, so the numbering goes on to "Clip (2).webm"
    // while the first two are still held.
    QVERIFY(QFile::link(top.filePath("videos"), top.filePath("link")));
    const NameReservation linked = reserve_free_file_name(top.filePath("link"), base, reservations.path());
    QCOMPARE(linked.name(), QString("Clip (2).webm"));
}

// The second name is compared with the first after the rules have adjusted both. Under the Windows
// rules "nul.mp4" becomes "nul_.mp4" and "NUL.MP4" becomes "NUL_.MP4"; these differ only in case,
// so the second gets "NUL_ (1).MP4". Under the POSIX rules the two are left as they are and do not
// clash.
void TestNameReservation::reservations_under_rules_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("first_base");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second_base");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("again"); // second_base once first is given back
    QTest::newRow("windows: other case")
        << "windows" << "Talk.mp4" << "Talk.mp4" << "talk.mp4" << "talk (1).mp4" << "talk.mp4";
    QTest::newRow("posix: other case")
        << "posix" << "Talk.mp4" << "Talk.mp4" << "talk.mp4" << "talk.mp4" << "talk (1).mp4";
    QTest::newRow("windows: non-ASCII other case") << "windows" << "\u00c9t\u00e9.mp4" << "\u00c9t\u00e9.mp4"
                                                   << "\u00e9T\u00c9.mp4" << "\u00e9T\u00c9 (1).mp4"
                                                   << "\u00e9T\u00c9.mp4";
    QTest::newRow("windows: reserved stem")
        << "windows" << "nul.mp4" << "nul_.mp4" << "NUL.MP4" << "NUL_ (1).MP4" << "NUL_.MP4";
    QTest::newRow("posix: reserved stem")
        << "posix" << "nul.mp4" << "nul.mp4" << "NUL.MP4" << "NUL.MP4" << "NUL (1).MP4";
    QTest::newRow("windows: refused character")
        << "windows" << "a:b.mp4" << "a_b.mp4" << "A?B.mp4" << "A_B (1).mp4" << "A_B.mp4";
}

// Two windows fetching into one folder: what one has reserved, the other
// must not get, by the folder's own idea of "the same name".
void TestNameReservation::reservations_under_rules()
{
    QFETCH(QString, rules);
    QFETCH(QString, first_base);
    QFETCH(QString, first);
    QFETCH(QString, second_base);
    QFETCH(QString, second);
    QFETCH(QString, again);
    // The rules are passed in rather than taken from the system, so both sets are tested on any
    // platform.
    const FileNameRules chosen_rules = rules == "windows" ? FileNameRules::windows() : FileNameRules::posix();
    QTemporaryDir folder;
    QTemporaryDir reservations;
    NameReservation one = reserve_free_file_name(folder.path(), first_base, reservations.path(), chosen_rules);
    const NameReservation two = reserve_free_file_name(folder.path(), second_base, reservations.path(), chosen_rules);
    QCOMPARE(one.name(), first);
    QCOMPARE(two.name(), second);
    QVERIFY(one.is_held());
    QVERIFY(two.is_held());
    QCOMPARE(one.file_path(), folder.filePath(first));
    QCOMPARE(entries(reservations.path()).size(), 2);
    QCOMPARE(entries(folder.path()), QStringList());

    one.release();
    // The second reservation is still held here. Under the Windows rules it has the numbered name,
    // so giving back the first frees the plain one; under the POSIX rules it has the plain name
    // itself, so a third request gets "talk (1).mp4".
    QCOMPARE(reserve_free_file_name(folder.path(), second_base, reservations.path(), chosen_rules).name(), again);
}

void TestNameReservation::live_process_holds_its_name()
{
    QTemporaryDir folder;
    QTemporaryDir reservations;
    const std::unique_ptr<QProcess> holder = start_holder(folder.path(), reservations.path());
    QCOMPARE(reserve_in(*holder), QString("held Clip.webm"));

    NameReservation mine = reserve_free_file_name(folder.path(), base, reservations.path());
    QCOMPARE(mine.name(), QString("Clip (1).webm"));
    QCOMPARE(entries(folder.path()), QStringList());
    // Given back before the holder ends, so that the empty directory checked below shows the
    // holder removed its own lock file.
    mine.release();

    QVERIFY(let_go(*holder));
    QCOMPARE(entries(reservations.path()), QStringList());
    QCOMPARE(reserve_free_file_name(folder.path(), base, reservations.path()).name(), base);
}

void TestNameReservation::old_reservation_of_live_process_is_not_stale()
{
    QTemporaryDir folder;
    QTemporaryDir reservations;
    const std::unique_ptr<QProcess> holder = start_holder(folder.path(), reservations.path());
    QCOMPARE(reserve_in(*holder), QString("held Clip.webm"));
    QCOMPARE(holder_of_only_lock(reservations.path()), holder->processId());
    const QString lock_path = QDir(reservations.path()).filePath(entries(reservations.path()).first());

    // Qt keeps an flock on a held lock file, so not even a forced removal
    // takes it from a live holder.
    QVERIFY(!QLockFile(lock_path).removeStaleLockFile());
    QVERIFY(QFile::exists(lock_path));
#if defined(Q_OS_WIN)
    // Windows keeps a held lock file open without sharing its deletion, so
    // no file system leaves only its contents and age to judge by.
    QVERIFY(!QFile::remove(lock_path));
    QSKIP("a live holder's lock file cannot be removed on Windows at all");
#endif

    // Without that flock (a file system that ignores it) only the file's
    // contents and age are left to judge by. Same contents, no flock, as if
    // the download had been running for two days: still not stale.
    QFile original(lock_path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray contents = original.readAll();
    original.close();
    // An flock belongs to the file, not to its path. Once this file is removed, the one created
    // under the same name has the holder's pid in it but no lock on it.
    QVERIFY(QFile::remove(lock_path));
    QFile copy(lock_path);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    QCOMPARE(copy.write(contents), contents.size());
    QVERIFY(copy.flush()); // or closing would write, and date it now
    QVERIFY(copy.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    copy.close();

    // The pid in the copy is that of a process still running, and that must outweigh the file's
    // age of two days: the name stays taken and the file stays in place.
    QCOMPARE(reserve_free_file_name(folder.path(), base, reservations.path()).name(), QString("Clip (1).webm"));
    QVERIFY(QFile::exists(lock_path));
    QVERIFY(let_go(*holder));
}

void TestNameReservation::simultaneous_processes_get_different_names()
{
    // Which process gets which name is left to chance, so the answers are compared as a set. Two
    // equal answers would collapse into one entry and make the set too small.
    const QSet<QString> expected{"held Clip.webm", "held Clip (1).webm", "held Clip (2).webm"};
    // A race shows only now and then, so the start is repeated with fresh directories.
    for (int round = 0; round < 8; ++round) {
        QTemporaryDir folder;
        QTemporaryDir reservations;
        std::vector<std::unique_ptr<QProcess>> holders;
        for (int i = 0; i < 3; ++i)
            holders.push_back(start_holder(folder.path(), reservations.path()));
        // All three must be waiting before the first "go"; otherwise differences in start-up time
        // would spread the requests out and hide a race.
        for (const auto& holder : holders)
            QCOMPARE(read_line(*holder), QString("ready"));
        for (const auto& holder : holders) // all set off at once
            holder->write("go\n");
        QSet<QString> seen;
        for (const auto& holder : holders)
            seen.insert(read_line(*holder));
        QCOMPARE(seen, expected);
        // The holders keep their names until told "done", so all three lock files must still be
        // there together.
        QCOMPARE(entries(reservations.path()).size(), 3);
        for (const auto& holder : holders)
            QVERIFY(let_go(*holder));
        QCOMPARE(entries(reservations.path()), QStringList());
        QCOMPARE(entries(folder.path()), QStringList());
    }
}

void TestNameReservation::killed_holder_does_not_block_the_name()
{
    QTemporaryDir folder;
    QTemporaryDir reservations;
    const std::unique_ptr<QProcess> holder = start_holder(folder.path(), reservations.path());
    QCOMPARE(reserve_in(*holder), QString("held Clip.webm"));
    // Has to be read now: QProcess gives 0 as the pid once the process has ended.
    const qint64 dead_pid = holder->processId();
    holder->kill(); // SIGKILL: no chance to release
    // Waiting also reaps the child. Until then a killed process keeps its pid and could still pass
    // for alive.
    QVERIFY(holder->waitForFinished(10000));
    // Makes sure the kill really left a lock file behind; without one, the reservation below would
    // succeed without proving anything.
    QCOMPARE(holder_of_only_lock(reservations.path()), dead_pid);

    NameReservation mine = reserve_free_file_name(folder.path(), base, reservations.path());
    QCOMPARE(mine.name(), base);
    QVERIFY(mine.is_held());
    // The dead holder's file was taken over, and nothing else was left.
    QCOMPARE(holder_of_only_lock(reservations.path()), QCoreApplication::applicationPid());
    mine.release();
    QCOMPARE(entries(reservations.path()), QStringList());
}

// Ways in which no lock file can be made: a path leading through a file, a path that is itself a
// file, a folder without write permission, and no directory given.
void TestNameReservation::unusable_reservation_directory_gives_plain_free_name_data()
{
    QTest::addColumn<QString>("where"); // relative to a scratch directory
    QTest::addColumn<bool>("needs_permissions");
    QTest::newRow("under a file") << "file/reservations" << false;
    QTest::newRow("is a file") << "file" << false;
    QTest::newRow("read-only directory") << "read-only" << true;
    QTest::newRow("no runtime directory") << "" << false;
}

void TestNameReservation::unusable_reservation_directory_gives_plain_free_name()
{
    QFETCH(QString, where);
    QFETCH(bool, needs_permissions);
#if defined(Q_OS_WIN)
    if (needs_permissions)
        QSKIP("no owner-only POSIX rights on Windows to make a folder read-only with");
#else
    // Root may write in spite of the permission bits, so the name would be held and the row would
    // fail for the wrong reason.
    if (needs_permissions && geteuid() == 0)
        QSKIP("permissions do not stop root");
#endif
    QTemporaryDir folder;
    QTemporaryDir scratch;
    // The file and the read-only folder are made for every row, whichever it uses, so that the
    // check of the scratch directory at the end is the same for all.
    QVERIFY(make_file(scratch.filePath("file")));
    QVERIFY(QDir(scratch.path()).mkdir("read-only", QFile::ReadOwner | QFile::ExeOwner));
    // With the plain name taken on disk, the expected "Clip (1).webm" shows that files in the
    // folder are still looked at when reserving is impossible.
    QVERIFY(make_file(folder.filePath(base)));

    const QString directory = where.isEmpty() ? QString() : scratch.filePath(where);
    const NameReservation name = reserve_free_file_name(folder.path(), base, directory);
    QCOMPARE(name.name(), QString("Clip (1).webm"));
    // Failing to reserve does not fail the download: the caller still gets a name, but without
    // protection from others, and is_held() is how it can tell.
    QVERIFY(!name.is_held());
    QCOMPARE(entries(folder.path()), QStringList{base});
    // The failed attempt must leave nothing behind, neither a directory nor a lock file.
    QCOMPARE(entries(scratch.path()), (QStringList{"file", "read-only"}));
    QCOMPARE(entries(scratch.filePath("read-only")), QStringList());
}

void TestNameReservation::default_directory_is_private_and_per_user()
{
    const QString expected = runtime_directory.filePath("quarn-downloader/reservations");
    QCOMPARE(default_reservation_directory(), expected);
    QTemporaryDir folder;
    // No directory is passed, so this goes through the default one. The runtime directory began
    // empty, so both levels of the path had to be created along the way.
    NameReservation name = reserve_free_file_name(folder.path(), base);
    QVERIFY(name.is_held());
    QCOMPARE(holder_of_only_lock(expected), QCoreApplication::applicationPid());
    // Windows keeps no POSIX rights: the temporary folder is the user's by its ACL.
#if !defined(Q_OS_WIN)
    for (const QString& made : {runtime_directory.filePath("quarn-downloader"), expected}) {
        // Checked on both levels: not one of the six group and other bits may be set, so only the
        // owner can list, enter or change either directory.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(made).permissions() & others, QFile::Permissions());
    }
#endif
    QCOMPARE(entries(folder.path()), QStringList());
    name.release();
    QCOMPARE(entries(expected), QStringList());
}

// Provides a QCoreApplication without a GUI, so no display is needed. The .moc file is included
// after it because the Q_OBJECT class is declared in a source file rather than a header.
QTEST_GUILESS_MAIN(TestNameReservation)
#include "tst_name_reservation.moc"
