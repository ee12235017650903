// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/js_runtime.h"
#include "job/private_files.h"
#include "job/tool_answers.h"
#include "support/stand_in_tool.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#include <unistd.h>
#endif

// What the tools answered, kept across program runs. Each run of the program
// is a run of the helper ask_tools, a process of its own, so what it knows
// from an earlier run it can only have from the cache file. The stand-in
// yt-dlp and runtimes are shell scripts (on Windows, copies of
// tests/stand_in_tool) that write their name to a marker file each time they
// run, so a test sees exactly which of them were asked.
class TestToolAnswers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void own_private_directory_data();
    void own_private_directory();
    void answers_folder_data();
    void answers_folder();
    void same_files_are_not_asked_again_data();
    void same_files_are_not_asked_again();
    void bad_cache_is_passed_over_and_rewritten_data();
    void bad_cache_is_passed_over_and_rewritten();
    void cache_folder_is_used_only_when_ours_data();
    void cache_folder_is_used_only_when_ours();
    void both_questions_at_once_keep_both_answers();
    void answers_another_copy_wrote_meanwhile_are_kept();
    void running_copy_uses_what_another_copy_kept_since();
    void copies_saving_at_once_keep_every_answer();
    void answer_asked_afresh_replaces_the_kept_one_data();
    void answer_asked_afresh_replaces_the_kept_one();
    void runtime_that_did_not_answer_is_not_kept_data();
    void runtime_that_did_not_answer_is_not_kept();
};

namespace {

const QString ytdlp_says = "2025.11.12";

#if defined(Q_OS_WIN)
// Windows has no POSIX modes or owners: the rows that set them are skipped
// there, and the modes the program gives its files are not compared.
#define COMPARE_MODE(path, mode) static_cast<void>(0)
bool set_mode(const QString&, int) { return false; }
bool is_root() { return false; }
bool give_to_another_user(const QString&) { return false; }
#else
#define COMPARE_MODE(path, mode) QCOMPARE(int(mode_of(path)), int(mode))
constexpr mode_t permission_bits = 07777;

mode_t mode_of(const QString& path)
{
    struct stat status{};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & permission_bits : 0;
}

bool set_mode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool is_root()
{
    return ::geteuid() == 0;
}

bool give_to_another_user(const QString& path)
{
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}
#endif

// An absolute path of the system's form: "/home/u" as is, "C:/home/u" on Windows.
QString absolute(const QString& path)
{
#if defined(Q_OS_WIN)
    return "C:" + path;
#else
    return path;
#endif
}

// A stand-in that writes its name to the marker file, runs `before` (on
// Windows `before_recipe`), then says `answer`.
bool place_tool(const QString& program, const QString& marker, const QString& answer, const QString& before = {},
                const QStringList& before_recipe = {})
{
    const QString name = QFileInfo(program).completeBaseName();
    return place_stand_in(program, "echo " + name + " >> '" + marker + "'\n" + before + "echo '" + answer + "'\n",
                          QStringList{"mark " + name + " " + marker} + before_recipe + QStringList{"say " + answer});
}

// A program run's world: a home, a cache, the program's (empty) tools
// folder, a resource directory with the stand-in yt-dlp and one PATH folder
// with a deno too old for yt-dlp and a node it takes, so that the search
// asks both. On Windows the cache is the one folder the program keeps its
// answers in (in Qt's test mode, which ask_tools runs in too), emptied for
// each world.
struct World {
    World()
    {
#if defined(Q_OS_WIN)
        remove_cache_folder();
#endif
        ok = place_tool(ytdlp(), marker(), ytdlp_says)
            && place_tool(bin("deno"), marker(), "deno 2.2.0 (stable, release, x86_64-unknown-linux-gnu)")
            && place_tool(bin("node"), marker(), "v22.1.0") && QDir().mkpath(path("home"))
            && QDir().mkpath(path("tools"));
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString ytdlp() const { return program_file(path("resources/yt-dlp")); }
    QString bin(const QString& name) const { return program_file(path("bin/" + name)); }
    QString marker() const { return path("asked.txt"); }
#if defined(Q_OS_WIN)
    ~World() { remove_cache_folder(); }
    void remove_cache_folder() const
    {
        QFile::remove(cache_folder()); // a file in its place
        QDir(cache_folder()).removeRecursively();
    }
    QString cache_home() const { return QFileInfo(cache_folder()).path(); }
    QString cache_folder() const { return tool_answers_folder(); }
#else
    QString cache_home() const { return path("cache"); }
    QString cache_folder() const { return path("cache/quarn-downloader"); }
#endif
    QString cache_file() const { return cache_folder() + "/tool-answers.json"; }
    QString node_found() const { return "node 22.1.0 " + bin("node"); }

    // The tools asked since the last call, in the order they ran.
    QStringList newly_asked()
    {
        const QStringList all = QString::fromUtf8(read_file(marker())).split('\n', Qt::SkipEmptyParts);
        const QStringList fresh = all.mid(seen);
        seen = int(all.size());
        return fresh;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path("home"));
        env.insert("XDG_CACHE_HOME", cache_home());
        env.insert("XDG_DATA_HOME", path("data"));
#if defined(Q_OS_WIN)
        // Where Windows finds the helper's DLLs too.
        env.insert("PATH", QDir::toNativeSeparators(path("bin")) + ";" + env.value("PATH"));
#else
        env.insert("PATH", path("bin") + ":/usr/bin:/bin");
#endif
        return env;
    }

