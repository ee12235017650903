#include "update/ytdlp_update.h"

#include "job/tool_process.h"
#include "update/cancellation.h"
#include "update/process_run.h"
#include "update/release_update.h"
#include "update/signature_check.h"
#include "update/tool_folder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>

namespace {

using Kind = UpdateOutcome::Kind;

const QString tool_name = QStringLiteral("yt-dlp");
const QString sums_name = QStringLiteral("SHA2-256SUMS");
constexpr qint64 sums_cap = 64 * 1024;
// The standalone builds are some 35 MB; the zipapp, 3 MB.
constexpr qint64 asset_cap = 256 * 1024 * 1024;

class YtDlpUpdate : public ReleaseUpdate {
public:
    YtDlpUpdate(const YtDlpUpdateSettings& settings, UpdateRun& run)
        : ReleaseUpdate(settings, QStringLiteral("yt-dlp/yt-dlp"), tool_name, run)
        , settings(settings)
    {
    }

private:
    // The copy the next download runs: the own one (the launcher starts it
    // first), or with none the one in use.
    std::optional<QString> copy_at_release(const QString& tag, const QString& own) override
    {
        const QString candidate = !own.isEmpty() && QFileInfo(own).isFile() ? own : settings.tool_in_use;
        if (candidate.isEmpty() || !QFileInfo(candidate).isFile())
            return std::nullopt;
        // Empty when it did not answer.
        const QString version = version_printed_by(candidate).value_or(QString());
        if (version == tag)
            return candidate;
        // A release older than the copy in use is no update, however well
        // it is signed: whoever named it could bring back a yt-dlp with the
        // faults its successors fixed.
        if (ytdlp_version_order(tag, version) == std::strong_ordering::less)
            throw UpdateStop{Kind::OlderRelease, version};
        return std::nullopt;
    }

    QString asset_name() override
    {
        return ytdlp_asset_name(python3_version(settings.run_time_limit_ms, cancellation), QSysInfo::kernelType(),
                                QSysInfo::currentCpuArchitecture());
    }

    // The checksum the release's owner signed for `asset`.
    QByteArray vouched_sha256(const QString& tag, const QString& asset) override
    {
        const QByteArray sums = fetcher.fetch(tag, sums_name, sums_cap);
        const QByteArray signature = fetcher.fetch(tag, sums_name + QStringLiteral(".sig"), sums_cap);
        const std::shared_ptr<const SignatureVerifier> verifier =
            settings.verifier ? settings.verifier
                              : std::make_shared<GpgvVerifier>(settings.source.keyring, settings.source.fingerprint);
        verifier->verify(sums, signature, cancellation);
        const std::optional<QByteArray> sha256 = listed_sha256(sums, asset);
        if (!sha256)
            throw UpdateStop{Kind::NotSigned, asset + QStringLiteral(" is not listed")};
        return *sha256;
    }

    std::unique_ptr<StagedTool> stage(const ToolFolder& folder, const QString& tag, const QString& asset,
                                      const QByteArray& sha256) override
    {
        auto staged = std::make_unique<StagedTool>(folder, tool_name);
        download_checked(tag, asset, staged->file(), asset_cap, sha256);
        return staged;
    }

    bool is_release(const QString& printed, const QString&, const QString& tag) override { return printed == tag; }

    const YtDlpUpdateSettings& settings;
};

} // namespace

UpdateRecipe ytdlp_update(YtDlpUpdateSettings settings)
{
    return [settings = std::move(settings)](UpdateRun& run) { return YtDlpUpdate(settings, run).update(); };
}

QString ytdlp_asset_name(const std::optional<QVersionNumber>& python3, const QString& kernel, const QString& cpu)
{
    if (python3 && *python3 >= QVersionNumber(3, 10))
        return tool_name;
    if (kernel == QStringLiteral("linux") && cpu == QStringLiteral("x86_64"))
        return QStringLiteral("yt-dlp_linux");
    if (kernel == QStringLiteral("linux") && cpu == QStringLiteral("arm64"))
        return QStringLiteral("yt-dlp_linux_aarch64");
    if (kernel == QStringLiteral("darwin"))
        return QStringLiteral("yt-dlp_macos"); // one build for Intel and Apple chips
    return QString();
}

std::optional<QVersionNumber> python3_version(int time_limit_ms, Cancellation& cancellation)
{
    const QString python3 = program_on_path(QStringLiteral("python3"));
    if (python3.isEmpty())
        return std::nullopt;
    // "Python 3.11.2"
    const std::optional<QString> printed = printed_version(python3, time_limit_ms, cancellation);
    if (!printed || !printed->startsWith(QStringLiteral("Python ")))
        return std::nullopt;
    const QVersionNumber version = QVersionNumber::fromString(printed->mid(7));
    return version.isNull() ? std::nullopt : std::optional(version);
}
