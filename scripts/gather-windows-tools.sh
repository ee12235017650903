#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Gathers the tools the Windows package carries beside quarn-downloader.exe
# (yt-dlp, ffmpeg and ffprobe, deno, gpgv), each from the release pinned in
# packaging/windows/tools.conf, checks each one and only then lays them out in
# OUT_DIR with their licences and THIRD-PARTY-NOTICES.txt. Configure the
# Windows build with -DQUARN_WINDOWS_TOOLS_DIR=OUT_DIR to put them in the zip.
#
#     gather-windows-tools.sh OUT_DIR [options]
#
#   --from-test-releases BASE  serve GitHub's releases from BASE (https://...)
#   --ca FILE                  trust only this CA for HTTPS
#   --ytdlp-key KEYRING        a binary keyring holding yt-dlp's signing key
#                              (default: update/keys' pinned key)
#   --ytdlp-fingerprint FPR    the fingerprint the signature must name
#                              (default: the one pinned in update/CMakeLists.txt)
#   --gpgv-deb FILE            a gpgv-win32 .deb already fetched by apt (else
#                              apt-get download fetches it, checking its signature)
#   --tools FILE               another pin file than packaging/windows/tools.conf
#
# Stops with a message naming the file on any failed check, download or
# copy, and then leaves OUT_DIR as it was: OUT_DIR must not exist or be empty.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
me="gather-windows-tools"

fail() {
    echo "$me: STOP: $*" >&2
    exit 1
}

[ $# -ge 1 ] || fail "usage: $0 OUT_DIR [--from-test-releases BASE] [--ca FILE] [--ytdlp-key KEYRING] ..."
out_dir="$1"
shift
base_override="" ca_file="" ytdlp_keyring="" ytdlp_fingerprint="" gpgv_deb=""
tools_file="$repo_root/packaging/windows/tools.conf"
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || fail "option $1 needs a value"
    case "$1" in
    --from-test-releases) base_override="$2" ;;
    --ca) ca_file="$2" ;;
    --ytdlp-key) ytdlp_keyring="$2" ;;
    --ytdlp-fingerprint) ytdlp_fingerprint="$2" ;;
    --gpgv-deb) gpgv_deb="$2" ;;
    --tools) tools_file="$2" ;;
    *) fail "unknown option $1" ;;
    esac
    shift 2
done

for tool in curl gpgv sha256sum unzip dpkg-deb; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# The pins, read as data: KEY=VALUE lines, comments and blank lines skipped.
declare -A pin
[ -f "$tools_file" ] || fail "$tools_file: no such file"
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in '' | '#'*) continue ;; esac
    [[ "$line" =~ ^([A-Z0-9_]+)=(.*)$ ]] || fail "$tools_file: not KEY=VALUE: $line"
    pin[${BASH_REMATCH[1]}]="${BASH_REMATCH[2]}"
done <"$tools_file"
for key in GITHUB YTDLP_REPOSITORY YTDLP_TAG YTDLP_ASSET FFMPEG_REPOSITORY FFMPEG_TAG FFMPEG_ASSET_PATTERN \
    FFMPEG_CHECKSUMS FFMPEG_SHA256 FFMPEG_LICENSE DENO_REPOSITORY DENO_TAG DENO_ASSET DENO_SHA256 \
    GPGV_PACKAGE GPGV_VERSION GPGV_PATH; do
    [ -n "${pin[$key]:-}" ] || fail "$tools_file: no $key"
done
# The assets' own digests, checked before anything is fetched: without them
# a release's checksum would vouch for whatever the release now holds.
for key in FFMPEG_SHA256 DENO_SHA256; do
    [[ "${pin[$key]}" =~ ^[0-9A-Fa-f]{64}$ ]] \
        || fail "$tools_file: $key is not a SHA-256 ('${pin[$key]}'): record the pinned asset's digest there"
