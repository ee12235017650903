// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/js_runtime.h"
#include "job/tool_version.h"
#include "support/job_fixture.h"
#include "support/scoped_environment.h"
#include "support/stand_in_tool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <thread>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

// What a failed comparison shows.
char* toString(const JsRuntime& runtime)
{
    // QTest frees the text it gets from a toString() with delete[], so it has to come from
    // QTest::toString, which allocates it that way. A runtime prints as "deno 2.9.0 at
    // /opt/rt/deno".
    return QTest::toString(runtime.name + u' ' + runtime.version + QStringLiteral(" at ") + runtime.path);
}

// An empty optional gets words of its own, so a failure shows whether a runtime was refused or
// merely came back with another path or version.
char* toString(const std::optional<JsRuntime>& runtime)
{
    return runtime ? toString(*runtime) : QTest::toString(QStringLiteral("no runtime"));
}

// Stand-in runtimes are small shell scripts (on Windows, copies of
// tests/stand_in_tool with a recipe) in a temporary tree that holds the
// program's tools folder, a home folder and two PATH folders.
class TestJsRuntime : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before the first test; every later test relies on the
    // environment it sets.
    void initTestCase();
    // Qt Test pairs a slot ending in _data with the slot of the same name without the ending: the
    // first fills the table, the second runs once for each row. Renaming one without the other
    // breaks the pair.
    void accepted_runtime_data();
    void accepted_runtime();
    void find_js_runtime_data();
    void find_js_runtime();
    void relative_path_entries_are_not_searched();
    void search_for_user_reads_home_and_path();
    void hanging_runtime_is_ended_and_passed_over();
    void probe_answers_in_background();
    void probe_answer_outlives_the_probe();
    void abandoned_probe_ends_its_runtime_at_once();
    void js_runtime_arguments_data();
    void js_runtime_arguments();
    void runtime_without_absolute_path_gets_no_options();
    void runtime_trouble_data();
    void runtime_trouble();
    void fake_tool_says_what_real_one_does_data();
    void fake_tool_says_what_real_one_does();
    void ytdlp_version_is_asked_once();
    void ytdlp_version_probe_fills_the_same_answer();
    void silent_ytdlp_has_no_version_and_no_hint();
    void abandoned_version_probe_ends_its_tool_at_once();

private:
    // Both folders live as long as the test object, so the variables that initTestCase points at
    // them stay valid through the last test.
    QTemporaryDir runtime_dir; // where the tools run, never the user's
    // The answers the tools give are kept here, never in the user's cache.
    QTemporaryDir cache_home;
};

void TestJsRuntime::initTestCase()
{
    // Checked before the variables are set: a folder that could not be created has no usable path
    // to put in them.
    QVERIFY(runtime_dir.isValid() && cache_home.isValid());
    // qputenv changes this process, and the tools started from it later inherit the change.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
    // search_for_user_reads_home_and_path expects the answers folder directly below this one.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_home.path()));
#if defined(Q_OS_WIN)
    // Windows keeps the answers in the user's local application data, which
    // no variable moves: Qt's test mode gives the tests a folder of their own.
    QStandardPaths::setTestModeEnabled(true);
#endif
}

