#include "ui/outcome_view.h"

#include "ui/window_style.h"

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

OutcomeView failed_view(const JobOutcome& outcome)
{
    QString status = failure_text(outcome);
    // The title already says that it failed; the detail says why.
    const QString why = status.startsWith(failed_title) ? status.mid(failed_title.size() + 1) : status;
    if (!outcome.stale_tool_version.isEmpty())
        status += QStringLiteral("\nyt-dlp %1 is more than 90 days old. Sites change often: update yt-dlp, then "
                                 "try again.")
                      .arg(outcome.stale_tool_version);
    const QString detail = why.isEmpty() ? QFileInfo(outcome.output_path).fileName() : why.section(u'\n', 0, 0);
    return {status, QColor(failure_color), failed_title, detail, QString(), OutcomeOffer::None};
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
