#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Update yt-dlp from the installed Windows program, in a new Wine prefix:
#
#     check_installed_update.sh BUILD_DIR STAND_IN.exe TRUST_TEST_CA.exe TESTABLE_PROGRAM.exe \
#                               RELEASE_SERVER [GPGV.exe]
#
# The installer is made as check_installer.sh makes it (the target
# `installer`'s tree, the stand-in tools beside the program), with two
# changes: the program is its test variant (TESTABLE_PROGRAM.exe, which
# reads where releases come from out of QUARN_TEST_RELEASE_*; the package
# never carries it), and gpgv.exe (GPGV.exe: by default the package's own,
# Debian's 32-bit gpgv-win32) lies beside it as the package has it.
# RELEASE_SERVER, the Linux build's tests/release_server, serves two releases of a newer yt-dlp over HTTPS on
# 127.0.0.1, which Wine shares: yt-dlp_win.zip holds STAND_IN.exe as
# yt-dlp.exe, printing the release's tag, with _internal/; one release's
# SHA2-256SUMS is signed by the test key, the other's by another key.
# Installed silently and started from its Start menu shortcut each time:
#   1. against the release signed by the other key, a failed download
#      offers Update yt-dlp; pressed, the window tells the refusal in red,
#      nothing is put in %LOCALAPPDATA%\quarn-downloader\tools, and the next
#      download runs the packaged yt-dlp.exe;
#   2. against the well signed one, Update yt-dlp puts yt-dlp.exe and its
#      _internal\ in tools\yt-dlp\, nothing new in the program's folder, and
#      the next download, in the same window, runs that copy;
#   3. uninstalled silently, the tools folder goes with the program.
# The stand-in notes every run in files beside itself
# (tests/fake_tool/fake_ytdlp.cpp): which copy ran is read from there.
#
# Where the program trusts the test CA: Qt 6.4's Schannel backend under
# Wine does not use the CA certificates the test variant sets in its
# QSslConfiguration (the handshake ends "The issuer certificate could not
# be found"), so each release's CA is added to the user's Root store of
# the prefix, as a Windows user trusts a CA (trust_test_ca.exe; Wine's
# certutil.exe adds nothing).
#
# Where GPGV.exe cannot run here (GPGV_CANNOT_RUN says why: a 32-bit one
# on a kernel that runs no 32-bit programs), the checks that need a
# signature checked are skipped (exit status 77) after the ones that do not
# (the test CA trusted, Update yt-dlp offered). Needs DISPLAY, Wine and
# makensis.
set -uo pipefail
build_dir="$(cd "$1" && pwd)"
stand_in="$2"
trust_test_ca="$3"
testable="$4"
release_server="$5"
gpgv="${6:-/usr/share/win32/gpgv.exe}"
scratch="$(mktemp -d)"
servers=()
cleanup() {
    local server
    for server in "${servers[@]}"; do
        kill "$server" 2>/dev/null
    done
    WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
source "$(dirname "$0")/common.sh"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the windows stage of scripts/test"
for needed in "$stand_in" "$trust_test_ca" "$testable" "$release_server" "$gpgv"; do
    [ -f "$needed" ] || fail "no $needed"
done
make_installer="$(dirname "$0")/../../packaging/windows/make_installer.cmake"
started=$SECONDS
packaged_version=2026.12.01
release_tag=2026.12.24

# --- The releases, and the installer ----------------------------------------

# start_release NAME [OPTIONS...]: a release server in $scratch/NAME, its
# variables in $scratch/NAME.env once it is ready.
start_release() {
    local name="$1"
    shift
    "$release_server" --directory "$scratch/$name" --tag "$release_tag" --windows-ytdlp "$stand_in" "$@" \
        >"$scratch/$name.out" 2>"$scratch/$name.log" </dev/null &
    servers+=($!)
}
# release_variable NAME VARIABLE: what the server NAME printed for VARIABLE,
# waiting for it to be ready.
release_variable() {
    for _ in $(seq 1 600); do
        grep -qx ready "$scratch/$1.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -qx ready "$scratch/$1.out" || { cat "$scratch/$1.log" >&2; fail "the release server $1 never got ready"; }
    sed -n "s/^$2=//p" "$scratch/$1.out"
}
start_release other-key --signed-by-other-key
start_release signed

rm -f "$build_dir"/quarn-downloader-*-win64-setup.exe
cmake --build "$build_dir" --target installer >"$scratch/target.log" 2>&1 \
    || { tail -n 40 "$scratch/target.log" >&2; fail "the target installer failed"; }
tree=("$build_dir"/packaging/installer-tree/quarn-downloader-*-win64)
[ -d "${tree[0]}" ] || fail "the target installer left no unpacked zip in packaging/installer-tree"
version="$(basename "${tree[0]}")"
version="${version#quarn-downloader-}"
version="${version%-win64}"
test_tree="$scratch/tree"
cp -r "${tree[0]}" "$test_tree"
[ -f "$test_tree/quarn-downloader.exe" ] || fail "no quarn-downloader.exe in the installer's tree"
cp "$testable" "$test_tree/quarn-downloader.exe"
for tool in yt-dlp ffmpeg ffprobe; do
    cp "$stand_in" "$test_tree/$tool.exe"
done
echo "$packaged_version" >"$test_tree/version.txt"
cp "$gpgv" "$test_tree/gpgv.exe"
cmake -DTREE="$test_tree" -DVERSION="$version" -DOUTPUT="$scratch/setup.exe" -P "$make_installer" \
    >"$scratch/setup.log" 2>&1 || { cat "$scratch/setup.log" >&2; fail "the installer could not be made"; }

# --- Where things go --------------------------------------------------------

new_wine_prefix "$scratch/prefix"
unset WINEPATH
local_app_data="$wine_user_profile/AppData/Local"
install_dir="$local_app_data/Programs/Quarn Downloader"
shortcut="$wine_user_profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quarn Downloader.lnk"
tools="$local_app_data/quarn-downloader/tools"
win() { winepath -w "$1" 2>/dev/null; }

wine "$scratch/setup.exe" /S >"$scratch/install.out" 2>&1 \
    || fail "the silent install failed with status $?: $(cat "$scratch/install.out")"
[ -f "$shortcut" ] || fail "no shortcut in the user's Start menu"
[ -f "$install_dir/gpgv.exe" ] || fail "no gpgv.exe beside the installed program"
for release in other-key signed; do
    wine "$trust_test_ca" "$(win "$(release_variable "$release" QUARN_TEST_RELEASE_CA)")" \
        >"$scratch/trust.out" 2>&1 || fail "the $release release's CA could not be trusted: $(cat "$scratch/trust.out")"
done

files_in() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
files_in "$install_dir" >"$scratch/installed"

# take_run_notes FOLDER: the stand-in's notes of its runs (*.txt, *.json)
# that are new in FOLDER since the install, moved to $scratch/notes; fails
# on any other new file there.
take_run_notes() {
    local folder="$1" note
    rm -rf "$scratch/notes"
    mkdir -p "$scratch/notes"
    while IFS= read -r note; do
        [[ "$note" =~ ^[a-z-]+\.(txt|json)$ ]] || fail "$note is new in $folder"
        mv "$folder/$note" "$scratch/notes/"
    done < <(files_in "$folder" | LC_ALL=C comm -13 "$scratch/installed" -)
}

# --- Driving the window -----------------------------------------------------

# start_program RELEASE: the installed program from its shortcut, told to
# fetch releases from the server RELEASE; sets `window`.
start_program() {
    export QUARN_TEST_RELEASE_URL QUARN_TEST_RELEASE_CA QUARN_TEST_RELEASE_KEY
    QUARN_TEST_RELEASE_URL="$(release_variable "$1" QUARN_TEST_RELEASE_URL)"
    QUARN_TEST_RELEASE_CA="$(win "$(release_variable "$1" QUARN_TEST_RELEASE_CA)")"
    QUARN_TEST_RELEASE_KEY="$(win "$(release_variable "$1" QUARN_TEST_RELEASE_KEY)")"
    wine start "$(win "$shortcut")" >"$scratch/program.log" 2>&1
    wait_for_window
    [ -n "$window" ] || { cat "$scratch/program.log" >&2; fail "started through the shortcut, the window never showed"; }
}

# look: a screenshot of the window in $scratch/shot.png, and the pixels of
# the part below the Download button, where the status line, the bar and
# the button under them are, as "X Y R G B" lines in $scratch/shot.txt.
look() {
    import -window "$window" "$scratch/shot.png" 2>/dev/null
    convert "$scratch/shot.png" -crop 720x162+40+278 +repage -depth 8 txt:- 2>/dev/null \
        | awk -F'[(),: ]+' 'NR > 1 { print $1 + 40, $2 + 278, $3, $4, $5 }' >"$scratch/shot.txt"
}
# red_text: a fingerprint of the red rows in the status line's room (the
# window_pixels.h status_area), each row with its count of red pixels;
# empty when none is red.
red_text() {
    awk '$1 >= 40 && $1 < 760 && $2 >= 280 && $2 < 440 && $3 > 180 && $4 < 90 && $5 < 90 { n[$2]++ }
         END { for (y in n) print y, n[y] }' "$scratch/shot.txt" | sort -n | md5sum | cut -c1-32
}
no_red=$(printf '' | md5sum | cut -c1-32)
# offer_button: "TOP BOTTOM" of the button below the status line (dark
# outline and text in 300..499 x 325..438), empty when none shows.
offer_button() {
    awk '$1 >= 300 && $1 < 500 && $2 >= 325 && $2 < 439 && $3 < 70 && $4 < 70 && $5 < 70 {
             if (top == "" || $2 < top) top = $2; if ($2 > bottom) bottom = $2 }
         END { if (top != "") print top, bottom }' "$scratch/shot.txt"
}
bar_fill() {
    awk '$2 == 278 && $1 >= 70 && $1 < 730 && $3 > 200 && $4 > 100 && $4 < 190 && $5 < 90 { n++ } END { print n + 0 }' \
        "$scratch/shot.txt"
}
# clear_url: empties the address field, which still holds the failed
# download's address, for download_in_window to type another.
clear_url() {
    xdotool mousemove --window "$window" --sync 320 118 click 1
    sleep 0.3
    xdotool key --window "$window" ctrl+a BackSpace 2>/dev/null
}
keep_shot() {
    if [ -n "${SCREENSHOT_DIR:-}" ]; then
        mkdir -p "$SCREENSHOT_DIR" && cp "$scratch/shot.png" "$SCREENSHOT_DIR/$1"
    fi
}

