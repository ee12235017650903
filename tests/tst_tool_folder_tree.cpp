// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of an update that Windows needs beyond Linux's, on both systems
// (under Wine for Windows): a zip unpacked into a folder and what is refused
// on the way, a tool that is a folder put in place with its previous copy
// kept, the leftovers of a killed update swept away, and the gpgv the
// update runs (on Windows the gpgv.exe beside the program) judging a real
// signature. The zips are made here with libarchive, the signed sample by
// the host's gpg at build time (support/make_signed_sample.sh).
#include "support/stand_in_tool.h"
#include "support/test_files.h"
#include "update/cancellation.h"
#include "update/process_run.h"
#include "update/signature_check.h"
#include "update/tool_folder.h"
#include "update/tool_folder_p.h"
#include "update/update_outcome.h"
#include "update/zip_unpack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

// Each slot builds its own folder under a QTemporaryDir, so the tests share nothing on disk but
// runtime_dir, which initTestCase() sets up before the rest run. The unpacking tests go from a
// list of entries through make_zip() to unpack(), which turns the outcome into a string, and then
// compare what tree() or entries() finds on disk. The install tests drive ToolFolder and
// StagedFolder in a fixed order: open, stage, write, finish_writing(), install(). Slots ending in
// _data fill the rows that the slot of the same name, without that ending, fetches one at a time.
class TestToolFolderTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void entry_names_data();
    void entry_names();
    void unpacks_files_and_folders();
    void unpack_refusals_data();
    void unpack_refusals();
    void entry_cap_counts_the_folders_names_imply_data();
    void entry_cap_counts_the_folders_names_imply();
    void folder_install_keeps_the_previous_folder();
    void abandoned_folder_leaves_the_tools_as_they_were();
    void leftover_folders_of_a_killed_update_go();
    void unpacked_program_runs_where_it_lies();
    void gpgv_judges_a_real_signature_data();
    void gpgv_judges_a_real_signature();
    void own_yt_dlp_is_where_the_window_runs_it();
    void sync_file_reaches_the_system();

private:
    // A member rather than a local of initTestCase(): QTemporaryDir deletes its folder when
    // destroyed, and the environment points at it for the whole run.
    QTemporaryDir runtime_dir;
};

