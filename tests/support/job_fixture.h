// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "job/download_job.h"
#include "support/scoped_environment.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A resource directory of its own for one test, made the working directory
// while the fixture lives: the fake yt-dlp (or nothing) and empty stand-ins
// for ffmpeg and ffprobe, named as on the system (.exe on Windows), plus a
// target folder. XDG_DATA_HOME and
// XDG_RUNTIME_DIR and XDG_CACHE_HOME point into it meanwhile, so the
// program's own tools folder is the test's, empty, and never the user's, and
// so are the folder the tools run in, the job's private files and what the
// tools answered.
class ResourceDirectory {
public:
    enum class Tool { Fake, Missing };
    explicit ResourceDirectory(Tool tool = Tool::Fake);
    ~ResourceDirectory();

    QString path() const { return directory.path(); }
    QString file(const QString& name) const;
    QString target_folder() const;
    // yt-dlp, or yt-dlp.exe on Windows.
    QString tool() const;
    void touch(const QString& name) const;

private:
    QTemporaryDir directory;
    QString previous_directory;
    ScopedEnvironment data_home{"XDG_DATA_HOME"};
    ScopedEnvironment runtime_dir{"XDG_RUNTIME_DIR"};
    ScopedEnvironment cache_home{"XDG_CACHE_HOME"};
};

// Reads a file written by the fake tool, one line per entry.
QStringList read_lines(const QString& path);

// Everything the process wrote to its standard output while `action` ran.
QString capture_stdout(const std::function<void()>& action);

// Blocks until every download worker has ended, so no worker outlives its test.
bool wait_for_workers(int timeout_ms = 10000);

// Everything a job said, in the order it arrived.
class JobRecorder : public QObject {
public:
    explicit JobRecorder(DownloadJob& job);
    QString last_status() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    bool ended() const { return !states.isEmpty(); }

    QStringList statuses; // status texts, and the end as "state: NAME"
    QList<double> progress;
    QStringList states;   // the state of every outcome: one, once it ended
    JobOutcome outcome;   // the last outcome
    bool done = false;    // the job has said its last word
};

