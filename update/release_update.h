// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every update of a tool from its releases shares, whatever vouches for
// the file: nothing is run from the tools folder, nor written there, unless
// it is the user's alone (check_own_folder()); the newest release's tag is
// fetched once, and every file by that tag; the tools folder is locked
// (ToolFolder) from the look at the copy in place on; the new copy waits
// there (StagedTool), must print that release's version, and is put in place
// by one rename, the copy before kept. Any failure or
// Cancel before that rename leaves the tools folder as it was. A recipe
// (ytdlp_update.cpp, deno_update.cpp) brings what is its own: which copy is
// in use, the release file for the machine, what vouches for it, and how
// the tool comes out of it.

#include "update/release_fetcher.h"
#include "update/release_source.h"
#include "update/update_outcome.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class Cancellation;
class QIODevice;
class StagedCopy;
class ToolFolder;
class UpdateRun;

// What every update from a tool's releases is given; each recipe's settings
// add their own.
struct ReleaseUpdateSettings {
    ReleaseSource source;                 // github_release_source() in the program
    QString tools_folder;                 // own_tools_folder() in the program
    int stall_timeout_ms = 30000;         // a transfer that moves no byte for this long ends
    int answer_time_limit_ms = 120000;    // the tag, and each small file beside the release file
    int download_time_limit_ms = 3600000; // the release file, whole
    int run_time_limit_ms = 60000;        // each --version
};

class ReleaseUpdate {
public:
    virtual ~ReleaseUpdate();
    ReleaseUpdate(const ReleaseUpdate&) = delete;
    ReleaseUpdate& operator=(const ReleaseUpdate&) = delete;

    // The whole update, on the updater's worker thread.
    UpdateOutcome update();

protected:
    // For the releases of `repository` ("OWNER/NAME"), the tool's file
    // `name_in_folder` in the tools folder ("yt-dlp", "deno.exe",
    // "yt-dlp/yt-dlp.exe"). Make it
    // on the thread that runs update().
    ReleaseUpdate(const ReleaseUpdateSettings& settings, const QString& repository, QString name_in_folder,
                  UpdateRun& run);

    // The recipe's own steps, in the order they are taken.

    // The copy in use when it already is `tag`'s release (AlreadyNewest), or
    // none; throws OlderRelease when `tag` is older than the copy in use.
    // `own` is the own copy's path (whether it exists or not) in the tools
    // folder, open and locked.
    virtual std::optional<QString> copy_at_release(const QString& tag, const QString& own) = 0;
    // The release file for this machine; empty when there is none.
    virtual QString asset_name() = 0;
    // The SHA-256 the release file must have, as the release vouches for it.
    virtual QByteArray vouched_sha256(const QString& tag, const QString& asset) = 0;
    // The new copy, written in the open `folder` (download_checked()).
    virtual std::unique_ptr<StagedCopy> stage(const ToolFolder& folder, const QString& tag, const QString& asset,
                                              const QByteArray& sha256) = 0;
    // Whether the new copy's program at `path`, which printed `printed` first for
    // --version, is `tag`'s release.
    virtual bool is_release(const QString& printed, const QString& path, const QString& tag) = 0;

    // The release file `asset` of `tag`, at most `cap` bytes, into `into`,
    // its progress reported; throws ChecksumMismatch unless its SHA-256 is
    // `sha256`.
    void download_checked(const QString& tag, const QString& asset, QIODevice& into, qint64 cap,
                          const QByteArray& sha256);
    // What the program at `path` printed first for --version; none when it
    // did not answer.
    std::optional<QString> version_printed_by(const QString& path);

    UpdateRun& run;
    Cancellation& cancellation;
    ReleaseFetcher fetcher;

private:
    const ReleaseUpdateSettings& common;
    const QString name_in_folder;

    void install(const ToolFolder& folder, const QString& tag, const QString& asset, const QByteArray& sha256);
};
