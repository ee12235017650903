// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/js_runtime.h"

#include "job/js_runtime_p.h"
#include "job/resource_path.h"
#include "job/tool_answers.h"
#include "job/tool_output.h"
#include "job/tool_process.h"
#include "job/tool_version.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// yt-dlp's reading of a version: the parts between "." and "-", a part that
// is not a number counting as -1. So "2024-01-13" is 2024.1.13 and a deno
// canary "2.3.0+1a2b3c" is 2.3.-1, older than 2.3.0.
QList<int> version_parts(QStringView version)
{
    QList<int> parts;
    for (const QStringView part : version.tokenize(u'.')) {
        for (const QStringView piece : part.tokenize(u'-')) {
            bool number = false;
            const int value = piece.toInt(&number);
            parts << (number && value >= 0 ? value : -1);
        }
    }
    return parts;
}

bool at_least(const QList<int>& version, const QList<int>& minimum)
{
    return !std::lexicographical_compare(version.cbegin(), version.cend(), minimum.cbegin(), minimum.cend());
}

// The runtime's first words, as yt-dlp matches them: "deno 2.3.1 (stable,
// ...)", "v22.1.0", "QuickJS version 2024-01-13", "QuickJS-ng version 0.10.1".
const QRegularExpression& answer_pattern(RuntimeKind kind)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(^deno (?<version>\S+))")),
        QRegularExpression(QStringLiteral(R"(^v(?<version>\S+))")),
        QRegularExpression(QStringLiteral(R"(^QuickJS(?<ng>-ng)?\s+version\s+(?<version>\S+))")),
    };
    return patterns[int(kind)];
}

bool version_accepted(RuntimeKind kind, const QList<int>& version, bool quickjs_ng)
{
    switch (kind) {
    case RuntimeKind::Deno:
        return at_least(version, {2, 3, 0});
    case RuntimeKind::Node:
        return at_least(version, {22, 0, 0});
    case RuntimeKind::QuickJs:
        // quickjs-ng counts 0.x.y, not dates, and yt-dlp takes any of them.
        return quickjs_ng ? version > QList<int>{0} : at_least(version, {2023, 12, 9});
    }
    return false;
}

QString yt_dlp_name(RuntimeKind kind)
{
    static const QString names[] = {QStringLiteral("deno"), QStringLiteral("node"), QStringLiteral("quickjs")};
    return names[int(kind)];
}

QStringList candidate_paths(RuntimeKind kind, const RuntimeSearch& where)
{
    QStringList paths;
    for (const QString& dir : runtime_folders(kind, where)) {
        // A relative PATH entry would mean whatever folder we happen to be in.
        if (!dir.isEmpty() && QDir::isAbsolutePath(dir))
            paths << QDir::cleanPath(QDir(dir).filePath(runtime_file_name(kind)));
    }
    paths.removeDuplicates();
    return paths;
}

// What the runtime prints for version_query_arguments, with its error
// output, as yt-dlp reads it.
std::optional<ToolAnswer> ask_runtime(const QString& path, RuntimeKind kind, const RuntimeSearch& where,
                                      const std::atomic<bool>& abandoned)
{
    const std::optional<ToolReply> reply
        = ask_tool(path, ToolQuestion{version_query_arguments(kind), where.answer_limit, true}, abandoned);
    if (!reply)
        return std::nullopt;
    return ToolAnswer{decode_tool_output(reply->head), reply->exit_code == 0};
}

std::optional<JsRuntime> first_accepted(RuntimeKind kind, const RuntimeSearch& where,
                                        const std::atomic<bool>& abandoned)
{
    QSet<QString> asked; // a folder on PATH twice, or a link to one asked already
    ToolAnswers& answers = ToolAnswers::in_folder(where.answers_folder);
    for (const QString& path : candidate_paths(kind, where)) {
        if (abandoned.load())
            return std::nullopt;
        // isFile() follows links: a directory or a link to nowhere is no candidate.
        const QFileInfo file(path);
        if (!file.isFile() || !file.isExecutable() || asked.contains(file.canonicalFilePath()))
            continue;
        asked.insert(file.canonicalFilePath());
        // What the same file said at an earlier start is its answer still.
        const std::optional<ToolAnswer> answer = answers.answer(
            path, version_query_arguments(kind), [&] { return ask_runtime(path, kind, where, abandoned); });
        // yt-dlp, too, ignores the exit status of QuickJS's --help alone.
        if (!answer || (!answer->succeeded && kind != RuntimeKind::QuickJs))
            continue;
        if (std::optional<JsRuntime> runtime = accepted_runtime(kind, path, answer->text))
            return runtime;
    }
    return std::nullopt;
}

} // namespace

