// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/download_job.h"

#include "job/command_lines.h"
#include "job/detached_workers.h"
#include "job/info_file.h"
#include "job/job_channel.h"
#include "job/name_reservation.h"
#include "job/private_temp_file.h"
#include "job/sign_in.h"
#include "job/tool_output.h"
#include "job/tool_process.h"
#include "job/tool_version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

// A download is left to run when the program leaves: the tool goes on
// writing its file, and the reservation of the name with it.
WorkerKind download_workers{AtExit::Leave};

constexpr int frame_ms = 16;

// What the download run prints, kept in a private file as it comes.
const PrivateFileKind tool_output_kind{QStringLiteral("output"), QStringLiteral(".log")};
// How long the worker waits for the tool before it looks at that file again.
constexpr int output_poll_ms = 20;
// The most it reads of the file at once.
constexpr qint64 output_read_bytes = 1 << 20;

// A job that ends before the tool could have done its work.
struct JobFailure {
    FailureKind kind;
    QString reason;
};

// Returns what ends the tool (and whatever it starts) once it runs.
std::shared_ptr<RunningTool> start_tool(QProcess& process, const QString& tool_path, const QStringList& arguments,
                                        const ToolLife& life = {})
{
    if (!QFileInfo::exists(tool_path))
        throw JobFailure{FailureKind::ToolMissing, QString()};
    // Nowhere safe to run it: yt-dlp would read whatever yt-dlp.conf lies
    // in the folder it runs in.
    QString refusal;
    if (tools_working_directory(&refusal).isEmpty())
        throw JobFailure{FailureKind::ToolNotStarted, refusal};
    prepare_tool_process(process, tool_path, arguments);
    std::shared_ptr<RunningTool> running = start_tool_process(process, life);
    if (!process.waitForStarted(-1)) {
        if (!QFileInfo::exists(tool_path))
            throw JobFailure{FailureKind::ToolMissing, QString()};
        throw JobFailure{FailureKind::ToolNotStarted, process.errorString()};
    }
    return running;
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

// The first line of what a tool prints, up to a bound; the rest is dropped
// as it comes.
struct FirstLine {
    // The JSON of one video, however many formats it lists, stays well within it.
    static constexpr qsizetype longest = 64LL * 1024 * 1024;

    void feed(const QByteArray& bytes)
    {
        if (complete)
            return;
        qsizetype start = 0;
        if (line.isEmpty()) {
            while (start < bytes.size() && (bytes.at(start) == '\n' || bytes.at(start) == '\r'))
                ++start;
        }
        const qsizetype end = bytes.indexOf('\n', start);
        complete = end >= 0;
        line += bytes.mid(start, (complete ? end : bytes.size()) - start).left(longest - line.size());
    }

    QByteArray line;
    bool complete = false;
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
// reaches the job only through the channel.
class JobWorker {
public:
    JobWorker(const JobInputs& inputs, const QString& tool_path, ProcessSlot& download_process,
              JobChannel& channel)
        : inputs(inputs), tool_path(tool_path), download_process(download_process), channel(channel)
    {
    }

    void run();

private:
    void download(const Extraction& extraction);
    std::optional<Extraction> query_file_name();
    std::optional<Extraction> query_file_name_for_current_version();
    void choose_runtime_options(const QString& version);
    RunResult run_download(const QStringList& arguments, ToolLife life);
    void report_output_lines(const QStringList& lines, RunResult& result);
    void note_trouble(const QString& line);
    void fail(JobOutcome outcome);
    void end(JobOutcome outcome);

    const JobInputs& inputs;
    const QString& tool_path;
    ProcessSlot& download_process;
    JobChannel& channel;
    QString output_path;
    // Put in front of every run's arguments: the runtime for YouTube.
    QStringList runtime_options;
    // The options at the front of runtime_options chosen for tool_version.
    QStringList version_options;
    std::optional<JsRuntime> js_runtime;
    RuntimeTrouble runtime_trouble = RuntimeTrouble::None;
    SignInRequest sign_in_request = SignInRequest::None;
    CookieTrouble cookie_trouble = CookieTrouble::None;
    QString tool_version;
    CookieSecrets cookie_secrets;
    // What the download run is handed to keep the files of ours it uses.
    QList<qintptr> held_files;
};

void JobWorker::run()
{
    // Until a tool runs, Cancel ends the job all the same; the worker then
    // finds it cancelled and falls silent.
    const std::shared_ptr<RunningTool> preparing = RunningTool::not_started();
    download_process.set(preparing);
    try {
        channel.post(StatusUpdate{QStringLiteral("Determining filename...")});
        // Both answers were asked for when the window showed; usually they
        // are here long before a download starts.
        choose_runtime_options(tool_version_for(tool_path));
        // The sign-in goes with every run, so the query sees what the
        // download will.
        std::optional<CookiesCopy> cookies;
        if (inputs.sign_in && inputs.sign_in->kind == SignIn::Kind::CookiesFile) {
            cookies.emplace(inputs.sign_in->cookies_file);
            if (!cookies->problem().isEmpty())
                throw JobFailure{FailureKind::CookiesUnreadable, cookies->problem()};
            cookie_secrets = cookies->secrets();
            held_files << cookies->hold_handle();
        }
        if (inputs.sign_in)
            runtime_options += sign_in_arguments(*inputs.sign_in, cookies ? cookies->path() : QString());
        // From here until the query runs, Cancel does nothing, as before a
        // tool has started.
        if (!download_process.withdraw(preparing.get()))
            return;
        if (const std::optional<Extraction> extraction = query_file_name_for_current_version())
            download(*extraction);
        // Otherwise the query was cancelled and Canceled stands.
    } catch (const JobFailure& failure) {
        fail(JobOutcome::failed(failure.kind, failure.reason));
    } catch (const std::exception& error) {
        fail(JobOutcome::failed(FailureKind::Unexpected, QString::fromLocal8Bit(error.what())));
    }
}

void JobWorker::download(const Extraction& extraction)
{
    // Held until the run has ended, so no other job, here or in another
    // copy of the program, picks the same name meanwhile. The name the query
    // printed may not be one the folder takes (on Windows: "nul.mp4", a
    // trailing point, a path past MAX_PATH); the chosen one may then differ
    // from it, and the run is told the whole path, so it writes the file
    // that was chosen.
    const NameReservation name = reserve_free_file_name(inputs.download_path, extraction.name,
                                                        default_reservation_directory(), inputs.file_name_rules);
    output_path = QDir::toNativeSeparators(name.file_path());
    const InfoFile info(extraction.info_json);
    // The run outlives the program if need be, keeping its name taken and
    // the files it uses until it has ended.
    const ToolLife life{held_files + QList<qintptr>{name.hold_handle(), info.hold_handle()}, true};
    channel.post(DestinationUpdate{output_path});
    RunResult result{RunResult::End::Failed, QString()};
    if (!info.path().isEmpty())
        result = run_download(runtime_options + download_from_info_arguments(info.path(), inputs.quality, output_path),
                              life);
    // A tool that could not use the file (one too old to know the option)
    // fails before it gets anywhere; asking the site afresh may still work.
    if (result.end == RunResult::End::Failed && !result.started)
        result = run_download(runtime_options + download_arguments(inputs.url, inputs.quality, output_path), life);

    if (result.end == RunResult::End::Completed)
        end(JobOutcome{.state = JobState::Completed});
    else if (result.end == RunResult::End::Failed)
        fail(JobOutcome::failed(FailureKind::DownloadFailed, result.last_error));
}

// Asks the tool which name the download will get, in the download's own
// format, so that the free-name check looks at the file that will be written.
// None when the query was cancelled.
std::optional<Extraction> JobWorker::query_file_name()
{
    QProcess process;
    const std::shared_ptr<RunningTool> running =
        start_tool(process, tool_path, runtime_options + filename_query_arguments(inputs.url, inputs.quality),
                   ToolLife{held_files});
    download_process.set(running); // where Cancel can reach it
    // Read as it comes, keeping the first line alone: a page of many videos
    // must not fill memory with the JSON of all of them.
    FirstLine answer;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(50);
        answer.feed(process.readAllStandardOutput());
    }
    answer.feed(process.readAllStandardOutput());
    running->mark_finished();
    if (!download_process.holds(running.get()))
        return std::nullopt;
    // Its warnings may tell why a run fails later, too; they are read as
    // yt-dlp wrote them, and shown without cookies.
    const QString error_output = decode_tool_output(process.readAllStandardError());
    for (const QString& line : error_output.split(u'\n'))
        note_trouble(line);
    if (!exited_cleanly(process))
        throw JobFailure{FailureKind::QueryFailed, without_cookie_data(error_output, cookie_secrets).trimmed()};
    const std::optional<Extraction> extraction = read_extraction(decode_tool_output(answer.line), inputs.quality);
    if (!extraction)
        throw JobFailure{FailureKind::NoFileName, QString()};
    return extraction;
}

// The filename query, run once more when yt-dlp refused an option chosen for
// the version it was remembered to say and, asked afresh, says another: a
// wrapper script or a version manager's shim whose program changed behind
// the same file.
std::optional<Extraction> JobWorker::query_file_name_for_current_version()
{
    try {
        return query_file_name();
    } catch (const JobFailure& failure) {
        if (failure.kind != FailureKind::QueryFailed || !version_options.contains(refused_option(failure.reason)))
            throw;
        const QStringList refused = version_options;
        choose_runtime_options(tool_version_afresh(tool_path));
        if (version_options == refused)
            throw;
    }
    return query_file_name();
}

// The runtime's options for yt-dlp `version`, put in front of the others
// (the sign-in's), in place of those chosen before.
void JobWorker::choose_runtime_options(const QString& version)
{
    tool_version = version;
    js_runtime = inputs.js_runtime.valid() ? inputs.js_runtime.get() : std::nullopt;
    const QStringList chosen = js_runtime_arguments(js_runtime, tool_version);
    if (chosen.isEmpty())
        js_runtime.reset();
    runtime_options = chosen + runtime_options.mid(version_options.size());
    version_options = chosen;
}

void JobWorker::report_output_lines(const QStringList& tool_lines, RunResult& result)
{
    // The tool's own words are read as it wrote them: a cookie's value may
    // be one of them ("download"). Only what is shown is without cookies.
    for (const QString& line : tool_lines) {
        if (is_marker_line(line)) {
            channel.post(StatusUpdate{without_cookie_data(line, cookie_secrets).trimmed()});
            result.started = true;
        }
        if (const std::optional<double> percentage = progress_percentage(line))
            channel.post(ProgressUpdate{*percentage});
        if (is_error_line(line))
            result.last_error = without_cookie_data(line, cookie_secrets).trimmed();
        note_trouble(line);
    }
}

// The tool keeps the name's reservation and the files it uses for as long
// as it writes, even if this program ends first.
//
// What it prints goes into a private file of ours, which the worker reads
// as it grows, never into a pipe: once the program has ended, nobody would
// read the pipe, and yt-dlp fails at its next line on the broken pipe,
// leaving half a file. A file takes its lines whether anyone reads them or
// not, and needs nothing of ours that could end with the program.
RunResult JobWorker::run_download(const QStringList& arguments, ToolLife life)
{
    PrivateTempFile output(tool_output_kind);
    if (!output.write({}))
        throw JobFailure{FailureKind::ToolNotStarted, output.problem()};
    QFile written(output.path());
    if (!written.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw JobFailure{FailureKind::ToolNotStarted, written.errorString()};
    life.kept_open << output.hold_handle();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(output.path(), QIODevice::Append);
    const std::shared_ptr<RunningTool> running = start_tool(process, tool_path, arguments, life);
    download_process.set(running);

    RunResult result{RunResult::End::Failed, QString()};
    try {
        ToolOutputReader reader;
        for (;;) {
            // Looked at before reading, so the last read comes after the end.
            const bool ended = process.state() == QProcess::NotRunning;
            const QByteArray bytes = written.read(output_read_bytes);
            if (!bytes.isEmpty())
                report_output_lines(reader.feed(bytes), result);
            else if (ended)
                break;
            else
                process.waitForFinished(output_poll_ms);
        }
        report_output_lines(reader.finish(), result);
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

// The most telling of yt-dlp's complaints about YouTube's challenges: a
// cause (scripts missing, no runtime) over what follows from it.
void JobWorker::note_trouble(const QString& line)
{
    if (const SignInRequest request = ::sign_in_request(line); request != SignInRequest::None) {
        // The first says it best: later ones tend to repeat it in general words.
        if (sign_in_request == SignInRequest::None || sign_in_request == SignInRequest::Other)
            sign_in_request = request;
    }
    if (const CookieTrouble trouble = ::cookie_trouble(line); trouble != CookieTrouble::None)
        cookie_trouble = trouble;
    static constexpr RuntimeTrouble by_weight[] = {RuntimeTrouble::None, RuntimeTrouble::OnlyImages,
                                                   RuntimeTrouble::SolvingFailed, RuntimeTrouble::NoRuntime,
                                                   RuntimeTrouble::SolverScriptsMissing};
    const auto weight = [](RuntimeTrouble trouble) { return std::ranges::find(by_weight, trouble) - by_weight; };
    const RuntimeTrouble trouble = ::runtime_trouble(line);
    if (weight(trouble) > weight(runtime_trouble))
        runtime_trouble = trouble;
}

void JobWorker::fail(JobOutcome outcome)
{
    // A tool that ran may have failed for its age; one that never ran did not.
    if (outcome.failure != FailureKind::ToolMissing && outcome.failure != FailureKind::ToolNotStarted)
        outcome.stale_tool_version = stale_release(tool_version_for(tool_path), QDate::currentDate());
    end(std::move(outcome));
}

void JobWorker::end(JobOutcome outcome)
{
    outcome.output_path = output_path;
    outcome.runtime_trouble = runtime_trouble;
    outcome.js_runtime = js_runtime;
    outcome.sign_in = inputs.sign_in;
    outcome.tool_version = tool_version;
    outcome.youtube = is_youtube_address(inputs.url);
    if (outcome.state == JobState::Failed) {
        outcome.sign_in_request = sign_in_request;
        outcome.cookie_trouble = cookie_trouble;
        // Signed in, and still asked to: the sign-in had nothing for the site.
        if (sign_in_request != SignInRequest::None && inputs.sign_in && cookie_trouble == CookieTrouble::None)
            outcome.cookie_trouble = CookieTrouble::NoCookies;
        if (sign_in_request != SignInRequest::None || cookie_trouble != CookieTrouble::None)
            outcome.browsers = browsers_with_profiles(browser_search_for_user());
    }
    channel.post(std::make_unique<JobOutcome>(std::move(outcome)));
}

} // namespace

DownloadJob::DownloadJob(JobInputs inputs, QString tool_path, QObject* parent)
    : QObject(parent)
    , inputs(std::move(inputs))
    , tool_path(std::move(tool_path))
    , download_process(std::make_shared<ProcessSlot>())
{
}

// The worker goes on without us; whatever it still posts is dropped.
DownloadJob::~DownloadJob()
{
    if (updates)
        updates->close();
}

int DownloadJob::running_workers()
{
    return DetachedWorkers::running(download_workers);
}

void DownloadJob::remove_leftovers()
{
    InfoFile::remove_leftovers();
    CookiesCopy::remove_leftovers();
    PrivateTempFile::remove_leftovers(tool_output_kind);
}

void DownloadJob::start()
{
    // Updates are applied at most once a frame: the listener still hears
    // every line, but the window is not repainted for each one, which would
    // take CPU time from the tool on a small machine.
    updates = std::make_shared<JobChannel>(this, [this] { schedule_updates(frame_ms); });

    // QString is implicitly shared with an atomic count, so the worker's
    // copies of the inputs are safe to use and drop on its own thread.
    DetachedWorkers::start(download_workers,
                           [inputs = inputs, tool_path = tool_path, slot = download_process, channel = updates] {
                               JobWorker(inputs, tool_path, *slot, *channel).run();
                           });
}

QString DownloadJob::unfinished_download() const
{
    return has_ended ? QString() : download_destination;
}

bool DownloadJob::cancel()
{
    if (has_ended || !download_process->cancel_running())
        return false;
    // The cancelled job falls silent at once: whatever its tool still prints
    // while it ends is never heard.
    has_ended = true;
    QMetaObject::invokeMethod(
        this, [this] { emit ended(JobOutcome{.state = JobState::Canceled}); },
        Qt::QueuedConnection);
    return true;
}

void DownloadJob::apply_updates()
{
    // Every update is handed on, but the event loop gets a turn at least
    // every few milliseconds, so the listener keeps painting and answering.
    constexpr qint64 slice_ms = 8;
    QElapsedTimer slice;
    slice.start();
    while (std::optional<JobUpdate> update = updates->take()) {
        if (has_ended)
            continue;
        if (const auto* status = std::get_if<StatusUpdate>(&*update)) {
            emit status_changed(status->text);
        } else if (const auto* progress = std::get_if<ProgressUpdate>(&*update)) {
            emit progress_changed(progress->percentage);
        } else if (auto* destination = std::get_if<DestinationUpdate>(&*update)) {
            download_destination = std::move(destination->path);
        } else {
            has_ended = true;
            emit ended(*std::get<std::unique_ptr<JobOutcome>>(*update));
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
