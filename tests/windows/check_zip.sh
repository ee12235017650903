#!/usr/bin/env bash
# The Windows zip as a person gets it: made by CPack, unpacked into a new
# folder of a new Wine prefix, with stand-in tools beside the program, and
# started by double-click's rules (its own folder as the working folder).
#
#     check_zip.sh BUILD_DIR STAND_IN_TOOL.exe
#
# Checks: the zip holds what the program needs and not the tools; Wine finds
# every DLL the program and its plugins import; the window shows; a
# download completes, with the file in the Videos folder and "Download
# Completed." in green. Needs DISPLAY (an X server, as the windows stage of
# scripts/test gives it) and Wine.
set -uo pipefail
build_dir="$(cd "$1" && pwd)"
stand_in="$2"
scratch="$(mktemp -d)"
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the windows stage of scripts/test"
[ -f "$stand_in" ] || fail "no stand-in tool at $stand_in"

(cd "$build_dir" && rm -f quarn-downloader-*-win64.zip && cpack -G ZIP >"$scratch/cpack.log" 2>&1) \
    || { cat "$scratch/cpack.log" >&2; fail "cpack -G ZIP failed"; }
zip=("$build_dir"/quarn-downloader-*-win64.zip)
[ -f "${zip[0]}" ] || fail "cpack made no zip"

# What it holds: exactly the program's files, no tool.
unzip -Z1 "${zip[0]}" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | sort >"$scratch/listing"
cat >"$scratch/expected" <<'LIST'
Qt6Core.dll
Qt6Gui.dll
Qt6Network.dll
Qt6Widgets.dll
imageformats/qico.dll
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
logo.png
platforms/qwindows.dll
quarn-downloader.exe
quarn.ico
tls/qschannelbackend.dll
LIST
sort -o "$scratch/expected" "$scratch/expected"
diff -u "$scratch/expected" "$scratch/listing" || fail "the zip does not hold what the program needs (above)"

export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
# Windows has Arial, a new Wine prefix does not: Liberation Sans, its metric twin.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1
# Wine links Videos and the like to the Linux home folder; on Windows they
# are folders of their own.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done
user_profile="$WINEPREFIX/drive_c/users/$(id -un)"
videos="$user_profile/Videos"
mkdir -p "$videos"
rm -f "$videos/zip-check.mp4"

folder="$WINEPREFIX/drive_c/Quarn Downloader"
mkdir -p "$folder"
unzip -q "${zip[0]}" -d "$scratch/unzipped" || fail "the zip does not unpack"
cp -r "$scratch/unzipped"/quarn-downloader-*-win64/. "$folder/"
for tool in yt-dlp ffmpeg ffprobe; do
    cp "$stand_in" "$folder/$tool.exe"
done
echo 2026.12.01 >"$folder/version.txt"

# Only the zip's own DLLs: no WINEPATH into a build or a Qt folder.
unset WINEPATH
(cd "$folder" && WINEDEBUG=err+module exec wine quarn-downloader.exe) >"$scratch/wine.log" 2>&1 &
program_pid=$!

window=""
for _ in $(seq 1 300); do
    window="$(xdotool search --onlyvisible --name '^Quarn Downloader$' 2>/dev/null | head -n1)"
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if grep -a "err:module" "$scratch/wine.log" >&2; then
    fail "a DLL the program needs is missing from the zip (above)"
fi
[ -n "$window" ] || { cat "$scratch/wine.log" >&2; fail "the window never showed"; }

# Where a person points, on the window's fixed 800x460.
xdotool mousemove --window "$window" --sync 320 118 click 1
sleep 0.3
xdotool type --delay 15 "fake://name/zip-check.mp4"
xdotool mousemove --window "$window" --sync 400 183 click 1

for _ in $(seq 1 300); do
    [ -f "$videos/zip-check.mp4" ] && break
    sleep 0.1
done
[ -f "$videos/zip-check.mp4" ] || fail "the download wrote no file into $videos"
grep -q "downloaded from fake://name/zip-check.mp4" "$videos/zip-check.mp4" \
    || fail "the downloaded file is not the stand-in's"

# "Download Completed." in green, where the status line is.
green=0
for _ in $(seq 1 100); do
    import -window "$window" "$scratch/shot.png" 2>/dev/null
    green="$(convert "$scratch/shot.png" -crop 680x36+60+288 +repage -depth 8 txt:- 2>/dev/null \
        | awk -F'[(),]' 'NR > 1 && $3 < 90 && $4 > 120 && $5 < 90 { n++ } END { print n + 0 }')"
    ((green > 30)) && break
    sleep 0.2
done
if [ -n "${SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$SCREENSHOT_DIR" && cp "$scratch/shot.png" "$SCREENSHOT_DIR/windows-zip-completed.png"
fi
((green > 30)) || fail "the window never showed the download as completed (last seen: $green green pixels)"
echo "PASS: the zip unpacks, starts with every DLL it needs and completes a download"
