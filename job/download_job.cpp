#include "job/download_job.h"

#include "job/command_lines.h"
#include "job/free_name.h"
#include "job/job_updates.h"
#include "job/tool_output.h"
#include "job/tool_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>

namespace {

std::atomic<int> worker_count{0};

constexpr int frame_ms = 16;

const QString required_file_message = QStringLiteral(
    "Error: Required file not found. Make sure yt-dlp.exe, ffmpeg.exe, and ffprobe.exe are in "
    "the same directory.");

// A job that ends with its reason on the status line.
struct JobFailure {
    QString reason;
};

void start_tool(QProcess& process, const QString& tool_path, const QStringList& arguments)
{
    if (!QFileInfo::exists(tool_path))
        throw JobFailure{required_file_message};
    prepare_tool_process(process, tool_path, arguments);
    process.start();
    if (!process.waitForStarted(-1)) {
        if (!QFileInfo::exists(tool_path))
            throw JobFailure{required_file_message};
        throw JobFailure{QStringLiteral("An error occurred: ") + process.errorString()};
    }
}

bool exited_cleanly(const QProcess& process)
{
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The worker's side of a job: everything here runs on the worker thread and
// reaches the listener only through the reporter.
class JobWorker {
public:
    JobWorker(const JobInputs& inputs, const QString& tool_path, ProcessSlot& download_process,
              JobReporter& reporter)
        : inputs(inputs), tool_path(tool_path), download_process(download_process), reporter(reporter)
    {
    }

    void run();

private:
    QString query_file_name();
    void run_download(const QStringList& arguments);
    void report_output_lines(const QStringList& lines);

    const JobInputs& inputs;
    const QString& tool_path;
    ProcessSlot& download_process;
    JobReporter& reporter;
};

void JobWorker::run()
{
    try {
        reporter.post_status(QStringLiteral("Determining filename..."));
        const QString name = free_file_name(inputs.download_path, query_file_name());
        const QString output_path = QDir::toNativeSeparators(QDir(inputs.download_path).filePath(name));
        run_download(download_arguments(inputs.url, inputs.quality, output_path));
    } catch (const JobFailure& failure) {
        reporter.post_state(JobState::Failed);
        reporter.post_status(failure.reason, QStringLiteral("red"));
    } catch (const std::exception& error) {
        reporter.post_state(JobState::Failed);
        reporter.post_status(QStringLiteral("An error occurred: ") + QString::fromLocal8Bit(error.what()),
                             QStringLiteral("red"));
    }
}

// Asks the tool which name the download will get, in the download's own
// format, so that the free-name check looks at the file that will be written.
QString JobWorker::query_file_name()
{
    QProcess process;
    start_tool(process, tool_path, filename_query_arguments(inputs.url, inputs.quality));
    process.waitForFinished(-1);
    if (!exited_cleanly(process)) {
        const QString error_output = decode_tool_output(process.readAllStandardError());
        throw JobFailure{QStringLiteral("Error getting filename: ") + error_output.trimmed()};
    }
    const QString reported = decode_tool_output(process.readAllStandardOutput()).trimmed();
    return final_file_name(reported, inputs.quality);
}

void JobWorker::report_output_lines(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (is_marker_line(line))
            reporter.post_status(line.trimmed());
        if (const std::optional<double> percentage = progress_percentage(line))
            reporter.post_progress(*percentage);
    }
}

void JobWorker::run_download(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    start_tool(process, tool_path, arguments);
    const auto running = std::make_shared<RunningTool>(process.processId());
    download_process.set(running);

    try {
        ToolOutputReader reader;
        while (process.waitForReadyRead(-1))
            report_output_lines(reader.feed(process.readAll()));
        report_output_lines(reader.feed(process.readAll()));
        report_output_lines(reader.finish());
        process.waitForFinished(-1);
    } catch (...) {
        // Never leave the tool (and its ffmpeg) writing behind a failed job.
        running->terminate();
        running->mark_finished();
        throw;
    }
    running->mark_finished();

    if (exited_cleanly(process))
        reporter.post_state(JobState::Completed);
    else if (download_process.holds(running.get()))
        reporter.post_state(JobState::Failed);
    // Otherwise the job was cancelled and Canceled stands.
}

} // namespace

DownloadJob::DownloadJob(JobInputs inputs, QString tool_path, QObject* parent)
    : QObject(parent)
    , inputs(std::move(inputs))
    , tool_path(std::move(tool_path))
    , download_process(std::make_shared<ProcessSlot>())
    , updates(std::make_shared<UpdateQueue>())
{
}

// The worker goes on without us; it reports into a queue nobody drains.
DownloadJob::~DownloadJob() = default;

int DownloadJob::running_workers()
{
    return worker_count.load();
}

void DownloadJob::start()
{
    auto* reporter = new JobReporter(updates);
    // Updates are applied at most once a frame: the listener still hears
    // every line, but the window is not repainted for each one, which would
    // take CPU time from the tool on a small machine.
    connect(reporter, &JobReporter::updates_ready, this, [this] { schedule_updates(frame_ms); },
            Qt::QueuedConnection);

    ++worker_count;
    // QString is implicitly shared with an atomic count, so the worker's
    // copies of the inputs are safe to use and drop on its own thread.
    QThread* thread = QThread::create([inputs = inputs, tool_path = tool_path, slot = download_process, reporter] {
        JobWorker(inputs, tool_path, *slot, *reporter).run();
        reporter->post_finished();
        delete reporter;
        --worker_count;
    });
    reporter->moveToThread(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    download_thread = thread;
    thread->start();
}

bool DownloadJob::cancel()
{
    if (!download_process->cancel_running())
        return false;
    // The cancelled job falls silent at once: whatever its tool still prints
    // while it ends is never heard.
    cancelled = true;
    QMetaObject::invokeMethod(this, [this] { emit state_changed(JobState::Canceled); }, Qt::QueuedConnection);
    return true;
}

void DownloadJob::apply_updates()
{
    // Every update is handed on, but the event loop gets a turn at least
    // every few milliseconds, so the listener keeps painting and answering.
    constexpr qint64 slice_ms = 8;
    QElapsedTimer slice;
    slice.start();
    while (const std::optional<JobUpdate> update = updates->take()) {
        if (cancelled)
            continue;
        switch (update->kind) {
        case JobUpdate::Kind::Status:
            emit status_changed(update->text, update->color);
            break;
        case JobUpdate::Kind::Progress:
            emit progress_changed(update->percentage);
            break;
        case JobUpdate::Kind::State:
            emit state_changed(update->state);
            break;
        case JobUpdate::Kind::Finished:
            emit finished();
            break;
        }
        if (slice.elapsed() >= slice_ms) {
            schedule_updates(0);
            return;
        }
    }
}

void DownloadJob::schedule_updates(int delay_ms)
{
    QTimer::singleShot(delay_ms, this, &DownloadJob::apply_updates);
}
