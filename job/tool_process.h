// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// Sets up a run of a tool: started directly from its argument list (never
// through a shell), in the program's own working folder
// (tools_working_directory()), with a PATH of absolute entries only, without
// a console window on Windows, and as the leader of a process group of its
// own, so that ending it also ends the ffmpeg it may have started. On
// Windows a Python tool is told to write UTF-8, which is how the program
// reads every tool's output (tool_output.h).
//
// Not in the folder the program was started from, nor in the tool's own:
// yt-dlp reads a yt-dlp.conf from its working folder, and whoever could put
// one there would choose its options (an --exec among them).
void prepare_tool_process(QProcess& process, const QString& tool_path, const QStringList& arguments);

// The folder every tool runs in: $XDG_RUNTIME_DIR/quarn-downloader/work,
// made and checked by check_own_folder(). Empty when it cannot be had or is
// not safe, and then `refusal` says why; prepare_tool_process() then uses
// the root folder, which only root can write, and a download refuses to
// start (DownloadJob).
QString tools_working_directory(QString* refusal = nullptr);

// The absolute entries of PATH, in order. An empty or relative entry would
// mean whatever folder the program happens to be in, so no program is ever
// looked for there.
QStringList absolute_search_path();

// The program `name` as the first absolute entry of PATH holds it (an
// executable file, links followed); empty when none does. Every program
// this one starts by name is looked for here, never by
// QStandardPaths::findExecutable or QProcess, which also search relative
// entries.
QString program_on_path(const QString& name);

// A short question to a tool, one that only its file decides, such as
// --version.
struct ToolQuestion {
    QStringList arguments;
    // A tool that has not answered by then is ended, with whatever it started.
    std::chrono::milliseconds limit{5000};
    // Its error output read as one with its output, as yt-dlp reads a
    // JavaScript runtime's; else the error output is thrown away.
    bool with_error_output = false;
};

struct ToolReply {
    QByteArray head; // the start of what it printed; enough for a version, the rest is never read
    int exit_code = 0;
};

// Asks the tool at `tool_path`, which gets no input. Waits in short slices
// and looks at `abandoned` between them, so that whoever gives up on the
// answer (a window that closes) never waits for a tool that hangs: the tool
// is then ended with its whole process group, as it is at the limit. Nothing
// when the tool did not start, did not end by itself, or crashed.
std::optional<ToolReply> ask_tool(const QString& tool_path, const ToolQuestion& question,
                                  const std::atomic<bool>& abandoned);

// How a run of a tool stands to the program's own life.
struct ToolLife {
    // Descriptors (on Windows: handles) of ours that the tool keeps open for
    // as long as it runs (WriterHold::handle()); every other one of ours is
    // closed in it. A -1, a hold that could not be had, is passed over.
    QList<qintptr> kept_open{};
    // A download: it goes on when the program ends, and writes its file to
    // the end. Anything else ends with the program where the system can see
    // to it (on Windows, its job ends every process in it once the program
    // is gone).
    bool outlives_program = false;
};

// What the window keeps of a running tool: enough to end it, with
// everything it started, from another thread than the one that started it.
// The worker marks it finished once it has seen the process exit.
//
// On Windows the tool runs in a Job Object of its own; whatever the tool
// starts is born in it too. Unless the run outlives the program, the job is
// made to end every process in it once its last handle is closed
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), which the program's end does. The
// job is closed exactly once, by whichever comes first: terminate(),
// mark_finished() (what the tool left running is ended with it) or the
// destructor. While the program runs, nothing a tool started outlives its
// RunningTool.
class RunningTool {
public:
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // Stands for a tool about to be started, so that Cancel can end a job
    // that is still getting ready; ending it ends nothing.
    static std::shared_ptr<RunningTool> not_started();

    bool is_running() const { return !finished.load(); }
    void mark_finished();

    // Ends the tool and every process it started: SIGTERM to its process
    // group on POSIX; on Windows its job is ended and closed.
    void terminate();

private:
    friend std::shared_ptr<RunningTool> start_tool_process(QProcess& process, const ToolLife& life);
    explicit RunningTool(qint64 pid);

    // Each system's own hold on the tool (its job on Windows), defined in
    // tool_process_posix.cpp or tool_process_win.cpp.
    struct Platform;

    qint64 pid;
    std::atomic<bool> finished{false};
    std::unique_ptr<Platform> platform;
};

// Starts a process that prepare_tool_process() set up, and hands back what
// ends it. On Windows the process is created suspended, put in its job and
// only then let run. Never null: when the start failed (process.state() and
// error() say so), the tool is already finished.
std::shared_ptr<RunningTool> start_tool_process(QProcess& process, const ToolLife& life = {});

// The running tool of a job, shared by its worker (which puts it in) and
// whoever cancels the job (which takes it out and ends it), under a lock of
// its own that is never held while waiting for the tool.
class ProcessSlot {
public:
    void set(std::shared_ptr<RunningTool> process);
    // Clears the slot and ends what it held, if that is still running.
    // Returns whether anything was ended.
    bool cancel_running();
    bool holds(const RunningTool* process) const;
    // Clears the slot if it still holds `process`; false when someone
    // cancelled it first.
    bool withdraw(const RunningTool* process);

private:
    mutable std::mutex lock;
    std::shared_ptr<RunningTool> process;
};

// Called last, once everything of the program's own is cleaned up: on
// Windows it ends the process here with `status`, skipping the DLLs' own
// detaching, which has nothing left to do for us and must never keep a
// closed program waiting. Elsewhere it returns, and the caller returns
// `status` from main().
void end_process_after_cleanup(int status);