done
github="${base_override:-${pin[GITHUB]}}"
[[ "$github" == https://* ]] || fail "releases must come over HTTPS, not from $github"
[ -z "$ca_file" ] || [ -f "$ca_file" ] || fail "$ca_file: no such CA file"

if [ -z "$ytdlp_fingerprint" ]; then
    ytdlp_fingerprint="$(sed -n 's/^set(ytdlp_signing_fingerprint \([0-9A-F]*\))$/\1/p' "$repo_root/update/CMakeLists.txt")"
fi
[[ "$ytdlp_fingerprint" =~ ^[0-9A-F]{40}$ ]] || fail "yt-dlp's signing fingerprint is not 40 hex digits: '$ytdlp_fingerprint'"

# OUT_DIR gets everything at once, by renaming a finished folder beside it.
out_parent="$(dirname "$out_dir")"
mkdir -p "$out_parent"
# Absolute, as the checks run from other folders.
out_parent="$(cd "$out_parent" && pwd)"
out_dir="$out_parent/$(basename "$out_dir")"
if [ -e "$out_dir" ]; then
    if [ ! -d "$out_dir" ] || [ -n "$(ls -A "$out_dir")" ]; then
        fail "$out_dir exists and is not an empty folder"
    fi
fi
work="$(mktemp -d "$out_parent/.gather-windows-tools.XXXXXX")"
trap 'rm -rf "$work"' EXIT
downloads="$work/downloads"
stage="$work/stage"
mkdir -p "$downloads" "$stage/licenses" "$work/gnupg"
chmod 700 "$work/gnupg"

# fetch REPOSITORY TAG ASSET: downloads one release file into $downloads.
fetch() {
    local url="$github/$1/releases/download/$2/$3"
    local tls=(--proto "=https" --proto-redir "=https" --tlsv1.2)
    [ -z "$ca_file" ] || tls+=(--cacert "$ca_file")
    echo "$me: fetching $url"
    curl "${tls[@]}" --fail --silent --show-error --location --max-redirs 5 \
        --connect-timeout 30 --max-time 1800 --output "$downloads/$3" "$url" \
        || fail "$3: cannot download it from $url"
}

# check_listed LIST NAME: NAME's SHA-256 as LIST gives it ("HEX  NAME" or
# "HEX *NAME" lines, exactly one for NAME) matches the downloaded file.
check_listed() {
    local list="$1" name="$2"
    local lines
    lines="$(tr -d '\r' <"$list" | awk -v name="$name" \
        '$1 ~ /^[0-9A-Fa-f]+$/ && length($1) == 64 && substr($0, 65, 1) == " " &&
             (substr($0, 66, 1) == " " || substr($0, 66, 1) == "*") && substr($0, 67) == name')"
    [ -n "$lines" ] || fail "$name: $(basename "$list") does not list it"
    [ "$(printf '%s\n' "$lines" | wc -l)" -eq 1 ] || fail "$name: $(basename "$list") lists it more than once"
    check_sha256 "${lines%% *}" "$name" "$(basename "$list")"
}

# check_sha256 HEX NAME WHERE: the downloaded NAME has the SHA-256 HEX.
check_sha256() {
    local hex
    hex="$(printf '%s' "$1" | tr 'A-F' 'a-f')"
    [[ "$hex" =~ ^[0-9a-f]{64}$ ]] || fail "$2: $3 gives no SHA-256 for it"
    printf '%s  %s\n' "$hex" "$2" >"$work/check.sha256"
    (cd "$downloads" && sha256sum --strict --quiet --check "$work/check.sha256" >/dev/null 2>&1) \
        || fail "$2: its SHA-256 is not the one $3 gives"
}

# copy [-P] SOURCE TARGET: copies one file (with -P, a link as a link),
# stopping with SOURCE named when the copy fails (a full disk, say), so that
# no truncated file is packed.
copy() {
    local options=()
    [ "$1" != -P ] || { options=(-P); shift; }
    if ! cp "${options[@]}" -- "$1" "$2" 2>"$work/cp.log"; then
        local why
        why="$(tr '\n' ' ' <"$work/cp.log")"
        fail "$(basename "$1"): cannot copy it to $2${why:+ ($why)}"
    fi
}

# copy_found TARGET FIND-ARGUMENTS...: copies each file that find lists into
# the folder TARGET.
copy_found() {
    local target="$1" file
    shift
    find "$@" -print0 >"$work/found" || fail "$1: find cannot list it"
    while IFS= read -r -d '' file; do
        copy "$file" "$target/"
    done <"$work/found"
}

# copy_tree FOLDER TARGET: copies FOLDER and all it holds to TARGET, one
# file at a time.
copy_tree() {
    local from="$1" to="$2" entry
    find "$from" -mindepth 1 -print0 >"$work/tree" || fail "$from: find cannot list it"
    mkdir "$to" || fail "$to: cannot make it"
    while IFS= read -r -d '' entry; do
        if [ -d "$entry" ] && [ ! -L "$entry" ]; then
            mkdir "$to/${entry#"$from"/}" || fail "$to/${entry#"$from"/}: cannot make it"
        else
            copy -P "$entry" "$to/${entry#"$from"/}"
        fi
    done <"$work/tree"
}

# --- yt-dlp -----------------------------------------------------------------
# The checksum list counts only with a good signature by the pinned key:
# gpgv's VALIDSIG line must name that fingerprint, as update/signature_check.cpp
# demands of gpgv in the program.
if [ -z "$ytdlp_keyring" ]; then
    command -v gpg >/dev/null || fail "gpg is not installed (it makes the keyring of yt-dlp's key)"
    ytdlp_keyring="$work/yt-dlp-key.gpg"
    gpg --batch --no-options --homedir "$work/gnupg" --dearmor \
        <"$repo_root/update/keys/yt-dlp-release-signing-key.asc" >"$ytdlp_keyring" \
        || fail "yt-dlp-release-signing-key.asc: gpg cannot read it"
fi
[ -f "$ytdlp_keyring" ] || fail "$ytdlp_keyring: no such keyring"
ytdlp_keyring="$(cd "$(dirname "$ytdlp_keyring")" && pwd)/$(basename "$ytdlp_keyring")"

ytdlp_asset="${pin[YTDLP_ASSET]}"
for file in SHA2-256SUMS SHA2-256SUMS.sig "$ytdlp_asset"; do
    fetch "${pin[YTDLP_REPOSITORY]}" "${pin[YTDLP_TAG]}" "$file"
done
status="$(GNUPGHOME="$work/gnupg" gpgv --status-fd 1 --keyring "$ytdlp_keyring" \
    "$downloads/SHA2-256SUMS.sig" "$downloads/SHA2-256SUMS" 2>"$work/gpgv.log")" \
    || fail "SHA2-256SUMS: its signature is not good (gpgv: $(tr '\n' ' ' <"$work/gpgv.log"))"
awk -v fpr="$ytdlp_fingerprint" '
    $1 != "[GNUPG:]" { next }
    $2 ~ /^(BADSIG|ERRSIG|EXPSIG|EXPKEYSIG|REVKEYSIG)$/ { bad = 1 }
    $2 == "GOODSIG" { good = 1 }
    $2 == "VALIDSIG" { if (NF >= 12 && $3 == fpr && $12 == fpr) valid = 1; else bad = 1 }
    END { exit !(good && valid && !bad) }' <<<"$status" \
    || fail "SHA2-256SUMS: not signed by yt-dlp's pinned key $ytdlp_fingerprint"
check_listed "$downloads/SHA2-256SUMS" "$ytdlp_asset"

case "$ytdlp_asset" in
*.zip)
    mkdir "$work/yt-dlp"
    unzip -q "$downloads/$ytdlp_asset" -d "$work/yt-dlp" || fail "$ytdlp_asset: unzip cannot unpack it"
    ytdlp_exe="$(find "$work/yt-dlp" -maxdepth 2 -type f -name yt-dlp.exe | head -n 1)"
    [ -n "$ytdlp_exe" ] || fail "$ytdlp_asset: holds no yt-dlp.exe"
    [ -d "$(dirname "$ytdlp_exe")/_internal" ] || fail "$ytdlp_asset: holds no _internal folder beside yt-dlp.exe"
    copy "$ytdlp_exe" "$stage/yt-dlp.exe"
    copy_tree "$(dirname "$ytdlp_exe")/_internal" "$stage/_internal"
    # The licences of what the build bundles (Python and its modules), when
    # the zip carries their list.
    ytdlp_notices="$(find "$work/yt-dlp" -maxdepth 2 -type f -name THIRD_PARTY_LICENSES.txt | head -n 1)"
    [ -z "$ytdlp_notices" ] || copy "$ytdlp_notices" "$stage/licenses/yt-dlp-THIRD_PARTY_LICENSES.txt"
    ;;
*.exe) copy "$downloads/$ytdlp_asset" "$stage/yt-dlp.exe" ;;
*) fail "$ytdlp_asset: neither a zip nor an .exe" ;;
esac
copy "$repo_root/packaging/windows/licenses/yt-dlp-UNLICENSE.txt" "$stage/licenses/"

