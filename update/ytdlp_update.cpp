// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/ytdlp_update.h"

#include "job/tool_process.h"
#include "update/cancellation.h"
#include "update/process_run.h"
#include "update/release_update.h"
#include "update/signature_check.h"
#include "update/tool_folder.h"
#include "update/zip_unpack.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>

namespace {

using Kind = UpdateOutcome::Kind;

const QString tool_name = QStringLiteral("yt-dlp");
// yt-dlp's unpacked Windows build, and its program.
const QString windows_zip = QStringLiteral("yt-dlp_win.zip");
const QString windows_program = QStringLiteral("yt-dlp.exe");
const QString sums_name = QStringLiteral("SHA2-256SUMS");
constexpr qint64 sums_cap = 64 * 1024;
// The standalone builds are some 35 MB; the zipapp, 3 MB.
constexpr qint64 asset_cap = 256 * 1024 * 1024;

class YtDlpUpdate : public ReleaseUpdate {
public:
    YtDlpUpdate(const YtDlpUpdateSettings& settings, UpdateRun& run)
        : ReleaseUpdate(settings, QStringLiteral("yt-dlp/yt-dlp"), ytdlp_relative_path(settings.layout), run)
        , settings(settings)
    {
    }

private:
    // The copy the next download runs: the own one (the launcher starts it
    // first), or with none the one in use.
    std::optional<QString> copy_at_release(const QString& tag, const QString& own) override
    {
        const bool own_there = QFileInfo(own).isFile();
        const QString candidate = own_there ? own : settings.tool_in_use;
        if (candidate.isEmpty() || !QFileInfo(candidate).isFile())
            return std::nullopt;
        // Empty when it did not answer.
        QString version = version_printed_by(candidate).value_or(QString());
        if (version == tag)
            return candidate;
        std::optional<std::strong_ordering> order = ytdlp_version_order(tag, version);
        if (!order && own_there) {
            // The own copy tells no version; the copy in use, if it is
            // another, may. With neither, the release could be older than
            // the copy it replaces, and no one could tell.
            version = version_of_another_copy(own);
            order = ytdlp_version_order(tag, version);
            if (!order)
                throw UpdateStop{Kind::OlderRelease, QString()};
        }
        // A release older than the copy in use is no update, however well
        // it is signed: whoever named it could bring back a yt-dlp with the
        // faults its successors fixed.
        if (order == std::strong_ordering::less)
            throw UpdateStop{Kind::OlderRelease, version};
        return std::nullopt;
    }

    // What the copy in use prints for --version when it is not the own copy
    // at `own`; empty when it is, or tells nothing.
    QString version_of_another_copy(const QString& own)
    {
        const QFileInfo in_use(settings.tool_in_use);
        if (settings.tool_in_use.isEmpty() || !in_use.isFile() || in_use == QFileInfo(own))
            return QString();
        return version_printed_by(settings.tool_in_use).value_or(QString());
    }

    QString asset_name() override
    {
        if (settings.layout == YtDlpLayout::Folder)
            return windows_zip;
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

    std::unique_ptr<StagedCopy> stage(const ToolFolder& folder, const QString& tag, const QString& asset,
                                      const QByteArray& sha256) override
    {
        if (settings.layout == YtDlpLayout::Folder)
            return stage_folder(folder, tag, asset, sha256);
        auto staged = std::make_unique<StagedTool>(folder, tool_name);
        download_checked(tag, asset, staged->file(), asset_cap, sha256);
        return staged;
    }

    // The zip waits in the folder under a hidden temporary name, which the
    // next update sweeps away should this one be killed; its entries go
    // into the hidden folder that becomes yt-dlp/.
    std::unique_ptr<StagedCopy> stage_folder(const ToolFolder& folder, const QString& tag, const QString& asset,
                                             const QByteArray& sha256)
    {
        StagedTool zip(folder, asset);
        download_checked(tag, asset, zip.file(), asset_cap, sha256);
        if (!zip.file().flush())
            throw UpdateStop{Kind::CannotWrite, zip.file().errorString()};
        zip.file().close();
        auto staged = std::make_unique<StagedFolder>(folder, tool_name, windows_program);
        unpack_tree(zip.path(), asset, staged->path(), settings.unpack_limits, cancellation);
        const QFileInfo program(staged->program());
        if (!program.isFile() || program.isSymLink())
            throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("%1: no %2 in it").arg(asset, windows_program)};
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
    // No zipapp on Windows: it has no "#!" to start it by.
    if (kernel == QStringLiteral("winnt"))
        return cpu == QStringLiteral("x86_64") || cpu == QStringLiteral("arm64") ? windows_zip : QString();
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
