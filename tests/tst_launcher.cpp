// SPDX-License-Identifier: GPL-3.0-or-later
// The installed launcher (packaging/quarn-downloader.in), run in a tree laid
// out like the installed one: which tool it hands the program, from where the
// program starts, and that it falls back to the installed directory when the
// user's cache cannot be written.
//
// The tree, in a temporary directory:
//   bin/quarn-downloader            the launcher
//   lib/quarn-downloader/           a stand-in program that prints its working
//                                   directory and where its files lead; the
//                                   icon, the logo, and tool links to system/
//   system/                         the "system's" tools
//   home/                           HOME; home/.local/bin the user's tools,
//                                   home/.local/share/quarn-downloader/tools the
//                                   program's own copies
//   a/, b/, c/, x/                  directories for PATH
//   cwd/                            the directory the launcher is started from
//   utils/                          the few commands the launcher itself needs
#include "support/unsafe_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

class TestLauncher : public QObject {
    Q_OBJECT

private slots:
    void tool_is_chosen_data();
    void tool_is_chosen();
    void own_tools_folder_follows_xdg_data_home_data();
    void own_tools_folder_follows_xdg_data_home();
    void resource_directory_is_the_users_own_data();
    void resource_directory_is_the_users_own();
    void icon_and_logo_are_reachable();
    void unwritable_cache_falls_back_data();
    void unwritable_cache_falls_back();
    void new_tool_is_taken_at_next_start();
    void simultaneous_starts_all_succeed();
    void commands_in_relative_path_entries_never_run_data();
    void commands_in_relative_path_entries_never_run();
    void tools_folder_must_be_the_users_own_data();
    void tools_folder_must_be_the_users_own();
    void resource_directory_must_be_the_users_own_data();
    void resource_directory_must_be_the_users_own();
};

namespace {

const QStringList tool_names{"yt-dlp", "ffmpeg", "ffprobe"};
const QString unset = "<unset>";

// What the stand-in program saw: "cwd", each file's name (its resolved path,
// or "missing") and "args".
using Report = QHash<QString, QString>;

const char* const stand_in_program = R"sh(#!/bin/sh
echo "cwd=$(pwd -P)"
for f in yt-dlp ffmpeg ffprobe quarn.ico logo.png; do
    if [ -e "$f" ]; then echo "$f=$(readlink -f "$f")"; else echo "$f=missing"; fi
done
printf 'args=%s' "$1"; shift; for a in "$@"; do printf '|%s' "$a"; done; echo
echo "path=$PATH"
)sh";

QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& text, bool executable)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    if (!executable)
        return true;
    return file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
}

class Tree {
public:
    Tree() { ok_ = root_.isValid() && build(); }
    bool ok() const { return ok_; }
    QString at(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
    QString appdir() const { return at("lib/quarn-downloader"); }
    QString home() const { return at("home"); }
    QString default_resdir() const { return at("home/.cache/quarn-downloader/resources"); }

    // A tool's directory by place: "own" (the program's tools folder in the
    // default place), "home" (~/.local/bin), "system", or a directory under
    // the root ("a", "cwd/sub").
    QString dir_of(const QString& place) const
    {
        if (place == "own")
            return at("home/.local/share/quarn-downloader/tools");
        return place == "home" ? at("home/.local/bin") : at(place);
    }
    // Where the tool found at PLACE resolves to.
    QString resolved(const QString& place, const QString& tool) const
    {
        return QFileInfo(dir_of(place) + "/" + tool).canonicalFilePath();
    }
    bool add(const QString& entry) const;
    QString path_of(const QString& entries) const;
    bool tools_ran() const { return QFileInfo::exists(at("ran.log")); }

private:
    bool build();
    bool link_utils() const;
    QTemporaryDir root_;
    bool ok_ = false;
};

QByteArray stand_in_tool(const QString& log)
{
    return "#!/bin/sh\necho \"$0 $*\" >> '" + log.toUtf8() + "'\n";
}

bool Tree::build()
{
    const QString launcher = at("bin/quarn-downloader");
    if (!QDir().mkpath(at("bin")) || !QFile::copy(QUARN_LAUNCHER_PATH, launcher)
        || !QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner | QFile::ExeUser))
        return false;
    if (!write_file(appdir() + "/quarn-downloader", stand_in_program, true)
        || !write_file(appdir() + "/quarn.ico", "icon", false) || !write_file(appdir() + "/logo.png", "logo", false))
        return false;
    for (const QString& tool : tool_names) {
        if (!write_file(at("system/" + tool), stand_in_tool(at("ran.log")), true)
            || !QFile::link(at("system/" + tool), appdir() + "/" + tool))
            return false;
    }
    for (const QString dir : {"home", "a", "b", "c", "cwd"}) {
        if (!QDir().mkpath(at(dir)))
            return false;
    }
    return link_utils();
}