# --- FFmpeg -----------------------------------------------------------------
checksums="${pin[FFMPEG_CHECKSUMS]}"
fetch "${pin[FFMPEG_REPOSITORY]}" "${pin[FFMPEG_TAG]}" "$checksums"
ffmpeg_asset=""
while read -r _ name; do
    name="${name#\*}"
    # shellcheck disable=SC2053 # the pattern is a glob on purpose
    if [[ "$name" == ${pin[FFMPEG_ASSET_PATTERN]} ]]; then
        [ -z "$ffmpeg_asset" ] || fail "$checksums: more than one asset matches ${pin[FFMPEG_ASSET_PATTERN]}"
        ffmpeg_asset="$name"
    fi
done < <(tr -d '\r' <"$downloads/$checksums")
[ -n "$ffmpeg_asset" ] || fail "$checksums: lists no asset matching ${pin[FFMPEG_ASSET_PATTERN]}"
# A name that came over the network becomes a file name here: a plain one only.
[[ "$ffmpeg_asset" =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]] || fail "$checksums: the asset name '$ffmpeg_asset' is not a plain file name"
fetch "${pin[FFMPEG_REPOSITORY]}" "${pin[FFMPEG_TAG]}" "$ffmpeg_asset"
check_listed "$downloads/$checksums" "$ffmpeg_asset"
check_sha256 "${pin[FFMPEG_SHA256]}" "$ffmpeg_asset" "$(basename "$tools_file") (FFMPEG_SHA256)"
mkdir "$work/ffmpeg"
unzip -q "$downloads/$ffmpeg_asset" -d "$work/ffmpeg" || fail "$ffmpeg_asset: unzip cannot unpack it"
ffmpeg_bin="$(find "$work/ffmpeg" -maxdepth 3 -type f -path '*/bin/ffmpeg.exe' | head -n 1)"
[ -n "$ffmpeg_bin" ] || fail "$ffmpeg_asset: holds no bin/ffmpeg.exe"
ffmpeg_bin="$(dirname "$ffmpeg_bin")"
[ -f "$ffmpeg_bin/ffprobe.exe" ] || fail "$ffmpeg_asset: holds no bin/ffprobe.exe"
copy "$ffmpeg_bin/ffmpeg.exe" "$stage/"
copy "$ffmpeg_bin/ffprobe.exe" "$stage/"
# The shared build's libraries, which both programs load.
copy_found "$stage" "$ffmpeg_bin" -maxdepth 1 -type f -iname '*.dll'
ffmpeg_license="$(dirname "$ffmpeg_bin")/LICENSE.txt"
[ ! -f "$ffmpeg_license" ] || copy "$ffmpeg_license" "$stage/licenses/FFmpeg-LICENSE.txt"
# "ffmpeg-n8.1.2-5-g0123abcd-win64-..." names FFmpeg's release or commit.
ffmpeg_version="$(sed -n 's/^ffmpeg-\(n[0-9][^-]*\(-[0-9]*-g[0-9a-f]*\)\{0,1\}\)-win64-.*/\1/p' <<<"$ffmpeg_asset")"
ffmpeg_commit="$(sed -n 's/.*-g\([0-9a-f]\{7,\}\)$/\1/p' <<<"$ffmpeg_version")"
if [ -n "$ffmpeg_commit" ]; then
    ffmpeg_source="https://github.com/FFmpeg/FFmpeg/tree/$ffmpeg_commit"