namespace {

// Three lines as deno prints them, with the version in the first. The version goes in as given, so
// a canary such as "2.3.0+1a2b3c4" is made by passing the whole string.
QString deno_says(const QString& version)
{
    return "deno " + version + " (stable, release, x86_64-unknown-linux-gnu)\nv8 13.7.152.14-rusty\ntypescript 5.8.3";
}

// Node's whole answer is the number with a leading v: "22.1.0" becomes "v22.1.0".
QString node_says(const QString& version)
{
    return "v" + version;
}

// The version here is a date such as "2024-01-13", and it stands in the first line of a help text,
// because qjs is asked with --help.
QString qjs_says(const QString& version)
{
    return "QuickJS version " + version + "\nusage: qjs [options] [file [args]]\n-h  --help         list options";
}

// Differs from qjs_says in the "-ng" of the first line, and callers pass a dotted number such as
// "0.10.1" instead of a date. Both programs are called qjs on disk, so the answer alone tells them
// apart.
QString qjs_ng_says(const QString& version)
{
    return "QuickJS-ng version " + version + "\nusage: qjs [options] [file [args]]";
}

// Answers the option the real program is asked with, as the real one does:
// deno and node with status 0, QuickJS with 1; anything else with status 2.
bool place_runtime(const QString& path, const QString& answer, int exit_code)
{
    // The bare file name is compared, so callers pass the path as it was before program_file() is
    // applied to it.
    const QString flag = QFileInfo(path).fileName() == "qjs" ? "--help" : "--version";
    return place_stand_in(program_file(path),
                          "[ \"$1\" = \"" + flag + "\" ] || exit 2\ncat <<'END'\n" + answer + "\nEND\nexit "
                              + QString::number(exit_code) + "\n",
                          QStringList{"expect " + flag} + say_lines(answer) + QStringList{"exit " + QString::number(exit_code)});
}

// The status that place() treats as normal for a program. It depends on the file name alone, so
// QuickJS and QuickJS-ng share the 1.
int usual_exit_code(const QString& path)
{
    return QFileInfo(path).fileName() == "qjs" ? 1 : 0;
}

// One placed file: "RELPATH=ANSWER" a stand-in; with a prefix "noexec:" one
// without execute permission, "fails:" one that answers with status 1,
// "flood:" one that prints 20 MB after its answer; "dir:RELPATH" a
// directory, "dangling:RELPATH" a link to nowhere, "link:RELPATH=TARGET" a
// link to another placed file.
bool place(const QDir& root, const QString& placement)
{
    QString kind;
    QString rest = placement;
    // No prefix is the beginning of another, so at most one matches and their order doesn't
    // matter. For "noexec:tools/deno=X" the kind becomes "noexec", six characters, and the rest
    // starts at the seventh: "tools/deno=X".
    for (const char* prefix : {"noexec:", "fails:", "flood:", "dir:", "dangling:", "link:"}) {
        if (placement.startsWith(prefix)) {
            kind = QString(prefix).chopped(1);
            rest = placement.mid(kind.size() + 1);
        }
    }
    // Only the first "=" separates path and answer: section 0 to 0 is what stands before it, and
    // section 1 onwards keeps any later "=" in the answer. Without a "=", as for "dir:", the
    // answer is empty.
    const QString path = root.filePath(rest.section('=', 0, 0));
    const QString answer = rest.section('=', 1);
    // The parent folder is made for every kind, since neither a link nor a new file creates the
    // folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The directory takes the very name a program would have there, so the search meets something
    // that exists but can't be run.
    if (kind == "dir")
        return QDir().mkpath(program_file(path));
    // QFile::link takes the target first and the link's own name second. The target lies inside
    // the temporary tree, where no row places anything.
    if (kind == "dangling")
        return QFile::link(root.filePath("nowhere/at/all"), path);
    // For a link the text after "=" is the target's path relative to the root, not an answer.
    if (kind == "link")
        return QFile::link(root.filePath(answer), path);
    if (kind == "fails")
        return place_runtime(path, answer, 1);
    if (kind == "flood")
        return place_stand_in(program_file(path), "cat <<'END'\n" + answer + "\nEND\nhead -c 20000000 /dev/zero\n",
                              say_lines(answer) + QStringList{"flood 20000000"});
    // Written first and stripped of its permission afterwards, so a "noexec:" file differs from a
    // good one in nothing but the missing execute bit.
    if (!place_runtime(path, answer, usual_exit_code(path)))
        return false;
    if (kind == "noexec")
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// The folder names here are the ones the placements begin with, so a new search folder needs a
// name in both places. The order of path1 and path2 is the PATH order the rows count on. The time
// limit stays at its default, and tests of hanging tools set their own.
RuntimeSearch search_in(const QDir& root)
{
    RuntimeSearch where{root.filePath("tools"), root.filePath("home"), {root.filePath("path1"), root.filePath("path2")}};
    where.program_dir = root.filePath("program");
    return where;
}

// Gives 0 when the file is missing, still empty or not a number. The shell creates the file before
// echo has written to it, so callers wait for a value above 0 and not for the file.
qint64 read_pid(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// A zombie counts as ended: nobody may be left to reap it here.
bool process_alive(qint64 pid)
{
#if defined(Q_OS_WIN)
    // A process that is gone can't be opened, which leaves a null handle and the result false. One
    // that has ended but is still held open by somebody reports its exit code instead of
    // STILL_ACTIVE.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    DWORD exit_code = 0;
    const bool running = process && GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
    if (process)
        CloseHandle(process);
    return running;
#else
    // No such entry under /proc means the process has ended and been reaped. A pid of 0 has no
    // entry either and so counts as ended, which is why callers check that a pid was really read.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state letter follows the program's name, which stands in parentheses and may itself
    // contain spaces and parentheses, so the last ")" is the one to look for. In "1234 (sh) S 1"
    // it is at index 8 and the state at index 10.
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state < text.size() && text.at(state) != 'Z';
#endif
}

// A runtime that never answers, with a child of its own, both recorded.
bool place_hanging_runtime(const QDir& root, const QString& relative_path)
{
    // The shell writes its own pid first and the child's second, so a filled sleeper.pid means
    // that both are there. The wait keeps the shell alive as long as its child; without it the
    // shell would exit at once and nothing would hang. The 300 seconds bound how long a child
    // lives if a test fails to end it.
    return place_stand_in(program_file(root.filePath(relative_path)),
                          "echo $$ > '" + root.filePath("shell.pid") + "'\nsleep 300 &\necho $! > '"
                              + root.filePath("sleeper.pid") + "'\nwait\n",
                          {"hang " + root.path()});
}

#if defined(Q_OS_WIN)
// Placements that need what Windows lacks: an execute permission, links.
bool placed_without_windows_meaning(const QStringList& placed)
{
    // One such placement is enough to rule out the whole row, since the row's expected result
    // depends on all its files together. Directories stay, as Windows has those too.
    for (const QString& placement : placed) {
        if (placement.startsWith("noexec:") || placement.startsWith("dangling:") || placement.startsWith("link:"))
            return true;
    }
    return false;
}
#endif

// Turns the short label of a table row into what the search would have handed over, by running a
// typical answer through the real check. The paths need not exist, since only the answer's text is
// judged here.
std::optional<JsRuntime> runtime_labelled(const QString& label)
{
    // Too old, so accepted_runtime gives nullopt: the rows with this label test the same input as
    // "none", reached through the version check. The labels "node 18" and "node 20" work the same
    // way.
    if (label == "deno 2.2")
        return accepted_runtime(RuntimeKind::Deno, "/opt/rt/deno", deno_says("2.2.12"));
    if (label == "deno 2.9")
        return accepted_runtime(RuntimeKind::Deno, "/opt/rt/deno", deno_says("2.9.4"));
    if (label == "node 18")
        return accepted_runtime(RuntimeKind::Node, "/opt/rt/node", node_says("18.20.4"));
    if (label == "node 20")
        return accepted_runtime(RuntimeKind::Node, "/opt/rt/node", node_says("20.19.2"));
    if (label == "node 22")
        return accepted_runtime(RuntimeKind::Node, "/opt/rt/node", node_says("22.1.0"));
    if (label == "qjs")
        return accepted_runtime(RuntimeKind::QuickJs, "/opt/rt/qjs", qjs_says("2024-01-13"));
    if (label == "quickjs-ng")
        return accepted_runtime(RuntimeKind::QuickJs, "/opt/rt/qjs", qjs_ng_says("0.10.1"));
    // "none" has no branch of its own and ends here. So does a label nobody added above, so add a
    // new one here before a row uses it.
    return std::nullopt;
}

} // namespace


void TestJsRuntime::accepted_runtime_data()
{
    // The enum travels as an int, which Qt Test can store and print without any registration of
    // the type; the test casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("version"); // empty: refused
    QTest::addColumn<QString>("name");
    const int deno = int(RuntimeKind::Deno);
    const int node = int(RuntimeKind::Node);
    const int qjs = int(RuntimeKind::QuickJs);
    // The lowest deno accepted is 2.3.0. The rows on both sides of it pin the limit: 2.2.12 is
    // refused although its last number is larger, because the middle one decides first.
    QTest::newRow("deno 2.3.0") << deno << deno_says("2.3.0") << "2.3.0" << "deno";
    QTest::newRow("deno 2.3.1") << deno << deno_says("2.3.1") << "2.3.1" << "deno";
    QTest::newRow("deno 2.9.4") << deno << deno_says("2.9.4") << "2.9.4" << "deno";
    // Compared as text, "10.0.0" would sort before "2.3.0" and be refused; the numbers have to be
    // compared one by one.
    QTest::newRow("deno 10.0.0, not 1 < 2") << deno << deno_says("10.0.0") << "10.0.0" << "deno";
    QTest::newRow("deno 2.2.12") << deno << deno_says("2.2.12") << "" << "";
    QTest::newRow("deno 2.0.0") << deno << deno_says("2.0.0") << "" << "";
    QTest::newRow("deno 1.46.3") << deno << deno_says("1.46.3") << "" << "";
    // A build suffix puts the version just before the release it names, so at the limit itself it
    // is refused, while 2.4.0 with a suffix is still above 2.3.0. The accepted version keeps its
    // suffix in full.
    QTest::newRow("deno canary of 2.3.0 is before it") << deno << deno_says("2.3.0+1a2b3c4") << "" << "";
    QTest::newRow("deno canary of 2.4.0") << deno << deno_says("2.4.0+1a2b3c4") << "2.4.0+1a2b3c4" << "deno";
    // Only the first line is looked at, so a good answer pushed down by a warning doesn't count.
    QTest::newRow("deno only on a later line") << deno << "Warning: something\n" + deno_says("2.9.4") << "" << "";
    QTest::newRow("deno capitalised") << deno << "Deno 2.9.4" << "" << "";
    QTest::newRow("deno without version") << deno << "deno" << "" << "";
    // The kind fixes the words to expect. A version that would do for node is refused when the
    // program was asked as deno.
    QTest::newRow("deno saying node's words") << deno << node_says("22.1.0") << "" << "";
    QTest::newRow("deno empty") << deno << "" << "" << "";
    // Node's limit is 22.0.0, with 21.7.3 as the nearest refused row. The row for 100.0.0 again
    // rules out comparing as text, where "100" comes before "22".
    QTest::newRow("node 22.0.0") << node << node_says("22.0.0") << "22.0.0" << "node";
    QTest::newRow("node 22.1.0") << node << node_says("22.1.0") << "22.1.0" << "node";
    QTest::newRow("node 24.11.1") << node << node_says("24.11.1") << "24.11.1" << "node";
    QTest::newRow("node 21.7.3") << node << node_says("21.7.3") << "" << "";
    QTest::newRow("node 20.19.2") << node << node_says("20.19.2") << "" << "";
    QTest::newRow("node 18.20.4") << node << node_says("18.20.4") << "" << "";
    QTest::newRow("node 100.0.0") << node << node_says("100.0.0") << "100.0.0" << "node";
    QTest::newRow("node without v") << node << "22.1.0" << "" << "";
    QTest::newRow("node saying deno's words") << node << deno_says("2.9.4") << "" << "";
    // QuickJS versions are compared as dates: 2023-12-09 is the first accepted, and the day before
    // it is refused.
    QTest::newRow("qjs 2024-01-13") << qjs << qjs_says("2024-01-13") << "2024-01-13" << "quickjs";
    QTest::newRow("qjs 2023-12-09") << qjs << qjs_says("2023-12-09") << "2023-12-09" << "quickjs";
    QTest::newRow("qjs 2025-04-26") << qjs << qjs_says("2025-04-26") << "2025-04-26" << "quickjs";
    QTest::newRow("qjs 2023-12-08") << qjs << qjs_says("2023-12-08") << "" << "";
    QTest::newRow("qjs 2021-03-27") << qjs << qjs_says("2021-03-27") << "" << "";
    // QuickJS-ng carries no date, so the date limit can't apply to it. Both numbers are accepted
    // and reported under the name "quickjs", but a word in place of the number is refused.
    QTest::newRow("quickjs-ng 0.10.1") << qjs << qjs_ng_says("0.10.1") << "0.10.1" << "quickjs";
    QTest::newRow("quickjs-ng 0.5.0") << qjs << qjs_ng_says("0.5.0") << "0.5.0" << "quickjs";
    QTest::newRow("quickjs-ng without number") << qjs << qjs_ng_says("unknown") << "" << "";
    QTest::newRow("qjs refusing the option") << qjs << "qjs: unknown option '--help'" << "" << "";
    QTest::newRow("qjs empty") << qjs << "" << "" << "";
}

void TestJsRuntime::accepted_runtime()
{
    QFETCH(int, kind);
    QFETCH(QString, answer);
    QFETCH(QString, version);
    QFETCH(QString, name);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function. The path ends in "x", so the name in the result can't have been taken from it.
    const std::optional<JsRuntime> runtime = ::accepted_runtime(RuntimeKind(kind), "/opt/rt/x", answer);
    if (version.isEmpty()) {
        // The early return keeps the code below from reading an optional that is meant to be
        // empty.
        QCOMPARE(runtime, std::nullopt);
        return;
    }
    QVERIFY(runtime);
    // The extra parentheses keep the macro from taking the commas inside the braces as separate
    // arguments.
    QCOMPARE(*runtime, (JsRuntime{name, "/opt/rt/x", version}));
}

void TestJsRuntime::find_js_runtime_data()
{
    // Each row builds its own tree from the placements, and the outcome is written relative to the
    // root, because the temporary folder's name isn't known in advance.
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("found"); // relative path; empty: none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::newRow("nothing") << QStringList{} << "" << "" << "";
    QTest::newRow("own copy") << QStringList{"tools/deno=" + deno_says("2.9.0")} << "tools/deno" << "deno"
                              << "2.9.0";
    // Place beats version: 2.5.0 in path1 wins over the newer 2.9.0 in path2. The files are listed
    // in the opposite order so that the order of their creation can't explain the result.
    QTest::newRow("PATH in its order")
        << QStringList{"path2/deno=" + deno_says("2.9.0"), "path1/deno=" + deno_says("2.5.0")} << "path1/deno"
        << "deno" << "2.5.0";
    QTest::newRow("deno 2.2 passed over")
        << QStringList{"tools/deno=" + deno_says("2.2.0"), "path2/deno=" + deno_says("2.9.0")} << "path2/deno"
        << "deno" << "2.9.0";
    // The kind beats the place: every folder is searched for deno before any is searched for node,
    // so a deno at the end of PATH wins over a node in the tools folder.
    QTest::newRow("deno anywhere before own node")
        << QStringList{"tools/node=" + node_says("22.1.0"), "path2/deno=" + deno_says("2.3.0")} << "path2/deno"
        << "deno" << "2.3.0";
    // A deno that is refused counts as no deno, and the search moves on to the next kind.
    QTest::newRow("old deno, then node")
        << QStringList{"path1/deno=" + deno_says("2.2.0"), "path1/node=" + node_says("22.1.0")} << "path1/node"
        << "node" << "22.1.0";
    QTest::newRow("node 18 refused") << QStringList{"path1/node=" + node_says("18.20.4")} << "" << "" << "";
    QTest::newRow("node 20 refused, qjs taken")
        << QStringList{"path1/node=" + node_says("20.19.2"), "path2/qjs=" + qjs_says("2024-01-13")} << "path2/qjs"
        << "quickjs" << "2024-01-13";
    // The same rule one step further down: node comes before qjs, even when the qjs lies in the
    // tools folder.
    QTest::newRow("node before own qjs")
        << QStringList{"tools/qjs=" + qjs_says("2025-04-26"), "path2/node=" + node_says("22.0.0")} << "path2/node"
        << "node" << "22.0.0";
    QTest::newRow("qjs too old") << QStringList{"path1/qjs=" + qjs_says("2021-03-27")} << "" << "" << "";
    QTest::newRow("quickjs-ng") << QStringList{"path1/qjs=" + qjs_ng_says("0.10.1")} << "path1/qjs" << "quickjs"
                                << "0.10.1";
    // A file that can't be started is passed over, and the search goes on in the next folder; it
    // doesn't end with no runtime.
    QTest::newRow("not executable")
        << QStringList{"noexec:tools/deno=" + deno_says("2.9.0"), "path1/deno=" + deno_says("2.5.0")}
        << "path1/deno" << "deno" << "2.5.0";
    QTest::newRow("directory") << QStringList{"dir:tools/deno", "path1/deno=" + deno_says("2.5.0")} << "path1/deno"
                               << "deno" << "2.5.0";
    // The real program lies in a folder that isn't searched itself, so it can only be found
    // through the link. The result must name the link and not what it points to.
    QTest::newRow("link keeps its own path")
        << QStringList{"path2/node-22/bin/node=" + node_says("22.1.0"), "link:tools/node=path2/node-22/bin/node"}
        << "tools/node" << "node" << "22.1.0";
    // The words are right and the version is new enough, but deno has to answer with status 0, so
    // this one is passed over.
    QTest::newRow("deno failing its answer")
        << QStringList{"fails:tools/deno=" + deno_says("2.9.0"), "path1/deno=" + deno_says("2.5.0")}
        << "path1/deno" << "deno" << "2.5.0";
    // The answer at the start still counts although a great deal of output follows it.
    QTest::newRow("answer followed by a flood") << QStringList{"flood:tools/deno=" + deno_says("2.9.0")}
                                                << "tools/deno" << "deno" << "2.9.0";
#if defined(Q_OS_WIN)
    // Windows: the tools folder, the program's folder, PATH; never the home folder.
    QTest::newRow("own copy before the program's folder")
        << QStringList{"tools/deno=" + deno_says("2.4.0"), "program/deno=" + deno_says("2.9.0")} << "tools/deno"
        << "deno" << "2.4.0";
    // The program's folder wins by its place, although PATH holds the newer version.
    QTest::newRow("program's folder before PATH")
        << QStringList{"program/deno=" + deno_says("2.5.0"), "path1/deno=" + deno_says("2.9.0")} << "program/deno"
        << "deno" << "2.5.0";
    QTest::newRow("node in the program's folder")
        << QStringList{"program/node=" + node_says("22.1.0")} << "program/node" << "node" << "22.1.0";
    // The kind decides first here too: the deno on PATH is taken before the node that lies nearer.
    QTest::newRow("deno on PATH before node in the program's folder")
        << QStringList{"program/node=" + node_says("22.1.0"), "path2/deno=" + deno_says("2.3.0")} << "path2/deno"
        << "deno" << "2.3.0";
    QTest::newRow("old deno in the program's folder, then PATH")
        << QStringList{"program/deno=" + deno_says("2.2.0"), "path2/deno=" + deno_says("2.9.0")} << "path2/deno"
        << "deno" << "2.9.0";
    QTest::newRow("qjs in the program's folder")
        << QStringList{"program/qjs=" + qjs_says("2024-01-13")} << "program/qjs" << "quickjs" << "2024-01-13";
    // All three would be accepted if they were looked at, so an empty result shows that the home
    // folder was left alone.
    QTest::newRow("home folders not searched")
        << QStringList{"home/.deno/bin/deno=" + deno_says("2.9.0"), "home/.local/bin/deno=" + deno_says("2.9.0"),
                       "home/.local/bin/node=" + node_says("22.1.0")}
        << "" << "" << "";
    QTest::newRow("home folders not searched, PATH is")
        << QStringList{"home/.deno/bin/deno=" + deno_says("2.9.0"), "path2/deno=" + deno_says("2.5.0")}
        << "path2/deno" << "deno" << "2.5.0";
#else
    QTest::newRow("own copy before ~/.deno/bin")
        << QStringList{"tools/deno=" + deno_says("2.4.0"), "home/.deno/bin/deno=" + deno_says("2.9.0")}
        << "tools/deno" << "deno" << "2.4.0";
    // Three good copies with rising versions, and the oldest wins because its folder comes first.
    QTest::newRow("~/.deno/bin before ~/.local/bin")
        << QStringList{"home/.deno/bin/deno=" + deno_says("2.5.0"), "home/.local/bin/deno=" + deno_says("2.9.0"),
                       "path1/deno=" + deno_says("2.9.1")}
        << "home/.deno/bin/deno" << "deno" << "2.5.0";
    QTest::newRow("~/.local/bin before PATH")
        << QStringList{"home/.local/bin/deno=" + deno_says("2.5.0"), "path1/deno=" + deno_says("2.9.0")}
        << "home/.local/bin/deno" << "deno" << "2.5.0";
    QTest::newRow("node in ~/.local/bin") << QStringList{"home/.local/bin/node=" + node_says("24.11.1")}
                                          << "home/.local/bin/node" << "node" << "24.11.1";
    // This folder is searched for deno only, so even an acceptable node in it is not found.
    QTest::newRow("node never in ~/.deno/bin")
        << QStringList{"home/.deno/bin/node=" + node_says("22.1.0")} << "" << "" << "";
    QTest::newRow("broken link")
        << QStringList{"dangling:home/.deno/bin/deno", "path1/deno=" + deno_says("2.5.0")} << "path1/deno"
        << "deno" << "2.5.0";
    // Off Windows a deno or node next to the program is ignored, where the Windows rows above
    // expect it to be found.
    QTest::newRow("program's folder not searched")
        << QStringList{"program/deno=" + deno_says("2.9.0"), "program/node=" + node_says("22.1.0")} << "" << ""
        << "";
#endif
}

void TestJsRuntime::find_js_runtime()
{
    QFETCH(QStringList, placed);
    QFETCH(QString, found);
    QFETCH(QString, name);
    QFETCH(QString, version);
#if defined(Q_OS_WIN)
    // Decided before anything is placed, so a row that means nothing here is reported as skipped
    // and not as passed.
    if (placed_without_windows_meaning(placed))
        QSKIP("Windows has no execute permission, and QFile::link makes a shortcut, not a link");
#endif
    // A fresh tree for each row, since this slot runs once per row and leftovers would change the
    // next search.
    QTemporaryDir root;
    for (const QString& placement : placed)
        QVERIFY2(place(QDir(root.path()), placement), qPrintable(placement));
    const std::optional<JsRuntime> runtime = ::find_js_runtime(search_in(QDir(root.path())));
    if (found.isEmpty()) {
        QCOMPARE(runtime, std::nullopt);
        return;
    }
    QVERIFY(runtime);
    // Here the row's relative path gets its root and the platform's program name back, so that it
    // can be compared with the full path the search reports.
    QCOMPARE(*runtime, (JsRuntime{name, program_file(root.filePath(found)), version}));
}

void TestJsRuntime::relative_path_entries_are_not_searched()
{
    QTemporaryDir root;
    // A good deno is really there, and "bin" leads to it from the folder made current below.
    // Without it the test would pass simply because there was nothing to find.
    QVERIFY(place(QDir(root.path()), "bin/deno=" + deno_says("2.9.0")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root.path());
    const std::optional<JsRuntime> runtime = ::find_js_runtime(RuntimeSearch{"tools", "", {"bin", "./bin"}});
    // The current folder belongs to the whole process. It is put back before the comparison,
    // because a failing QCOMPARE returns from the function at once and would leave the later tests
    // in a folder that is about to be removed.
    QDir::setCurrent(previous);
    QCOMPARE(runtime, std::nullopt);
}

void TestJsRuntime::search_for_user_reads_home_and_path()
{
#if defined(Q_OS_WIN)
    const QString tools = "C:/data/tools";
    const QStringList absolute{"C:\\Program Files\\nodejs", "C:/bin"};
#else
    const QString tools = "/data/tools";
    const QStringList absolute{"/usr/local/bin", "/usr/bin"};
#endif
    // The lambda limits the changed PATH to the one call that reads it, so the comparisons below
    // and the other tests run with the usual one.
    const RuntimeSearch where = [&] {
        // listSeparator() gives ":" or, on Windows, ";". The list mixes an empty and a relative
        // entry with two absolute ones.
        const ScopedEnvironment path(
            "PATH", QStringList{absolute[0], "", absolute[1], "relative"}.join(QDir::listSeparator()).toUtf8());
        return runtime_search_for_user(tools);
    }();
    QCOMPARE(where.tools_dir, tools);
    QCOMPARE(where.home_dir, QDir::homePath());
    // The empty entry is dropped, but the relative one is still in the list. Ignoring it is left
    // to find_js_runtime, as the test before this one checks.
    QCOMPARE(where.path_dirs, (QStringList{absolute[0], absolute[1], "relative"}));
    // The folder the program finds its other tools in.
    QCOMPARE(where.program_dir, QDir::currentPath());
#if defined(Q_OS_WIN)
    // The user's local application data, whatever XDG_CACHE_HOME says.
    QStandardPaths::setTestModeEnabled(false);
    // Test mode, on since initTestCase, would redirect the folder, so it is off for this single
    // call and on again before the comparison can fail.
    const QString answers_folder = runtime_search_for_user(tools).answers_folder;
    QStandardPaths::setTestModeEnabled(true);
    QCOMPARE(answers_folder, QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA")) + "/quarn-downloader/cache");
#else
    // The path begins with the folder that initTestCase put into XDG_CACHE_HOME.
    QCOMPARE(where.answers_folder, cache_home.path() + "/quarn-downloader");
#endif
}

void TestJsRuntime::hanging_runtime_is_ended_and_passed_over()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    // The tools folder is searched first, so the search has to get past the hanging deno to reach
    // the good one on PATH.
    QVERIFY(place_hanging_runtime(dir, "tools/deno"));
    QVERIFY(place(dir, "path1/deno=" + deno_says("2.9.0")));
    RuntimeSearch where = search_in(dir);
    where.answer_limit = std::chrono::seconds(1);

    const std::optional<JsRuntime> runtime = ::find_js_runtime(where);

    QVERIFY(runtime);
    QCOMPARE(runtime->path, program_file(dir.filePath("path1/deno")));
    const qint64 shell = read_pid(dir.filePath("shell.pid"));
    const qint64 sleeper = read_pid(dir.filePath("sleeper.pid"));
    // Without this check a pid that was never written would read as 0, count as ended, and let the
    // two checks below pass without proving anything.
    QVERIFY(shell > 0 && sleeper > 0);
    // Polled, because a process may take a moment to disappear after it was told to end.
    QTRY_VERIFY(!process_alive(shell));
    // The child is checked on its own: ending just the shell would leave its sleep running for up
    // to five minutes.
    QTRY_VERIFY(!process_alive(sleeper));
}

void TestJsRuntime::probe_answers_in_background()
{
    QTemporaryDir root;
    QVERIFY(place(QDir(root.path()), "path1/node=" + node_says("22.1.0")));
    const JsRuntimeProbe probe(search_in(QDir(root.path())));
    // get() waits for the search to finish, so no event loop or polling is needed before the
    // comparison.
    QCOMPARE(probe.get(), (JsRuntime{"node", program_file(root.filePath("path1/node")), "22.1.0"}));
    // Once get() has returned, the answer must be reported as ready without a further wait.
    QVERIFY(probe.is_ready());
}

void TestJsRuntime::probe_answer_outlives_the_probe()
{
    QTemporaryDir root;
    QVERIFY(place(QDir(root.path()), "path2/deno=" + deno_says("2.9.0")));
    // Declared outside the block, since it has to survive the probe that hands it out.
    std::shared_future<std::optional<JsRuntime>> answer;
    {
        const JsRuntimeProbe probe(search_in(QDir(root.path())));
        answer = probe.future();
        // The probe may go only after its answer is there. If it goes earlier the search is given
        // up and the answer is empty, as the test of the abandoned probe shows.
        QTRY_VERIFY(probe.is_ready());
    }
    // A job's worker that asks once the window and its probe are gone.
    std::optional<JsRuntime> seen_by_worker;
    std::thread worker([&answer, &seen_by_worker] { seen_by_worker = answer.get(); });
    // Joining before seen_by_worker is read makes the worker's write visible here, so the variable
    // needs no lock.
    worker.join();
    QCOMPARE(seen_by_worker, (JsRuntime{"deno", program_file(root.filePath("path2/deno")), "2.9.0"}));
}

void TestJsRuntime::abandoned_probe_ends_its_runtime_at_once()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(place_hanging_runtime(dir, "tools/deno"));
    // An acceptable runtime further on: if the search continued after the probe was gone, the
    // answer would be this deno instead of none.
    QVERIFY(place(dir, "path1/deno=" + deno_says("2.9.0")));
    RuntimeSearch where = search_in(dir);
    // Far beyond the test's own time-out: waiting it out fails the test.
    where.answer_limit = std::chrono::hours(1);
    std::shared_future<std::optional<JsRuntime>> answer;
    {
        const JsRuntimeProbe probe(where);
        answer = probe.future();
        // Waits until the runtime and its child are both running. A probe dropped sooner might not
        // have started anything, and there would be no process to end.
        QTRY_VERIFY(read_pid(dir.filePath("sleeper.pid")) > 0);
    }
    QCOMPARE(answer.get(), std::nullopt); // set, and the runtime after the hanging one never asked
    // The pid file was written before sleeper.pid, which the block above waited for, so the number
    // read here is a real one.
    QTRY_VERIFY(!process_alive(read_pid(dir.filePath("shell.pid"))));
    QTRY_VERIFY(!process_alive(read_pid(dir.filePath("sleeper.pid"))));
}

void TestJsRuntime::js_runtime_arguments_data()
{
    QTest::addColumn<QString>("ytdlp_version");
    QTest::addColumn<QString>("runtime"); // see runtime_labelled
    QTest::addColumn<QStringList>("arguments");
    const QStringList none;
    // Deno needs one option pair, as yt-dlp enables it by default. For the others that default is
    // switched off first, so that the runtime named is the only one left.
    const QStringList deno{"--js-runtimes", "deno:/opt/rt/deno"};
    const QStringList node{"--no-js-runtimes", "--js-runtimes", "node:/opt/rt/node"};
    const QStringList qjs{"--no-js-runtimes", "--js-runtimes", "quickjs:/opt/rt/qjs"};

    // Versions from before the options existed get none, whatever runtime was found.
    QTest::newRow("2023.03.04 none") << "2023.03.04" << "none" << none;
    QTest::newRow("2023.03.04 deno 2.2") << "2023.03.04" << "deno 2.2" << none;
    QTest::newRow("2023.03.04 deno 2.9") << "2023.03.04" << "deno 2.9" << none;
    QTest::newRow("2023.03.04 node 18") << "2023.03.04" << "node 18" << none;
    QTest::newRow("2023.03.04 node 20") << "2023.03.04" << "node 20" << none;
    QTest::newRow("2023.03.04 node 22") << "2023.03.04" << "node 22" << none;
    QTest::newRow("2023.03.04 qjs") << "2023.03.04" << "qjs" << none;

    // The last day without the options, to pin the limit from below; the next group has the first
    // day with them.
    QTest::newRow("2025.11.11 none") << "2025.11.11" << "none" << none;
    QTest::newRow("2025.11.11 deno 2.2") << "2025.11.11" << "deno 2.2" << none;
    QTest::newRow("2025.11.11 deno 2.9") << "2025.11.11" << "deno 2.9" << none;
    QTest::newRow("2025.11.11 node 18") << "2025.11.11" << "node 18" << none;
    QTest::newRow("2025.11.11 node 20") << "2025.11.11" << "node 20" << none;
    QTest::newRow("2025.11.11 node 22") << "2025.11.11" << "node 22" << none;
    QTest::newRow("2025.11.11 qjs") << "2025.11.11" << "qjs" << none;

    // From this version on, an accepted runtime yields options, while a missing or too old one
    // still yields an empty list.
    QTest::newRow("2025.11.12 none") << "2025.11.12" << "none" << none;
    QTest::newRow("2025.11.12 deno 2.2") << "2025.11.12" << "deno 2.2" << none;
    QTest::newRow("2025.11.12 deno 2.9") << "2025.11.12" << "deno 2.9" << deno;
    QTest::newRow("2025.11.12 node 18") << "2025.11.12" << "node 18" << none;
    QTest::newRow("2025.11.12 node 20") << "2025.11.12" << "node 20" << none;
    QTest::newRow("2025.11.12 node 22") << "2025.11.12" << "node 22" << node;
    QTest::newRow("2025.11.12 qjs") << "2025.11.12" << "qjs" << qjs;

    QTest::newRow("2026.12.01 none") << "2026.12.01" << "none" << none;
    QTest::newRow("2026.12.01 deno 2.2") << "2026.12.01" << "deno 2.2" << none;
    QTest::newRow("2026.12.01 deno 2.9") << "2026.12.01" << "deno 2.9" << deno;
    QTest::newRow("2026.12.01 node 18") << "2026.12.01" << "node 18" << none;
    QTest::newRow("2026.12.01 node 20") << "2026.12.01" << "node 20" << none;
    QTest::newRow("2026.12.01 node 22") << "2026.12.01" << "node 22" << node;
    QTest::newRow("2026.12.01 qjs") << "2026.12.01" << "qjs" << qjs;

    // Nightly versions have a fourth part after the date, which must not keep the date from being
    // read.
    QTest::newRow("nightly none") << "2026.01.01.232512" << "none" << none;
    QTest::newRow("nightly deno 2.2") << "2026.01.01.232512" << "deno 2.2" << none;
    QTest::newRow("nightly deno 2.9") << "2026.01.01.232512" << "deno 2.9" << deno;
    QTest::newRow("nightly node 18") << "2026.01.01.232512" << "node 18" << none;
    QTest::newRow("nightly node 20") << "2026.01.01.232512" << "node 20" << none;
    QTest::newRow("nightly node 22") << "2026.01.01.232512" << "node 22" << node;
    QTest::newRow("nightly qjs") << "2026.01.01.232512" << "qjs" << qjs;

    QTest::newRow("quickjs-ng") << "2026.12.01" << "quickjs-ng" << qjs;
    // The date alone decides. "2025.11.11.232512" is later than 2025.11.11 but still before
    // 2025.11.12, so it gets nothing, while any build of the 12th gets the options.
    QTest::newRow("nightly of the day before") << "2025.11.11.232512" << "deno 2.9" << none;
    QTest::newRow("nightly of the day itself") << "2025.11.12.010203" << "node 22" << node;
    QTest::newRow("as printed, with its line end") << "2025.11.12\n" << "deno 2.9" << deno;
    // When the version can't be read as a date, no options are given. That covers an empty text,
    // plain words, and 2025.13.45, which has the right shape but no such month.
    QTest::newRow("unknown version") << "" << "deno 2.9" << none;
    QTest::newRow("not a version") << "yt-dlp version unknown" << "node 22" << none;
    QTest::newRow("not a date") << "2025.13.45" << "deno 2.9" << none;
}

void TestJsRuntime::js_runtime_arguments()
{
    QFETCH(QString, ytdlp_version);
    QFETCH(QString, runtime);
    QFETCH(QStringList, arguments);
    QCOMPARE(::js_runtime_arguments(runtime_labelled(runtime), ytdlp_version), arguments);
}

void TestJsRuntime::runtime_without_absolute_path_gets_no_options()
{
    // The versions would do, yet neither "deno" nor "bin/node" is an absolute path, so the list
    // stays empty.
    QCOMPARE(::js_runtime_arguments(JsRuntime{"deno", "deno", "2.9.0"}, "2026.12.01"), QStringList{});
    QCOMPARE(::js_runtime_arguments(JsRuntime{"node", "bin/node", "22.1.0"}, "2026.12.01"), QStringList{});
    // A space and a further colon in the path are passed on unchanged, without quotes, as the
    // whole value is one argument and no shell reads it.
    QCOMPARE(::js_runtime_arguments(JsRuntime{"deno", "/a: b/deno", "2.9.0"}, "2026.12.01"),
             (QStringList{"--js-runtimes", "deno:/a: b/deno"}));
}

void TestJsRuntime::runtime_trouble_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("trouble");
    const int none = int(RuntimeTrouble::None);
    const int no_runtime = int(RuntimeTrouble::NoRuntime);
    const int solving = int(RuntimeTrouble::SolvingFailed);
    const int scripts = int(RuntimeTrouble::SolverScriptsMissing);
    const int images = int(RuntimeTrouble::OnlyImages);
    const QString see = " For more details, refer to  https://github.com/yt-dlp/yt-dlp/wiki/EJS";
    QTest::newRow("no runtime")
        << "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by default; to "
           "use another runtime add --js-runtimes RUNTIME[:PATH] to your command/config. YouTube extraction "
           "without a JS runtime has been deprecated, and some formats may be missing. See  "
           "https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on installing one"
        << no_runtime;
    // fromUtf8 is used because the literal holds a curly apostrophe. The text after the first
    // sentence varies between the three rows, so recognition can't depend on it.
    QTest::newRow("no runtime, curly apostrophe")
        << QString::fromUtf8("WARNING: [youtube] No supported JavaScript runtime could be found. YouTube\u2019s "
                             "challenges can\u2019t be solved without one")
        << no_runtime;
    QTest::newRow("no runtime, straight apostrophe")
        << "WARNING: [youtube] No supported JavaScript runtime could be found. YouTube's challenges can't be solved"
        << no_runtime;
    QTest::newRow("signature")
        << "WARNING: [youtube] dQw4w9WgXcQ: Signature solving failed: Some formats may be missing. Ensure you have a "
           "supported JavaScript runtime and challenge solver script distribution installed. Review any warnings "
           "presented before this message." + see
        << solving;
    QTest::newRow("n challenge")
        << "WARNING: [youtube] dQw4w9WgXcQ: n challenge solving failed: Some formats may be missing. Ensure you "
           "have a supported JavaScript runtime and challenge solver script distribution installed." + see
        << solving;
    // What follows "solving failed" may change in wording and apostrophes, and the video's name in
    // front may be absent, without changing the result.
    QTest::newRow("n challenge, curly apostrophe")
        << QString::fromUtf8("WARNING: [youtube] dQw4w9WgXcQ: n challenge solving failed: Some formats may be "
                             "missing. Ensure you\u2019ve a supported JavaScript runtime")
        << solving;
    QTest::newRow("n challenge, shorter wording")
        << "WARNING: n challenge solving failed: Ensure you have a supported JavaScript runtime" << solving;
    // The same words count after "ERROR:" as well as after "WARNING:".
    QTest::newRow("n challenge as an error") << "ERROR: [youtube] xyz: n challenge solving failed" << solving;
    QTest::newRow("solver script skipped")
        << "WARNING: [youtube] [jsc:deno] Remote component challenge solver script (deno) was skipped. It may be "
           "required to solve JS challenges. You can enable the download with --remote-components ejs:github  "
           "(recommended). For more information and alternatives, refer to  https://github.com/yt-dlp/yt-dlp/wiki/EJS"
        << scripts;
    // The script can be named alone, after the package or before it, and with "was" or "were"; all
    // three rows must give the same trouble.
    QTest::newRow("package and solver script skipped")
        << "WARNING: [youtube] [jsc:deno] Remote components NPM package (deno) and challenge solver script (deno) "
           "were skipped. These may be required to solve JS challenges."
        << scripts;
    QTest::newRow("solver script and package skipped")
        << "WARNING: [youtube] [jsc] Remote components challenge solver script (deno) and NPM package (deno) were "
           "skipped. These may be required to solve JS challenges. You can enable these downloads with "
           "--remote-components ejs:npm (recommended)."
        << scripts;
    // Naming the solver script isn't enough. Without the word that it was skipped, the line is
    // ordinary advice.
    QTest::newRow("solver script named, nothing skipped")
        << "WARNING: [youtube] [jsc] Ensure you have a supported JavaScript runtime and challenge solver script "
           "distribution installed"
        << none;
    QTest::newRow("only images")
        << "WARNING: Only images are available for download. use --list-formats to see them" << images;
    QTest::newRow("requested format") << "ERROR: [youtube] dQw4w9WgXcQ: Requested format is not available. Use "
                                         "--list-formats for a list of available formats"
                                      << none;
    // The words come from a file name here, and the line starts with "[download]", so a video's
    // title can't raise a false alarm.
    QTest::newRow("title quoting it")
        << "[download] Destination: /v/No supported JavaScript runtime could be found.mp4" << none;
    // The same words as in the row that is recognised, but with neither "WARNING:" nor "ERROR:" in
    // front.
    QTest::newRow("not yt-dlp's word") << "[youtube] xyz: Only images are available for download" << none;
    QTest::newRow("other warning") << "WARNING: [youtube] xyz: nsig extraction failed: You may experience throttling"
                                   << none;
    QTest::newRow("progress") << "[download]  42.7% of 10.00MiB at 1.00MiB/s ETA 00:05" << none;
    QTest::newRow("empty") << "" << none;
}

void TestJsRuntime::runtime_trouble()
{
    QFETCH(QString, line);
    QFETCH(int, trouble);
    // Both sides are compared as int, to match the column.
    QCOMPARE(int(::runtime_trouble(line)), trouble);
}

void TestJsRuntime::fake_tool_says_what_real_one_does_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("query");
    QTest::addColumn<int>("trouble");
    QTest::newRow("no runtime") << "no-runtime" << true << int(RuntimeTrouble::NoRuntime);
    QTest::newRow("signature") << "signature" << true << int(RuntimeTrouble::SolvingFailed);
    QTest::newRow("n challenge") << "n-challenge" << true << int(RuntimeTrouble::SolvingFailed);
    QTest::newRow("solver skipped") << "solver-skipped" << true << int(RuntimeTrouble::SolverScriptsMissing);
    QTest::newRow("only images") << "only-images" << true << int(RuntimeTrouble::OnlyImages);
    // The one row without --dump-json: the warning has to be recognised in a download run as well
    // as in a query.
    QTest::newRow("download run") << "only-images" << false << int(RuntimeTrouble::OnlyImages);
}