// The commands the launcher and the stand-in program use, alone in a
// directory of their own: PATH must not lead to the machine's real tools.
bool Tree::link_utils() const
{
    for (const QString name : {"readlink", "dirname", "mkdir", "ln", "mv", "rm", "chmod"}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty() || !QDir().mkpath(at("utils")) || !QFile::link(found, at("utils/" + name)))
            return false;
    }
    return true;
}

// Adds "PLACE/TOOL[:KIND]": an executable file by default, or a "plain"
// (non-executable) file, a "dir", a "link" to an executable file elsewhere,
// or a "dangling" link.
bool Tree::add(const QString& entry) const
{
    const QString kind = entry.section(':', 1);
    const QString where = entry.section(':', 0, 0);
    const QString path = dir_of(where.section('/', 0, -2)) + "/" + where.section('/', -1);
    const QByteArray tool = stand_in_tool(at("ran.log"));
    if (kind.isEmpty() || kind == "plain")
        return write_file(path, tool, kind.isEmpty());
    if (kind == "dir")
        return QDir().mkpath(path);
    const QString store = at("store/" + QString(where).replace('/', '-'));
    if (kind == "link" && !write_file(store, tool, true))
        return false;
    return QDir().mkpath(QFileInfo(path).path()) && QFile::link(store, path);
}

// PATH from ENTRIES: "a", "b" and "c" become those directories, anything else
// ("", ".", "sub") is kept as written. The launcher's own commands come last.
QString Tree::path_of(const QString& entries) const
{
    QStringList path;
    for (const QString& entry : entries.split(':'))
        path << (QStringList{"a", "b", "c"}.contains(entry) ? at(entry) : entry);
    path << at("utils");
    return path.join(':');
}

struct Start {
    int exit_code = -1;
    Report report;
    QString errors;
};

QProcessEnvironment environment_for(const Tree& tree, const QString& path, const QString& home, const QString& cache,
                                    const QString& data = unset)
{
    QProcessEnvironment env;
    env.insert("PATH", tree.path_of(path));
    if (home != unset)
        env.insert("HOME", home);
    if (cache != unset)
        env.insert("XDG_CACHE_HOME", cache);
    if (data != unset)
        env.insert("XDG_DATA_HOME", data);
    return env;
}

void begin(QProcess& process, const Tree& tree, const QProcessEnvironment& env)
{
    process.setProgram(tree.at("bin/quarn-downloader"));
    process.setArguments({"first", "two words", "--third"});
    process.setWorkingDirectory(tree.at("cwd"));
    process.setProcessEnvironment(env);
    process.start();
}

Start finish(QProcess& process)
{
    Start start;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return start;
    start.exit_code = process.exitCode();
    start.errors = QString::fromLocal8Bit(process.readAllStandardError());
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        start.report.insert(line.section('=', 0, 0), line.section('=', 1));
    return start;
}

Start run(const Tree& tree, const QString& path, const QString& home, const QString& cache = unset,
          const QString& data = unset)
{
    QProcess process;
    begin(process, tree, environment_for(tree, path, home, cache, data));
    return finish(process);
}

