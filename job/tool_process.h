#pragma once

#include <QProcess>
#include <QString>

#include <atomic>

// Sets up a run of a tool: started directly from its argument list (never
// through a shell), in the tool's own directory, without a console window on
// Windows, and as the leader of a process group of its own, so that ending it
// also ends the ffmpeg it may have started.
void prepare_tool_process(QProcess& process, const QString& tool_path, const QStringList& arguments);

// What the window keeps of a running download: enough to end it from another
// thread than the one that started it. The worker marks it finished once it
// has seen the process exit.
class RunningTool {
public:
    explicit RunningTool(qint64 pid);

    bool is_running() const { return !finished.load(); }
    void mark_finished() { finished.store(true); }

    // Ends the tool and every process it started: SIGTERM to its process
    // group on POSIX; on Windows the whole tree is ended at once.
    void terminate() const;

private:
    qint64 pid;
    std::atomic<bool> finished{false};
};