void TestJsRuntime::fake_tool_says_what_real_one_does()
{
    QFETCH(QString, kind);
    QFETCH(bool, query);
    QFETCH(int, trouble);
    QTemporaryDir work;
    QStringList arguments{"--no-js-runtimes", "--js-runtimes", "node:/opt/rt/node"};
    if (query)
        arguments << "--dump-json";
    // The "--" ends the options, so the address after it is taken as an address whatever it begins
    // with.
    arguments << "--no-playlist" << "--" << "fake://js-warning/" + kind;
    // Started by a link in `work` (a copy on Windows), where it keeps its files.
#if defined(Q_OS_WIN)
    QVERIFY(QFile::copy(FAKE_YTDLP_PATH, program_file(work.filePath("yt-dlp"))));
#else
    QVERIFY(QFile::link(FAKE_YTDLP_PATH, work.filePath("yt-dlp")));
#endif
    QProcess tool;
    // Warnings and errors go to a different channel than normal output. Merged, they come in one
    // stream, and the two lines can be checked by position.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program_file(work.filePath("yt-dlp")), arguments);
    // False when the tool could not be started as well as when it is still running after 10 s.
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 1);

    // The output ends with a line end, which would otherwise add an empty last entry and spoil the
    // count of two.
    const QStringList lines = QString::fromUtf8(tool.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(int(::runtime_trouble(lines.at(0))), trouble);
    QVERIFY(lines.at(1).startsWith("ERROR: [youtube] xyz: Requested format is not available"));
    // Shows that the tool received the arguments unchanged, and by the file's name that it took
    // the run for the intended kind.
    QCOMPARE(read_lines(work.filePath(query ? "query-args.txt" : "download-args.txt")), arguments);
}