    // One run of the program's questions: what ask_tools printed, one entry a
    // line; empty when it failed.
    QStringList run(const QStringList& arguments) const
    {
        QProcess helper;
        helper.setProcessEnvironment(environment());
        // As the program runs: in its resource directory.
        helper.setWorkingDirectory(path("resources"));
        // As text: a Windows program ends its lines with CR LF.
        helper.start(ASK_TOOLS_PATH, arguments, QIODevice::ReadOnly | QIODevice::Text);
        if (!helper.waitForFinished(60000) || helper.exitCode() != 0)
            return {};
        return QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList ask_version() const { return run({"version", ytdlp()}); }
    QStringList ask_runtime() const { return run({"runtime", path("tools")}); }
    QStringList ask_both() const { return run({"both", ytdlp(), path("tools")}); }

    QTemporaryDir root;
    bool ok = false;
    int seen = 0;
};

QJsonObject read_json(const QString& path)
{
    return QJsonDocument::fromJson(read_file(path)).object();
}

QJsonObject entry_for(const QString& path, const QStringList& question, const FileIdentity& identity,
                      const QString& text, bool succeeded = true)
{
    return QJsonObject{{"path", path},
                       {"question", QJsonArray::fromStringList(question)},
                       {"device", QString::number(identity.device)},
                       {"inode", QString::number(identity.inode)},
                       {"size", QString::number(identity.size)},
                       {"modified_ns", QString::number(identity.modified_ns)},
                       {"changed_ns", QString::number(identity.changed_ns)},
                       {"text", text},
                       {"succeeded", succeeded}};
}

QJsonObject cache_of(const QJsonArray& answers)
{
    return QJsonObject{{"format", "quarn-downloader tool answers"},
                       {"schema", 1},
                       {"program", QUARN_PROGRAM_VERSION},
                       {"answers", answers}};
}

// The cache file's entry for `path`, asked `question`; empty when none.
QJsonObject kept_entry(const QString& cache_file, const QString& path, const QString& question)
{
    const QJsonObject top = read_json(cache_file);
    for (const QJsonValue entry : top.value("answers").toArray()) {
        if (entry["path"] == path && entry["question"] == QJsonArray{question})
            return entry.toObject();
    }
    return {};
}

// Whether the cache file is one this program writes, and keeps `answer` for
// yt-dlp's --version as the file is now.
bool keeps_version(const World& world, const QString& answer)
{
    const QJsonObject top = read_json(world.cache_file());
    const std::optional<FileIdentity> identity = file_identity(world.ytdlp());
    return top.value("format") == "quarn-downloader tool answers" && top.value("schema") == 1
        && top.value("program") == QUARN_PROGRAM_VERSION && identity
        && kept_entry(world.cache_file(), world.ytdlp(), "--version") == entry_for(world.ytdlp(), {"--version"}, *identity, answer);
}

// A new file with the old one's bytes, put in its place: a new inode.
bool replace_with_copy(const QString& path)
{
    const QString copy = path + ".new";
    return QFile::copy(path, copy) && QFile::setPermissions(copy, QFile::permissions(path))
        && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0;
}

bool set_modified_later(const QString& path)
{
    QFile file(path);
    const QDateTime later = QFileInfo(path).lastModified().addSecs(60);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(later, QFileDevice::FileModificationTime);
}

bool append_comment(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write("# changed\n") == 10;
}

} // namespace

void TestToolAnswers::initTestCase()
{
#if defined(Q_OS_WIN)
    // The answers are kept in the user's local application data on Windows,
    // which no variable moves: Qt's test mode gives the tests a folder of
    // their own there, and ask_tools runs in it too.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(tool_answers_folder().endsWith("/qttest/quarn-downloader/cache"));
#endif
}

void TestToolAnswers::own_private_directory_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<int>("mode"); // of the path afterwards, not following a link
    QTest::newRow("missing, with its parent") << "missing" << true << 0700;
    QTest::newRow("ours, private") << "0700" << true << 0700;
    QTest::newRow("ours, open to all") << "0777" << true << 0700;
    // Others may read what the tools answered, never change it.
    QTest::newRow("ours, readable by the group") << "0750" << true << 0750;
    QTest::newRow("a link to a folder of ours") << "link" << false << 0777;
    QTest::newRow("a link to nowhere") << "dangling" << false << 0777;
    QTest::newRow("a file") << "file" << false << 0600;
    QTest::newRow("another user's") << "other user" << false << 0777;
}