namespace {

// One entry of a zip to be made. The name goes into the archive as given, so a test can write
// names that a well-behaved packer would not. For a folder, data stays empty and is not looked at.
struct Entry {
    enum class Kind { File, Folder, Link };
    QByteArray name;
    QByteArray data; // a link's target
    Kind kind = Kind::File;
};
using Entries = QList<Entry>;

// A zip of `entries`, deflated, as libarchive writes one.
bool make_zip(const QString& path, const Entries& entries)
{
    // Both this and the header below are freed by their unique_ptr on each return, the early
    // failures included.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    if (archive_write_set_format_zip(writer.get()) != ARCHIVE_OK
        || archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const Entry& entry : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> header(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(header.get(), entry.name.constData());
        archive_entry_set_mtime(header.get(), 1763000000, 0);
        switch (entry.kind) {
        case Entry::Kind::File:
            archive_entry_set_filetype(header.get(), AE_IFREG);
            archive_entry_set_perm(header.get(), 0755);
            // The size has to be in the header before the header is written: libarchive takes no
            // more data for an entry than it declared.
            archive_entry_set_size(header.get(), entry.data.size());
            break;
        case Entry::Kind::Folder:
            archive_entry_set_filetype(header.get(), AE_IFDIR);
            archive_entry_set_perm(header.get(), 0755);
            break;
        case Entry::Kind::Link:
            archive_entry_set_filetype(header.get(), AE_IFLNK);
            archive_entry_set_perm(header.get(), 0777);
            archive_entry_set_symlink(header.get(), entry.data.constData());
            break;
        }
        // libarchive's results fall below zero as they get worse, so this lets ARCHIVE_OK and
        // ARCHIVE_WARN through and stops on ARCHIVE_FAILED and ARCHIVE_FATAL.
        if (archive_write_header(writer.get(), header.get()) < ARCHIVE_WARN)
            return false;
        // Only a file with content has data to write. A link's target already went out with its
        // header, and an empty file is complete with a size of 0.
        if (entry.kind == Entry::Kind::File && !entry.data.isEmpty()
            && archive_write_data(writer.get(), entry.data.constData(), size_t(entry.data.size())) < 0)
            return false;
    }
    // Closing writes the zip's central directory, without which the file is not a complete zip, so
    // its result counts as much as that of the writes before it.
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

Entry file(const QByteArray& name, const QByteArray& data)
{
    return {name, data, Entry::Kind::File};
}

// The slash at the end of a folder's name is the caller's to write; nothing is added here.
Entry folder(const QByteArray& name)
{
    return {name, {}, Entry::Kind::Folder};
}

// yt-dlp's unpacked Windows build in small: the program and its _internal/.
Entries windows_build(const QByteArray& program = "the program")
{
    // Five entries, and their order matters: tests append theirs with <<, so a bad entry is met
    // after these good ones, and the row with a cap of 3 entries counts on there being more than
    // three.
    return {file("yt-dlp.exe", program), folder("_internal/"), file("_internal/base_library.zip", "python's own"),
            folder("_internal/certifi/"), file("_internal/certifi/cacert.pem", "the CAs")};
}

// In order: the most bytes one file may have (1 MiB), the most bytes for all files together (4
// MiB) and the most entries. Tests that are not about limits use these, so that no cap gets in the
// way of what they check.
const UnpackLimits roomy{1024 * 1024, 4 * 1024 * 1024, 100};

// How unpack_tree() ended: "unpacked", or the kind and detail it stopped with.
QString unpack(const QString& zip, const QString& into, const UnpackLimits& limits = roomy)
{
    // Nobody cancels this one; unpack_tree() just needs one to watch.
    Cancellation cancellation;
    try {
        // The second argument is the name used in messages, fixed here whatever path the zip has,
        // so the expected refusals can be spelled out in full.
        unpack_tree(zip, QStringLiteral("yt-dlp_win.zip"), into, limits, cancellation);
        return QStringLiteral("unpacked");
    } catch (const UpdateStop& stop) {
        // Gives, for example, "UnexpectedAnswer: yt-dlp_win.zip: more than 3 entries". An
        // exception of another type is not caught here and fails the test.
        return kind_name(stop.kind) + QStringLiteral(": ") + stop.detail;
    }
}

// Every file below `folder` with its content, "NAME=CONTENT", and every
// folder as "NAME/", by name.
QStringList tree(const QString& folder)
{
    QStringList found;
    const QDir top(folder);
    for (const QString& name : entries(folder)) {
        const QString path = top.filePath(name);
        // A link to a folder is listed like a file and not entered; following it could lead out of
        // the tree or round in a circle.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            found << name + u'/';
            // Each level puts its own name in front of what the level below returned:
            // "cacert.pem=the CAs" becomes "certifi/cacert.pem=the CAs" and then
            // "_internal/certifi/cacert.pem=the CAs". A folder's line comes directly before those
            // of its contents.
            for (const QString& inner : tree(path))
                found << name + u'/' + inner;
        } else {
            found << name + u'=' + QString::fromUtf8(read_file(path));
        }
    }
    return found;
}

// A staged copy of the folder tool "yt-dlp" holding `files`, installed.
void stage_folder_and_install(const QString& tools_folder, const QMap<QString, QByteArray>& files)
{
    // A failed QVERIFY in here returns from this helper only, not from the test that called it;
    // the failure is still recorded. The staged folder is then dropped without being installed.
    ToolFolder tools(tools_folder);
    tools.open();
    StagedFolder staged(tools, QStringLiteral("yt-dlp"), QStringLiteral("yt-dlp.exe"));
    for (auto it = files.begin(); it != files.end(); ++it)
        QVERIFY(write_file(staged.path() + u'/' + it.key(), it.value()));
    // Must come after the last file is written and before install(): it refuses a folder that
    // lacks the program named above.
    staged.finish_writing();
    staged.install();
}

} // namespace

