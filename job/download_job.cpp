#include "job/download_job.h"

#include "job/command_lines.h"
#include "job/info_file.h"
#include "job/job_updates.h"
#include "job/name_reservation.h"
#include "job/tool_output.h"
#include "job/tool_process.h"
#include "job/tool_version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
    bool may_be_stale_tool = false; // the tool ran and failed, perhaps for its age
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

// What the filename query found out: the name the download will get, and
// everything the tool extracted, as JSON, for the download run to reuse.
struct Extraction {
    QString name;
    QByteArray info_json;
};

// The query printed one JSON object per video, ours first.
std::optional<Extraction> read_extraction(const QString& output, const QString& quality)
{
    const QByteArray first = output.section(u'\n', 0, 0, QString::SectionSkipEmpty).toUtf8();
    const QJsonObject info = QJsonDocument::fromJson(first).object();
    const QString name = info.value(QStringLiteral("filename")).toString().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return Extraction{final_file_name(name, quality), first};
}

// How a download run ended, and the last error line it wrote.
struct RunResult {
    enum class End { Completed, Failed, Canceled };
    End end;
    QString last_error;
    bool started = false; // it printed a line we show: it got as far as the video
};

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
    void download(const Extraction& extraction);
    std::optional<Extraction> query_file_name();
    RunResult run_download(const QStringList& arguments);
    std::shared_ptr<RunningTool> share(const QProcess& process);
    void report_output_lines(const QStringList& lines, RunResult& result);
    void fail(const QString& reason, bool may_be_stale_tool);

    const JobInputs& inputs;
    const QString& tool_path;
    ProcessSlot& download_process;
    JobReporter& reporter;
};

void JobWorker::run()
{
    try {
        reporter.post_status(QStringLiteral("Determining filename..."));
        if (const std::optional<Extraction> extraction = query_file_name())
            download(*extraction);
        // Otherwise the query was cancelled and Canceled stands.
    } catch (const JobFailure& failure) {
        fail(failure.reason, failure.may_be_stale_tool);
    } catch (const std::exception& error) {
        fail(QStringLiteral("An error occurred: ") + QString::fromLocal8Bit(error.what()), true);
    }
}

void JobWorker::download(const Extraction& extraction)
{
    // Held until the run has ended, so no other job, here or in another
    // copy of the program, picks the same name meanwhile.
    const NameReservation name = reserve_free_file_name(inputs.download_path, extraction.name);
    const QString output_path = QDir::toNativeSeparators(name.file_path());
    reporter.post_output_path(output_path);
    const InfoFile info(extraction.info_json);
    RunResult result{RunResult::End::Failed, QString()};
    if (!info.path().isEmpty())
        result = run_download(download_from_info_arguments(info.path(), inputs.quality, output_path));
    // A tool that could not use the file (one too old to know the option)
    // fails before it gets anywhere; asking the site afresh may still work.
    if (result.end == RunResult::End::Failed && !result.started)
        result = run_download(download_arguments(inputs.url, inputs.quality, output_path));

    if (result.end == RunResult::End::Completed)
        reporter.post_state(JobState::Completed);
    else if (result.end == RunResult::End::Failed)
        fail(QStringLiteral("Download Failed.")
                 + (result.last_error.isEmpty() ? QString() : u'\n' + result.last_error),
             true);
}

// Asks the tool which name the download will get, in the download's own
// format, so that the free-name check looks at the file that will be written.
// None when the query was cancelled.
std::optional<Extraction> JobWorker::query_file_name()
{
    QProcess process;
    start_tool(process, tool_path, filename_query_arguments(inputs.url, inputs.quality));
    const std::shared_ptr<RunningTool> running = share(process);
    process.waitForFinished(-1);
    running->mark_finished();
    if (!download_process.holds(running.get()))
        return std::nullopt;
    if (!exited_cleanly(process)) {
        const QString error_output = decode_tool_output(process.readAllStandardError());
        throw JobFailure{QStringLiteral("Error getting filename: ") + error_output.trimmed(), true};
    }
    const std::optional<Extraction> extraction =
        read_extraction(decode_tool_output(process.readAllStandardOutput()), inputs.quality);
    if (!extraction)
        throw JobFailure{QStringLiteral("An error occurred: yt-dlp gave no file name"), true};
    return extraction;
}

// The running tool goes where Cancel can reach it.
std::shared_ptr<RunningTool> JobWorker::share(const QProcess& process)
{
    const auto running = std::make_shared<RunningTool>(process.processId());
    download_process.set(running);
    return running;
}

void JobWorker::report_output_lines(const QStringList& lines, RunResult& result)
{
    for (const QString& line : lines) {
        if (is_marker_line(line)) {
            reporter.post_status(line.trimmed());
            result.started = true;
        }
        if (const std::optional<double> percentage = progress_percentage(line))
            reporter.post_progress(*percentage);
        if (is_error_line(line))
            result.last_error = line.trimmed();
    }
}

RunResult JobWorker::run_download(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    start_tool(process, tool_path, arguments);
    const std::shared_ptr<RunningTool> running = share(process);

    RunResult result{RunResult::End::Failed, QString()};
    try {
        ToolOutputReader reader;
        while (process.waitForReadyRead(-1))
            report_output_lines(reader.feed(process.readAll()), result);
        report_output_lines(reader.feed(process.readAll()), result);
        report_output_lines(reader.finish(), result);
        process.waitForFinished(-1);
    } catch (...) {
        // Never leave the tool (and its ffmpeg) writing behind a failed job.
        running->terminate();
        running->mark_finished();
        throw;
    }
    running->mark_finished();

    if (exited_cleanly(process))
        result.end = RunResult::End::Completed;
    else if (!download_process.holds(running.get()))
        result.end = RunResult::End::Canceled; // Canceled stands; nothing more is said
    return result;
}

void JobWorker::fail(const QString& reason, bool may_be_stale_tool)
{
    reporter.post_state(JobState::Failed);
    if (reason != QStringLiteral("Download Failed."))
        reporter.post_status(reason, QStringLiteral("red"));
    if (!may_be_stale_tool)
        return;
    // Asked after the failure is shown, so the answer never holds it up.
    const QString hint = stale_tool_hint_for(tool_path);
    if (!hint.isEmpty())
        reporter.post_status(reason + u'\n' + hint, QStringLiteral("red"));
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
DownloadJob::~DownloadJob()
{
    if (listener)
        listener->forget();
}

int DownloadJob::running_workers()
{
    return worker_count.load();
}

void DownloadJob::remove_leftovers()
{
    InfoFile::remove_leftovers();
}

void DownloadJob::start()
{
    // Updates are applied at most once a frame: the listener still hears
    // every line, but the window is not repainted for each one, which would
    // take CPU time from the tool on a small machine.
    listener = std::make_shared<JobListener>(this, [this] { schedule_updates(frame_ms); });
    auto reporter = std::make_shared<JobReporter>(updates, listener);

    ++worker_count;
    // QString is implicitly shared with an atomic count, so the worker's
    // copies of the inputs are safe to use and drop on its own thread.
    // Never joined: it ends on its own and then deletes itself.
    QThread* download_thread =
        QThread::create([inputs = inputs, tool_path = tool_path, slot = download_process, reporter] {
            JobWorker(inputs, tool_path, *slot, *reporter).run();
            reporter->post_finished();
            --worker_count;
        });
    connect(download_thread, &QThread::finished, download_thread, &QObject::deleteLater);
    download_thread->start();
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
        case JobUpdate::Kind::OutputPath:
            chosen_output_path = update->text;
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