void TestToolAnswers::own_private_directory()
{
    QFETCH(QString, setup);
    QFETCH(bool, ours);
    QFETCH(int, mode);
#if defined(Q_OS_WIN)
    if (setup != "missing" && setup != "file")
        QSKIP("POSIX modes, links and owners: on Windows the folder is only made when missing");
#endif
    QTemporaryDir root;
    const QString target = root.filePath("target"); // what a link points to
    QVERIFY(QDir().mkdir(target));
#if !defined(Q_OS_WIN)
    QVERIFY(set_mode(target, 0777));
#endif
    QString path = root.filePath("parent/folder");
    QVERIFY(setup == "missing" || QDir().mkpath(root.filePath("parent")));
    if (setup.startsWith("07")) {
        QVERIFY(QDir().mkdir(path) && set_mode(path, setup.toInt(nullptr, 8)));
    } else if (setup == "link") {
        QVERIFY(QFile::link(target, path));
    } else if (setup == "dangling") {
        QVERIFY(QFile::link(root.filePath("nowhere"), path));
    } else if (setup == "file") {
        QVERIFY(write_file(path, "x", QFile::ReadOwner | QFile::WriteOwner));
    } else if (setup == "other user") {
        if (!is_root())
            QSKIP("only root can give a folder to another user");
        QVERIFY(QDir().mkdir(path) && set_mode(path, 0777) && give_to_another_user(path));
    }

    const FolderCheck check = check_own_folder(path);
    QCOMPARE(check.usable(), ours);
    QCOMPARE(check.problem.isEmpty(), ours);
    if (mode)
        COMPARE_MODE(path, mode);
    COMPARE_MODE(target, 0777); // a link's target is never changed
    if (setup == "link" || setup == "dangling")
        QVERIFY(QFileInfo(path).isSymLink());
}

void TestToolAnswers::answers_folder_data()
{
    QTest::addColumn<QByteArray>("cache_home"); // "-": unset
    QTest::addColumn<QString>("folder");
#if defined(Q_OS_WIN)
    // The user's local application data, whatever XDG_CACHE_HOME and HOME say
    // (Git for Windows sets HOME): where the uninstaller looks.
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA")) + "/quarn-downloader/cache";
    QTest::newRow("XDG_CACHE_HOME unset") << QByteArray("-") << local;
    QTest::newRow("XDG_CACHE_HOME set") << absolute("/var/c/").toUtf8() << local;
    QTest::newRow("XDG_CACHE_HOME empty") << QByteArray("") << local;
    QTest::newRow("XDG_CACHE_HOME relative") << QByteArray("c") << local;
#else
    QTest::newRow("XDG_CACHE_HOME unset") << QByteArray("-") << absolute("/home/u/.cache/quarn-downloader");
    QTest::newRow("XDG_CACHE_HOME set") << absolute("/var/c/").toUtf8() << absolute("/var/c/quarn-downloader");
    QTest::newRow("XDG_CACHE_HOME empty") << QByteArray("") << absolute("/home/u/.cache/quarn-downloader");
    QTest::newRow("XDG_CACHE_HOME relative, so ignored") << QByteArray("c") << absolute("/home/u/.cache/quarn-downloader");
#endif
}

