// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/job_fixture.h"

#include "job/download_job.h"
#include "job/resource_path.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>

#include <unistd.h>

// Gives a job test its own folder, environment and working directory, and the means to observe
// what a job does. The constructor points the XDG variables into the temporary directory and fills
// it before making it current, so relative lookups land there. Tests can then attach a JobRecorder
// before starting a job, and call wait_for_workers before the fixture goes away.
ResourceDirectory::ResourceDirectory(Tool tool)
    : previous_directory(QDir::currentPath())
{
    data_home.set(QFile::encodeName(file(QStringLiteral("data"))));
    cache_home.set(QFile::encodeName(file(QStringLiteral("cache"))));
    // The XDG rules want the runtime directory open to its owner alone.
    QDir().mkdir(file(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    runtime_dir.set(QFile::encodeName(file(QStringLiteral("runtime"))));
    // The tools under the names the program looks for. A copy on Windows,
    // where a link would be a shortcut, not a program.
    if (tool == Tool::Fake) {
#ifdef Q_OS_WIN
        // The parameter hides the method of the same name, hence this->.
        QFile::copy(QStringLiteral(FAKE_YTDLP_PATH), this->tool());
#else
        QFile::link(QStringLiteral(FAKE_YTDLP_PATH), this->tool());
#endif
    }
    // Skips the first name, the downloader's: touching it would create a tool under Tool::Missing,
    // and under Tool::Fake would truncate the linked program.
    for (const QString& name : required_files().mid(1))
        touch(name);
    QDir(path()).mkdir(QStringLiteral("target"));
    QDir::setCurrent(path());
}

ResourceDirectory::~ResourceDirectory()
{
    // Runs before the members are destroyed, so the process has left the temporary directory when
    // it is removed.
    QDir::setCurrent(previous_directory);
}

QString ResourceDirectory::file(const QString& name) const
{
    return directory.filePath(name);
}

QString ResourceDirectory::tool() const
{
    return file(downloader_tool_name());
}

QString ResourceDirectory::target_folder() const
{
    return file(QStringLiteral("target"));
}

void ResourceDirectory::touch(const QString& name) const
{
    QFile out(file(name));
    out.open(QIODevice::WriteOnly);
}

QStringList read_lines(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // "a\nb\n" splits into "a", "b" and "", and the last is dropped; blank lines in between stay.
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString capture_stdout(const std::function<void()>& action)
{
    QTemporaryFile capture;
    capture.open();
    // Earlier buffered text must go to the real output, not into the capture.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    action();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

bool wait_for_workers(int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    // qWait keeps the event loop running, so queued signals still arrive.
    while (DownloadJob::running_workers() > 0 && !deadline.hasExpired())
        QTest::qWait(10);
    return DownloadJob::running_workers() == 0;
}

JobRecorder::JobRecorder(DownloadJob& job)
{
    connect(&job, &DownloadJob::status_changed, this, [this](const QString& text) { statuses << text; });
    connect(&job, &DownloadJob::progress_changed, this, [this](double value) { progress << value; });
    connect(&job, &DownloadJob::ended, this, [this](const JobOutcome& ended) {
        states << state_name(ended.state);
        // Also kept among the texts, so a test can check that the end came after them.
        statuses << "state: " + state_name(ended.state);
        outcome = ended;
        done = true;
    });
}