// QTest carries column values as QVariant, so the types used in addColumn() and QFETCH have to be
// known to the meta-type system. The macro belongs at global scope, outside the unnamed namespace
// that holds Entry.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(UnpackLimits)

void TestToolFolderTree::initTestCase()
{
#if !defined(Q_OS_WIN)
    // Where the tools run, never the user's.
    QVERIFY(runtime_dir.isValid());
    // Changes this process's own environment, which the programs it starts inherit, so it has to
    // happen before the first test that runs a tool.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
#endif
}

void TestToolFolderTree::entry_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("a file") << "yt-dlp.exe" << true;
    QTest::newRow("a file in a folder") << "_internal/python311.dll" << true;
    // The slash at the end is how a zip marks a folder, so it does not count as the empty part
    // that "_internal//x" is refused for.
    QTest::newRow("a folder") << "_internal/" << true;
    QTest::newRow("a dotted name") << "_internal/.libs/a.b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("up and out") << "../yt-dlp.exe" << false;
    QTest::newRow("up in the middle") << "_internal/../../x" << false;
    QTest::newRow("a dot part") << "_internal/./x" << false;
    QTest::newRow("an empty part") << "_internal//x" << false;
    QTest::newRow("a drive letter") << "C:/Windows/x.dll" << false;
    // Not absolute, yet not relative to the target either: Windows resolves it against the current
    // folder of drive C.
    QTest::newRow("a drive-relative name") << "C:x.dll" << false;
    QTest::newRow("a backslash") << "..\\yt-dlp.exe" << false;
    // On NTFS the part after the colon names an alternate stream of yt-dlp.exe, not a file of its
    // own.
    QTest::newRow("a Windows stream") << "yt-dlp.exe:hidden" << false;
    QTest::newRow("a device") << "_internal/NUL" << false;
    // Lower case on purpose: device names are the same to Windows in either case.
    QTest::newRow("a device with an extension") << "con.txt" << false;
    // Windows reads the part before the first dot, spaces at its end
    // dropped, and takes superscript digits for port numbers.
    QTest::newRow("a device, spaces, an extension") << "_internal/NUL .txt" << false;
    // Cut at the first dot this leaves "aux  ", and without its spaces "aux", a device. Cutting at
    // the last dot would leave "aux  .tar" and miss it.
    QTest::newRow("a device, spaces, two extensions") << "aux  .tar.gz" << false;
    QTest::newRow("a port numbered in superscript") << "COM\u00b9" << false;
    QTest::newRow("a printer port in superscript, an extension") << "lpt\u00b3.dll" << false;
    QTest::newRow("a device name and more") << "CONSOLE.log" << true;
    // The part before the first dot is "NUL x". Only spaces at its end are dropped, so it is no
    // device; a check for names that merely begin with one would refuse too much.
    QTest::newRow("a device name, a space, more") << "NUL x.txt" << true;
    // Only a single digit makes a port name, so this is an ordinary file name.
    QTest::newRow("a port past 9") << "COM10" << true;
    // Superscript four. Windows takes only superscript one, two and three as port digits.
    QTest::newRow("a port in another superscript") << "COM\u2074" << true;
    // Windows drops dots and spaces at the end of a name, so this would land on yt-dlp.exe itself.
    QTest::newRow("a trailing dot") << "yt-dlp.exe." << false;
    // The space ends a part, not the whole name: the rule holds for each part between slashes.
    QTest::newRow("a trailing space") << "_internal /x" << false;
    QTest::newRow("a control character") << "a\nb" << false;
    QTest::newRow("a wildcard") << "a*b" << false;
}