void TestToolAnswers::answers_folder()
{
    QFETCH(QByteArray, cache_home);
    QFETCH(QString, folder);
    const ScopedEnvironment home_variable("HOME", absolute("/home/u").toUtf8());
    const ScopedEnvironment cache_variable("XDG_CACHE_HOME",
                                           cache_home == "-" ? std::nullopt : std::optional(cache_home));
#if defined(Q_OS_WIN)
    // The program's rule, not the tests' folder.
    QStandardPaths::setTestModeEnabled(false);
    const QString used = tool_answers_folder();
    QStandardPaths::setTestModeEnabled(true);
    QCOMPARE(used, folder);
#else
    QCOMPARE(tool_answers_folder(), folder);
#endif
}

void TestToolAnswers::same_files_are_not_asked_again_data()
{
    QTest::addColumn<QString>("question"); // "version" or "runtime"
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("changed"); // the tool changed between the runs
    QTest::addColumn<QStringList>("asked_again");
    QTest::newRow("version, unchanged") << "version" << "none" << "" << QStringList{};
    QTest::newRow("version, new size") << "version" << "size" << "yt-dlp" << QStringList{"yt-dlp"};
    QTest::newRow("version, written later") << "version" << "time" << "yt-dlp" << QStringList{"yt-dlp"};
    QTest::newRow("version, replaced by a copy") << "version" << "replace" << "yt-dlp" << QStringList{"yt-dlp"};
    QTest::newRow("version, link pointed at a copy") << "version" << "relink" << "yt-dlp" << QStringList{"yt-dlp"};
    QTest::newRow("runtime, unchanged") << "runtime" << "none" << "" << QStringList{};
    QTest::newRow("runtime, refused deno of a new size") << "runtime" << "size" << "deno" << QStringList{"deno"};
    QTest::newRow("runtime, node written later") << "runtime" << "time" << "node" << QStringList{"node"};
    QTest::newRow("runtime, node replaced by a copy") << "runtime" << "replace" << "node" << QStringList{"node"};
}

void TestToolAnswers::same_files_are_not_asked_again()
{
    QFETCH(QString, question);
    QFETCH(QString, change);
    QFETCH(QString, changed);
    QFETCH(QStringList, asked_again);
#if defined(Q_OS_WIN)
    if (change == "relink")
        QSKIP("QFile::link makes a shortcut on Windows, not a link");
    if (change == "replace")
        QSKIP("a file's identity on Windows has no inode: a byte-for-byte copy that keeps the write time (as "
              "CopyFile does) is the same file, and answers the same");
#endif
    World world;
    QVERIFY(world.ok);
    const bool version = question == "version";
    const QString changed_path = changed == "yt-dlp" ? world.ytdlp() : world.bin(changed);
    if (change == "relink") {
        // As the launcher links the tools it chose into its folder.
        QVERIFY(QFile::rename(world.ytdlp(), world.path("resources/yt-dlp.real")));
        QVERIFY(QFile::link(world.path("resources/yt-dlp.real"), world.ytdlp()));
    }
    const QStringList answer = version ? QStringList{ytdlp_says} : QStringList{world.node_found()};

    QCOMPARE(version ? world.ask_version() : world.ask_runtime(), answer);
    QCOMPARE(world.newly_asked(), version ? QStringList{"yt-dlp"} : (QStringList{"deno", "node"}));
    QVERIFY(QFileInfo(world.cache_file()).isFile());
    COMPARE_MODE(world.cache_folder(), 0700);
    COMPARE_MODE(world.cache_file(), 0600);

    if (change == "size")
        QVERIFY(append_comment(changed_path));
    else if (change == "time")
        QVERIFY(set_modified_later(changed_path));
    else if (change == "replace")
        QVERIFY(replace_with_copy(changed_path));
    else if (change == "relink")
        QVERIFY(QFile::copy(world.path("resources/yt-dlp.real"), world.path("resources/yt-dlp.copy"))
                && QFile::setPermissions(world.path("resources/yt-dlp.copy"), QFile::ReadOwner | QFile::ExeOwner)
                && QFile::remove(world.ytdlp()) && QFile::link(world.path("resources/yt-dlp.copy"), world.ytdlp()));

    QCOMPARE(version ? world.ask_version() : world.ask_runtime(), answer);
    QCOMPARE(world.newly_asked(), asked_again);
    // And what was asked again is kept again.
    QCOMPARE(version ? world.ask_version() : world.ask_runtime(), answer);
    QCOMPARE(world.newly_asked(), QStringList{});
}

