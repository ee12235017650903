#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip as a person gets it: made by CPack, unpacked into a new
# folder of a new Wine prefix, and started by double-click's rules (its own
# folder as the working folder). Twice: as the build makes it by default,
# with stand-in tools put beside the program by hand; and made with the
# tools it carries (-DQUARN_WINDOWS_TOOLS_DIR), gathered and checked by
# scripts/gather-windows-tools.sh from releases served on 127.0.0.1 whose
# programs are the stand-ins.
#
#     check_zip.sh BUILD_DIR STAND_IN_YTDLP.exe STAND_IN_TOOL.exe
#
# STAND_IN_YTDLP stands in for yt-dlp, ffmpeg and ffprobe; STAND_IN_TOOL,
# which answers as its recipe says, for deno and gpgv.
#
# Checks: each zip holds exactly the files it should (the program's alone,
# or with the tools, their licences and the notice, each tool the file
# served); the program's licence is LICENSE.txt beside it, and named in its
# version resource; Wine finds every DLL the program and its plugins import;
# the window shows; a download completes, with the file in the Videos folder
# and "Download Completed." in green; with the tools, yt-dlp is told of the
# deno.exe beside the program. The build folder's configuration is left as
# it was. Needs DISPLAY (an X server, as the windows stage of scripts/test
# gives it), Wine and MinGW's windres.
set -uo pipefail
build_dir="$(cd "$1" && pwd)"
stand_in="$2"
ask_stand_in="$3"
scratch="$(mktemp -d)"
program_pid=""
tools_dir_before=""
reconfigured=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
    if [ -n "$reconfigured" ]; then
        cmake -DQUARN_WINDOWS_TOOLS_DIR="$tools_dir_before" "$build_dir" >/dev/null 2>&1 \
            || echo "FAIL: could not set QUARN_WINDOWS_TOOLS_DIR of $build_dir back to '$tools_dir_before'" >&2
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
source "$(dirname "$0")/common.sh"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the windows stage of scripts/test"
[ -f "$stand_in" ] || fail "no stand-in tool at $stand_in"
[ -f "$ask_stand_in" ] || fail "no stand-in tool at $ask_stand_in"

# make_zip NAME: the zip CPack makes of the build as it is configured now,
# as $scratch/NAME.zip.
make_zip() {
    (cd "$build_dir" && rm -f quarn-downloader-*-win64.zip && cpack -G ZIP >"$scratch/cpack.log" 2>&1) \
        || { cat "$scratch/cpack.log" >&2; fail "cpack -G ZIP failed"; }
    local made=("$build_dir"/quarn-downloader-*-win64.zip)
    [ -f "${made[0]}" ] || fail "cpack made no zip"
    cp "${made[0]}" "$scratch/$1.zip"
}

# expect_listing ZIP EXPECTED: the zip's files, below its one top folder,
# are exactly those EXPECTED lists.
expect_listing() {
    unzip -Z1 "$1" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | LC_ALL=C sort >"$scratch/listing"
    LC_ALL=C sort -o "$2" "$2"
    diff -u "$2" "$scratch/listing" || fail "$(basename "$1") does not hold what it should (above)"
}

# unpack ZIP FOLDER: the zip's folder unpacked into FOLDER, a Linux path
# in the prefix.
unpack() {
    local zip="$1" folder="$2"
    rm -rf "$scratch/unzipped"
    unzip -q "$zip" -d "$scratch/unzipped" || fail "$(basename "$zip") does not unpack"
    mkdir -p "$folder"
    cp -r "$scratch/unzipped"/quarn-downloader-*-win64/. "$folder/"
}
# start_in FOLDER: the program started there, with only the zip's own DLLs
# (no WINEPATH into a build or a Qt folder); sets `window`.
start_in() {
    local folder="$1"
    (cd "$folder" && unset WINEPATH && WINEDEBUG=err+module exec wine quarn-downloader.exe) >"$scratch/wine.log" 2>&1 &
    program_pid=$!
    wait_for_window "$program_pid"
    if grep -a "err:module" "$scratch/wine.log" >&2; then
        fail "a DLL the program needs is missing from the zip (above)"
    fi
    [ -n "$window" ] || { cat "$scratch/wine.log" >&2; fail "the window never showed"; }
}

program_files=(LICENSE.txt Qt6Core.dll Qt6Gui.dll Qt6Network.dll Qt6Widgets.dll imageformats/qico.dll
               libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll logo.png platforms/qwindows.dll
               quarn-downloader.exe quarn.ico tls/qschannelbackend.dll)

# expect_licence FOLDER: the program's licence is there as LICENSE.txt, the
# text of LICENSE with Windows' line breaks, and the program's version
# resource names it.
expect_licence() {
    local licence="$1/LICENSE.txt"
    [ -f "$licence" ] || fail "no LICENSE.txt beside the program"
    tr -d '\r' <"$licence" | cmp -s - "$(dirname "$0")/../../LICENSE" || fail "LICENSE.txt is not the text of LICENSE"
    ! grep -qv $'\r$' "$licence" || fail "LICENSE.txt has lines that do not end in CR LF"
    x86_64-w64-mingw32-windres -i "$1/quarn-downloader.exe" -O rc >"$scratch/resource.rc" 2>"$scratch/windres.log" \
        || fail "no version resource in quarn-downloader.exe: $(cat "$scratch/windres.log")"
    local value values=(
        'ProductName", "Quarn Downloader"'
        'LegalCopyright", "Copyright (C) 2026 The Quarn Downloader developers. Licensed under the GNU GPL, version 3 or later."'
    )
    for value in "${values[@]}"; do
        grep -qF "VALUE \"$value" "$scratch/resource.rc" \
            || fail "the program's version resource has no $value: $(grep VALUE "$scratch/resource.rc")"
    done
}

