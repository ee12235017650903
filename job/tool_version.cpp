#include "job/tool_version.h"

#include "job/tool_output.h"
#include "job/tool_process.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <filesystem>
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
    static std::mutex lock;
    static QHash<QString, QString> answers;
    // A tool replaced in place (an update) is a new tool: the key names the
    // file it resolves to and when that was last written. The time is read
    // as the file system keeps it, with no time zone to look up.
    const QString target = QFileInfo(tool_path).canonicalFilePath();
    std::error_code no_time;
    const auto written = std::filesystem::last_write_time(QFile::encodeName(target).toStdString(), no_time);
    const QString key = target + u'\n' + QString::number(written.time_since_epoch().count()) + u'\n' + tool_path;
    {
        const std::lock_guard guard(lock);
        const auto known = answers.constFind(key);
        if (known != answers.cend())
            return *known;
    }
    // Asked outside the lock: two jobs asking at once may both ask, which
    // costs a second answer, never a wait behind the other. No answer is
    // not kept: the tool may have been busy, or its files not yet in place.
    const QString answer = ask_version(tool_path).value_or(QString()).trimmed();
    if (!answer.isEmpty()) {
        const std::lock_guard guard(lock);
        answers.insert(key, answer);
    }
    return answer;
}

ToolVersionProbe::ToolVersionProbe(QString tool_path)
    : BackgroundAnswer([tool_path = std::move(tool_path)](const std::atomic<bool>&) {
        return tool_version_for(tool_path);
    })
{
}
