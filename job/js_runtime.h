// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// YouTube makes yt-dlp (2025.11.12 and newer) solve JavaScript challenges
// with an outside runtime. yt-dlp looks for one on PATH only, and a program
// started from the desktop menu often has a PATH without ~/.deno/bin or
// ~/.local/bin, so YouTube then offers images only and the download fails
// with "Requested format is not available". So we look for a runtime
// ourselves and name it to yt-dlp by its absolute path.
//
//   The window starts a JsRuntimeProbe (and a ToolVersionProbe for yt-dlp,
//   job/tool_version.h) once it shows. What each candidate answered is kept
//   (job/tool_answers.h), so a later start looks at the same folders but
//   asks only a file that is new or changed. A job's worker thread waits for
//   both answers, then puts js_runtime_arguments(runtime, yt-dlp's version)
//   in front of yt-dlp's other arguments. While the tool runs, runtime_trouble
//   picks out of its output the lines that say the runtime did not serve.

#include "job/background_answer.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <optional>

struct JsRuntime {
    QString name;    // yt-dlp's name for it: "deno", "node" or "quickjs" (also for quickjs-ng)
    QString path;    // absolute
    QString version; // as the runtime printed it: "2.3.1", "22.1.0", "2024-01-13", "0.10.1"

    bool operator==(const JsRuntime&) const = default;
};

// The programs we look for, in the order we prefer them.
enum class RuntimeKind { Deno, Node, QuickJs };

// What makes the runtime name its version: "--version"; for QuickJS, which
// has no such option, "--help", whose first line names it (and which ends
// with exit status 1).
QStringList version_query_arguments(RuntimeKind kind);

// The runtime at `path`, if `answer` (what it printed for
// version_query_arguments) names a version yt-dlp accepts: deno 2.3.0,
// node 22.0.0, QuickJS 2023-12-09 or newer, or any quickjs-ng. Read as
// yt-dlp reads it, so that we never hand it a runtime it would refuse.
std::optional<JsRuntime> accepted_runtime(RuntimeKind kind, const QString& path, const QString& answer);

// Where to look, in this order for each kind of runtime. On Linux: the
// program's own copy in `tools_dir`, then ~/.deno/bin (deno only),
// ~/.local/bin, and the absolute directories of PATH. On Windows, where
// runtimes are not installed into the home folder and the package puts
// deno.exe beside the program: `tools_dir`, then `program_dir`, and the
// absolute folders of PATH. Each system's order is in its own file
// (js_runtime_posix.cpp, js_runtime_win.cpp).
struct RuntimeSearch {
    QString tools_dir;
    QString home_dir;
    QStringList path_dirs;
    // A runtime that has not answered by then is ended, with whatever it
    // started, and passed over.
    std::chrono::milliseconds answer_limit{5000};
    // Where the candidates' answers are kept across program runs
    // (job/tool_answers.h), so that only a file that is new or changed is
    // asked; empty: kept for this run only.
    QString answers_folder = QString();
    // The folder the program finds its other tools in (resource_directory()),
    // searched on Windows only.
    QString program_dir = QString();
};

// The search for this user: the real home folder, the resource directory
// and PATH, with the answers kept in the user's cache folder.
RuntimeSearch runtime_search_for_user(const QString& tools_dir);

// The first accepted deno anywhere, else the first node, else the first
// QuickJS. Blocks while candidates not asked before answer: call it off the
// UI thread. Returns early, with nothing, once `abandoned` is set, having
// ended the runtime it was asking.
std::optional<JsRuntime> find_js_runtime(const RuntimeSearch& where);
std::optional<JsRuntime> find_js_runtime(const RuntimeSearch& where, const std::atomic<bool>& abandoned);

// find_js_runtime on a thread of its own, started at once. get() waits for
// the answer; future() lets a job's worker wait for it.
class JsRuntimeProbe : public BackgroundAnswer<std::optional<JsRuntime>> {
public:
    explicit JsRuntimeProbe(RuntimeSearch where);
};

// What to put in front of yt-dlp's arguments: "--js-runtimes NAME:PATH",
// after "--no-js-runtimes" for any runtime but deno. Nothing without a
// runtime, or for a yt-dlp (`ytdlp_version`, as it printed it) older than
// 2025.11.12 or of unknown age: those stop at an option they do not know.
QStringList js_runtime_arguments(const std::optional<JsRuntime>& runtime, const QString& ytdlp_version);

// What a line of yt-dlp's output says about solving YouTube's challenges.
enum class RuntimeTrouble {
    None,
    NoRuntime,            // no runtime found, or only one too old
    SolvingFailed,        // a runtime ran, but a challenge was not solved
    SolverScriptsMissing, // yt-dlp lacks the scripts the runtime would run
    OnlyImages,           // what follows both: YouTube offered only images
};

// Cheap enough for every line of output: anything but a warning or an error
// line is passed over at its first characters.
RuntimeTrouble runtime_trouble(QStringView line);