# --- The zip without tools, the tools beside it by hand ---------------------

make_zip plain
printf '%s\n' "${program_files[@]}" >"$scratch/expected"
expect_listing "$scratch/plain.zip" "$scratch/expected"

new_wine_prefix "$scratch/prefix"
folder="$WINEPREFIX/drive_c/Quarn Downloader"
unpack "$scratch/plain.zip" "$folder"
expect_licence "$folder"
for tool in yt-dlp ffmpeg ffprobe; do
    cp "$stand_in" "$folder/$tool.exe"
done
echo 2026.12.01 >"$folder/version.txt"
start_in "$folder"
download_in_window "$window" zip-check.mp4 windows-zip-completed.png
close_program
program_pid=""
echo "PASS: the zip unpacks, starts with every DLL it needs and completes a download"

# --- The zip with the tools it carries --------------------------------------

started=$SECONDS
python3 "$(dirname "$0")/make_tool_set.py" "$scratch/tools" "$stand_in" "$stand_in" "$ask_stand_in" \
    "$ask_stand_in" >"$scratch/gather.log" 2>&1 \
    || { cat "$scratch/gather.log" >&2; fail "the tools could not be gathered"; }
tools_dir_before="$(sed -n 's/^QUARN_WINDOWS_TOOLS_DIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
reconfigured=yes
cmake -DQUARN_WINDOWS_TOOLS_DIR="$scratch/tools" "$build_dir" >"$scratch/configure.log" 2>&1 \
    || { cat "$scratch/configure.log" >&2; fail "the build does not take the gathered tools"; }
make_zip with-tools
cmake -DQUARN_WINDOWS_TOOLS_DIR="$tools_dir_before" "$build_dir" >"$scratch/configure.log" 2>&1 \
    || { cat "$scratch/configure.log" >&2; fail "QUARN_WINDOWS_TOOLS_DIR could not be set back"; }
reconfigured=""
echo "the zip with the tools made in $((SECONDS - started)) s"

{
    printf '%s\n' "${program_files[@]}"
    # yt-dlp's unpacked build, FFmpeg's shared build with its DLLs, deno, gpgv.
    printf '%s\n' yt-dlp.exe _internal/base_library.zip _internal/python313.dll ffmpeg.exe ffprobe.exe \
        avcodec-62.dll avformat-62.dll avutil-60.dll swresample-6.dll deno.exe gpgv.exe
    printf '%s\n' THIRD-PARTY-NOTICES.txt licenses/FFmpeg-LICENSE.txt licenses/GPL-3.txt licenses/LGPL-3.txt \
        licenses/GnuPG-copyright.txt licenses/deno-LICENSE.md licenses/yt-dlp-THIRD_PARTY_LICENSES.txt \
        licenses/yt-dlp-UNLICENSE.txt
    # MinGW's runtime licences, from the build machine's packages.
    for doc in gcc-mingw-w64-base mingw-w64-common; do
        [ ! -f "/usr/share/doc/$doc/copyright" ] || echo "licenses/$doc-copyright.txt"
    done
} >"$scratch/expected"
expect_listing "$scratch/with-tools.zip" "$scratch/expected"

folder="$WINEPREFIX/drive_c/Quarn Downloader with tools"
unpack "$scratch/with-tools.zip" "$folder"
for tool in yt-dlp:"$stand_in" ffmpeg:"$stand_in" ffprobe:"$stand_in" deno:"$ask_stand_in" gpgv:"$ask_stand_in"; do
    cmp -s "${tool#*:}" "$folder/${tool%%:*}.exe" || fail "the zip's ${tool%%:*}.exe is not the one served"
done
# What the stand-ins answer, beside them as they read it: not the zip's.
echo 2026.12.01 >"$folder/version.txt"
printf '%s\n' "expect --version" "say deno 2.9.7 (stable, release, x86_64-pc-windows-msvc)" >"$folder/deno.recipe"
start_in "$folder"
download_in_window "$window" zip-tools-check.mp4 windows-zip-tools-completed.png
# The deno.exe beside the program, named to yt-dlp for both of its runs.
deno="deno:$(winepath -w "$folder/deno.exe" 2>/dev/null | tr '\\' /)"
for run in query download; do
    tr -d '\r' <"$folder/$run-args.txt" | grep -A1 -x -- --js-runtimes | grep -qxF "$deno" \
        || fail "yt-dlp's $run run was not told of $deno: $(tr '\n' ' ' <"$folder/$run-args.txt")"
done
close_program
program_pid=""
echo "PASS: the zip with its tools holds each, gathered and checked, and downloads with them"
