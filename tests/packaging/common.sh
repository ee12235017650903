# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the packaging checks: failing, and checking an installed tree.
set -euo pipefail

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

finish() {
    if ((failures)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

require_commands() {
    local command
    for command in "$@"; do
        command -v "$command" >/dev/null || {
            echo "FAIL: $command is needed for this check (scripts/test installs it)" >&2
            exit 1
        }
    done
}

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
app_dir=lib/quarn-downloader
icon_sizes=(16 32 48 64 128 256)

# png_size FILE: "WIDTHxHEIGHT" from the PNG header, or nothing if FILE is not
# a PNG.
png_size() {
    local signature
    signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || return 0
    local -a bytes
    read -ra bytes <<<"$(od -An -tu1 -j16 -N8 "$1")"
    echo "$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))x$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))"
}

# check_layout PREFIX_DIR: PREFIX_DIR is where the prefix's bin/, lib/ and
# share/ ended up (DESTDIR/usr, an unpacked .deb's usr, ...).
check_layout() {
    local prefix="$1"
    local app="$prefix/$app_dir"

    [ -f "$app/quarn-downloader" ] && [ -x "$app/quarn-downloader" ] \
        || fail "$app_dir/quarn-downloader is missing or not executable"
    [ "$(od -An -c -N4 "$app/quarn-downloader" 2>/dev/null | tr -d ' ')" = '177ELF' ] \
        || fail "$app_dir/quarn-downloader is not a program"
    local resource
    for resource in quarn.ico logo.png; do
        cmp -s "$source_dir/resources/$resource" "$app/$resource" \
            || fail "$app_dir/$resource is missing or differs from resources/$resource"
    done
    local tool
    for tool in yt-dlp ffmpeg ffprobe; do
        if [ ! -L "$app/$tool" ]; then
            fail "$app_dir/$tool is not a link"
        elif [ "$(readlink "$app/$tool")" != "/usr/bin/$tool" ]; then
            fail "$app_dir/$tool links to $(readlink "$app/$tool"), not /usr/bin/$tool"
        fi
    done

    local launcher="$prefix/bin/quarn-downloader"
    [ -f "$launcher" ] && [ -x "$launcher" ] || fail "bin/quarn-downloader is missing or not executable"
    [ "$(head -n1 "$launcher" 2>/dev/null)" = '#!/bin/sh' ] || fail "bin/quarn-downloader is not a sh script"
    sh -n "$launcher" 2>/dev/null || fail "bin/quarn-downloader does not parse"

    local desktop="$prefix/share/applications/quarn-downloader.desktop"
    if [ -f "$desktop" ]; then
        grep -qx 'Name=Quarn Downloader' "$desktop" || fail "the desktop entry's name is not Quarn Downloader"
        grep -qx 'Icon=quarn-downloader' "$desktop" || fail "the desktop entry does not use the quarn-downloader icon"
        grep -qx 'Exec=quarn-downloader' "$desktop" || fail "the desktop entry does not start the launcher"
    else
        fail "share/applications/quarn-downloader.desktop is missing"
    fi

    # The licence, as a Debian machine-readable copyright file: the format,
    # the program's files under GPL-3.0-or-later, that licence's paragraph
    # and where Debian keeps its text.
    local copyright="$prefix/share/doc/quarn-downloader/copyright"
    if [ -f "$copyright" ]; then
        local line
        for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
                    ' version 3 can be found in "/usr/share/common-licenses/GPL-3".'; do
            grep -qxF -- "$line" "$copyright" || fail "share/doc/quarn-downloader/copyright has no line '$line'"
        done
        # The Files paragraph names the licence, and a stand-alone paragraph
        # (License: alone, then its text) gives it.
        awk -v RS= '/(^|\n)Files: \*\n/ && /\nLicense: GPL-3\.0-or-later(\n|$)/ { found = 1 } END { exit !found }' \
            "$copyright" || fail "share/doc/quarn-downloader/copyright puts the program's files under no GPL-3.0-or-later"
        awk -v RS= '/^License: GPL-3\.0-or-later\n / { found = 1 } END { exit !found }' "$copyright" \
            || fail "share/doc/quarn-downloader/copyright has no GPL-3.0-or-later paragraph with its text"
    else
        fail "share/doc/quarn-downloader/copyright is missing"
    fi

    local size icon
    for size in "${icon_sizes[@]}"; do
        icon="$prefix/share/icons/hicolor/${size}x${size}/apps/quarn-downloader.png"
        if [ ! -f "$icon" ]; then
            fail "the ${size}x${size} icon is missing"
        elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
            fail "the ${size}x${size} icon is '$(png_size "$icon")'"
        fi
    done
}
