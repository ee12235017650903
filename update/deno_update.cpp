// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/deno_update.h"

#include "job/js_runtime.h"
#include "update/cancellation.h"
#include "update/release_update.h"
#include "update/signature_check.h"
#include "update/tool_folder.h"
#include "update/zip_unpack.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVersionNumber>

#include <memory>

namespace {

using Kind = UpdateOutcome::Kind;

#ifdef Q_OS_WIN
const QString tool_name = QStringLiteral("deno.exe");
#else
const QString tool_name = QStringLiteral("deno");
#endif
// The real ones are about 100 and 180 bytes.
constexpr qint64 checksum_cap = 4 * 1024;
// The zips are some 40 MB.
constexpr qint64 asset_cap = qint64(256) * 1024 * 1024;

// What Get-FileHash | Format-List writes: "Name : value" lines, the names
// padded to one width, between blank lines.
std::optional<QByteArray> powershell_sha256(const QByteArray& checksum_file, const QString& asset)
{
    static const QRegularExpression field(QStringLiteral(R"(^(Algorithm|Hash|Path)\s*:\s*(.*)$)"));
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
    static const QRegularExpression separators(QStringLiteral(R"([\\/])"));
    QHash<QString, QString> fields;
    for (const QString& line : QString::fromUtf8(checksum_file).split(u'\n')) {
        const QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch match = field.match(text);
        if (!match.hasMatch() || fields.contains(match.captured(1)))
            return std::nullopt;
        fields.insert(match.captured(1), match.captured(2));
    }
    const QString hash = fields.value(QStringLiteral("Hash"));
    if (fields.value(QStringLiteral("Algorithm")).compare(u"SHA256", Qt::CaseInsensitive) != 0
        || !hex.match(hash).hasMatch() || fields.value(QStringLiteral("Path")).split(separators).last() != asset)
        return std::nullopt;
    return hash.toLatin1().toLower();
}

class DenoUpdate : public ReleaseUpdate {
public:
    DenoUpdate(const DenoUpdateSettings& settings, UpdateRun& run)
        : ReleaseUpdate(settings, QStringLiteral("denoland/deno"), tool_name, run)
        , settings(settings)
    {
    }

private:
    // Only the own copy counts: the runtime search looks there first.
    std::optional<QString> copy_at_release(const QString& tag, const QString& own) override
    {
        if (own.isEmpty() || !QFileInfo(own).isFile())
            return std::nullopt;
        const std::optional<QString> printed = version_printed_by(own);
        const std::optional<JsRuntime> in_use =
            printed ? accepted_runtime(RuntimeKind::Deno, own, *printed) : std::nullopt;
        if (!in_use)
            return std::nullopt;
        if (in_use->version == deno_tag_version(tag))
            return own;
        // No going back to an older deno, whoever named it the newest.
        if (deno_version_order(deno_tag_version(tag), in_use->version) == std::strong_ordering::less)
            throw UpdateStop{Kind::OlderRelease, in_use->version};
        return std::nullopt;
    }

    QString asset_name() override
    {
        return deno_asset_name(QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture());
    }

    // The checksum the release publishes beside the zip.
    QByteArray vouched_sha256(const QString& tag, const QString& asset) override
    {
        const QString checksum_name = asset + QStringLiteral(".sha256sum");
        const std::optional<QByteArray> sha256 =
            deno_published_sha256(fetcher.fetch(tag, checksum_name, checksum_cap), asset);
        if (!sha256)
            throw UpdateStop{Kind::UnexpectedAnswer,
                             QStringLiteral("no checksum for %1 in %2").arg(asset, checksum_name)};
        return *sha256;
    }

    std::unique_ptr<StagedCopy> stage(const ToolFolder& folder, const QString& tag, const QString& asset,
                                      const QByteArray& sha256) override
    {
        // The zip, too, waits in the folder under a hidden temporary name,
        // which the next update sweeps away should this one be killed.
        StagedTool zip(folder, tool_name + QStringLiteral(".zip"));
        download_checked(tag, asset, zip.file(), asset_cap, sha256);
        if (!zip.file().flush())
            throw UpdateStop{Kind::CannotWrite, zip.file().errorString()};
        zip.file().close();
        auto staged = std::make_unique<StagedTool>(folder, tool_name);
        // The zip's own "deno", and nothing else.
        unpack_one_file(zip.path(), asset, tool_name, staged->file(), settings.unpacked_cap, cancellation);
        return staged;
    }

    // Its version, and one that yt-dlp accepts.
    bool is_release(const QString& printed, const QString& path, const QString& tag) override
    {
        const std::optional<JsRuntime> runtime = accepted_runtime(RuntimeKind::Deno, path, printed);
        return runtime && runtime->version == deno_tag_version(tag);
    }

    const DenoUpdateSettings& settings;
};

} // namespace

UpdateRecipe deno_update(DenoUpdateSettings settings)
{
    return [settings = std::move(settings)](UpdateRun& run) { return DenoUpdate(settings, run).update(); };
}

QString deno_asset_name(const QString& kernel, const QString& cpu)
{
    // Rust's names for the machines deno is built for.
    QString machine;
    if (cpu == u"x86_64")
        machine = QStringLiteral("x86_64");
    else if (cpu == u"arm64")
        machine = QStringLiteral("aarch64");
    else
        return QString();
    if (kernel == u"linux")
        return QStringLiteral("deno-%1-unknown-linux-gnu.zip").arg(machine);
    if (kernel == u"darwin")
        return QStringLiteral("deno-%1-apple-darwin.zip").arg(machine);
    if (kernel == u"winnt" && machine == u"x86_64")
        return QStringLiteral("deno-x86_64-pc-windows-msvc.zip");
    return QString();
}

std::optional<QByteArray> deno_published_sha256(const QByteArray& checksum_file, const QString& asset)
{
    if (std::optional<QByteArray> sha256 = listed_sha256(checksum_file, asset))
        return sha256;
    return powershell_sha256(checksum_file, asset);
}

QString deno_tag_version(const QString& tag)
{
    return tag.startsWith(u'v') ? tag.mid(1) : tag;
}

std::optional<std::strong_ordering> deno_version_order(const QString& a, const QString& b)
{
    // "2.6.0", or a canary's "2.6.0+1a2b3c", which is counted as its release.
    static const QRegularExpression release(
        QStringLiteral(R"(^(\d{1,9})\.(\d{1,9})\.(\d{1,9})(?:\+[0-9A-Za-z.]+)?\z)"));
    const QRegularExpressionMatch first = release.match(a);
    const QRegularExpressionMatch second = release.match(b);
    if (!first.hasMatch() || !second.hasMatch())
        return std::nullopt;
    for (int part = 1; part <= 3; ++part) {
        if (const auto order = first.captured(part).toInt() <=> second.captured(part).toInt(); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}