Start run(const Tree& tree, const QString& path = "a")
{
    return run(tree, path, tree.home());
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The permission bits of the path itself, a link not followed.
int raw_mode(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

void TestLauncher::tool_is_chosen_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected"); // yt-dlp's, ffmpeg's, ffprobe's place

    QTest::newRow("the system's when the user has none") << QStringList() << "a:b" << QStringList{"system", "system", "system"};
    QTest::newRow("~/.local/bin only") << QStringList{"home/yt-dlp", "home/ffmpeg", "home/ffprobe"} << "a"
                                       << QStringList{"home", "home", "home"};
    QTest::newRow("~/.local/bin before PATH")
        << QStringList{"home/yt-dlp", "a/yt-dlp", "a/ffmpeg", "b/ffmpeg", "home/ffprobe", "b/ffprobe"} << "a:b"
        << QStringList{"home", "a", "home"};
    QTest::newRow("PATH in its order") << QStringList{"a/yt-dlp", "b/yt-dlp", "c/ffmpeg", "b/ffmpeg", "a/ffprobe"}
                                       << "c:b:a" << QStringList{"b", "c", "a"};
    QTest::newRow("not executable, directory, dangling link skipped")
        << QStringList{"home/yt-dlp:plain", "a/yt-dlp:plain", "b/yt-dlp", "a/ffmpeg:dir", "home/ffprobe:dangling",
                       "a/ffprobe:dangling"}
        << "a:b" << QStringList{"b", "system", "system"};
    QTest::newRow("links followed") << QStringList{"home/yt-dlp:link", "a/ffmpeg:link"} << "a"
                                    << QStringList{"home", "a", "system"};
    QTest::newRow("own copy before ~/.local/bin and PATH")
        << QStringList{"own/yt-dlp", "home/yt-dlp", "a/yt-dlp", "home/ffmpeg", "own/ffprobe", "a/ffprobe"} << "a"
        << QStringList{"own", "home", "own"};
    QTest::newRow("own copy not executable, a directory or dangling: skipped")
        << QStringList{"own/yt-dlp:plain", "home/yt-dlp", "own/ffmpeg:dir", "a/ffmpeg", "own/ffprobe:dangling"}
        << "a" << QStringList{"home", "a", "system"};
    QTest::newRow("own copy as a link") << QStringList{"own/yt-dlp:link", "home/yt-dlp"} << "a"
                                        << QStringList{"own", "system", "system"};
    QTest::newRow("a previous own copy alone is not taken")
        << QStringList{"own/yt-dlp.previous", "a/yt-dlp"} << "a" << QStringList{"a", "system", "system"};
    // "../x" from the starting directory and "../../x" from the program's
    // both lead to x/, wherever the launcher is when it looks.
    QTest::newRow("empty and relative PATH entries skipped")
        << QStringList{"cwd/yt-dlp", "cwd/sub/ffmpeg", "x/ffmpeg", "x/ffprobe", "b/ffprobe"} << "::.:sub:../x:../../x:b:"
        << QStringList{"system", "system", "b"};
}

void TestLauncher::tool_is_chosen()
{
    QFETCH(QStringList, files);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);

    Tree tree;
    QVERIFY(tree.ok());
    for (const QString& file : files)
        QVERIFY2(tree.add(file), qPrintable(file));

    const Start start = run(tree, path);
    QCOMPARE(start.exit_code, 0);
    QCOMPARE(start.report.value("cwd"), canonical(tree.default_resdir()));
    for (int i = 0; i < tool_names.size(); ++i)
        QCOMPARE(start.report.value(tool_names[i]), tree.resolved(expected[i], tool_names[i]));
    QCOMPARE(start.report.value("args"), QString("first|two words|--third"));
    QVERIFY2(!tree.tools_ran(), "a tool was run while starting");
    QCOMPARE(start.errors, QString());
}

