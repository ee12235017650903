// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/outcome_view.h"

#include "job/resource_path.h"
#include "ui/outcome_words.h"
#include "ui/window_style.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString failed_title = QStringLiteral("Download Failed.");

// The failure's own line(s): what went wrong, in the tool's words where it
// gave any.
QString failure_text(const JobOutcome& outcome)
{
    switch (outcome.failure) {
    case FailureKind::ToolMissing: {
        // The tools by the names they have on this system: yt-dlp.exe and
        // the like on Windows only.
        const QStringList& tools = required_files();
        return QStringLiteral("Error: Required file not found. Make sure %1, %2, and %3 are in the same directory.")
            .arg(tools.value(0), tools.value(1), tools.value(2));
    }
    case FailureKind::QueryFailed:
        return QStringLiteral("Error getting filename: ") + outcome.reason;
    case FailureKind::NoFileName:
        return QStringLiteral("An error occurred: yt-dlp gave no file name");
    case FailureKind::ToolNotStarted:
    case FailureKind::Unexpected:
        return QStringLiteral("An error occurred: ") + outcome.reason;
    case FailureKind::CookiesUnreadable:
        return QStringLiteral("Error: the cookies file %1 cannot be read: %2")
            .arg(outcome.sign_in ? QDir::toNativeSeparators(outcome.sign_in->cookies_file) : QString(), outcome.reason);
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
        return {no_runtime_line(), OutcomeOffer::GetDeno};
    return {QStringLiteral("YouTube's challenges were not solved with %1 (%2): it may be too old or broken.")
                .arg(named, QDir::toNativeSeparators(runtime->path)),
            runtime->name == QStringLiteral("deno") ? OutcomeOffer::None : OutcomeOffer::GetDeno};
}

// How many characters of the reason stay in sight however long it is: enough
// to tell one failure from another ("ERROR: [youtube] abc: Sign in to
// confirm ...").
constexpr qsizetype reason_head_chars = 60;

// Where the reason's first ERROR line starts in `text`, looked for in a
// bounded part of it: its head, else its tail (a tool may print megabytes of
// warnings before its error). -1 without one.
qsizetype first_error_line(const QString& text, qsizetype from)
{
    constexpr qsizetype searched = 64 * 1024;
    const auto find_in = [&](qsizetype start, qsizetype end) -> qsizetype {
        const QStringView part = QStringView(text).sliced(start, end - start);
        if (start == from && part.startsWith(u"ERROR:"))
            return start;
        const qsizetype at = part.indexOf(u"\nERROR:");
        return at < 0 ? -1 : start + at + 1;
    };
    const qsizetype head_end = std::min(text.size(), from + searched);
    if (const qsizetype at = find_in(from, head_end); at >= 0)
        return at;
    if (head_end == text.size())
        return -1;
    // Back one character, so a line starting right at the tail's start is found.
    return find_in(std::max(head_end, text.size() - searched) - 1, text.size());
}

qsizetype line_end(const QString& text, qsizetype from)
{
    const qsizetype end = text.indexOf(u'\n', from);
    return end < 0 ? text.size() : end;
}

// What of a failure's text stays in sight: its first line (that it failed,
// in the words of its kind: "Download Failed.", "Error getting filename: "),
// and the head of the reason, in the tool's own words: its first ERROR line,
// else its first line.
KeyLines failure_key_lines(const QString& text, qsizetype reason_start)
{
    const qsizetype first_end = line_end(text, 0);
    if (reason_start < 0 || reason_start >= text.size())
        return {{0, first_end, first_end, 0}};
    const qsizetype error_line = first_error_line(text, reason_start);
    const qsizetype reason_line = error_line >= 0 ? error_line : reason_start;
    if (reason_line < first_end) // the reason starts on the first line
        return {{0, first_end, reason_line + reason_head_chars, 0}};
    const qsizetype words = reason_start <= first_end ? reason_start : first_end;
    return {{0, first_end, words, 0},
            {reason_line, line_end(text, reason_line) - reason_line, reason_head_chars, 0}};
}

// Where the reason starts in failure_text's text; -1 without one.
qsizetype reason_start(const JobOutcome& outcome)
{
    if (outcome.reason.isEmpty())
        return -1;
    switch (outcome.failure) {
    case FailureKind::QueryFailed:
        return QStringLiteral("Error getting filename: ").size();
    case FailureKind::ToolNotStarted:
    case FailureKind::Unexpected:
        return QStringLiteral("An error occurred: ").size();
    case FailureKind::None:
    case FailureKind::DownloadFailed:
        return failed_title.size() + 1;
    case FailureKind::ToolMissing:
    case FailureKind::NoFileName:
    case FailureKind::CookiesUnreadable:
        break;
    }
    return -1;
}

// What the site's request for a sign-in comes to: why, and what pressing the
// button offered does; or what went wrong with the sign-in given.
QString sign_in_line(const JobOutcome& outcome)
{
    const QString used = outcome.sign_in ? outcome.sign_in->description() : QStringLiteral("the sign-in");
    const QString browser = outcome.sign_in && outcome.sign_in->kind == SignIn::Kind::Browser
                                ? outcome.sign_in->browser.display_name
                                : QStringLiteral("the browser");
    switch (outcome.cookie_trouble) {
    case CookieTrouble::DatabaseLocked:
        return QStringLiteral("%1 keeps its cookies locked while it runs: close %1, then try again.").arg(browser);
    case CookieTrouble::CannotDecrypt:
        return QStringLiteral("yt-dlp cannot read %1's cookies on Windows: use Firefox's sign-in or a cookies file "
                              "instead.")
            .arg(browser);
    case CookieTrouble::NoSecretStorage:
        return QStringLiteral("yt-dlp cannot open the keyring that guards %1's cookies: install "
                              "python3-secretstorage (sudo apt install python3-secretstorage), then try again.")
            .arg(browser);
    case CookieTrouble::ProfileNotFound:
        return QStringLiteral("yt-dlp found no cookies in %1's profile: sign in to the site there, or choose a "
                              "cookies file.")
            .arg(browser);
    case CookieTrouble::NotCookiesFile:
        return QStringLiteral("%1 is not a cookies file in Netscape format: export one from a signed-in browser "
                              "(a cookies.txt), then choose it.")
            .arg(outcome.sign_in ? QFileInfo(outcome.sign_in->cookies_file).fileName() : QStringLiteral("The file"));
    case CookieTrouble::NoCookies:
        return QStringLiteral("The site still wants a sign-in: %1 holds none for it. Sign in to the site in the "
                              "browser (or export a new cookies file), then try again.")
            .arg(used);
    case CookieTrouble::None:
        break;
    }
    QString why;
    switch (outcome.sign_in_request) {
    case SignInRequest::BotCheck:
        why = QStringLiteral("YouTube wants a signed-in browser to tell you from a bot.");
        break;
    case SignInRequest::AgeCheck:
        why = QStringLiteral("The video is age-restricted: the site wants a signed-in browser to confirm your age.");
        break;
    case SignInRequest::Other:
        why = QStringLiteral("The site wants a signed-in browser for this video.");
        break;
    case SignInRequest::None:
        return QString();
    }
    const QString button = sign_in_offer_text(outcome.browsers);
    if (outcome.browsers.size() == 1)
        return why + QStringLiteral(" Press %1 to download with it.").arg(button);
    if (outcome.browsers.isEmpty())
        return why + QStringLiteral(" Press %1 to choose a cookies file exported from one.").arg(button);
    return why + QStringLiteral(" Press %1 to choose a browser or a cookies file.").arg(button);
}

OutcomeView failed_view(const JobOutcome& outcome)
{
    QString status = failure_text(outcome);
    KeyLines key_lines = failure_key_lines(status, reason_start(outcome));
    // The title already says that it failed; the detail says why.
    const QString why = status.startsWith(failed_title) ? status.mid(failed_title.size() + 1) : status;

    // Every hint that applies is said, in this order; its button is offered
    // beside the others, those that help first on the left: a yt-dlp too
    // old for today's sites, a JavaScript runtime (without which a sign-in
    // cannot help on YouTube), the sign-in, a newer yt-dlp.
    struct Hint {
        QString line;
        OutcomeOffer offer;
        int priority;
    };
    QList<Hint> hints;
    const RuntimeAdvice advice = runtime_advice(outcome);
    if (!advice.line.isEmpty())
        hints.append({advice.line, advice.offer, advice.offer == OutcomeOffer::UpdateYtDlp ? 0 : 1});
    const bool asked_sign_in = outcome.sign_in_request != SignInRequest::None;
    if (asked_sign_in && outcome.youtube && !outcome.js_runtime && advice.line.isEmpty())
        hints.append({deno_before_sign_in_line(), OutcomeOffer::GetDeno, 1});
    if (const QString line = sign_in_line(outcome); !line.isEmpty())
        hints.append({line, OutcomeOffer::SignIn, 2});
    // A yt-dlp that old is the likelier cause, and the update comes first.
    if (!outcome.stale_tool_version.isEmpty())
        hints.append({stale_ytdlp_line(outcome.stale_tool_version), OutcomeOffer::UpdateYtDlp, 0});
    if (!outcome.newer_ytdlp.isEmpty())
        hints.append({newer_release_line(outcome.newer_ytdlp), OutcomeOffer::UpdateYtDlp, 3});

    const auto earlier = [](const Hint& a, const Hint& b) { return a.priority < b.priority; };
    const auto first = std::min_element(hints.cbegin(), hints.cend(), earlier);
    QList<Hint> by_priority = hints;
    std::stable_sort(by_priority.begin(), by_priority.end(), earlier);
    QList<OutcomeOffer> offers;
    for (const Hint& hint : std::as_const(by_priority)) {
        if (hint.offer != OutcomeOffer::None && !offers.contains(hint.offer))
            offers.append(hint.offer);
    }
    // A hint may be cut short before the failure and its reason are; the
    // first in the order of help, last.
    for (const Hint& hint : std::as_const(hints)) {
        key_lines.append({status.size() + 1, hint.line.size(), 0, &hint == &*first ? 1 : 2});
        status += u'\n' + hint.line;
    }
    constexpr qsizetype most_detail = 300;
    QString detail = why.isEmpty() ? QFileInfo(outcome.output_path).fileName() : why.section(u'\n', 0, 0);
    if (detail.size() > most_detail)
        detail = detail.left(most_detail - 1) + u'\u2026';
    OutcomeView view{JobState::Failed, status,     QColor(failure_color), failed_title, detail, QString(), offers,
                     key_lines};
    view.sign_in_choices = outcome.browsers;
    return view;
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

// A job's outcome in words: status, colour, title, detail and offers; the
// announcement is made from these afterwards.
OutcomeView view_without_announcement(const JobOutcome& outcome)
{
    switch (outcome.state) {
    case JobState::Completed: {
        const QString text = QStringLiteral("Download Completed.");
        return {JobState::Completed, text, QColor(success_color), text, QFileInfo(outcome.output_path).fileName(),
                QString(), {OutcomeOffer::OpenFolder}};
    }
    case JobState::Failed:
        return failed_view(outcome);
    case JobState::Canceled:
    case JobState::Downloading:
        break;
    }
    const QString text = QStringLiteral("Download Canceled.");
    return {JobState::Canceled, text, QColor(canceled_color), text, QString(), QString(), {}};
}

// Why an update did not happen, in words a user can act on.
QString update_failure(const UpdateOutcome& outcome, const QString& tool)
{
    using Kind = UpdateOutcome::Kind;
    const QString detail = outcome.detail.left(300);
    switch (outcome.kind) {
    case Kind::Unreachable:
        return QStringLiteral("GitHub could not be reached: %1. Check the connection, then try again.").arg(detail);
    case Kind::Refused:
        return QStringLiteral("GitHub refused (HTTP %1). Try again later.").arg(detail);
    case Kind::UnexpectedAnswer:
        return QStringLiteral("GitHub's answer was not a release of %1 (%2). Nothing was installed.").arg(tool, detail);
    case Kind::NotSigned:
        return QStringLiteral("The release is not signed by %1's release key — nothing was installed.").arg(tool);
    case Kind::ChecksumMismatch:
        return QStringLiteral("The downloaded file does not match its published checksum — nothing was installed.");
    case Kind::DoesNotRun:
        return QStringLiteral("The new %1 does not run — the previous one is kept.").arg(tool);
    case Kind::CannotWrite:
        return QStringLiteral("The tools folder cannot be written: %1").arg(detail);
    case Kind::UnsafeFolder:
        return QStringLiteral("The tools folder is not safe to use: %1. Others could change what runs from it, so "
                              "nothing was installed or run from it.")
            .arg(detail);
    case Kind::OlderRelease:
        // No detail: the copy in use told no version to go by.
        if (detail.isEmpty())
            return QStringLiteral("The release offered as the newest, %1 %2, cannot be told newer than the %1 in "
                                  "use, which does not say its version \u2014 nothing was installed.")
                .arg(tool, outcome.tag);
        return QStringLiteral("The release offered as the newest, %1 %2, is older than the %1 in use (%3) — nothing "
                              "was installed.")
            .arg(tool, outcome.tag, detail);
    case Kind::Busy:
        return QStringLiteral("Another copy of Quarn Downloader is updating %1. Try again when it is done.").arg(tool);
    case Kind::NoVerifier:
        // No detail: there is no gpgv; else why the one there could not be used.
        if (detail.isEmpty())
            return QStringLiteral("gpgv, which checks %1's signature, is not installed — nothing was installed.")
                .arg(tool);
        return QStringLiteral("gpgv, which checks %1's signature, could not be run (%2) — nothing was installed.")
            .arg(tool, detail);
    case Kind::Unsupported:
        return QStringLiteral("%1 publishes no release for this computer (%2).").arg(tool, detail);
    case Kind::Unexpected:
        return QStringLiteral("The update of %1 stopped on an unexpected error: %2").arg(tool, detail);
    case Kind::Installed:
    case Kind::AlreadyNewest:
    case Kind::Canceled:
        break;
    }
    return QString();
}

} // namespace

QString sign_in_offer_text(const QList<BrowserProfile>& browsers)
{
    if (browsers.isEmpty())
        return QStringLiteral("Cookies File\u2026");
    if (browsers.size() == 1)
        return QStringLiteral("Use %1 Sign-in").arg(browsers.first().display_name);
    return QStringLiteral("Use Browser Sign-in");
}

OutcomeView outcome_view(const JobOutcome& outcome)
{
    OutcomeView view = view_without_announcement(outcome);
    view.announcement = announcement(view);
    return view;
}

OutcomeView outcome_view(const UpdateOutcome& outcome, OwnTool tool, bool runtime_missing)
{
    using Kind = UpdateOutcome::Kind;
    const QString name = tool == OwnTool::YtDlp ? QStringLiteral("yt-dlp") : QStringLiteral("Deno");
    const OutcomeOffer again = tool == OwnTool::YtDlp ? OutcomeOffer::UpdateYtDlp : OutcomeOffer::GetDeno;
    OutcomeView view;
    if (outcome.kind == Kind::Installed || outcome.kind == Kind::AlreadyNewest) {
        view = {JobState::Completed,
                outcome.kind == Kind::Installed
                    ? QStringLiteral("%1 %2 is installed. Press Download to try again.").arg(name, outcome.tag)
                    : QStringLiteral("Already the newest release (%1 %2).").arg(name, outcome.tag),
                QColor(success_color), QString(), QString(), QString(), {}};
        // A new yt-dlp alone does not bring YouTube back without a runtime.
        if (tool == OwnTool::YtDlp && runtime_missing) {
            view.status += u'\n' + no_runtime_line();
            view.offers = {OutcomeOffer::GetDeno};
        }
    } else if (outcome.kind == Kind::Canceled) {
        view = {JobState::Canceled, QStringLiteral("Update canceled. The previous %1 is kept.").arg(name),
                QColor(canceled_color), QString(), QString(), QString(), {again}};
    } else {
        const bool retry = outcome.kind != Kind::NoVerifier && outcome.kind != Kind::Unsupported;
        view = {JobState::Failed, update_failure(outcome, name), QColor(failure_color),
                QStringLiteral("%1 was not updated.").arg(name), QString(), QString(),
                retry ? QList<OutcomeOffer>{again} : QList<OutcomeOffer>{}};
    }
    // The notification: the first line as title, unless there is one; the
    // next line as what it says.
    const QStringList lines = view.status.split(u'\n');
    if (view.title.isEmpty())
        view.title = lines.first();
    view.detail = view.title == lines.first() ? lines.value(1) : lines.first();
    view.announcement = announcement(view);
    return view;
}
