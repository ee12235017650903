# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the checks of the Windows packages (check_zip.sh,
# check_installer.sh): a new Wine prefix set up as a Windows user's, the
# program's window found, and a download with the stand-in tools driven
# through it as a person would. Sourced; each check sets `scratch` (its
# temporary folder) first. Needs DISPLAY and Wine.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# new_wine_prefix DIR: a new Wine prefix there, exported as WINEPREFIX, with
# Liberation Sans standing in for Arial, and the user's folders (Videos,
# Documents, ...) folders of its own, as on Windows, rather than Wine's
# links into the Linux home. Sets wine_user_profile to the user's profile
# folder (C:\users\NAME) as a Linux path.
new_wine_prefix() {
    export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all
    # No .NET or HTML engine (nothing asks to download them), and no entries
    # in the Linux desktop's menus for the shortcuts a package makes.
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
    wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
    done
    wine_user_profile="$WINEPREFIX/drive_c/users/$(id -un)"
    [ -d "$wine_user_profile" ] || fail "no profile folder $wine_user_profile in the new prefix"
    mkdir -p "$wine_user_profile/Videos"
}

# wait_for_window: waits up to 30 s for the program's main window; sets
# `window` to its id, empty if it never showed. With a process id as
# argument, stops waiting when that process ends.
wait_for_window() {
    local pid="${1:-}"
    window=""
    for _ in $(seq 1 300); do
        window="$(xdotool search --onlyvisible --name '^Quarn Downloader$' 2>/dev/null | head -n1)"
        [ -n "$window" ] && return 0
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
    return 1
}

# close_program: asks the program to close as Windows does when a person
# closes it, and waits until nothing runs in the prefix any more.
close_program() {
    wine taskkill /im quarn-downloader.exe >/dev/null 2>&1
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name '^Quarn Downloader$' >/dev/null 2>&1 || break
        sleep 0.2
    done
    timeout 60 wineserver -w || fail "the program did not end when asked to close"
}

# download_in_window WINDOW NAME SCREENSHOT: downloads fake://name/NAME (the
# stand-in yt-dlp writes a file NAME saying where it came from) into the
# user's Videos folder, the window's default, and waits for the file and for
# "Download Completed." in green. Keeps the last look at the window in
# $scratch/shot.png and, with SCREENSHOT_DIR set, as SCREENSHOT there.
download_in_window() {
    local window="$1" name="$2" screenshot="$3"
    local file="$wine_user_profile/Videos/$name"
    rm -f "$file"
    # Where a person points, on the window's fixed 800x460.
    xdotool mousemove --window "$window" --sync 320 118 click 1
    sleep 0.3
    xdotool type --delay 15 "fake://name/$name"
    xdotool mousemove --window "$window" --sync 400 183 click 1

    for _ in $(seq 1 300); do
        [ -f "$file" ] && break
        sleep 0.1
    done
    [ -f "$file" ] || fail "the download wrote no file into $(dirname "$file")"
    grep -q "downloaded from fake://name/$name" "$file" || fail "the downloaded file is not the stand-in's"

    # "Download Completed." in green, where the status line is.
    local green=0
    for _ in $(seq 1 100); do
        import -window "$window" "$scratch/shot.png" 2>/dev/null
        green="$(convert "$scratch/shot.png" -crop 680x36+60+288 +repage -depth 8 txt:- 2>/dev/null \
            | awk -F'[(),]' 'NR > 1 && $3 < 90 && $4 > 120 && $5 < 90 { n++ } END { print n + 0 }')"
        ((green > 30)) && break
        sleep 0.2
    done
    if [ -n "${SCREENSHOT_DIR:-}" ]; then
        mkdir -p "$SCREENSHOT_DIR" && cp "$scratch/shot.png" "$SCREENSHOT_DIR/$screenshot"
    fi
    ((green > 30)) || fail "the window never showed the download as completed (last seen: $green green pixels)"
}