void TestToolAnswers::bad_cache_is_passed_over_and_rewritten_data()
{
    QTest::addColumn<QString>("cache"); // see below
    QTest::addColumn<bool>("used");
    QTest::newRow("kept as written") << "valid" << true;
    QTest::newRow("folder missing") << "no folder" << false;
    QTest::newRow("file missing") << "no file" << false;
    QTest::newRow("empty") << "empty" << false;
    QTest::newRow("cut short") << "truncated" << false;
    QTest::newRow("not JSON") << "not json" << false;
    QTest::newRow("a JSON array") << "array" << false;
    QTest::newRow("unreadable") << "unreadable" << false;
    QTest::newRow("larger than any cache grows") << "huge" << false;
    QTest::newRow("another format") << "format" << false;
    QTest::newRow("another schema") << "schema" << false;
    QTest::newRow("another version of the program") << "program" << false;
    QTest::newRow("no version of the program") << "no program" << false;
    QTest::newRow("answers not a list") << "answers object" << false;
    QTest::newRow("inode as a number") << "inode number" << false;
    QTest::newRow("size not a number") << "size text" << false;
    QTest::newRow("text as a number") << "text number" << false;
    QTest::newRow("exit status as text") << "succeeded text" << false;
    QTest::newRow("question not a list") << "question text" << false;
    QTest::newRow("relative path") << "relative" << false;
    QTest::newRow("entry for another size") << "other size" << false;
    QTest::newRow("entry for another inode") << "other inode" << false;
    QTest::newRow("entry for another write time") << "other time" << false;
    QTest::newRow("entry for another question") << "other question" << false;
}

void TestToolAnswers::bad_cache_is_passed_over_and_rewritten()
{
    QFETCH(QString, cache);
    QFETCH(bool, used);
    World world;
    QVERIFY(world.ok);
    const std::optional<FileIdentity> identity = file_identity(world.ytdlp());
    QVERIFY(identity);
    // What the file would have to say for the kept answer to be taken.
    const QString kept = "1999.01.01";
    FileIdentity other = *identity;
    QJsonObject entry = entry_for(world.ytdlp(), {"--version"}, *identity, kept);
    QJsonObject top = cache_of({entry});
    const auto with_entry_field = [&](const char* field, const QJsonValue& value) {
        entry[field] = value;
        top["answers"] = QJsonArray{entry};
    };
    if (cache == "inode number")
        with_entry_field("inode", double(identity->inode));
    else if (cache == "size text")
        with_entry_field("size", "big");
    else if (cache == "text number")
        with_entry_field("text", 19990101);
    else if (cache == "succeeded text")
        with_entry_field("succeeded", "true");
    else if (cache == "question text")
        with_entry_field("question", "--version");
    else if (cache == "relative")
        with_entry_field("path", "resources/yt-dlp");
    else if (cache == "other question")
        with_entry_field("question", QJsonArray{"--help"});
    else if (cache == "format")
        top["format"] = "tool answers";
    else if (cache == "schema")
        top["schema"] = 2;
    else if (cache == "program")
        top["program"] = "0.9.0";
    else if (cache == "no program")
        top.remove("program");
    else if (cache == "answers object")
        top["answers"] = entry;
    if (cache.startsWith("other ") && cache != "other question") {
        if (cache == "other size")
            other.size += 1;
        else if (cache == "other inode")
            other.inode += 1;
        else
            other.modified_ns -= 1'000'000'000;
        top = cache_of({entry_for(world.ytdlp(), {"--version"}, other, kept)});
    }
    QByteArray bytes = QJsonDocument(top).toJson();
    if (cache == "empty")
        bytes.clear();
    else if (cache == "truncated")
        bytes.truncate(bytes.size() / 2);
    else if (cache == "not json")
        bytes = "2025.11.12\n";
    else if (cache == "array")
        bytes = QJsonDocument(QJsonArray{top}).toJson();
    else if (cache == "huge")
        bytes.prepend(QByteArray(1 << 20, ' '));
    if (cache != "no folder" && cache != "no file")
        QVERIFY(write_file(world.cache_file(), bytes, QFile::ReadOwner | QFile::WriteOwner));
    if (cache == "no folder")
        QVERIFY(!QFileInfo::exists(world.cache_folder()));
    if (cache == "unreadable") {
#if defined(Q_OS_WIN)
        QSKIP("no POSIX modes on Windows to make a file unreadable with");
#endif
        if (is_root())
            QSKIP("root reads any file");
        QVERIFY(set_mode(world.cache_file(), 0));
    }

    QCOMPARE(world.ask_version(), QStringList{used ? kept : ytdlp_says});
    QCOMPARE(world.newly_asked(), used ? QStringList{} : QStringList{"yt-dlp"});
    if (used) {
        QCOMPARE(read_file(world.cache_file()), bytes); // left as it was
        return;
    }
    QVERIFY2(keeps_version(world, ytdlp_says), read_file(world.cache_file()).left(2000).constData());
    COMPARE_MODE(world.cache_file(), 0600);
    // The next run takes the answer from the file written anew.
    QCOMPARE(world.ask_version(), QStringList{ytdlp_says});
    QCOMPARE(world.newly_asked(), QStringList{});
}

