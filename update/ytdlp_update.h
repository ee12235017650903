// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Updating yt-dlp from its releases on GitHub (yt-dlp/yt-dlp) into the
// program's own tools folder, the way every release update goes
// (update/release_update.h). What vouches for the file is the release's
// OpenPGP signature: the checksum list SHA2-256SUMS must be signed with the
// pinned key (gpgv), must list the release file for this machine
// (ytdlp_asset_name), and the file must have the listed SHA-256. A release
// older than the copy in use (the own one, else the one the program runs)
// is refused, however well it is signed. When the own copy tells no
// version, the one the program runs decides if it is another; when none
// tells one, the release is refused too: it could be older.
//
// On Windows the release file is yt-dlp_win.zip, unpacked
// (update/zip_unpack.h) into a hidden folder in the locked tools folder
// that becomes the folder "yt-dlp" once its yt-dlp.exe has printed the tag
// (YtDlpLayout::Folder). gpgv there is the gpgv.exe the package carries
// beside the program.

#include "job/tool_version.h" // ytdlp_version_order
#include "update/release_update.h"
#include "update/tool_folder.h"
#include "update/tool_updater.h"
#include "update/zip_unpack.h"

#include <QString>
#include <QVersionNumber>

#include <compare>
#include <memory>
#include <optional>

class SignatureVerifier;

struct YtDlpUpdateSettings : ReleaseUpdateSettings {
    QString tool_in_use; // the yt-dlp the program runs now, if any
    // Checks the checksum list's signature; none: gpgv with the source's key.
    std::shared_ptr<const SignatureVerifier> verifier;
    YtDlpLayout layout = native_ytdlp_layout();
    // What yt-dlp_win.zip may unpack to; the real one is some 1,700 files
    // and 80 MB.
    UnpackLimits unpack_limits{qint64(256) * 1024 * 1024, qint64(1024) * 1024 * 1024, 20000};
};

UpdateRecipe ytdlp_update(YtDlpUpdateSettings settings);

// The release file to fetch: the zipapp "yt-dlp" where python3 3.10 or
// later runs it (it carries the scripts that current YouTube pages need),
// else the standalone build for the machine; on Windows (x86-64, which
// Windows on Arm also runs) always the unpacked build yt-dlp_win.zip;
// empty when there is none.
// `kernel` and `cpu` as QSysInfo::kernelType() and currentCpuArchitecture()
// say them.
QString ytdlp_asset_name(const std::optional<QVersionNumber>& python3, const QString& kernel, const QString& cpu);

// The version of the python3 that the first absolute entry of PATH holds
// (program_on_path()), which the zipapp's "#!/usr/bin/env python3" runs with
// the PATH its tools get; none when there is none or it does not answer.
std::optional<QVersionNumber> python3_version(int time_limit_ms, Cancellation& cancellation);
