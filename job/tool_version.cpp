#include "job/tool_version.h"

#include "job/tool_answers.h"
#include "job/tool_output.h"
#include "job/tool_process.h"

#include <QRegularExpression>

#include <array>

namespace {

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
    if (version.isEmpty())
        return std::nullopt;
    return ToolAnswer{version, true};
}

} // namespace

std::optional<QDate> release_date(const QString& version_output)
{
    static const QRegularExpression release(QStringLiteral(R"(^(\d{4})\.(\d{2})\.(\d{2})(\.\d+)?$)"));
    const QRegularExpressionMatch match = release.match(version_output.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate released(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!released.isValid())
        return std::nullopt;
    return released;
}

bool is_newer_release(const QString& tag, const QString& version)
{
    static const QRegularExpression dated(QStringLiteral(R"(^(\d{4})\.(\d{2})\.(\d{2})(?:\.(\d+))?$)"));
    const QRegularExpressionMatch newer = dated.match(tag.trimmed());
    const QRegularExpressionMatch older = dated.match(version.trimmed());
    if (!newer.hasMatch() || !older.hasMatch())
        return false;
    // A nightly's fourth part counts after its date; a release has none.
    const auto parts = [](const QRegularExpressionMatch& match) {
        return std::array<qulonglong, 4>{match.captured(1).toULongLong(), match.captured(2).toULongLong(),
                                        match.captured(3).toULongLong(), match.captured(4).toULongLong()};
    };
    return parts(newer) > parts(older);
}

QString stale_release(const QString& version_output, QDate today)
{
    const std::optional<QDate> released = release_date(version_output);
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

ToolVersionProbe::ToolVersionProbe(QString tool_path)
    : BackgroundAnswer([tool_path = std::move(tool_path)](const std::atomic<bool>& abandoned) {
        return tool_version_for(tool_path, abandoned);
    })
{
}