elif [ -n "$ffmpeg_version" ]; then
    ffmpeg_source="https://github.com/FFmpeg/FFmpeg/tree/$ffmpeg_version"
else
    ffmpeg_source="https://github.com/FFmpeg/FFmpeg (the commit the build's 'ffmpeg -version' names)"
fi

# --- deno -------------------------------------------------------------------
deno_asset="${pin[DENO_ASSET]}"
fetch "${pin[DENO_REPOSITORY]}" "${pin[DENO_TAG]}" "$deno_asset"
fetch "${pin[DENO_REPOSITORY]}" "${pin[DENO_TAG]}" "$deno_asset.sha256sum"
# Windows' sum is PowerShell's Get-FileHash | Format-List ("Hash : HEX"),
# the others shasum's ("HEX  NAME").
deno_sum="$(tr -d '\r' <"$downloads/$deno_asset.sha256sum" | awk '
    $1 == "Hash" && $2 == ":" { print $3; exit }
    $1 ~ /^[0-9A-Fa-f]+$/ && length($1) == 64 { print $1; exit }')"
check_sha256 "$deno_sum" "$deno_asset" "$deno_asset.sha256sum"
check_sha256 "${pin[DENO_SHA256]}" "$deno_asset" "$(basename "$tools_file") (DENO_SHA256)"
mkdir "$work/deno"
unzip -q "$downloads/$deno_asset" -d "$work/deno" || fail "$deno_asset: unzip cannot unpack it"
[ -f "$work/deno/deno.exe" ] || fail "$deno_asset: holds no deno.exe"
copy "$work/deno/deno.exe" "$stage/"
copy "$repo_root/packaging/windows/licenses/deno-LICENSE.md" "$stage/licenses/"