void TestJsRuntime::ytdlp_version_is_asked_once()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    const QString ytdlp = program_file(dir.filePath("yt-dlp"));
    QVERIFY(place_stand_in(ytdlp, "echo asked >> \"${0%/*}/asked.txt\"\ncat \"${0%/*}/version.txt\"\n",
                           {"mark asked asked.txt", "say-file version.txt"}));
    QFile version(dir.filePath("version.txt"));
    QVERIFY(version.open(QIODevice::WriteOnly));
    version.write("2023.03.04\n");
    version.close();

    // The line end the tool prints is not part of the version.
    QCOMPARE(tool_version_for(ytdlp), QString("2023.03.04"));
    QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    version.write("2026.12.01\n");
    version.close();
    // Run again, the tool would now say 2026.12.01. The old version coming back shows that the
    // first answer was kept, and the single line in asked.txt confirms it.
    QCOMPARE(tool_version_for(ytdlp), QString("2023.03.04"));
    QCOMPARE(read_lines(dir.filePath("asked.txt")), QStringList{"asked"});

    // An update puts a new file in its place: that one is asked afresh.
    QVERIFY(place_stand_in(program_file(dir.filePath("yt-dlp.new")), "echo asked >> \"${0%/*}/asked.txt\"\necho 2026.12.02\n",
                           {"mark asked asked.txt", "say 2026.12.02"}));
    // QFile::rename refuses to replace an existing file, so the old tool is removed first.
    QFile::remove(ytdlp);
    QVERIFY(QFile::rename(program_file(dir.filePath("yt-dlp.new")), ytdlp));