void TestToolFolderTree::entry_names()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(is_safe_entry_name(name), safe);
}

void TestToolFolderTree::unpacks_files_and_folders()
{
    QTemporaryDir work;
    const QString zip = work.filePath("yt-dlp_win.zip");
    // The added folder has nothing in it and no file implies it, so it appears below only if
    // folder entries are unpacked in their own right.
    QVERIFY(make_zip(zip, windows_build() << folder("_internal/empty/")));
    const QString into = work.filePath("into");
    QVERIFY(QDir().mkpath(into));
    QCOMPARE(unpack(zip, into), QStringLiteral("unpacked"));
    QCOMPARE(tree(into), (QStringList{"_internal/", "_internal/base_library.zip=python's own", "_internal/certifi/",
                                      "_internal/certifi/cacert.pem=the CAs", "_internal/empty/",
                                      "yt-dlp.exe=the program"}));
}

void TestToolFolderTree::unpack_refusals_data()
{
    QTest::addColumn<Entries>("zip");
    QTest::addColumn<UnpackLimits>("limits");
    QTest::addColumn<QString>("outcome"); // the start of it
    // What unpack() puts first: the kind of the stop, then the fixed zip name it passes on. Each
    // row adds as much of the detail as it wants to pin down.
    const QString refused = QStringLiteral("UnexpectedAnswer: yt-dlp_win.zip: ");

    QTest::newRow("a way up and out") << (windows_build() << file("../escaped.dll", "x")) << roomy
                                      << refused + "the name \"../escaped.dll\" is not a plain path";
    QTest::newRow("a way up inside a folder")
        << (windows_build() << file("_internal/../../escaped.dll", "x")) << roomy
        << refused + "the name \"_internal/../../escaped.dll\"";
    QTest::newRow("an absolute name") << (windows_build() << file("/tmp/escaped.dll", "x")) << roomy
                                      << refused + "the name \"/tmp/escaped.dll\"";
    QTest::newRow("a drive letter") << (windows_build() << file("C:/escaped.dll", "x")) << roomy
                                    << refused + "the name \"C:/escaped.dll\"";
    // libarchive reads a backslash as the separator it is on Windows.
    QTest::newRow("a backslash way up") << (windows_build() << file("..\\escaped.dll", "x")) << roomy
                                        << refused + "the name \"..";
    // The name itself is harmless; it is the kind of entry that is refused, whatever the link
    // points to.
    QTest::newRow("a symbolic link")
        << (windows_build() << Entry{"_internal/link", "/etc/passwd", Entry::Kind::Link}) << roomy
        << refused + "_internal/link is not a plain file or folder";
    // 5000 bytes against 4096 for one file, with the total cap far away at 1 MiB, so only the cap
    // for a single file can be the reason.
    QTest::newRow("a file larger than the cap")
        << (windows_build() << file("_internal/big.dll", QByteArray(5000, 'b'))) << UnpackLimits{4096, 1 << 20, 100}
        << refused + "_internal/big.dll is larger than 4096 bytes";
    // Each file fits under 4096 by itself. The build's three files hold 11 + 12 + 7 = 30 bytes,
    // a.dll brings that to 3030 and b.dll to 6030, past 5000, so b.dll is the one named.
    QTest::newRow("all of it larger than the cap")
        << (windows_build() << file("_internal/a.dll", QByteArray(3000, 'a')) << file("_internal/b.dll", QByteArray(3000, 'b')))
        << UnpackLimits{4096, 5000, 100} << refused + "_internal/b.dll is larger than";
    // yt-dlp.exe, _internal/ and base_library.zip use up the three; _internal/certifi/ is the
    // fourth.
    QTest::newRow("more entries than the cap") << windows_build() << UnpackLimits{1 << 20, 1 << 20, 3}
                                               << refused + "more than 3 entries";
    QTest::newRow("a name twice") << (windows_build() << file("yt-dlp.exe", "another")) << roomy
                                  << refused + "yt-dlp.exe twice";
    QTest::newRow("a file where a folder stands") << (windows_build() << file("_internal", "x")) << roomy
                                                  << refused + "_internal twice";
    // The message names the parent, _internal/python, since that is where the clash is: lib.dll
    // would need a folder where a file already stands.
    QTest::newRow("a file, then an entry below it")
        << (windows_build() << file("_internal/python", "x") << file("_internal/python/lib.dll", "y")) << roomy
        << refused + "_internal/python is both a file and a folder";
    QTest::newRow("a file, then a folder of its name")
        << (windows_build() << file("_internal/python", "x") << folder("_internal/python/")) << roomy
        << refused + "_internal/python is both a file and a folder";
}

