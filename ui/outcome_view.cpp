#include "ui/outcome_view.h"

#include "ui/window_style.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString failed_title = QStringLiteral("Download Failed.");

// The failure's own line(s): what went wrong, in the tool's words where it
// gave any.
QString failure_text(const JobOutcome& outcome)
{
    switch (outcome.failure) {
    case FailureKind::ToolMissing:
        return QStringLiteral("Error: Required file not found. Make sure yt-dlp.exe, ffmpeg.exe, and ffprobe.exe "
                              "are in the same directory.");
    case FailureKind::QueryFailed:
        return QStringLiteral("Error getting filename: ") + outcome.reason;
    case FailureKind::NoFileName:
        return QStringLiteral("An error occurred: yt-dlp gave no file name");
    case FailureKind::ToolNotStarted:
    case FailureKind::Unexpected:
        return QStringLiteral("An error occurred: ") + outcome.reason;
    case FailureKind::None:
    case FailureKind::DownloadFailed:
        break;
    }
    return outcome.reason.isEmpty() ? failed_title : failed_title + u'\n' + outcome.reason;
}

// What yt-dlp's complaints about YouTube's challenges come to, as a line to
// add under a failure and the button that helps; none without complaints.
struct RuntimeAdvice {
    QString line;
    OutcomeOffer offer = OutcomeOffer::None;
};

RuntimeAdvice runtime_advice(const JobOutcome& outcome)
{
    if (outcome.runtime_trouble == RuntimeTrouble::None)
        return {};
    const std::optional<JsRuntime>& runtime = outcome.js_runtime;
    const QString named = runtime ? QStringLiteral("%1 %2").arg(runtime->name, runtime->version) : QString();
    if (outcome.runtime_trouble == RuntimeTrouble::SolverScriptsMissing)
        return {QStringLiteral("This yt-dlp lacks the scripts that solve YouTube's challenges%1. Press Update "
                               "yt-dlp to get one that has them.")
                    .arg(runtime ? QStringLiteral(" with ") + named : QString()),
                OutcomeOffer::UpdateYtDlp};
    if (!runtime)
        return {QStringLiteral("YouTube needs a JavaScript runtime, and none was found. Press Get Deno to get "
                               "one, then try again."),
                OutcomeOffer::GetDeno};
    return {QStringLiteral("YouTube's challenges were not solved with %1 (%2): it may be too old or broken.")
                .arg(named, QDir::toNativeSeparators(runtime->path)),
            runtime->name == QStringLiteral("deno") ? OutcomeOffer::None : OutcomeOffer::GetDeno};
}

OutcomeView failed_view(const JobOutcome& outcome)
{
    QString status = failure_text(outcome);
    // The title already says that it failed; the detail says why.
    const QString why = status.startsWith(failed_title) ? status.mid(failed_title.size() + 1) : status;
    OutcomeOffer offer = OutcomeOffer::None;
    const RuntimeAdvice advice = runtime_advice(outcome);
    if (!advice.line.isEmpty()) {
        status += u'\n' + advice.line;
        offer = advice.offer;
    }
    // A yt-dlp that old is the likelier cause, and the update comes first.
    if (!outcome.stale_tool_version.isEmpty()) {
        status += QStringLiteral("\nyt-dlp %1 is more than 90 days old. Sites change often: update yt-dlp, then "
                                 "try again.")
                      .arg(outcome.stale_tool_version);
        offer = OutcomeOffer::UpdateYtDlp;
    }
    constexpr qsizetype most_detail = 300;
    QString detail = why.isEmpty() ? QFileInfo(outcome.output_path).fileName() : why.section(u'\n', 0, 0);
    if (detail.size() > most_detail)
        detail = detail.left(most_detail - 1) + u'\u2026';
    return {status, QColor(failure_color), failed_title, detail, QString(), offer};
}

// The title, unless the status says it already, and the status; of a long
// one, the first line (what was being done) and the last ones (why it
// failed, and what to do).
QString announcement(const OutcomeView& view)
{
    constexpr qsizetype most_lines = 4;
    constexpr qsizetype most_characters = 600;
    QStringList lines = view.status.split(u'\n');
    if (lines.size() > most_lines)
        lines = QStringList{lines.first(), QStringLiteral("\u2026")} + lines.mid(lines.size() - (most_lines - 2));
    for (QString& line : lines) {
        if (line.size() > most_characters)
            line = line.left(most_characters / 2) + u'\u2026' + line.right(most_characters / 2);
    }
    if (lines.first() != view.title)
        lines.prepend(view.title);
    return lines.join(u'\n');
}

OutcomeView words_of(const JobOutcome& outcome)
{
    switch (outcome.state) {
    case JobState::Completed: {
        const QString text = QStringLiteral("Download Completed.");
        return {text, QColor(success_color), text, QFileInfo(outcome.output_path).fileName(), QString(),
                OutcomeOffer::OpenFolder};
    }
    case JobState::Failed:
        return failed_view(outcome);
    case JobState::Canceled:
    case JobState::Downloading:
        break;
    }
    const QString text = QStringLiteral("Download Canceled.");
    return {text, QColor(canceled_color), text, QString(), QString(), OutcomeOffer::None};
}

} // namespace

OutcomeView outcome_view(const JobOutcome& outcome)
{
    OutcomeView view = words_of(outcome);
    view.announcement = announcement(view);
    return view;
}