void TestLauncher::own_tools_folder_follows_xdg_data_home_data()
{
    QTest::addColumn<QString>("data"); // XDG_DATA_HOME, below the tree's root unless unset or relative
    QTest::addColumn<QString>("folder"); // where the own copy is taken from, below the tree's root

    QTest::newRow("XDG_DATA_HOME unset") << unset << "home/.local/share/quarn-downloader/tools";
    QTest::newRow("XDG_DATA_HOME set") << "xdg-data" << "xdg-data/quarn-downloader/tools";
    QTest::newRow("XDG_DATA_HOME relative, so ignored") << "relative" << "home/.local/share/quarn-downloader/tools";
}

// The launcher and the program (own_tools_folder()) must agree on the
// folder, or an update would install where no start looks.
void TestLauncher::own_tools_folder_follows_xdg_data_home()
{
    QFETCH(QString, data);
    QFETCH(QString, folder);

    Tree tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.add("home/yt-dlp"));
    // A copy in every candidate folder: only the right one may win.
    for (const QString candidate : {"home/.local/share/quarn-downloader/tools", "xdg-data/quarn-downloader/tools",
                                    "cwd/relative/quarn-downloader/tools",
                                    "lib/quarn-downloader/relative/quarn-downloader/tools"})
        QVERIFY(tree.add(candidate + "/yt-dlp"));
    const QString data_env = (data == unset || data == "relative") ? data : tree.at(data);
    const Start start = run(tree, "a", tree.home(), unset, data_env);
    QCOMPARE(start.exit_code, 0);
    QCOMPARE(start.report.value("yt-dlp"), canonical(tree.at(folder + "/yt-dlp")));
}

void TestLauncher::resource_directory_is_the_users_own_data()
{
    QTest::addColumn<QString>("cache"); // XDG_CACHE_HOME, below the tree's root unless unset or relative
    QTest::addColumn<QString>("expected"); // below the tree's root

    QTest::newRow("XDG_CACHE_HOME unset") << unset << "home/.cache/quarn-downloader/resources";
    QTest::newRow("XDG_CACHE_HOME set") << "xdg" << "xdg/quarn-downloader/resources";
    QTest::newRow("XDG_CACHE_HOME relative, so ignored") << "relative" << "home/.cache/quarn-downloader/resources";
}

void TestLauncher::resource_directory_is_the_users_own()
{
    QFETCH(QString, cache);
    QFETCH(QString, expected);

    Tree tree;
    QVERIFY(tree.ok());
    const QString cache_env = (cache == unset || cache == "relative") ? cache : tree.at(cache);
    const Start start = run(tree, "a", tree.home(), cache_env);
    QCOMPARE(start.exit_code, 0);
    QCOMPARE(start.report.value("cwd"), canonical(tree.at(expected)));

    // Made private, whatever the umask: it holds what the program will run.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions permissions = QFileInfo(tree.at(expected)).permissions();
    QCOMPARE(permissions & others, QFile::Permissions());
    QCOMPARE(permissions & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!QFileInfo::exists(tree.at("cwd/relative")));
}

void TestLauncher::icon_and_logo_are_reachable()
{
    Tree tree;
    QVERIFY(tree.ok());
    const Start start = run(tree);
    QCOMPARE(start.exit_code, 0);
    for (const QString name : {"quarn.ico", "logo.png"}) {
        QCOMPARE(start.report.value(name), canonical(tree.appdir() + "/" + name));
        QFile file(tree.default_resdir() + "/" + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QFile installed(tree.appdir() + "/" + name);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installed.readAll());
    }
}

void TestLauncher::unwritable_cache_falls_back_data()
{
    QTest::addColumn<QString>("home"); // "ROOT" stands for the tree's root
    QTest::addColumn<QString>("cache");

    QTest::newRow("cache below a regular file") << "ROOT/home" << "ROOT/file/cache";
    QTest::newRow("cache in /proc") << "ROOT/home" << "/proc/quarn-downloader-test";
    QTest::newRow("resource directory is a regular file") << "ROOT/home" << "ROOT/taken";
    QTest::newRow("home below a regular file") << "ROOT/file/home" << unset;
    QTest::newRow("home unset") << unset << unset;
    QTest::newRow("home relative") << "home" << unset;
}