void TestToolFolderTree::unpack_refusals()
{
    QFETCH(Entries, zip);
    QFETCH(UnpackLimits, limits);
    QFETCH(QString, outcome);
    QTemporaryDir work;
    const QString zip_path = work.filePath("yt-dlp_win.zip");
    QVERIFY(make_zip(zip_path, zip));
    // One level deeper than the zip, so that a file escaping by one ".." shows up in tools and one
    // escaping by two shows up beside the zip. Both places are listed below.
    const QString into = work.filePath("tools/into");
    QVERIFY(QDir().mkpath(into));
    const QString got = unpack(zip_path, into, limits);
    QVERIFY2(got.startsWith(outcome), qPrintable(got));
    // Nothing came out of the folder it was given.
    QCOMPARE(entries(work.path()), (QStringList{"tools", "yt-dlp_win.zip"}));
    QCOMPARE(entries(work.filePath("tools")), QStringList{"into"});
}

void TestToolFolderTree::entry_cap_counts_the_folders_names_imply_data()
{
    QTest::addColumn<Entries>("zip");
    QTest::addColumn<int>("entry_cap");
    QTest::addColumn<bool>("unpacked");
    // Costs three entries: the folders a and a/b, which the name implies, and the file x.
    const Entries deep{file("a/b/x", "deep")};
    QTest::newRow("a file two folders deep, room for three") << deep << 3 << true;
    QTest::newRow("a file two folders deep, room for two") << deep << 2 << false;
    // The same three things, now each named by the zip. Were the implied folders counted again for
    // x, this would go past the cap of 3.
    QTest::newRow("its folders named first, each counted once")
        << Entries{folder("a/"), folder("a/b/"), file("a/b/x", "deep")} << 3 << true;
    // 1500 folders and a file from a single entry, 1501 against a cap of 1000.
    QTest::newRow("one entry 1,500 folders deep") << Entries{file(QByteArray("d/").repeated(1500) + "x", "deep")}
                                                  << 1000 << false;
}

// A folder that a name implies is made as surely as one the zip names, and
// costs as much.
void TestToolFolderTree::entry_cap_counts_the_folders_names_imply()
{
    QFETCH(Entries, zip);
    QFETCH(int, entry_cap);
    QFETCH(bool, unpacked);
    QTemporaryDir work;
    const QString zip_path = work.filePath("yt-dlp_win.zip");
    QVERIFY(make_zip(zip_path, zip));
    const QString into = work.filePath("into");
    QVERIFY(QDir().mkpath(into));
    // Both byte caps are far above the four bytes of content, so only the entry cap can refuse.
    const QString got = unpack(zip_path, into, UnpackLimits{1 << 20, 1 << 20, entry_cap});
    if (unpacked) {
        QCOMPARE(got, QStringLiteral("unpacked"));
        QCOMPARE(read_file(into + "/a/b/x"), QByteArray("deep"));
    } else {
        QCOMPARE(got, QStringLiteral("UnexpectedAnswer: yt-dlp_win.zip: more than %1 entries").arg(entry_cap));
        // Not even the first folder of the refused name may be left behind.
        QCOMPARE(entries(into), QStringList());
    }
}

