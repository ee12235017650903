#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary root and checks what a user of the
# installed program gets: the layout, a clean desktop entry, and that the
# launcher opens the main window from anywhere, started in the user's own
# resource directory with the system's tools, with a yt-dlp of the user's in
# ~/.local/bin, or with the program's own copy before that. A copy of the
# tree without its yt-dlp link, whose user cannot write a cache, must show
# the "Error" box instead: the launcher fell back to the installed
# directory, and the window check can tell the two apart.
#
#     check_install.sh BUILD_DIR
source "$(dirname "$0")/common.sh"

build_dir="$1"
require_commands cmake desktop-file-validate Xvfb xdotool

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

DESTDIR="$work/root" cmake --install "$build_dir" --prefix /usr >"$work/install.log" \
    || { cat "$work/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }
prefix="$work/root/usr"
check_layout "$prefix"

desktop="$prefix/share/applications/quarn-downloader.desktop"
if [ -f "$desktop" ]; then
    messages=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate rejects the desktop entry"
    [ -z "$messages" ] || fail "desktop-file-validate says: $messages"
fi

# A display of our own; Xvfb names the free display number it took. Without
# -noreset it resets whenever its last client leaves, and a program started
# just then cannot connect.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM

# A user of our own, whose PATH leads to the system's tools.
export HOME="$work/home" PATH=/usr/bin:/bin
unset XDG_CACHE_HOME
mkdir -p "$HOME"
resources="$HOME/.cache/quarn-downloader/resources"

window_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}

# start_launcher LAUNCHER: starts it from an unrelated working directory, so
# only the launcher can lead the program to its resource directory.
launched=""
start_launcher() {
    (cd "$work" && exec "$1") >"$work/program.log" 2>&1 &
    launched=$!
    pids+=("$launched")
}

# wait_for_window PID: prints "main", "error" or "exited" for whichever comes
# first; "timeout" after 60 s.
wait_for_window() {
    local pid="$1"
    for _ in $(seq 600); do
        if [ -n "$(window_named Error)" ]; then
            echo error
            return
        fi
        if [ -n "$(window_named 'Quarn Downloader')" ]; then
            echo main
            return
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo exited
            return
        fi
        sleep 0.1
    done
    echo timeout
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# expect_main_window YT_DLP: the installed program shows the main window, no
# "Error" box, keeps running, and runs in the user's resource directory
# where yt-dlp leads to YT_DLP.
expect_main_window() {
    start_launcher "$prefix/bin/quarn-downloader"
    local outcome
    outcome=$(wait_for_window "$launched")
    if [ "$outcome" != main ]; then
        fail "the installed launcher gave '$outcome' instead of the main window; program output:"
        cat "$work/program.log" >&2
    elif [ -n "$(window_named Error)" ]; then
        fail "an Error box is shown beside the main window"
    elif ! kill -0 "$launched" 2>/dev/null; then
        fail "the program ended after showing its window"
    else
        local cwd
        cwd=$(readlink "/proc/$launched/cwd" || true)
        [ "$cwd" = "$(readlink -f "$resources")" ] || fail "the program runs in $cwd, not in $resources"
        [ "$(readlink -f "$cwd/yt-dlp")" = "$(readlink -f "$1")" ] \
            || fail "the program's yt-dlp leads to $(readlink -f "$cwd/yt-dlp"), not $1"
    fi
    stop "$launched"
}

expect_main_window /usr/bin/yt-dlp

# A yt-dlp of the user's own in ~/.local/bin, where pipx puts one, is taken at the
# next start.
mkdir -p "$HOME/.local/bin"
printf '#!/bin/sh\nexec /usr/bin/yt-dlp "$@"\n' >"$HOME/.local/bin/yt-dlp"
chmod +x "$HOME/.local/bin/yt-dlp"
expect_main_window "$HOME/.local/bin/yt-dlp"

# The program's own copy, where its "Update yt-dlp" installs one, comes
# before it.
own_tools="$HOME/.local/share/quarn-downloader/tools"
mkdir -p "$own_tools"
printf '#!/bin/sh\nexec /usr/bin/yt-dlp "$@"\n' >"$own_tools/yt-dlp"
chmod 700 "$own_tools/yt-dlp"
expect_main_window "$own_tools/yt-dlp"

# The same tree moved elsewhere and without yt-dlp, for a user whose cache
# lies below a regular file: the launcher falls back to the installed
# directory, without the user's yt-dlp, and the program reports it missing.
cp -a "$prefix" "$work/moved"
rm "$work/moved/$app_dir/yt-dlp"
touch "$work/not-a-directory"
export XDG_CACHE_HOME="$work/not-a-directory/cache"
start_launcher "$work/moved/bin/quarn-downloader"
outcome=$(wait_for_window "$launched")
if [ "$outcome" != error ]; then
    fail "without yt-dlp the launcher gave '$outcome' instead of the Error box; program output:"
    cat "$work/program.log" >&2
else
    grep -q "using the system's tools" "$work/program.log" \
        || fail "the launcher did not say it fell back to the installed directory"
    # Dismissing the box ends the program with status 1.
    box=$(window_named Error)
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    status=""
    for _ in $(seq 300); do
        kill -0 "$launched" 2>/dev/null || { wait "$launched" && status=0 || status=$?; break; }
        sleep 0.1
    done
    [ "$status" = 1 ] || fail "after the Error box the program's status was '${status:-still running}', not 1"
fi
stop "$launched"

finish