#if defined(Q_OS_WIN)
    // The recipe lies beside the program under a matching name and has to move along with it, or
    // the new tool would act on the old recipe.
    QFile::remove(dir.filePath("yt-dlp.recipe"));
    QVERIFY(QFile::rename(dir.filePath("yt-dlp.new.recipe"), dir.filePath("yt-dlp.recipe")));
#endif
    QCOMPARE(tool_version_for(ytdlp), QString("2026.12.02"));
    // Exactly one more run: the new file was asked once, and the old one not again.
    QCOMPARE(read_lines(dir.filePath("asked.txt")), (QStringList{"asked", "asked"}));
}

void TestJsRuntime::ytdlp_version_probe_fills_the_same_answer()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    const QString ytdlp = program_file(dir.filePath("yt-dlp"));
    QVERIFY(place_stand_in(ytdlp, "echo asked >> \"${0%/*}/asked.txt\"\necho 2025.11.12\n",
                           {"mark asked asked.txt", "say 2025.11.12"}));
    {
        const ToolVersionProbe probe(ytdlp);
        // Waits for the answer before the probe goes at the end of the block, since an abandoned
        // probe ends its tool without one.
        QCOMPARE(probe.get(), QString("2025.11.12"));
    }
    QCOMPARE(tool_version_for(ytdlp), QString("2025.11.12"));
    // A single line means that tool_version_for used what the probe had learned and did not start
    // the tool a second time.
    QCOMPARE(read_lines(dir.filePath("asked.txt")), QStringList{"asked"});
}

