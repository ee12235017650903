#include "update/ytdlp_update.h"

#include "job/private_files.h"
#include "job/tool_process.h"
#include "update/cancellation.h"
#include "update/process_run.h"
#include "update/release_fetcher.h"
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

class YtDlpUpdate {
public:
    YtDlpUpdate(const YtDlpUpdateSettings& settings, UpdateRun& run)
        : settings(settings)
        , run(run)
        , cancellation(run.cancellation())
        , fetcher(settings.source, QStringLiteral("yt-dlp/yt-dlp"), cancellation,
                  FetchLimits{settings.stall_timeout_ms, settings.answer_time_limit_ms,
                              settings.download_time_limit_ms})
    {
    }

    UpdateOutcome update()
    {
        QString tag;
        try {
            // Nothing is run from the tools folder, nor written there, unless
            // it is the user's alone.
            const FolderCheck folder = check_own_folder(settings.tools_folder, MissingFolder::Leave);
            if (folder.verdict == FolderCheck::Verdict::Unsafe)
                throw UpdateStop{Kind::UnsafeFolder, folder.message()};
            tag = fetcher.latest_tag();
            const CopyInUse in_use = copy_in_use(folder.usable());
            if (!in_use.path.isEmpty() && in_use.version == tag)
                return UpdateOutcome{Kind::AlreadyNewest, tag, in_use.path};
            // A release older than the copy in use is no update, however
            // well it is signed: whoever named it could bring back a yt-dlp
            // with the faults its successors fixed.
            if (ytdlp_version_order(tag, in_use.version) == std::strong_ordering::less)
                throw UpdateStop{Kind::OlderRelease, in_use.version};
            const QString asset = ytdlp_asset_name(python3_version(settings.run_time_limit_ms, cancellation),
                                                   QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture());
            if (asset.isEmpty())
                throw UpdateStop{Kind::Unsupported, QSysInfo::kernelType() + u' ' + QSysInfo::currentCpuArchitecture()};
            install(tag, asset, signed_sha256(tag, asset));
            return UpdateOutcome{Kind::Installed, tag, asset};
        } catch (const UpdateStop& stop) {
            return UpdateOutcome{stop.kind, tag, stop.detail};
        }
    }

private:
    struct CopyInUse {
        QString path;    // none when there is no copy
        QString version; // what it printed for --version; empty when it did not answer
    };

    // The copy the next download runs: the own one (the launcher starts it
    // first), or with none the one in use.
    CopyInUse copy_in_use(bool own_folder_usable)
    {
        const QString own = own_folder_usable ? settings.tools_folder + u'/' + tool_name : QString();
        const QString candidate = !own.isEmpty() && QFileInfo(own).isFile() ? own : settings.tool_in_use;
        if (candidate.isEmpty() || !QFileInfo(candidate).isFile())
            return {};
        return {candidate, printed_version(candidate, settings.run_time_limit_ms, cancellation).value_or(QString())};
    }

    // The checksum the release's owner signed for `asset`.
    QByteArray signed_sha256(const QString& tag, const QString& asset)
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

    void install(const QString& tag, const QString& asset, const QByteArray& expected_sha256)
    {
        ToolFolder folder(settings.tools_folder);
        folder.open();
        StagedTool staged(folder, tool_name);
        const QByteArray sha256 = fetcher.download(tag, asset, staged.file(), asset_cap, [this](qint64 done, qint64 total) {
            if (total > 0)
                run.report_progress(100.0 * double(done) / double(total));
        });
        if (sha256 != expected_sha256)
            throw UpdateStop{Kind::ChecksumMismatch, QString::fromLatin1(sha256)};
        staged.finish_writing();
        const std::optional<QString> printed = printed_version(staged.path(), settings.run_time_limit_ms, cancellation);
        if (printed != tag)
            throw UpdateStop{Kind::DoesNotRun, printed.value_or(QString())};
        // The last moment a Cancel can still keep the old copy.
        if (cancellation.canceled())
            throw UpdateStop{Kind::Canceled, QString()};
        staged.install();
    }

    const YtDlpUpdateSettings& settings;
    UpdateRun& run;
    Cancellation& cancellation;
    ReleaseFetcher fetcher;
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