void TestLauncher::unwritable_cache_falls_back()
{
    QFETCH(QString, home);
    QFETCH(QString, cache);

    Tree tree;
    QVERIFY(tree.ok());
    QVERIFY(write_file(tree.at("file"), "in the way", false));
    QVERIFY(write_file(tree.at("taken/quarn-downloader/resources"), "in the way", false));
    QVERIFY(tree.add("home/yt-dlp"));
    home.replace("ROOT", tree.at(""));
    cache.replace("ROOT", tree.at(""));

    // Root too must be unable to make it, or the row shows nothing.
    const QString base = cache != unset ? cache : home + "/.cache";
    if (home != unset && QDir::isAbsolutePath(base))
        QVERIFY2(!QDir().mkpath(base + "/quarn-downloader/resources"), qPrintable(base + " is writable"));

    const Start start = run(tree, "a", home, cache);
    QCOMPARE(start.exit_code, 0);
    QCOMPARE(start.report.value("cwd"), canonical(tree.appdir()));
    for (const QString& tool : tool_names)
        QCOMPARE(start.report.value(tool), tree.resolved("system", tool));
    QCOMPARE(start.report.value("logo.png"), canonical(tree.appdir() + "/logo.png"));
    QVERIFY2(start.errors.contains("using the system's tools"), qPrintable(start.errors));
}

void TestLauncher::new_tool_is_taken_at_next_start()
{
    Tree tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.add("a/yt-dlp"));
    QCOMPARE(run(tree).report.value("yt-dlp"), tree.resolved("a", "yt-dlp"));

    QVERIFY(tree.add("home/yt-dlp"));
    QCOMPARE(run(tree).report.value("yt-dlp"), tree.resolved("home", "yt-dlp"));

    // An update installs the program's own copy: taken from the next start.
    QVERIFY(tree.add("own/yt-dlp"));
    QCOMPARE(run(tree).report.value("yt-dlp"), tree.resolved("own", "yt-dlp"));
    QVERIFY(QFile::remove(tree.dir_of("own") + "/yt-dlp"));
    QCOMPARE(run(tree).report.value("yt-dlp"), tree.resolved("home", "yt-dlp"));

    QVERIFY(QFile::remove(tree.dir_of("home") + "/yt-dlp"));
    QCOMPARE(run(tree).report.value("yt-dlp"), tree.resolved("a", "yt-dlp"));

    QVERIFY(QFile::remove(tree.dir_of("a") + "/yt-dlp"));
    QCOMPARE(run(tree).report.value("yt-dlp"), tree.resolved("system", "yt-dlp"));
}

// Every round changes every tool, so each start replaces links while the
// others read them.
void TestLauncher::simultaneous_starts_all_succeed()
{
    Tree tree;
    QVERIFY(tree.ok());
    const QProcessEnvironment env = environment_for(tree, "a", tree.home(), unset);
    for (int round = 0; round < 4; ++round) {
        const QString place = round % 2 ? "system" : "home";
        for (const QString& tool : tool_names) {
            const QString user_tool = tree.dir_of("home") + "/" + tool;
            QVERIFY(place == "home" ? tree.add("home/" + tool) : QFile::remove(user_tool));
        }
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < 8; ++i) {
            processes.push_back(std::make_unique<QProcess>());
            begin(*processes.back(), tree, env);
        }
        for (auto& process : processes) {
            const Start start = finish(*process);
            QCOMPARE(start.exit_code, 0);
            QCOMPARE(start.errors, QString());
            QCOMPARE(start.report.value("cwd"), canonical(tree.default_resdir()));
            for (const QString& tool : tool_names)
                QCOMPARE(start.report.value(tool), tree.resolved(place, tool));
        }
    }
    // Every link made under a start's own name was renamed into place.
    const QStringList left = QDir(tree.default_resdir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, (QStringList{"ffmpeg", "ffprobe", "logo.png", "quarn.ico", "yt-dlp"}));
}

void TestLauncher::commands_in_relative_path_entries_never_run_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the starting folder first") << ".:a";
    QTest::newRow("an empty entry first") << ":a";
    QTest::newRow("a relative folder first") << "sub:a";
}

