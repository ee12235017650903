// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/release_update.h"

#include "job/private_files.h"
#include "update/cancellation.h"
#include "update/process_run.h"
#include "update/tool_folder.h"
#include "update/tool_updater.h"

#include <QSysInfo>

namespace {

using Kind = UpdateOutcome::Kind;

} // namespace

// Carries one tool update from the folder check to the final rename and leaves the tool's own
// decisions to virtual steps. update() settles the tag, takes the folder lock and obtains the
// expected hash, then install() stages the new copy, runs it and puts it in place. The steps
// report failure by throwing UpdateStop, which update() turns into the returned outcome. One
// cancellation, taken from `run`, serves both the fetcher and the version run. The settings are
// held by reference, so they must outlive this object.
ReleaseUpdate::ReleaseUpdate(const ReleaseUpdateSettings& settings, const QString& repository,
                             QString name_in_folder, UpdateRun& run)
    : run(run)
    , cancellation(run.cancellation())
    , fetcher(settings.source, repository, cancellation,
              FetchLimits{settings.stall_timeout_ms, settings.answer_time_limit_ms, settings.download_time_limit_ms})
    , common(settings)
    , name_in_folder(std::move(name_in_folder))
{
}

ReleaseUpdate::~ReleaseUpdate() = default;

UpdateOutcome ReleaseUpdate::update()
{
    // Declared outside the try so the catch can report it; still empty when the stop came before
    // latest_tag() returned.
    QString tag;
    try {
        const FolderCheck folder = check_own_folder(common.tools_folder, MissingFolder::Leave);
        if (folder.verdict == FolderCheck::Verdict::Unsafe)
            throw UpdateStop{Kind::UnsafeFolder, folder.message()};
        tag = fetcher.latest_tag();
        // Locked from the look at the copy in place to the rename: another
        // copy of the program could otherwise put a newer one there
        // meanwhile, and this older release would go in over it.
        ToolFolder tools(common.tools_folder);
        tools.open();
        if (const std::optional<QString> current = copy_at_release(tag, tools.path() + u'/' + name_in_folder))
            return UpdateOutcome{Kind::AlreadyNewest, tag, *current};
        const QString asset = asset_name();
        if (asset.isEmpty())
            throw UpdateStop{Kind::Unsupported, QSysInfo::kernelType() + u' ' + QSysInfo::currentCpuArchitecture()};
        // The expected hash is an argument, so it is settled before install() starts and before
        // any byte of the release file is fetched.
        install(tools, tag, asset, vouched_sha256(tag, asset));
        return UpdateOutcome{Kind::Installed, tag, asset};
    } catch (const UpdateStop& stop) {
        return UpdateOutcome{stop.kind, tag, stop.detail};
    }
}

void ReleaseUpdate::install(const ToolFolder& folder, const QString& tag, const QString& asset,
                            const QByteArray& sha256)
{
    const std::unique_ptr<StagedCopy> staged = stage(folder, tag, asset, sha256);
    staged->finish_writing();
    const std::optional<QString> printed = version_printed_by(staged->program());
    if (!printed || !is_release(*printed, staged->program(), tag))
        throw UpdateStop{Kind::DoesNotRun, printed.value_or(QString())};
    // The last moment a Cancel can still keep the old copy.
    if (cancellation.canceled())
        throw UpdateStop{Kind::Canceled, QString()};
    staged->install();
}

void ReleaseUpdate::download_checked(const QString& tag, const QString& asset, QIODevice& into, qint64 cap,
                                     const QByteArray& sha256)
{
    const QByteArray got = fetcher.download(tag, asset, into, cap, [this](qint64 done, qint64 total) {
        // The total is -1 when the server gives no length, and then nothing is reported; 5 of 20
        // bytes gives 25.0.
        if (total > 0)
            run.report_progress(100.0 * double(done) / double(total));
    });
    // Compared as text: download() returns lower-case hex, so `sha256` must be lower-case hex too.
    // By now the bytes are already in `into`; the throw is what keeps install() from going on with
    // them.
    if (got != sha256)
        throw UpdateStop{Kind::ChecksumMismatch, QString::fromLatin1(got)};
}

std::optional<QString> ReleaseUpdate::version_printed_by(const QString& path)
{
    return printed_version(path, common.run_time_limit_ms, cancellation);
}