QStringList version_query_arguments(RuntimeKind kind)
{
    if (kind == RuntimeKind::QuickJs)
        return {QStringLiteral("--help")};
    return {QStringLiteral("--version")};
}

std::optional<JsRuntime> accepted_runtime(RuntimeKind kind, const QString& path, const QString& answer)
{
    const QRegularExpressionMatch match = answer_pattern(kind).match(answer);
    if (!match.hasMatch())
        return std::nullopt;
    const QString version = match.captured(u"version");
    const bool quickjs_ng = match.hasCaptured(u"ng");
    if (!version_accepted(kind, version_parts(version), quickjs_ng))
        return std::nullopt;
    return JsRuntime{yt_dlp_name(kind), path, version};
}

RuntimeSearch runtime_search_for_user(const QString& tools_dir)
{
    RuntimeSearch where{tools_dir, QDir::homePath(), {}};
    where.answers_folder = tool_answers_folder();
    where.program_dir = resource_directory();
    const QString path = qEnvironmentVariable("PATH");
    for (const QString& dir : path.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        where.path_dirs << dir;
    return where;
}

std::optional<JsRuntime> find_js_runtime(const RuntimeSearch& where)
{
    const std::atomic<bool> never{false};
    return find_js_runtime(where, never);
}

std::optional<JsRuntime> find_js_runtime(const RuntimeSearch& where, const std::atomic<bool>& abandoned)
{
    for (const RuntimeKind kind : {RuntimeKind::Deno, RuntimeKind::Node, RuntimeKind::QuickJs}) {
        if (std::optional<JsRuntime> runtime = first_accepted(kind, where, abandoned))
            return runtime;
    }
    return std::nullopt;
}

JsRuntimeProbe::JsRuntimeProbe(RuntimeSearch where)
    : BackgroundAnswer([where = std::move(where)](const std::atomic<bool>& abandoned) {
        return find_js_runtime(where, abandoned);
    })
{
}

QStringList js_runtime_arguments(const std::optional<JsRuntime>& runtime, const QString& ytdlp_version)
{
    static const QDate first_with_runtimes(2025, 11, 12);
    const std::optional<QDate> released = release_date(ytdlp_version);
    if (!runtime || !QDir::isAbsolutePath(runtime->path) || !released || *released < first_with_runtimes)
        return {};
    const QStringList chosen{QStringLiteral("--js-runtimes"), runtime->name + u':' + runtime->path};
    // deno is on by default, so naming it only gives its path. Any other is
    // added after the defaults, and yt-dlp would try a deno on PATH first,
    // one we may have passed over as too old: clear the defaults.
    if (runtime->name == QStringLiteral("deno"))
        return chosen;
    return QStringList{QStringLiteral("--no-js-runtimes")} + chosen;
}

RuntimeTrouble runtime_trouble(QStringView line)
{
    // Titles and progress may quote anything; yt-dlp's own word starts its line.
    if (!line.startsWith(u"WARNING:") && !line.startsWith(u"ERROR:"))
        return RuntimeTrouble::None;
    if (line.contains(u"No supported JavaScript runtime could be found"))
        return RuntimeTrouble::NoRuntime;
    // "Signature solving failed", "n challenge solving failed".
    if (line.contains(u"Signature solving failed") || line.contains(u"challenge solving failed"))
        return RuntimeTrouble::SolvingFailed;
    // "... challenge solver script (deno) was skipped", or with the NPM
    // package "... were skipped".
    const qsizetype script = line.indexOf(u"challenge solver script");
    if (script >= 0 && line.indexOf(u"skipped", script) >= 0)
        return RuntimeTrouble::SolverScriptsMissing;
    if (line.contains(u"Only images are available for download"))
        return RuntimeTrouble::OnlyImages;
    return RuntimeTrouble::None;
}
