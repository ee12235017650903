#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures, not a test: the Windows program under Wine, from pressing
# Download to the first progress shown (orange in the progress bar, seen by
# bench_bar_wait), and how many tools it asks at start, for
#
#   (a) the program installed by its installer (the build's target
#       `installer`, remade with the stand-in tools in the package, as
#       tests/windows/check_installer.sh makes it), installed silently into a
#       new prefix and started in its folder, as its shortcut starts it;
#   (b) ZIP, a zip without tools (one made before the program looked beside
#       itself for deno.exe and kept its answers on Windows), unpacked into
#       another new prefix with the same stand-ins copied beside the program.
#
#     wine_download_start.sh WINDOWS_BUILD BENCH_BAR_WAIT STAND_IN_YTDLP.exe STAND_IN_TOOL.exe ZIP [RUNS]
#
# Each is started RUNS times (default 5), the first start with nothing kept;
# each time the address is typed once the window shows and Download pressed
# at once, as a person would, so that what the start still asks counts too;
# then the program is closed. The stand-ins: yt-dlp.exe notes each call
# (STAND_IN_TOOL's "mark-call") and runs STAND_IN_YTDLP, which prints
# progress; deno.exe notes each call and says it is deno 2.9.7; ffmpeg.exe
# and ffprobe.exe are STAND_IN_YTDLP (never run by a download of the
# stand-in). The tools asked at a start are the calls with "--version".
# Prints each run and the medians. Needs DISPLAY, Wine, xdotool, makensis.
set -uo pipefail
build_dir="$(cd "$1" && pwd)"
bar_wait="$2"
stand_in="$3"
ask_stand_in="$4"
zip_b="$5"
runs="${6:-5}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
cleanup() {
    for prefix in "$scratch"/prefix-*; do
        [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
source "$repo/tests/windows/common.sh"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"
for file in "$bar_wait" "$stand_in" "$ask_stand_in" "$zip_b"; do
    [ -f "$file" ] || fail "no $file"
done
# As on Windows: nothing names a cache folder.
unset XDG_CACHE_HOME WINEPATH

# add_stand_ins FOLDER: the stand-in tools, their recipes and what the
# stand-in yt-dlp answers to --version, in FOLDER.
add_stand_ins() {
    cp "$stand_in" "$1/stand-in-yt-dlp.exe"
    cp "$stand_in" "$1/ffmpeg.exe"
    cp "$stand_in" "$1/ffprobe.exe"
    cp "$ask_stand_in" "$1/yt-dlp.exe"
    cp "$ask_stand_in" "$1/deno.exe"
    printf '%s\n' "mark-call yt-dlp calls.txt" "exec stand-in-yt-dlp.exe" >"$1/yt-dlp.recipe"
    printf '%s\n' "mark-call deno calls.txt" "expect --version" \
        "say deno 2.9.7 (stable, release, x86_64-pc-windows-msvc)" >"$1/deno.recipe"
    echo 2026.12.01 >"$1/version.txt"
}

# measure LABEL FOLDER: RUNS starts of the program in FOLDER (the current
# WINEPREFIX); one line a run, then the medians.
measure() {
    local label="$1" folder="$2" run ms asked
    local times=()
    first_asked=- second_asked=-
    for run in $(seq 1 "$runs"); do
        : >>"$folder/calls.txt"
        local calls_before
        calls_before=$(wc -l <"$folder/calls.txt")
        (cd "$folder" && exec wine quarn-downloader.exe) >"$scratch/wine.log" 2>&1 &
        wait_for_window $! || fail "$label: the window never showed"
        local name="bench-$run.mp4"
        rm -f "$wine_user_profile/Videos/$name"
        xdotool mousemove --window "$window" --sync 320 118 click 1
        xdotool type --delay 5 "fake://name/$name"
        xdotool mousemove --window "$window" --sync 400 183
        "$bar_wait" "$window" 60000 >"$scratch/seen" &
        local waiter=$!
        local pressed
        pressed=$(date +%s%N)
        xdotool click 1
        wait "$waiter" || fail "$label: no progress shown within 60 s"
        ms=$((($(cat "$scratch/seen") - pressed) / 1000000))
        for _ in $(seq 1 300); do
            [ -f "$wine_user_profile/Videos/$name" ] && break
            sleep 0.1
        done
        close_program
        tail -n +"$((calls_before + 1))" "$folder/calls.txt" | tr -d '\r' | grep -- ' --version$' >"$scratch/asked"
        asked=$(wc -l <"$scratch/asked")
        echo "$label run $run: first progress shown ${ms} ms after Download; tools asked at start: $asked" \
             "($(paste -sd, "$scratch/asked"))"
        times+=("$ms")
        [ "$run" = 1 ] && first_asked=$asked
        [ "$run" = 2 ] && second_asked=$asked
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((${#times[@]} + 1) / 2))p")
    echo "$label: median ${median} ms from Download to the first progress shown ($runs runs);" \
         "tools asked at the first start: $first_asked, at the second: $second_asked"
    summary+=("$label: median ${median} ms; tools asked at start: first $first_asked, second $second_asked")
}
summary=()

# --- (a) installed, the tools in the package --------------------------------
cmake --build "$build_dir" --target installer >"$scratch/target.log" 2>&1 \
    || { tail -n 40 "$scratch/target.log" >&2; fail "the target installer failed"; }
tree=("$build_dir"/packaging/installer-tree/quarn-downloader-*-win64)
[ -d "${tree[0]}" ] || fail "no installer tree in $build_dir/packaging/installer-tree"
cp -r "${tree[0]}" "$scratch/tree"
add_stand_ins "$scratch/tree"
cmake -DTREE="$scratch/tree" -DVERSION=1.0.0 -DOUTPUT="$scratch/setup.exe" \
    -P "$repo/packaging/windows/make_installer.cmake" >"$scratch/setup.log" 2>&1 \
    || { cat "$scratch/setup.log" >&2; fail "the installer with the stand-ins could not be made"; }
new_wine_prefix "$scratch/prefix-a"
wine "$scratch/setup.exe" /S >/dev/null 2>&1 || fail "the silent install failed"
measure "(a) installed with its tools" "$wine_user_profile/AppData/Local/Programs/Quarn Downloader"
wineserver -k 2>/dev/null

# --- (b) the zip without tools, the stand-ins beside it ---------------------
new_wine_prefix "$scratch/prefix-b"
folder="$WINEPREFIX/drive_c/Quarn Downloader"
mkdir -p "$folder"
unzip -q "$zip_b" -d "$scratch/zip-b" || fail "$zip_b does not unpack"
cp -r "$scratch/zip-b"/quarn-downloader-*-win64/. "$folder/"
add_stand_ins "$folder"
measure "(b) zip without tools, tools beside it" "$folder"

printf '%s\n' "${summary[@]}"