void TestToolFolderTree::folder_install_keeps_the_previous_folder()
{
    QTemporaryDir work;
    const QString tools = work.filePath("tools");
    QVERIFY(write_file(tools + "/yt-dlp/yt-dlp.exe", "old"));
    QVERIFY(write_file(tools + "/yt-dlp/_internal/old.dll", "old part"));
    QVERIFY(write_file(tools + "/deno.exe", "deno"));

    // The new folder replaces the old one rather than being merged into it: old.dll must be found
    // only in the previous copy.
    stage_folder_and_install(tools, {{"yt-dlp.exe", "new"}, {"_internal/new.dll", "new part"}});
    QCOMPARE(tree(tools + "/yt-dlp"), (QStringList{"_internal/", "_internal/new.dll=new part", "yt-dlp.exe=new"}));
    QCOMPARE(tree(tools + "/yt-dlp.previous"),
             (QStringList{"_internal/", "_internal/old.dll=old part", "yt-dlp.exe=old"}));
    // entries() lists hidden names too, so a staging folder left behind would show here. deno.exe,
    // another tool in the same place, has to stay.
    QCOMPARE(entries(tools), (QStringList{"deno.exe", "yt-dlp", "yt-dlp.previous"}));

    // One rollback's worth: the copy before the last, not every copy ever.
    stage_folder_and_install(tools, {{"yt-dlp.exe", "newer"}});
    QCOMPARE(tree(tools + "/yt-dlp"), QStringList{"yt-dlp.exe=newer"});
    QCOMPARE(tree(tools + "/yt-dlp.previous"), (QStringList{"_internal/", "_internal/new.dll=new part", "yt-dlp.exe=new"}));
    QCOMPARE(entries(tools), (QStringList{"deno.exe", "yt-dlp", "yt-dlp.previous"}));

    // The first one: nothing to keep.
    QTemporaryDir fresh;
    // The tools folder does not exist yet at this point; the install has to cope with that as
    // well.
    stage_folder_and_install(fresh.filePath("tools"), {{"yt-dlp.exe", "first"}});
    QCOMPARE(entries(fresh.filePath("tools")), QStringList{"yt-dlp"});
}

void TestToolFolderTree::abandoned_folder_leaves_the_tools_as_they_were()
{
    QTemporaryDir work;
    const QString tools = work.filePath("tools");
    QVERIFY(write_file(tools + "/yt-dlp/yt-dlp.exe", "old"));
    QVERIFY(write_file(tools + "/yt-dlp.previous/yt-dlp.exe", "older"));
    // Taken before anything is staged, and it includes yt-dlp.previous: giving up must not cost
    // the user the copy kept for a rollback.
    const QStringList before = tree(tools);
    {
        // The inner scope makes the destructors run before the comparison below: first the staged
        // folder's, then that of the ToolFolder it was made from.
        ToolFolder folder(tools);
        folder.open();
        StagedFolder staged(folder, "yt-dlp", "yt-dlp.exe");
        QVERIFY(QFileInfo(staged.path()).isDir());
        QVERIFY(write_file(staged.path() + "/_internal/half.dll", "half"));
        // No program in it: not ready to be run, let alone installed.
        QVERIFY_THROWS_EXCEPTION(UpdateStop, staged.finish_writing());
    }
    QCOMPARE(tree(tools), before);
}