# --- gpgv -------------------------------------------------------------------
gpgv_package="${pin[GPGV_PACKAGE]}"
if [ -z "$gpgv_deb" ]; then
    command -v apt-get >/dev/null || fail "$gpgv_package: apt-get is not installed"
    echo "$me: fetching $gpgv_package=${pin[GPGV_VERSION]} with apt-get download"
    (cd "$downloads" && apt-get download -q "$gpgv_package=${pin[GPGV_VERSION]}" >"$work/apt.log" 2>&1) \
        || fail "$gpgv_package: apt-get download cannot fetch version ${pin[GPGV_VERSION]}: $(tail -n 3 "$work/apt.log" | tr '\n' ' ')"
    gpgv_deb="$(find "$downloads" -maxdepth 1 -name "${gpgv_package}_*.deb" | head -n 1)"
fi
[ -f "$gpgv_deb" ] || fail "$gpgv_deb: no such .deb"
deb_fields="$(dpkg-deb --field "$gpgv_deb" Package Version Source 2>/dev/null)" \
    || fail "$(basename "$gpgv_deb"): dpkg-deb cannot read it"
grep -qx "Package: $gpgv_package" <<<"$deb_fields" || fail "$(basename "$gpgv_deb"): not the package $gpgv_package"
grep -qxF "Version: ${pin[GPGV_VERSION]}" <<<"$deb_fields" \
    || fail "$(basename "$gpgv_deb"): not version ${pin[GPGV_VERSION]} of $gpgv_package"
gpgv_source="$(sed -n 's/^Source: \([^ ]*\).*/\1/p' <<<"$deb_fields")"
gpgv_source="${gpgv_source:-gnupg2}"
mkdir "$work/gpgv"
dpkg-deb --extract "$gpgv_deb" "$work/gpgv" || fail "$(basename "$gpgv_deb"): dpkg-deb cannot unpack it"
gpgv_exe="$work/gpgv/${pin[GPGV_PATH]}"
[ -f "$gpgv_exe" ] || fail "$(basename "$gpgv_deb"): holds no ${pin[GPGV_PATH]}"
copy "$gpgv_exe" "$stage/gpgv.exe"
copy_found "$stage" "$(dirname "$gpgv_exe")" -maxdepth 1 -type f -iname '*.dll'
gpgv_copyright="$work/gpgv/usr/share/doc/$gpgv_package/copyright"
[ -f "$gpgv_copyright" ] || fail "$(basename "$gpgv_deb"): holds no copyright file"
copy "$gpgv_copyright" "$stage/licenses/GnuPG-copyright.txt"

# --- licences and the notice ------------------------------------------------
for text in GPL-3 LGPL-3; do
    [ -f "/usr/share/common-licenses/$text" ] || fail "/usr/share/common-licenses/$text: no such file (Debian's base-files)"
    copy "/usr/share/common-licenses/$text" "$stage/licenses/$text.txt"
done
# MinGW's runtime DLLs come with the build; their Debian copyright files
# carry the GCC Runtime Library Exception and winpthreads' licence.
for doc in gcc-mingw-w64-base mingw-w64-common; do
    [ ! -f "/usr/share/doc/$doc/copyright" ] || copy "/usr/share/doc/$doc/copyright" "$stage/licenses/$doc-copyright.txt"
done

cat >"$stage/THIRD-PARTY-NOTICES.txt" <<EOF || fail "THIRD-PARTY-NOTICES.txt: cannot write it in $stage"
Quarn Downloader for Windows carries these programs by others beside
quarn-downloader.exe. Each keeps its own licence; the texts are in licenses\\.

