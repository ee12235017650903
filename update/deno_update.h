#pragma once

// Getting deno, the JavaScript runtime yt-dlp solves YouTube's challenges
// with, from its releases on GitHub (denoland/deno) into the program's own
// tools folder, where the runtime search (job/js_runtime.h) looks first. The
// recipe's steps, on the updater's worker thread:
//
//   0. the tools folder, if it is there, must be the user's own and closed
//      to others (check_own_folder()), or nothing is run from it
//      (UnsafeFolder);
//   1. the newest release's tag, once (ReleaseFetcher::latest_tag): "v2.5.6";
//   2. done, as AlreadyNewest, when the own copy already prints that version
//      for --version ("deno 2.5.6 (stable, ...)"); refused, as OlderRelease,
//      when the tag names an older version than the own copy's;
//   3. the zip for this machine (deno_asset_name) and the checksum file the
//      release publishes beside it, ZIP.sha256sum, at most 4 KiB, which must
//      give a SHA-256 for exactly that zip (deno_published_sha256);
//   4. the zip downloaded to a hidden temporary file in the tools folder,
//      hashed on the way: the SHA-256 must be the published one;
//   5. the zip's one entry "deno" at its top level unpacked with libarchive
//      into a hidden temporary file beside the final place: a regular file
//      (no link), of at most 512 MiB however small the zip says it is;
//      nothing else in the zip is ever written;
//   6. its --version must name the tag's version, and one that yt-dlp
//      accepts (accepted_runtime: deno 2.3 or later);
//   7. installed by one rename, owner-only, the copy before kept as
//      deno.previous.
//
// Any failure or Cancel before step 7 leaves the tools folder as it was.
//
// What vouches for the file: deno publishes no signature, only the checksum
// file beside each zip. So what is checked is that both come from
// denoland/deno's release on GitHub over HTTPS with GitHub's certificate
// checked, and that they agree. That catches a damaged or cut-short
// download and a file swapped on the way, but not a release that is bad in
// itself: whoever can publish to the release can publish both files.
//
// Outcomes: those of any update; for deno, UnexpectedAnswer also covers a
// checksum file that names no checksum for the zip and a zip that holds no
// usable "deno" (detail: what was wrong), and DoesNotRun a deno that does not
// run, prints another version than the tag's, or one older than yt-dlp takes
// (detail: what it printed). NotSigned is never given: there is no signature.
//
// Built where the yt-dlp update is (not on Windows, which has no release
// source yet); QUARN_DENO_UPDATES tells the window.

#include "update/release_source.h"
#include "update/tool_updater.h"

#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>

struct DenoUpdateSettings {
    ReleaseSource source;          // github_release_source() in the program; its key plays no part
    QString tools_folder;          // own_tools_folder() in the program
    int stall_timeout_ms = 30000;  // a transfer that moves no byte for this long ends
    int answer_time_limit_ms = 120000;    // the tag and the checksum file, each
    int download_time_limit_ms = 3600000; // the zip, whole
    int run_time_limit_ms = 60000; // each --version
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