# fail_for_offer: a download the packaged yt-dlp fails, then Update yt-dlp
# offered under the failure (the program has learned of the newer release
# over HTTPS, trusting the test CA); sets `update_at` to the button's middle
# row and `failure_text` to the failure's red_text.
fail_for_offer() {
    xdotool mousemove --window "$window" --sync 320 118 click 1
    sleep 0.3
    xdotool type --delay 15 "fake://fail/download-word"
    xdotool mousemove --window "$window" --sync 400 183 click 1
    local button=""
    for _ in $(seq 1 300); do
        look
        button="$(offer_button)"
        [ -n "$button" ] && [ "$(red_text)" != "$no_red" ] && break
        sleep 0.2
    done
    keep_shot windows-update-offered.png
    [ -n "$button" ] || fail "after the failed download no Update yt-dlp was offered (is the release server reached?)"
    update_at=$(( (${button% *} + ${button#* }) / 2 ))
    failure_text="$(red_text)"
}

# press_update: presses Update yt-dlp.
press_update() {
    xdotool mousemove --window "$window" --sync 400 "$update_at" click 1
}

# wait_for_outcome KIND: waits for the window to settle on the update's
# outcome, the same on three looks in a row, no bar: "red", a red status
# other than the failure's; "not-red", no red at all, once the tools folder
# holds the new yt-dlp.exe. Returns 1 when it never came; for "not-red", at
# once when a new red status settles instead (the update failed).
wait_for_outcome() {
    local kind="$1" now last="" seen=0 red_seen=0
    for _ in $(seq 1 200); do
        sleep 0.3
        look
        now="$(red_text) $(bar_fill)"
        case "$kind" in
        red) [[ "$now" != "$no_red "* && "$now" != "$failure_text "* && "$now" == *" 0" ]] ;;
        not-red) [ -f "$tools/yt-dlp/yt-dlp.exe" ] && [ "$now" = "$no_red 0" ] ;;
        esac && [ "$now" = "$last" ] && seen=$((seen + 1)) || seen=0
        if [ "$kind" = not-red ] && [[ "$now" != "$no_red "* && "$now" != "$failure_text "* ]] \
            && [ "$now" = "$last" ]; then
            red_seen=$((red_seen + 1))
            ((red_seen >= 2)) && return 1
        else
            red_seen=0
        fi
        last="$now"
        ((seen >= 2)) && return 0
    done
    return 1
}

# --- 1. A release signed by another key is refused --------------------------
# Its files are those that part 2 installs, signed by another key: the key
# alone makes the difference.

start_program other-key
fail_for_offer
take_run_notes "$install_dir"
if [ -n "${GPGV_CANNOT_RUN:-}" ]; then
    echo "SKIP: Update yt-dlp was offered from the loopback release over HTTPS, the test CA trusted;" \
         "$GPGV_CANNOT_RUN, and the update" \
         "itself is not checked ($((SECONDS - started)) s)"
    exit 77
fi
press_update
wait_for_outcome red
outcome=$?
keep_shot windows-update-refused.png
((outcome == 0)) || fail "the window never showed the refused update in red"
grep -q 'SHA2-256SUMS.sig$' "$scratch/other-key.log" || fail "the update never fetched the signature"
! grep -q 'yt-dlp_win.zip$' "$scratch/other-key.log" || fail "the update fetched the zip of a release it should refuse"
if [ -e "$tools" ]; then
    [ -z "$(find "$tools" -mindepth 1 -not -name .update.lock)" ] \
        || fail "the refused update left in the tools folder: $(find "$tools" -mindepth 1 | head -n 20)"
fi
clear_url
download_in_window "$window" after-refusal.mp4 windows-after-refusal.png
take_run_notes "$install_dir"
[ -f "$scratch/notes/download-args.txt" ] || fail "after the refusal the download did not run the packaged yt-dlp.exe"
[ ! -e "$tools/yt-dlp" ] || fail "after the refusal there is a yt-dlp in the tools folder"
close_program

# --- 2. A release signed by the pinned key is installed ---------------------

start_program signed
fail_for_offer
take_run_notes "$install_dir"
press_update
wait_for_outcome not-red
outcome=$?
keep_shot windows-update-installed.png
((outcome == 0)) || fail "the update did not show as done (see windows-update-installed.png); the tools folder:" \
    "$(find "$tools" 2>/dev/null | head -n 20)"
[ -f "$tools/yt-dlp/yt-dlp.exe" ] || fail "no yt-dlp.exe in $tools/yt-dlp after the update: $(find "$tools" | head -n 20)"
cmp -s "$stand_in" "$tools/yt-dlp/yt-dlp.exe" || fail "the installed yt-dlp.exe is not the release's"
[ -f "$tools/yt-dlp/_internal/base_library.zip" ] || fail "the release's _internal folder was not installed beside yt-dlp.exe"
[ "$(tr -d '\r\n' <"$tools/yt-dlp/version.txt")" = "$release_tag" ] || fail "the release's version.txt was not installed"
# Nothing of it in the program's folder.
take_run_notes "$install_dir"
clear_url
download_in_window "$window" after-update.mp4 windows-after-update.png
take_run_notes "$install_dir"
[ ! -f "$scratch/notes/download-args.txt" ] || fail "after the update the download still ran the packaged yt-dlp.exe"
[ -f "$tools/yt-dlp/download-args.txt" ] || fail "after the update the download did not run the new yt-dlp.exe"
cat "$tools/yt-dlp/download-args.txt" "$tools/yt-dlp/loaded-info.json" 2>/dev/null | grep -q 'after-update\.mp4' \
    || fail "the new yt-dlp.exe ran, but not for the download: $(cat "$tools/yt-dlp/download-args.txt")"
close_program

# --- 3. Uninstalled, the tools folder goes too ------------------------------

wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuarnDownloader' /v QuietUninstallString \
    >"$scratch/key.raw" 2>/dev/null || fail "no uninstall entry"
quiet="$(tr -d '\r' <"$scratch/key.raw" | sed -n 's/^    QuietUninstallString    REG_SZ    //p')"
printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$quiet" >"$scratch/uninstall.bat"
wine cmd /c "$(win "$scratch/uninstall.bat")" >"$scratch/uninstall.out" 2>&1 || fail "'$quiet' failed"
timeout 120 wineserver -w || fail "the uninstaller did not finish within 2 minutes"
[ ! -e "$install_dir" ] || fail "the install folder is left"
[ ! -e "$local_app_data/quarn-downloader" ] || fail "the updated tools are left: $(find "$local_app_data/quarn-downloader" | head)"

echo "PASS: the installed program refuses a release signed by another key, installs a well signed one into" \
     "its tools folder and runs it, and the uninstall removes it ($((SECONDS - started)) s)"