void TestToolFolderTree::leftover_folders_of_a_killed_update_go()
{
    QTemporaryDir work;
    const QString tools = work.filePath("tools");
    QVERIFY(write_file(tools + "/.yt-dlp.part-AbC123/_internal/half.dll", "half"));
    QVERIFY(write_file(tools + "/.yt-dlp.previous-4242/yt-dlp.exe", "kept"));
    QVERIFY(write_file(tools + "/.yt-dlp_win.zip.part-XyZ", "half a zip"));
    QVERIFY(write_file(tools + "/yt-dlp/yt-dlp.exe", "current"));
    QVERIFY(write_file(tools + "/.hidden-of-the-user/mine", "mine"));
    {
        ToolFolder folder(tools);
        // Opening is enough to sweep; nothing is staged here. The half-written folder, the copy
        // set aside and the half-downloaded zip go, while a hidden folder that does not follow the
        // update's naming stays.
        folder.open();
    }
    QCOMPARE(entries(tools), (QStringList{".hidden-of-the-user", "yt-dlp"}));
    QCOMPARE(read_file(tools + "/yt-dlp/yt-dlp.exe"), QByteArray("current"));
}

// What the update does before it puts the folder in place: the program
// unpacked from the zip, started where it lies, answers --version.
void TestToolFolderTree::unpacked_program_runs_where_it_lies()
{
    QTemporaryDir work;
    const QString tag = QStringLiteral("2026.12.01");
    // The stand-in program, and on Windows its recipe beside it.
    const QString made = program_file(work.filePath("made/yt-dlp"));
    QVERIFY(place_stand_in(made, "echo " + tag + "\n", say_lines(tag)));
    // Packed as yt-dlp.exe on both systems, since that is the program name the staged folder below
    // is told to expect.
    Entries zip{file("yt-dlp.exe", read_file(made)), folder("_internal/"), file("_internal/base_library.zip", "x")};
    // The recipe has to lie beside the program under its name, so it travels in the zip too. Where
    // there is none, the zip just has one entry less.
    if (QFileInfo::exists(work.filePath("made/yt-dlp.recipe")))
        zip << file("yt-dlp.recipe", read_file(work.filePath("made/yt-dlp.recipe")));
    QVERIFY(make_zip(work.filePath("yt-dlp_win.zip"), zip));

    const QString tools = work.filePath("tools");
    ToolFolder folder(tools);
    folder.open();
    StagedFolder staged(folder, "yt-dlp", "yt-dlp.exe");
    // Room for the stand-in, a static program of a few MB on Windows.
    const UnpackLimits room{64 * 1024 * 1024, 128 * 1024 * 1024, 100};
    QCOMPARE(unpack(work.filePath("yt-dlp_win.zip"), staged.path(), room), QStringLiteral("unpacked"));
    staged.finish_writing();
    Cancellation cancellation;
    // Comparing with an optional makes no answer fail just as a wrong version does. The program
    // runs after finish_writing() and before install(), so one that does not start never replaces
    // a working copy.
    QCOMPARE(printed_version(staged.program(), 60000, cancellation), std::optional<QString>(tag));
    staged.install();
    // Asked again at the final path: the program has to work there too, not only in the staging
    // folder.
    QCOMPARE(printed_version(tools + "/yt-dlp/yt-dlp.exe", 60000, cancellation), std::optional<QString>(tag));
    // The layout is given rather than taken from the system, so the Windows path is checked on
    // Linux as well.
    QCOMPARE(ytdlp_path_in(tools, YtDlpLayout::Folder), tools + "/yt-dlp/yt-dlp.exe");
}

void TestToolFolderTree::gpgv_judges_a_real_signature_data()
{
    QTest::addColumn<QString>("signature"); // beside data.txt in the sample
    QTest::addColumn<bool>("altered");      // the data changed after signing
    QTest::addColumn<QString>("verdict");
    QTest::newRow("signed by the key") << "data.sig" << false << "accepted";
    QTest::newRow("the data altered") << "data.sig" << true << "NotSigned";
    QTest::newRow("signed by another key") << "other.sig" << false << "NotSigned";
}