void TestToolAnswers::cache_folder_is_used_only_when_ours_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("kept");
    QTest::newRow("ours, open to all: narrowed, used") << "0777" << true;
    QTest::newRow("a link to a folder of ours") << "link" << false;
    QTest::newRow("a file in its place") << "file" << false;
    QTest::newRow("another user's") << "other user" << false;
}

void TestToolAnswers::cache_folder_is_used_only_when_ours()
{
    QFETCH(QString, setup);
    QFETCH(bool, kept);
#if defined(Q_OS_WIN)
    if (setup != "file")
        QSKIP("POSIX modes, links and owners: on Windows the cache folder is only made when missing");
#endif
    World world;
    QVERIFY(world.ok);
    const QString target = world.path("elsewhere");
    QVERIFY(QDir().mkpath(world.cache_home()) && QDir().mkdir(target));
    if (setup == "0777") {
        QVERIFY(QDir().mkdir(world.cache_folder()) && set_mode(world.cache_folder(), 0777));
    } else if (setup == "link") {
        QVERIFY(QFile::link(target, world.cache_folder()));
    } else if (setup == "file") {
        QVERIFY(write_file(world.cache_folder(), "x"));
    } else if (setup == "other user") {
        if (!is_root())
            QSKIP("only root can give a folder to another user");
        QVERIFY(QDir().mkdir(world.cache_folder()) && set_mode(world.cache_folder(), 0777)
                && give_to_another_user(world.cache_folder()));
    }

    for (int run = 0; run < 2; ++run) {
        QCOMPARE(world.ask_both(), (QStringList{ytdlp_says, world.node_found()}));
        if (run == 0 || !kept) {
            QStringList asked = world.newly_asked();
            asked.sort(); // the two questions run side by side
            QCOMPARE(asked, (QStringList{"deno", "node", "yt-dlp"}));
        } else {
            QCOMPARE(world.newly_asked(), QStringList{});
        }
    }
    QCOMPARE(QFileInfo::exists(world.cache_file()), kept);
    if (kept)
        COMPARE_MODE(world.cache_folder(), 0700);
    QCOMPARE(entries(target), QStringList{}); // nothing written through the link
    QCOMPARE(QFileInfo(world.cache_folder()).isSymLink(), setup == "link");
}

void TestToolAnswers::both_questions_at_once_keep_both_answers()
{
    World world;
    QVERIFY(world.ok);
    QCOMPARE(world.ask_both(), (QStringList{ytdlp_says, world.node_found()}));
    for (const QString& path : {world.ytdlp(), world.bin("deno"), world.bin("node")})
        QVERIFY2(!kept_entry(world.cache_file(), path, "--version").isEmpty(), qPrintable(path));
    QCOMPARE(kept_entry(world.cache_file(), world.bin("deno"), "--version")["succeeded"], true);
    world.newly_asked();
    QCOMPARE(world.ask_both(), (QStringList{ytdlp_says, world.node_found()}));
    QCOMPARE(world.newly_asked(), QStringList{});
}

