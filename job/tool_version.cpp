#include "job/tool_version.h"

#include "job/tool_output.h"
#include "job/tool_process.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <mutex>

namespace {

constexpr qint64 stale_after_days = 90;
constexpr int answer_timeout_ms = 10000;

std::optional<QString> ask_version(const QString& tool_path)
{
    QProcess process;
    prepare_tool_process(process, tool_path, {QStringLiteral("--version")});
    process.start();
    if (!process.waitForFinished(answer_timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return decode_tool_output(process.readAllStandardOutput());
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

QString stale_tool_hint(const QString& version_output, QDate today)
{
    const std::optional<QDate> released = release_date(version_output);
    if (!released || released->daysTo(today) <= stale_after_days)
        return QString();
    return QStringLiteral("yt-dlp %1 is more than 90 days old. Sites change often: update yt-dlp, then try again.")
        .arg(version_output.trimmed());
}

QString tool_version_for(const QString& tool_path)
{
    static std::mutex lock;
    static QHash<QString, QString> answers;
    {
        const std::lock_guard guard(lock);
        const auto known = answers.constFind(tool_path);
        if (known != answers.cend())
            return *known;
    }
    // Asked outside the lock: two jobs asking at once may both ask, which
    // costs a second answer, never a wait behind the other.
    const QString answer = ask_version(tool_path).value_or(QString()).trimmed();
    const std::lock_guard guard(lock);
    answers.insert(tool_path, answer);
    return answer;
}

QString stale_tool_hint_for(const QString& tool_path)
{
    return stale_tool_hint(tool_version_for(tool_path), QDate::currentDate());
}

ToolVersionProbe::ToolVersionProbe(QString tool_path)
    : BackgroundAnswer([tool_path = std::move(tool_path)](const std::atomic<bool>&) {
        return tool_version_for(tool_path);
    })
{
}
