#include "job/download_job.h"

#include "app/resource_path.h"
#include "job/command_lines.h"
#include "job/free_name.h"
#include "job/tool_output.h"
#include "ui/quarn_downloader_app.h"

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

// Asks the tool which name the download will get, in the download's own
// format, so that the free-name check looks at the file that will be written.
QString query_file_name(const QString& tool_path, const JobInputs& inputs)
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

void report_output_lines(const QStringList& lines, JobReporter& reporter)
{
    for (const QString& line : lines) {
        if (is_marker_line(line))
            reporter.post_status(line.trimmed());
        if (const std::optional<double> percentage = progress_percentage(line))
            reporter.post_progress(*percentage);
    }
}

void run_download(const QString& tool_path, const QStringList& arguments,
                  ProcessSlot& download_process, JobReporter& reporter)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    start_tool(process, tool_path, arguments);
    const auto running = std::make_shared<RunningTool>(process.processId());
    download_process.set(running);

    try {
        ToolOutputReader reader;
        while (process.waitForReadyRead(-1))
            report_output_lines(reader.feed(process.readAll()), reporter);
        report_output_lines(reader.feed(process.readAll()), reporter);
        report_output_lines(reader.finish(), reporter);
        process.waitForFinished(-1);
    } catch (...) {
        // Never leave the tool (and its ffmpeg) writing behind a failed job.
        running->terminate();
        running->mark_finished();
        throw;
    }
    running->mark_finished();

    if (exited_cleanly(process))
        reporter.post_state(QStringLiteral("completed"));
    else if (download_process.holds(running.get()))
        reporter.post_state(QStringLiteral("failed"));
    // Otherwise the job was cancelled and "canceled" stands.
}

} // namespace

void ProcessSlot::set(std::shared_ptr<RunningTool> new_process)
{
    const std::lock_guard guard(lock);
    process = std::move(new_process);
}

bool ProcessSlot::cancel_running()
{
    const std::lock_guard guard(lock);
    if (!process || !process->is_running())
        return false;
    // Cleared before the tool is ended, so the worker, seeing the tool exit,
    // already finds the job cancelled and posts no "failed".
    const std::shared_ptr<RunningTool> cancelled = std::exchange(process, nullptr);
    cancelled->terminate();
    return true;
}

bool UpdateQueue::push(JobUpdate update, int timeout_ms)
{
    std::unique_lock guard(lock);
    drained.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return updates.size() < room; });
    updates.push_back(std::move(update));
    return !std::exchange(window_woken, true);
}

std::optional<JobUpdate> UpdateQueue::take()
{
    std::optional<JobUpdate> oldest;
    {
        const std::lock_guard guard(lock);
        if (updates.empty()) {
            window_woken = false;
            return std::nullopt;
        }
        oldest = std::move(updates.front());
        updates.pop_front();
    }
    drained.notify_one();
    return oldest;
}

JobReporter::JobReporter(std::shared_ptr<UpdateQueue> queue)
    : queue(std::move(queue))
{
}

void JobReporter::post_status(const QString& text, const QString& color)
{
    post({JobUpdate::Kind::Status, text, color});
}

void JobReporter::post_progress(double percentage)
{
    post({JobUpdate::Kind::Progress, QString(), QString(), percentage});
}

void JobReporter::post_state(const QString& state)
{
    post({JobUpdate::Kind::State, state, QString()});
}

void JobReporter::post(JobUpdate update)
{
    if (queue->push(std::move(update), 200))
        emit updates_ready();
}

bool ProcessSlot::holds(const RunningTool* candidate) const
{
    const std::lock_guard guard(lock);
    return process.get() == candidate;
}

int running_download_workers()
{
    return worker_count.load();
}

void QuarnDownloaderApp::download_video(const JobInputs& inputs, ProcessSlot& download_process,
                                        JobReporter& reporter)
{
    try {
        reporter.post_status(QStringLiteral("Determining filename..."));
        const QString tool_path = resource_path(downloader_tool_name());
        const QString name = free_file_name(inputs.download_path, query_file_name(tool_path, inputs));
        const QString output_path = QDir::toNativeSeparators(QDir(inputs.download_path).filePath(name));
        run_download(tool_path, download_arguments(inputs.url, inputs.quality, output_path),
                     download_process, reporter);
    } catch (const JobFailure& failure) {
        reporter.post_state(QStringLiteral("failed"));
        reporter.post_status(failure.reason, QStringLiteral("red"));
    } catch (const std::exception& error) {
        reporter.post_state(QStringLiteral("failed"));
        reporter.post_status(QStringLiteral("An error occurred: ") + QString::fromLocal8Bit(error.what()),
                             QStringLiteral("red"));
    }
}

void QuarnDownloaderApp::start_download_thread()
{
    if (url().isEmpty()) {
        set_status(QStringLiteral("Please enter a valid URL."), QStringLiteral("red"));
        return;
    }
    set_ui_state(QStringLiteral("downloading"));

    // The worker gets texts of its own rather than shares of the window's, so
    // no text is ever freed by one thread after the other last used it.
    const auto own_copy = [](const QString& text) { return QString(text.constData(), text.size()); };
    const JobInputs inputs{own_copy(url()), own_copy(selected_quality()), own_copy(download_path)};
    active_job = ++last_job;
    auto updates = std::make_shared<UpdateQueue>();
    auto* reporter = new JobReporter(updates);
    // Updates are applied at most once a frame: the status line still shows
    // every line, but the window is not repainted for each one, which would
    // take CPU time from the tool on a small machine.
    connect(reporter, &JobReporter::updates_ready, this,
            [this, job = active_job, updates] { schedule_updates(job, updates, frame_ms); },
            Qt::QueuedConnection);

    ++worker_count;
    QThread* thread = QThread::create([inputs, slot = download_process, reporter] {
        download_video(inputs, *slot, *reporter);
        delete reporter;
        --worker_count;
    });
    reporter->moveToThread(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    download_thread = thread;
    thread->start();
}

void QuarnDownloaderApp::apply_updates(quint64 job, const std::shared_ptr<UpdateQueue>& updates)
{
    // Every update is applied, but the event loop gets a turn at least every
    // few milliseconds, so the window keeps painting and answering.
    constexpr qint64 slice_ms = 8;
    QElapsedTimer slice;
    slice.start();
    while (const std::optional<JobUpdate> update = updates->take()) {
        if (job == active_job) {
            switch (update->kind) {
            case JobUpdate::Kind::Status:
                set_status(update->text, update->color);
                break;
            case JobUpdate::Kind::Progress:
                update_progress(update->percentage);
                break;
            case JobUpdate::Kind::State:
                set_ui_state(update->text);
                break;
            }
        }
        if (slice.elapsed() >= slice_ms) {
            schedule_updates(job, updates, 0);
            return;
        }
    }
}

void QuarnDownloaderApp::schedule_updates(quint64 job, const std::shared_ptr<UpdateQueue>& updates, int delay_ms)
{
    QTimer::singleShot(delay_ms, this, [this, job, updates] { apply_updates(job, updates); });
}

void QuarnDownloaderApp::cancel_download()
{
    if (!download_process->cancel_running())
        return;
    // The cancelled job falls silent at once: whatever its tool still prints
    // while it ends never reaches the window.
    active_job = 0;
    QMetaObject::invokeMethod(this, [this] { set_ui_state(QStringLiteral("canceled")); },
                              Qt::QueuedConnection);
}