yt-dlp ${pin[YTDLP_TAG]} (yt-dlp.exe and _internal\\)
  Licence: The Unlicense (licenses\\yt-dlp-UNLICENSE.txt). The Python
  runtime and modules bundled in _internal\\ keep their own licences, listed
  with their texts in THIRD_PARTY_LICENSES.txt of yt-dlp's source$([ ! -f "$stage/licenses/yt-dlp-THIRD_PARTY_LICENSES.txt" ] || printf '\n  (licenses\\yt-dlp-THIRD_PARTY_LICENSES.txt)').
  From: $github/${pin[YTDLP_REPOSITORY]}/releases/tag/${pin[YTDLP_TAG]} ($ytdlp_asset)
  Source: https://github.com/${pin[YTDLP_REPOSITORY]}/tree/${pin[YTDLP_TAG]}

FFmpeg ${ffmpeg_version:-(see ffmpeg -version)} (ffmpeg.exe, ffprobe.exe and their DLLs)
  Licence: ${pin[FFMPEG_LICENSE]} (licenses\\LGPL-3.txt, licenses\\GPL-3.txt$([ ! -f "$stage/licenses/FFmpeg-LICENSE.txt" ] || printf ', licenses\\FFmpeg-LICENSE.txt'))
  Build: BtbN's FFmpeg-Builds, release ${pin[FFMPEG_TAG]} ($ffmpeg_asset)
  From: $github/${pin[FFMPEG_REPOSITORY]}/releases/tag/${pin[FFMPEG_TAG]}
  Source: $ffmpeg_source
  Build scripts and the libraries' sources they fetch:
    https://github.com/${pin[FFMPEG_REPOSITORY]}/tree/${pin[FFMPEG_TAG]}

deno ${pin[DENO_TAG]} (deno.exe)
  Licence: MIT (licenses\\deno-LICENSE.md)
  From: $github/${pin[DENO_REPOSITORY]}/releases/tag/${pin[DENO_TAG]} ($deno_asset)
  Source: https://github.com/${pin[DENO_REPOSITORY]}/tree/${pin[DENO_TAG]}

GnuPG ${pin[GPGV_VERSION]} (gpgv.exe)
  Licence: GPL-3.0-or-later (licenses\\GPL-3.txt, licenses\\GnuPG-copyright.txt)
  From: Debian's package $gpgv_package ${pin[GPGV_VERSION]}
  Source: Debian's source package $gpgv_source ${pin[GPGV_VERSION]},
    https://snapshot.debian.org/package/$gpgv_source/${pin[GPGV_VERSION]}/

Qt 6 (Qt6*.dll and the plugins in platforms\\, imageformats\\, tls\\)
  Licence: LGPL-3.0-only (licenses\\LGPL-3.txt, licenses\\GPL-3.txt)
  Source: Debian's source package qt6-base 6.4.2+dfsg-10,
    https://snapshot.debian.org/package/qt6-base/6.4.2%2Bdfsg-10/

MinGW-w64 runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll)
  Licence: libstdc++ and libgcc: GPL-3.0-or-later with the GCC Runtime
  Library Exception 3.1 (licenses\\GPL-3.txt,
  https://www.gnu.org/licenses/gcc-exception-3.1.html); libwinpthread: MIT
  and BSD-style ($(if [ -f "$stage/licenses/mingw-w64-common-copyright.txt" ]; then printf 'licenses\\gcc-mingw-w64-base-copyright.txt, licenses\\mingw-w64-common-copyright.txt'; else printf 'see the source'; fi))
  Source: Debian's source packages gcc-mingw-w64 and mingw-w64,
    https://snapshot.debian.org/package/gcc-mingw-w64/ and
    https://snapshot.debian.org/package/mingw-w64/
EOF

# Every check passed: OUT_DIR gets the whole set at once.
[ ! -d "$out_dir" ] || rmdir "$out_dir" || fail "$out_dir: cannot replace it"
mv "$stage" "$out_dir" || fail "$out_dir: cannot move the gathered tools there"
echo "$me: laid out in $out_dir: yt-dlp ${pin[YTDLP_TAG]}, $ffmpeg_asset, deno ${pin[DENO_TAG]}, gpgv ${pin[GPGV_VERSION]}"
