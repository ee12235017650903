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
source "$(dirname "$0")/common.sh"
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

new_wine_prefix "$scratch/prefix"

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

wait_for_window "$program_pid"
if grep -a "err:module" "$scratch/wine.log" >&2; then
    fail "a DLL the program needs is missing from the zip (above)"
fi
[ -n "$window" ] || { cat "$scratch/wine.log" >&2; fail "the window never showed"; }

download_in_window "$window" zip-check.mp4 windows-zip-completed.png
echo "PASS: the zip unpacks, starts with every DLL it needs and completes a download"