void TestToolFolderTree::gpgv_judges_a_real_signature()
{
    QFETCH(QString, signature);
    QFETCH(bool, altered);
    QFETCH(QString, verdict);
    // The gpgv the update would run: on Windows the gpgv.exe beside this
    // program, as beside the program in the package.
    const QString gpgv = found_gpgv();
    // Comes before the skip further down: even where gpgv cannot be run, it has to be found.
    QVERIFY2(!gpgv.isEmpty(), "no gpgv");
#if defined(Q_OS_WIN)
    QCOMPARE(QFileInfo(gpgv).absolutePath(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
#endif
#if defined(GPGV_CANNOT_RUN)
    QSKIP(GPGV_CANNOT_RUN);
#endif
    const QString sample = QStringLiteral(SIGNED_SAMPLE_DIR);
    QByteArray data = read_file(sample + "/data.txt");
    // Without this, a missing sample could pass for a bad signature and satisfy the rows that
    // expect NotSigned.
    QVERIFY(!data.isEmpty());
    // Relies on the sample containing "2026". If it did not, the data would stay as signed and the
    // row would fail with "accepted" rather than pass unnoticed.
    if (altered)
        data.replace("2026", "2025");
    // Trimmed because the text file may end in a newline, which is no part of the fingerprint.
    const QString fingerprint = QString::fromLatin1(read_file(sample + "/fingerprint.txt").trimmed());
    const GpgvVerifier verifier(read_file(sample + "/keyring.gpg"), fingerprint);
    Cancellation cancellation;
    // verify() has no result to look at: it returns if the signature is good and throws if not, so
    // "accepted" stands unless the catch below replaces it.
    QString got = QStringLiteral("accepted");
    try {
        verifier.verify(data, read_file(sample + '/' + signature), cancellation);
    } catch (const UpdateStop& stop) {
        got = kind_name(stop.kind);
    }
    QCOMPARE(got, verdict);
}

// The updater and the window agree on where the own yt-dlp is: on Windows
// in %LOCALAPPDATA%\quarn-downloader\tools\yt-dlp\, a folder of its own.
void TestToolFolderTree::own_yt_dlp_is_where_the_window_runs_it()
{
    const QString tools = own_tools_folder();
    QVERIFY(!tools.isEmpty());
    QCOMPARE(own_ytdlp_path(), tools + '/' + ytdlp_relative_path());
#if defined(Q_OS_WIN)
    QCOMPARE(native_ytdlp_layout(), YtDlpLayout::Folder);
    QCOMPARE(ytdlp_relative_path(), QStringLiteral("yt-dlp/yt-dlp.exe"));
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    QVERIFY(!local.isEmpty());
    // Lower-cased on both sides because Windows paths ignore case, and with forward slashes, so
    // that only a different place makes a difference.
    QCOMPARE(tools.toLower(), QDir::cleanPath(local + "/quarn-downloader/tools").toLower());
#else
    QCOMPARE(native_ytdlp_layout(), YtDlpLayout::File);
    QCOMPARE(ytdlp_relative_path(), QStringLiteral("yt-dlp"));
#endif
}

// What finish_writing() relies on before the rename: the file's data asked
// onto the disk, and a failure told, not passed over.
void TestToolFolderTree::sync_file_reaches_the_system()
{
    QTemporaryDir work;
    QFile staged(work.filePath("staged"));
    QVERIFY(staged.open(QIODevice::WriteOnly));
    QCOMPARE(staged.write("the new copy"), qint64(12));
    // Empties QFile's own buffer into the system. Syncing reaches only what the system already
    // has, so without this the twelve bytes could still be in the program.
    QVERIFY(staged.flush());
    QVERIFY(sync_file(staged));
    staged.close();
    // A closed file has no handle left to sync, an easy way to get a failure on either system; it
    // must come back as false.
    QVERIFY(!sync_file(staged));
}

// Supplies main() with a QCoreApplication, which needs no display and which applicationFilePath()
// above depends on. The moc file is included after it because the class with Q_OBJECT is defined
// in this source file, not in a header.
QTEST_GUILESS_MAIN(TestToolFolderTree)
#include "tst_tool_folder_tree.moc"