void TestJsRuntime::silent_ytdlp_has_no_version_and_no_hint()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    const QString ytdlp = program_file(dir.filePath("yt-dlp"));
    // It prints a perfectly good version but ends with status 1, so the answer is not accepted.
    QVERIFY(place_stand_in(ytdlp, "echo 2023.03.04\nexit 1\n", {"say 2023.03.04", "exit 1"}));
    QCOMPARE(tool_version_for(ytdlp), QString());
    // With no version there is nothing to compare with the given day, so no hint about an old
    // release appears.
    QCOMPARE(stale_release(tool_version_for(ytdlp), QDate(2026, 12, 16)), QString());

    // No answer is not kept: one that answers later is heard.
    const QString late = program_file(dir.filePath("late"));
    QVERIFY(place_stand_in(late, "cat \"${0%/*}/version.txt\"\n", {"say-file version.txt"}));
    // version.txt doesn't exist yet, so cat prints no version and fails.
    QCOMPARE(tool_version_for(late), QString());
    QFile version(dir.filePath("version.txt"));
    QVERIFY(version.open(QIODevice::WriteOnly));
    version.write("2023.03.04\n");
    version.close();
    // The tool's file is the same as before, so an answer now can only come from asking it again.
    QCOMPARE(tool_version_for(late), QString("2023.03.04"));
}