void TestToolAnswers::answers_another_copy_wrote_meanwhile_are_kept()
{
    World world;
    QVERIFY(world.ok);
    // The first copy reads the (empty) cache, then its yt-dlp takes its time.
    const QString release = world.path("release");
    QVERIFY(place_tool(world.ytdlp(), world.marker(), ytdlp_says,
                       "while [ ! -e '" + release + "' ]; do sleep 0.02; done\n", {"wait-for " + release}));
    QProcess first;
    first.setProcessEnvironment(world.environment());
    first.start(ASK_TOOLS_PATH, {"version", world.ytdlp()}, QIODevice::ReadOnly | QIODevice::Text);
    QTRY_VERIFY(QFileInfo::exists(world.marker()));
    QCOMPARE(world.newly_asked(), QStringList{"yt-dlp"});
    // Meanwhile a second copy searches for the runtime and keeps what it found.
    QCOMPARE(world.ask_runtime(), QStringList{world.node_found()});
    QCOMPARE(world.newly_asked(), (QStringList{"deno", "node"}));
    QVERIFY(write_file(release, ""));
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(first.readAllStandardOutput()).trimmed(), ytdlp_says);

    // The first copy wrote last, and kept the second one's answers too.
    QCOMPARE(world.ask_both(), (QStringList{ytdlp_says, world.node_found()}));
    QCOMPARE(world.newly_asked(), QStringList{});
}

// A copy that read the file at its start still takes what another copy
// kept later, rather than run the tool itself.
void TestToolAnswers::running_copy_uses_what_another_copy_kept_since()
{
    World world;
    QVERIFY(world.ok);
    ToolAnswers& answers = ToolAnswers::in_folder(world.cache_folder());
    int asked_here = 0;
    const auto ask = [&asked_here] {
        ++asked_here;
        return std::optional<ToolAnswer>(ToolAnswer{"asked here", true});
    };
    // This copy reads the file now (nothing of yt-dlp in it yet)...
    QCOMPARE(answers.answer(world.bin("deno"), {"--version"}, ask)->text, QString("asked here"));
    QCOMPARE(asked_here, 1);
    // ...then another copy asks yt-dlp and keeps its answer.
    QProcess other;
    other.setProcessEnvironment(world.environment());
    other.start(ASK_TOOLS_PATH, {"version", world.ytdlp()}, QIODevice::ReadOnly | QIODevice::Text);
    QVERIFY(other.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), ytdlp_says);
    QCOMPARE(world.newly_asked(), QStringList{"yt-dlp"});

    const std::optional<ToolAnswer> kept = answers.answer(world.ytdlp(), {"--version"}, ask);
    QVERIFY(kept);
    QVERIFY2(kept->text.contains(ytdlp_says), qPrintable(kept->text));
    QCOMPARE(asked_here, 1);
    QCOMPARE(world.newly_asked(), QStringList{});
}

// Several copies of the program learn something new at the same moment, and
// each writes the cache file: every one of their answers ends up in it.
void TestToolAnswers::copies_saving_at_once_keep_every_answer()
{
    constexpr int copies = 6;
    World world;
    QVERIFY(world.ok);
    // Each copy asks a yt-dlp of its own, which holds its answer back until
    // all of them have been asked, so that they all write at once.
    const QString release = world.path("release");
    QStringList tools;
    QStringList answers;
    for (int copy = 1; copy <= copies; ++copy) {
        tools << program_file(world.path(QString("resources/yt-dlp-%1").arg(copy)));
        answers << QString("2025.11.%1").arg(10 + copy);
        QVERIFY(place_tool(tools.last(), world.marker(), answers.last(),
                           "while [ ! -e '" + release + "' ]; do sleep 0.02; done\n", {"wait-for " + release}));
    }
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QString& tool : std::as_const(tools)) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->setProcessEnvironment(world.environment());
        running.back()->start(ASK_TOOLS_PATH, {"version", tool}, QIODevice::ReadOnly | QIODevice::Text);
    }
    QTRY_COMPARE_WITH_TIMEOUT(read_file(world.marker()).count('\n'), qsizetype(copies), 60000);
    world.newly_asked();
    QVERIFY(write_file(release, ""));
    for (int copy = 0; copy < copies; ++copy) {
        QProcess& helper = *running[copy];
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), answers[copy]);
    }

    for (int copy = 0; copy < copies; ++copy)
        QCOMPARE(kept_entry(world.cache_file(), tools[copy], "--version")["text"].toString(), answers[copy]);
    // The lock they took turns is gone with them.
    QCOMPARE(entries(world.cache_folder()), QStringList{"tool-answers.json"});
    for (int copy = 0; copy < copies; ++copy)
        QCOMPARE(world.run({"version", tools[copy]}), QStringList{answers[copy]});
    QCOMPARE(world.newly_asked(), QStringList{});
}