// The launcher's own commands (readlink, mkdir, ln, mv, chmod) are looked
// for in absolute PATH entries only, and the program inherits such a PATH:
// stand-ins for them in the folder the launcher is started from, or below
// it, never run.
void TestLauncher::commands_in_relative_path_entries_never_run()
{
    QFETCH(QString, path);
    Tree tree;
    QVERIFY(tree.ok());
    const QString marker = tree.at("relative-command-ran.log");
    for (const QString dir : {"cwd", "cwd/sub"}) {
        for (const QString name : {"readlink", "dirname", "mkdir", "ln", "mv", "rm", "chmod", "quarn-downloader"})
            QVERIFY(write_file(tree.at(dir + "/" + name), "#!/bin/sh\necho \"$0 $*\" >> '" + marker.toUtf8() + "'\n",
                               true));
    }

    const Start start = run(tree, path);
    QCOMPARE(start.exit_code, 0);
    QVERIFY2(!QFileInfo::exists(marker), qPrintable(QString::fromLocal8Bit(read_bytes(marker))));
    QCOMPARE(start.report.value("cwd"), canonical(tree.default_resdir()));
    QCOMPARE(start.report.value("yt-dlp"), tree.resolved("system", "yt-dlp"));
    QCOMPARE(start.report.value("path"), tree.path_of("a"));
    QCOMPARE(start.errors, QString());
}

void TestLauncher::tools_folder_must_be_the_users_own_data()
{
    QTest::addColumn<UnsafeFolder>("setting"); // the tools folder itself, or quarn-downloader/ above it
    QTest::addColumn<bool>("own_taken");       // the own yt-dlp is linked, else the one in ~/.local/bin

    QTest::newRow("tools folder open to everyone: closed, then used")
        << UnsafeFolder{Spoiled::Itself, Unsafe::OpenToAll} << true;
    QTest::newRow("quarn-downloader/ above it open to everyone: closed, then used")
        << UnsafeFolder{Spoiled::Above, Unsafe::OpenToAll} << true;
    QTest::newRow("tools folder is a link to a folder elsewhere") << UnsafeFolder{Spoiled::Itself, Unsafe::Link}
                                                                  << false;
    QTest::newRow("quarn-downloader/ above it is a link") << UnsafeFolder{Spoiled::Above, Unsafe::Link} << false;
    QTest::newRow("tools folder belongs to another user") << UnsafeFolder{Spoiled::Itself, Unsafe::OtherUser}
                                                          << false;
    QTest::newRow("quarn-downloader/ above it belongs to another user")
        << UnsafeFolder{Spoiled::Above, Unsafe::OtherUser} << false;
}

// Whoever can write to the tools folder could swap the tool in it: a
// tools folder that is a link or another user's is passed over, its yt-dlp
// never linked (nor run), with a line naming it; one of the user's that
// others may write to is closed first.
void TestLauncher::tools_folder_must_be_the_users_own()
{
    QFETCH(UnsafeFolder, setting);
    QFETCH(bool, own_taken);
    const Unsafe how = setting.how;
    if (!can_make_unsafe(how))
        QSKIP("making a folder of another user needs root");

    Tree tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.add("home/yt-dlp"));
    const QString tools = tree.dir_of("own");
    const QString target = setting.which == Spoiled::Itself ? tools : QFileInfo(tools).path();
    if (how == Unsafe::Link) {
        const QString elsewhere = tree.at("elsewhere");
        QVERIFY(write_file(elsewhere + (setting.which == Spoiled::Itself ? "" : "/tools") + "/yt-dlp",
                           stand_in_tool(tree.at("ran.log")), true));
        QVERIFY(make_unsafe(target, how, elsewhere));
    } else {
        QVERIFY(tree.add("own/yt-dlp"));
        QVERIFY(make_unsafe(target, how));
    }

    const Start start = run(tree);
    QCOMPARE(start.exit_code, 0);
    QCOMPARE(start.report.value("cwd"), canonical(tree.default_resdir()));
    QCOMPARE(start.report.value("yt-dlp"), own_taken ? canonical(tools + "/yt-dlp") : tree.resolved("home", "yt-dlp"));
    QVERIFY2(!tree.tools_ran(), "a tool was run while starting");
    if (own_taken) {
        QCOMPARE(raw_mode(target), 0700);
        QCOMPARE(start.errors, QString());
    } else {
        QVERIFY2(start.errors.contains(target + " " + unsafe_words(how)), qPrintable(start.errors));
        if (how == Unsafe::OtherUser)
            QCOMPARE(raw_mode(target) & 0777, 0755);
    }
}

