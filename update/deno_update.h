// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Getting deno, the JavaScript runtime yt-dlp solves YouTube's challenges
// with, from its releases on GitHub (denoland/deno) into the program's own
// tools folder, where the runtime search (job/js_runtime.h) looks first, as
// every release update goes (update/release_update.h). Of the zip only its
// top-level "deno" ("deno.exe") is ever written, a plain file within
// `unpacked_cap`, and it must be a deno that yt-dlp accepts
// (accepted_runtime).
//
// deno publishes no signature, only a checksum file beside each zip: what is
// checked is that both come from the release over HTTPS, GitHub's
// certificate checked, and agree. That catches a damaged or swapped
// download, not a release that is bad in itself. NotSigned is never given;
// UnexpectedAnswer also covers a checksum file without the zip's checksum
// and a zip without a usable deno.
//
// On Windows the zip is deno-x86_64-pc-windows-msvc.zip, its checksum file
// PowerShell's, and what comes out of it deno.exe. QUARN_DENO_UPDATES tells
// the window.

#include "update/release_update.h"
#include "update/tool_updater.h"

#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>

struct DenoUpdateSettings : ReleaseUpdateSettings { // the source's key plays no part
    // The largest deno that is unpacked; real ones are about 100 MiB.
    qint64 unpacked_cap = qint64(512) * 1024 * 1024;
};

UpdateRecipe deno_update(DenoUpdateSettings settings);

// The release file for the machine, `kernel` and `cpu` as
// QSysInfo::kernelType() and currentCpuArchitecture() say them:
// "deno-x86_64-unknown-linux-gnu.zip" and so on; empty when deno publishes
// none.
QString deno_asset_name(const QString& kernel, const QString& cpu);

// The SHA-256 (64 hex digits, lower case) that the release's checksum file
// gives for `asset`, in either form deno's release jobs write it:
//
//   Linux and macOS, `shasum -a 256 ZIP > ZIP.sha256sum`:
//       "<64 hex>  deno-x86_64-unknown-linux-gnu.zip\n"
//   Windows, `Get-FileHash ZIP -Algorithm SHA256 | Format-List > ZIP.sha256sum`:
//       "\r\nAlgorithm : SHA256\r\nHash      : <64 HEX>\r\n"
//       "Path      : D:\a\...\deno-x86_64-pc-windows-msvc.zip\r\n\r\n\r\n"
//
// Hex digits in either case. In the first form the line must name `asset`;
// in the second, the last part of Path must be `asset`, the algorithm
// SHA256, and nothing else may stand in the file. None otherwise.
std::optional<QByteArray> deno_published_sha256(const QByteArray& checksum_file, const QString& asset);

// The version a deno tag names: "v2.5.6" is "2.5.6".
QString deno_tag_version(const QString& tag);

// How two of deno's versions ("2.5.6") stand; a canary's "2.6.0+1a2b3c"
// counts as 2.6.0. None when either is no such version.
std::optional<std::strong_ordering> deno_version_order(const QString& a, const QString& b);
