#pragma once

// Updating yt-dlp from its releases on GitHub (yt-dlp/yt-dlp), trusted
// through the release's OpenPGP signature, into the program's own tools
// folder. The recipe's steps, on the updater's worker thread:
//
//   0. the tools folder, if it is there, must be the user's own and closed
//      to others (check_own_folder()), or nothing is run from it
//      (UnsafeFolder);
//   1. the newest stable release's tag, once (ReleaseFetcher::latest_tag);
//   2. done, as AlreadyNewest, when the own copy (or, with none, the yt-dlp
//      in use) prints that tag for --version; refused, as OlderRelease, when
//      the tag is an older version than it prints (ytdlp_version_order), before
//      anything else is fetched;
//   3. SHA2-256SUMS and SHA2-256SUMS.sig of that tag, at most 64 KiB each,
//      the signature checked by the verifier (gpgv against the pinned key);
//   4. the release file for this machine (ytdlp_asset_name), which must be
//      listed on a line of its own in the signed list;
//   5. that file downloaded to a hidden temporary file in the tools folder,
//      hashed on the way: the SHA-256 must be the listed one;
//   6. the new file's --version must print the tag;
//   7. installed by one rename, owner-only, the copy before kept as
//      yt-dlp.previous.
//
// Not built on Windows, which has no gpgv: there is no unverified road.

#include "job/tool_version.h" // ytdlp_version_order
#include "update/release_source.h"
#include "update/tool_updater.h"

#include <QString>
#include <QVersionNumber>

#include <compare>
#include <memory>
#include <optional>

class SignatureVerifier;

struct YtDlpUpdateSettings {
    ReleaseSource source;      // github_release_source() in the program
    QString tools_folder;      // own_tools_folder() in the program
    QString tool_in_use;       // the yt-dlp the program runs now, if any
    int stall_timeout_ms = 30000;  // a transfer that moves no byte for this long ends
    int answer_time_limit_ms = 120000;      // the tag, the checksum list and its signature, each
    int download_time_limit_ms = 3600000;   // the release file, whole
    int run_time_limit_ms = 60000; // each --version
    // Checks the checksum list's signature; none: gpgv with the source's key.
    std::shared_ptr<const SignatureVerifier> verifier;
};

UpdateRecipe ytdlp_update(YtDlpUpdateSettings settings);

// The release file to fetch: the zipapp "yt-dlp" where python3 3.10 or
// later runs it (it carries the scripts that current YouTube pages need),
// else the standalone build for the machine; empty when there is none.
// `kernel` and `cpu` as QSysInfo::kernelType() and currentCpuArchitecture()
// say them.
QString ytdlp_asset_name(const std::optional<QVersionNumber>& python3, const QString& kernel, const QString& cpu);

// The version of the python3 that the first absolute entry of PATH holds
// (program_on_path()), which the zipapp's "#!/usr/bin/env python3" runs with
// the PATH its tools get; none when there is none or it does not answer.
std::optional<QVersionNumber> python3_version(int time_limit_ms, Cancellation& cancellation);
