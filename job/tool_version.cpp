// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_version.h"

#include "job/tool_answers.h"
#include "job/tool_output.h"
#include "job/tool_process.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Asks a tool for its version through a store of kept answers, and reads dated versions out of
// such text. Both lookups hand ToolAnswers a callback to ask_version, and turn a missing answer
// into an empty text. The date functions work on text alone and start no tool: stale_release
// builds on release_date, is_newer_release on ytdlp_version_order.
constexpr qint64 stale_after_days = 90;
constexpr std::chrono::milliseconds answer_limit{10000};

// Only a version is an answer worth keeping. A tool that fails may have
// been busy, or its files not yet in place, so it is asked again next time.
std::optional<ToolAnswer> ask_version(const QString& tool_path, const std::atomic<bool>& abandoned)
{
    const std::optional<ToolReply> reply
        = ask_tool(tool_path, ToolQuestion{{QStringLiteral("--version")}, answer_limit}, abandoned);
    if (!reply || reply->exit_code != 0)
        return std::nullopt;
    const QString version = decode_tool_output(reply->head).trimmed();
    // Exit code 0 with nothing but blanks printed is no answer either, so an empty version is not
    // handed on to be kept.
    if (version.isEmpty())
        return std::nullopt;
    return ToolAnswer{version, true};
}

} // namespace

std::optional<QDate> release_date(const QString& version_output)
{
    // Stricter than the pattern in ytdlp_version_order: "2025.1.5" has an order there but no
    // release date here.
    static const QRegularExpression release(QStringLiteral(R"(^(\d{4})\.(\d{2})\.(\d{2})(\.\d+)?$)"));
    const QRegularExpressionMatch match = release.match(version_output.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern lets "2025.13.40" through; QDate finds it invalid.
    const QDate released(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!released.isValid())
        return std::nullopt;
    return released;
}

std::optional<std::strong_ordering> ytdlp_version_order(const QString& a, const QString& b)
{
    // "2025.01.15", and a nightly's "2025.01.15.232512": its build time.
    static const QRegularExpression dated(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\d{4}\.\d{1,2}\.\d{1,2}(\.\d{1,9})?)")));
    if (!dated.match(a).hasMatch() || !dated.match(b).hasMatch())
        return std::nullopt;
    // Comparing numbers, not text, puts "2025.9.1" before "2025.10.1". The pattern's nine-digit
    // cap on the last part keeps toInt() from overflowing: 999999999 fits an int.
    const auto parts = [](const QString& version) {
        QList<int> numbers;
        for (const QString& part : version.split(u'.'))
            numbers << part.toInt();
        return numbers;
    };
    const QList<int> first = parts(a);
    const QList<int> second = parts(b);
    // A version that goes on where the other ends is the later one.
    return std::lexicographical_compare_three_way(first.cbegin(), first.cend(), second.cbegin(), second.cend());
}

bool is_newer_release(const QString& tag, const QString& version)
{
    // An empty optional does not equal greater, so undated text on either side gives false. Only
    // `version` is trimmed: a tag with blanks around it has no order.
    return ytdlp_version_order(tag, version.trimmed()) == std::strong_ordering::greater;
}

QString stale_release(const QString& version_output, QDate today)
{
    const std::optional<QDate> released = release_date(version_output);
    // Exactly 90 days is still recent, 91 is stale; a release dated after `today` gives a negative
    // count and is recent too.
    if (!released || released->daysTo(today) <= stale_after_days)
        return QString();
    return version_output.trimmed();
}

QString tool_version_for(const QString& tool_path)
{
    const std::atomic<bool> never{false};
    return tool_version_for(tool_path, never);
}

QString tool_version_for(const QString& tool_path, const std::atomic<bool>& abandoned)
{
    // A tool replaced (an update) is a new file, and asked afresh.
    const std::optional<ToolAnswer> answer
        = ToolAnswers::in_folder(tool_answers_folder())
              .answer(tool_path, {QStringLiteral("--version")}, [&] { return ask_version(tool_path, abandoned); });
    return answer ? answer->text : QString();
}

QString tool_version_afresh(const QString& tool_path)
{
    const std::atomic<bool> never{false};
    const std::optional<ToolAnswer> answer
        = ToolAnswers::in_folder(tool_answers_folder())
              .answer_afresh(tool_path, {QStringLiteral("--version")}, [&] { return ask_version(tool_path, never); });
    return answer ? answer->text : QString();
}

ToolVersionProbe::ToolVersionProbe(QString tool_path)
    : BackgroundAnswer([tool_path = std::move(tool_path)](const std::atomic<bool>& abandoned) {
        // The lambda owns its copy of the path, so the thread does not depend on the caller's
        // string.
        return tool_version_for(tool_path, abandoned);
    })
{
}