void TestLauncher::resource_directory_must_be_the_users_own_data()
{
    // The resource directory itself, or quarn-downloader/ above it in the cache.
    QTest::addColumn<UnsafeFolder>("setting");
    QTest::addColumn<bool>("used"); // else the program starts from the installed directory

    QTest::newRow("resource directory open to everyone: closed, then used")
        << UnsafeFolder{Spoiled::Itself, Unsafe::OpenToAll} << true;
    QTest::newRow("quarn-downloader/ above it open to everyone: closed, then used")
        << UnsafeFolder{Spoiled::Above, Unsafe::OpenToAll} << true;
    QTest::newRow("resource directory is a link to a folder elsewhere")
        << UnsafeFolder{Spoiled::Itself, Unsafe::Link} << false;
    QTest::newRow("quarn-downloader/ above it is a link") << UnsafeFolder{Spoiled::Above, Unsafe::Link} << false;
    QTest::newRow("resource directory belongs to another user")
        << UnsafeFolder{Spoiled::Itself, Unsafe::OtherUser} << false;
    QTest::newRow("quarn-downloader/ above it belongs to another user")
        << UnsafeFolder{Spoiled::Above, Unsafe::OtherUser} << false;
}

// The resource directory holds the links the program runs its tools by:
// one that is a link, or another user's, is not written to or started
// from; the program starts from its installed directory instead.
void TestLauncher::resource_directory_must_be_the_users_own()
{
    QFETCH(UnsafeFolder, setting);
    QFETCH(bool, used);
    const Unsafe how = setting.how;
    if (!can_make_unsafe(how))
        QSKIP("making a folder of another user needs root");

    Tree tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.add("home/yt-dlp"));
    const QString resources = tree.default_resdir();
    const QString target = setting.which == Spoiled::Itself ? resources : QFileInfo(resources).path();
    const QString elsewhere = tree.at("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere + "/resources"));
    QVERIFY(make_unsafe(elsewhere, Unsafe::OpenToAll));
    if (how == Unsafe::Link) {
        QVERIFY(make_unsafe(target, how, elsewhere));
    } else {
        // Another user's is open to everyone as well: its owner alone must
        // keep the program out.
        QVERIFY(QDir().mkpath(resources));
        QVERIFY(make_unsafe(target, Unsafe::OpenToAll));
        if (how == Unsafe::OtherUser)
            QVERIFY(make_unsafe(target, how));
    }

    const Start start = run(tree);
    QCOMPARE(start.exit_code, 0);
    if (used) {
        QCOMPARE(start.report.value("cwd"), canonical(resources));
        QCOMPARE(start.report.value("yt-dlp"), tree.resolved("home", "yt-dlp"));
        QCOMPARE(raw_mode(target), 0700);
        QCOMPARE(start.errors, QString());
        return;
    }
    QCOMPARE(start.report.value("cwd"), canonical(tree.appdir()));
    QCOMPARE(start.report.value("yt-dlp"), tree.resolved("system", "yt-dlp"));
    QVERIFY2(start.errors.contains(target + " " + unsafe_words(how)), qPrintable(start.errors));
    // Nothing was made or linked where it leads or in another's folder.
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    QCOMPARE(entries(elsewhere), QStringList{"resources"});
    QCOMPARE(entries(elsewhere + "/resources"), QStringList());
    if (how == Unsafe::OtherUser)
        QCOMPARE(entries(resources), QStringList());
    QCOMPARE(raw_mode(elsewhere), 0777);
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