void TestJsRuntime::abandoned_version_probe_ends_its_tool_at_once()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(place_hanging_runtime(dir, "yt-dlp"));
    std::shared_future<QString> answer;
    QElapsedTimer closing;
    {
        const ToolVersionProbe probe(program_file(dir.filePath("yt-dlp")));
        answer = probe.future();
        // The tool must really be running and have its child before it is abandoned; otherwise the
        // time measured below would prove nothing.
        QTRY_VERIFY(read_pid(dir.filePath("sleeper.pid")) > 0);
        // Started as the last step of the block, so what is measured is the probe's destructor and
        // not the start of the tool.
        closing.start();
    }
    // A tool has 10 s to answer; the probe's owner did not wait for that.
    QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed()) + " ms"));
    // The future stays valid without its probe and holds an empty version, so a job waiting on it
    // is released instead of blocked.
    QCOMPARE(answer.get(), QString());
    QTRY_VERIFY(!process_alive(read_pid(dir.filePath("shell.pid"))));
    // The tool's child must end too, as for a runtime that is abandoned.
    QTRY_VERIFY(!process_alive(read_pid(dir.filePath("sleeper.pid"))));
}

// Sets up a QCoreApplication without a GUI, so the tests also run where there is no display. The
// moc file has to be included here because the class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestJsRuntime)
#include "tst_js_runtime.moc"