namespace {
enum class NowBehind { OlderProgram, NoAnswer };
} // namespace

void TestToolAnswers::answer_asked_afresh_replaces_the_kept_one_data()
{
    QTest::addColumn<NowBehind>("now");
    QTest::newRow("an older program") << NowBehind::OlderProgram;
    QTest::newRow("a program that does not answer") << NowBehind::NoAnswer;
}

// A version manager's shim: the same file, whose answer is whatever the file
// it reads says. The answer kept for it outlives the change behind it until
// it is asked afresh.
void TestToolAnswers::answer_asked_afresh_replaces_the_kept_one()
{
    QFETCH(NowBehind, now);
    World world;
    QVERIFY(world.ok);
    const QString selected = world.path("selected-version");
    QVERIFY(place_stand_in(world.ytdlp(),
                           "echo yt-dlp >> '" + world.marker() + "'\ncat '" + selected + "' || exit 1\n",
                           {"mark yt-dlp " + world.marker(), "say-file " + selected}));
    QVERIFY(write_file(selected, ytdlp_says.toUtf8() + "\n"));
    QCOMPARE(world.ask_version(), QStringList{ytdlp_says});
    QCOMPARE(world.newly_asked(), QStringList{"yt-dlp"});

    const QString older = "2023.03.04";
    QVERIFY(now == NowBehind::OlderProgram ? write_file(selected, older.toUtf8() + "\n") : QFile::remove(selected));
    QCOMPARE(world.ask_version(), QStringList{ytdlp_says});
    QCOMPARE(world.newly_asked(), QStringList{});

    const QString fresh = now == NowBehind::OlderProgram ? older : QString();
    QCOMPARE(world.run({"afresh", world.ytdlp()}).value(0), fresh);
    QCOMPARE(world.newly_asked(), QStringList{"yt-dlp"});
    if (now == NowBehind::OlderProgram)
        QVERIFY(keeps_version(world, older));
    else
        QVERIFY(kept_entry(world.cache_file(), world.ytdlp(), "--version").isEmpty());
    // The next run has the fresh answer kept, or asks again.
    QCOMPARE(world.ask_version().value(0), fresh);
    QCOMPARE(world.newly_asked(), now == NowBehind::OlderProgram ? QStringList{} : QStringList{"yt-dlp"});
}

void TestToolAnswers::runtime_that_did_not_answer_is_not_kept_data()
{
    QTest::addColumn<QString>("deno"); // what the deno on PATH does
    QTest::newRow("hangs") << "hangs";
    QTest::newRow("cannot start") << "cannot start";
}

void TestToolAnswers::runtime_that_did_not_answer_is_not_kept()
{
    QFETCH(QString, deno);
    World world;
    QVERIFY(world.ok);
    if (deno == "hangs")
        QVERIFY(place_tool(world.bin("deno"), world.marker(), "deno 2.9.0", "sleep 300\n", {"sleep 300"}));
    else
        QVERIFY(write_file(world.bin("deno"), "#!/no/such/interpreter\n", QFile::ReadOwner | QFile::ExeOwner));
    RuntimeSearch where{world.path("tools"), world.path("home"), {world.path("bin")}, std::chrono::seconds(1),
                        world.cache_folder()};

    for (int search = 0; search < 2; ++search) {
        const std::optional<JsRuntime> runtime = find_js_runtime(where);
        QVERIFY(runtime);
        QCOMPARE(runtime->path, world.bin("node"));
        // The deno is asked again every time; the node, once.
        QCOMPARE(world.newly_asked(), deno == "hangs" ? (search ? QStringList{"deno"} : QStringList{"deno", "node"})
                                                      : (search ? QStringList{} : QStringList{"node"}));
    }
    QVERIFY(kept_entry(world.cache_file(), world.bin("deno"), "--version").isEmpty());
    QCOMPARE(kept_entry(world.cache_file(), world.bin("node"), "--version")["text"].toString().trimmed(), "v22.1.0");
}

QTEST_GUILESS_MAIN(TestToolAnswers)
#include "tst_tool_answers.moc"
