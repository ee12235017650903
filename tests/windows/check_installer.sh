#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer as a person gets it, in a new Wine prefix:
#
#     check_installer.sh BUILD_DIR STAND_IN_TOOL.exe READ_SHORTCUT.exe
#
# The build's target `installer` makes it from the zip. The checks make two
# more from the same files with the stand-in tools added beside the program
# (as check_zip.sh puts them): this version, and an "older" one (a lower
# version, with two files this one no longer has). Then:
#   1. installed silently: every file of the tree (the licence,
#      LICENSE.txt, among them) and nothing else in
#      %LOCALAPPDATA%\Programs\Quarn Downloader, a per-user Start menu
#      shortcut to the program that starts it in its own folder, the
#      uninstall entry and its values; started through the shortcut, the
#      program completes a download with the packaged tools;
#   2. with the program running, the older installer and the uninstaller
#      both stop with exit code 3, naming it, and change nothing; not
#      silent, the installer asks to close the program, and on Cancel ends
#      the same way;
#   3. uninstalled silently the way Windows does it (QuietUninstallString):
#      no file, shortcut or registry key of ours is left, nor the program's
#      tools, temporary and cache folders (the cache the program wrote in
#      %LOCALAPPDATA%\quarn-downloader\cache while it ran, and the one an
#      older version kept under %HOME%); the downloaded video and the other
#      programs' files beside ours stay;
#   4. the older version installed, then this one over it: the newer
#      version in the one entry, the files it no longer has gone, the
#      program's own tools and a tool put beside it by hand kept;
#      uninstalled again, that tool and an older version's cache named by
#      XDG_CACHE_HOME go too;
#   5. the uninstaller never follows a link: installed again, with links
#      to other folders inside the tools folder, in place of the temporary
#      folder and of an installed folder, then in place of
#      %LOCALAPPDATA%\quarn-downloader itself, and uninstalled: every file
#      the links lead to stays, and of ours nothing but the links is left.
# The installer's version resource names the licence. Needs DISPLAY (an X
# server, as the windows stage of scripts/test gives it), Wine, makensis and
# MinGW's windres.
set -uo pipefail
build_dir="$(cd "$1" && pwd)"
stand_in="$2"
read_shortcut="$3"
scratch="$(mktemp -d)"
cleanup() {
    WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
source "$(dirname "$0")/common.sh"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the windows stage of scripts/test"
[ -f "$stand_in" ] || fail "no stand-in tool at $stand_in"
[ -f "$read_shortcut" ] || fail "no shortcut reader at $read_shortcut"
make_installer="$(dirname "$0")/../../packaging/windows/make_installer.cmake"

# --- The installers ---------------------------------------------------------

rm -f "$build_dir"/quarn-downloader-*-win64-setup.exe
cmake --build "$build_dir" --target installer >"$scratch/target.log" 2>&1 \
    || { tail -n 40 "$scratch/target.log" >&2; fail "the target installer failed"; }
setup=("$build_dir"/quarn-downloader-*-win64-setup.exe)
[ -f "${setup[0]}" ] || fail "the target installer made no quarn-downloader-*-win64-setup.exe"
tree=("$build_dir"/packaging/installer-tree/quarn-downloader-*-win64)
[ -d "${tree[0]}" ] || fail "the target installer left no unpacked zip in packaging/installer-tree"
version="$(basename "${tree[0]}")"
version="${version#quarn-downloader-}"
version="${version%-win64}"
zip="$build_dir/quarn-downloader-$version-win64.zip"
[ -f "$zip" ] || fail "no $zip beside the installer"

# files_in DIR: every file below DIR, relative, sorted.
files_in() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
# The installer is made from the zip's content, all of it.
unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | LC_ALL=C sort >"$scratch/zip-files"
files_in "${tree[0]}" >"$scratch/tree-files"
diff -u "$scratch/zip-files" "$scratch/tree-files" || fail "the installer's files are not the zip's (above)"
# The installer's own version resource names the licence too.
x86_64-w64-mingw32-windres -i "${setup[0]}" -O rc >"$scratch/setup-resource.rc" 2>&1 \
    || fail "no version resource in the installer: $(cat "$scratch/setup-resource.rc")"
grep -qF 'VALUE "LegalCopyright", "Copyright (C) 2026 The Quarn Downloader developers. Licensed under the GNU GPL, version 3 or later."' \
    "$scratch/setup-resource.rc" \
    || fail "the installer's version resource does not name the licence: $(grep LegalCopyright "$scratch/setup-resource.rc")"
echo "installer: $(basename "${setup[0]}"), $(stat -c %s "${setup[0]}") bytes"

# This version with the stand-in tools, and the older one with two files
# more, made side by side.
new_tree="$scratch/new-tree"
cp -r "${tree[0]}" "$new_tree"
for tool in yt-dlp ffmpeg ffprobe; do
    cp "$stand_in" "$new_tree/$tool.exe"
done
# What the stand-in yt-dlp answers to --version.
echo 2026.12.01 >"$new_tree/version.txt"
old_tree="$scratch/old-tree"
cp -r "$new_tree" "$old_tree"
echo "only in the older version" >"$old_tree/old-only.txt"
mkdir -p "$old_tree/old-plugins"
echo "only in the older version" >"$old_tree/old-plugins/old-plugin.dll"
old_version=0.0.1
cmake -DTREE="$new_tree" -DVERSION="$version" -DOUTPUT="$scratch/new-setup.exe" -P "$make_installer" \
    >"$scratch/new-setup.log" 2>&1 &
new_maker=$!
cmake -DTREE="$old_tree" -DVERSION="$old_version" -DOUTPUT="$scratch/old-setup.exe" -P "$make_installer" \
    >"$scratch/old-setup.log" 2>&1 \
    || { cat "$scratch/old-setup.log" >&2; fail "the older installer could not be made"; }
wait "$new_maker" || { cat "$scratch/new-setup.log" >&2; fail "the installer with the stand-ins could not be made"; }

# --- Where things go --------------------------------------------------------

new_wine_prefix "$scratch/prefix"
unset WINEPATH
local_app_data="$wine_user_profile/AppData/Local"
install_dir="$local_app_data/Programs/Quarn Downloader"
start_menu="$wine_user_profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
shortcut="$start_menu/Quarn Downloader.lnk"
uninstall_root='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
uninstall_key="$uninstall_root\\QuarnDownloader"
temp_dir="$(winepath -u "$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')" 2>/dev/null)"
[ -d "$temp_dir" ] || fail "no temporary folder in the prefix (%TEMP% is '$temp_dir')"
# An older version kept what it learnt of its tools under %HOME%\.cache
# when HOME was set, as Git for Windows sets it; this one keeps it in
# %LOCALAPPDATA%\quarn-downloader\cache all the same.
home_dir="$wine_user_profile/home"
mkdir -p "$home_dir"
wine reg add 'HKCU\Environment' /v HOME /t REG_SZ /d "$(winepath -w "$home_dir")" /f >/dev/null 2>&1

# win PATH: PATH as Windows names it.
win() { winepath -w "$1" 2>/dev/null; }

# run_windows COMMAND-LINE: runs a Windows command line as it is written
# (the way Windows runs an uninstall entry's command), through cmd, and
# returns its exit status.
run_windows() {
    printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$scratch/run.bat"
    wine cmd /c "$(win "$scratch/run.bat")" >"$scratch/run.out" 2>"$scratch/run.err"
}

# read_key: the uninstall entry's values, one "NAME<tab>VALUE" a line, in
# $scratch/key.txt; fails when there is no entry.
read_key() {
    wine reg query "$uninstall_key" >"$scratch/key.raw" 2>/dev/null || return 1
    tr -d '\r' <"$scratch/key.raw" \
        | sed -n 's/^    \([^ ].*\)    REG_[A-Z_]*    \(.*\)$/\1\t\2/p' >"$scratch/key.txt"
}
value() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' "$scratch/key.txt"; }
expect_value() {
    local got
    got="$(value "$1")"
    [ "$got" = "$2" ] || fail "the uninstall entry's $1 is '$got', not '$2'"
}
# entries: how many entries of the list of installed apps are ours.
entries() {
    local root
    for root in "$uninstall_root" 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
        wine reg query "$root" /s 2>/dev/null
    done | tr -d '\r' | grep -c '^    DisplayName    REG_SZ    Quarn Downloader$'
}

# expect_installed TREE: the install folder holds TREE's files, byte for
# byte, and the installer's own two, and nothing else.
expect_installed() {
    local tree="$1" file
    { files_in "$tree"; printf '%s\n' installed-files.txt uninstall.exe; } | LC_ALL=C sort >"$scratch/expected"
    files_in "$install_dir" >"$scratch/installed"
    diff -u "$scratch/expected" "$scratch/installed" || fail "the install folder does not hold the tree's files (above)"
    while IFS= read -r file; do
        cmp -s "$tree/$file" "$install_dir/$file" || fail "the installed $file is not the tree's"
    done < <(files_in "$tree")
}

# uninstall_as_windows_does: runs the entry's QuietUninstallString and waits
# for the uninstaller, which goes on from a copy of itself, to finish.
uninstall_as_windows_does() {
    read_key || fail "no uninstall entry to uninstall with"
    local quiet
    quiet="$(value QuietUninstallString)"
    run_windows "$quiet" || fail "'$quiet' failed: $(cat "$scratch/run.err")"
    timeout 120 wineserver -w || fail "the uninstaller did not finish within 2 minutes"
}

# --- 1. A silent install, and a download through the shortcut ---------------

wine "$scratch/new-setup.exe" /S >"$scratch/install.out" 2>&1 \
    || fail "the silent install failed with status $?: $(cat "$scratch/install.out")"
expect_installed "$new_tree"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Quarn Downloader" ] || fail "something was installed in Program Files"
# The program's licence beside it, as the zip has it.
[ -f "$install_dir/LICENSE.txt" ] || fail "no LICENSE.txt installed beside the program"

[ -f "$shortcut" ] || fail "no shortcut in the user's Start menu ($start_menu)"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quarn Downloader.lnk" ] \
    || fail "a shortcut in the Start menu of all users"
wine "$read_shortcut" "$(win "$shortcut")" "$(win "$scratch/shortcut.txt")" >/dev/null 2>&1 \
    || fail "the shortcut could not be read: $(cat "$scratch/shortcut.txt" 2>/dev/null)"
tr -d '\r' <"$scratch/shortcut.txt" >"$scratch/shortcut"
shortcut_field() { sed -n "s/^$1=//p" "$scratch/shortcut"; }
[ "$(shortcut_field target)" = "$(win "$install_dir/quarn-downloader.exe")" ] \
    || fail "the shortcut starts '$(shortcut_field target)', not the installed program"
[ "$(shortcut_field start_in)" = "$(win "$install_dir")" ] \
    || fail "the shortcut starts the program in '$(shortcut_field start_in)', not its own folder"
[ -z "$(shortcut_field arguments)" ] || fail "the shortcut passes arguments: $(shortcut_field arguments)"
[ "$(shortcut_field icon)" = "$(win "$install_dir/quarn.ico"),0" ] \
    || fail "the shortcut's icon is '$(shortcut_field icon)'"

read_key || fail "no uninstall entry $uninstall_key"
expect_value DisplayName "Quarn Downloader"
expect_value DisplayVersion "$version"
expect_value Publisher "Quarn Downloader"
expect_value DisplayIcon "$(win "$install_dir/quarn.ico")"
expect_value InstallLocation "$(win "$install_dir")"
expect_value UninstallString "\"$(win "$install_dir/uninstall.exe")\""
expect_value QuietUninstallString "\"$(win "$install_dir/uninstall.exe")\" /S"
expect_value NoModify 0x1
expect_value NoRepair 0x1
installed_kb=$(find "$install_dir" -type f -printf '%s\n' | awk '{ n += $1 } END { print int(n / 1024) }')
estimated_kb=$(($(value EstimatedSize)))
((estimated_kb * 100 >= installed_kb * 99 && estimated_kb * 100 <= installed_kb * 101)) \
    || fail "the entry's EstimatedSize is $estimated_kb KB; the installed files take $installed_kb KB"
(($(entries) == 1)) || fail "$(entries) entries named Quarn Downloader in the list of installed apps, not 1"
echo "installed: $installed_kb KB"

# Started as the Start menu starts it.
WINEDEBUG=err+module wine start "$(win "$shortcut")" >"$scratch/program.log" 2>&1
wait_for_window
if grep -a "err:module" "$scratch/program.log" >&2; then
    fail "a DLL the program needs is missing from the installed folder (above)"
fi
[ -n "$window" ] || { cat "$scratch/program.log" >&2; fail "started through the shortcut, the window never showed"; }
download_in_window "$window" installer-check.mp4 windows-installer-completed.png
# What the program learnt of its tools at the start, kept for the next.
answers="$local_app_data/quarn-downloader/cache"
[ -s "$answers/tool-answers.json" ] || fail "the program kept no answers of its tools in $answers"
[ ! -e "$home_dir/.cache/quarn-downloader" ] || fail "the program kept its answers under %HOME%, not %LOCALAPPDATA%"
# The stand-in yt-dlp notes how it was called in files beside itself
# (tests/fake_tool/fake_ytdlp.cpp); a real one does not, and the uninstaller
# leaves what it did not install. They go; anything else new is a fault.
files_in "$install_dir" | LC_ALL=C comm -13 "$scratch/installed" - >"$scratch/records"
while IFS= read -r record; do
    [[ "$record" =~ ^[a-z-]+\.(txt|json)$ ]] || fail "after the download, $record is new in the install folder"
    rm "$install_dir/$record"
done <"$scratch/records"

# --- 2. Never over a running program ----------------------------------------

program="$install_dir/quarn-downloader.exe"
# A time no installer gives it: any write shows.
touch -d '2001-02-03 04:05:06' "$program"
program_before="$(stat -c '%Y %s' "$program") $(sha256sum <"$program")"
running_message="Quarn Downloader is running ($(win "$program"))"

# refused_while_running WHAT STATUS ERROR_FILE: WHAT (the silent install,
# ...) ended with the status for a running program, said so on its error
# output, and left the program as it was.
refused_while_running() {
    local what="$1" status="$2" errors="$3"
    ((status == 3)) || fail "$what with the program running ended with status $status, not 3"
    grep -qF "$running_message" "$errors" || fail "$what with the program running did not say so: '$(cat "$errors")'"
    [ "$(stat -c '%Y %s' "$program") $(sha256sum <"$program")" = "$program_before" ] \
        || fail "$what with the program running touched the program"
}

wine "$scratch/old-setup.exe" /S >"$scratch/running.out" 2>"$scratch/running.err"
refused_while_running "the silent install" $? "$scratch/running.err"
expect_installed "$new_tree"
read_key || fail "the silent install over the running program removed the uninstall entry"
expect_value DisplayVersion "$version"

# Not silent, it asks to close the program first; Cancel ends it the same way.
setup_windows() { xdotool search --onlyvisible --name '^Quarn Downloader Setup$' 2>/dev/null | LC_ALL=C sort; }
(wine "$scratch/old-setup.exe" >/dev/null 2>&1; echo "$?" >"$scratch/asked.status") &
setup_window=""
for _ in $(seq 1 300); do
    setup_window="$(setup_windows | head -n1)"
    [ -n "$setup_window" ] && break
    sleep 0.1
done
[ -n "$setup_window" ] || fail "the installer's window never showed"
# Next, on the welcome page. Keys sent to the installer's window, never a
# click, which could land on the program's window below while the
# installer's still moves into place.
sleep 1
xdotool windowfocus --sync "$setup_window" 2>/dev/null
xdotool key --window "$setup_window" Return
question=""
for _ in $(seq 1 300); do
    question="$(setup_windows | grep -vx "$setup_window" | head -n1)"
    [ -n "$question" ] && break
    sleep 0.1
done
[ -n "$question" ] || fail "the installer did not ask to close the running program"
if [ -n "${SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$SCREENSHOT_DIR" && import -window root "$SCREENSHOT_DIR/windows-installer-asks.png" 2>/dev/null
fi
sleep 1
xdotool windowfocus --sync "$question" 2>/dev/null
xdotool key --window "$question" Escape
for _ in $(seq 1 300); do
    [ -s "$scratch/asked.status" ] && break
    sleep 0.1
done
[ "$(cat "$scratch/asked.status" 2>/dev/null)" = 3 ] \
    || fail "cancelled, the installer ended with status '$(cat "$scratch/asked.status" 2>/dev/null)', not 3"
[ "$(stat -c '%Y %s' "$program") $(sha256sum <"$program")" = "$program_before" ] \
    || fail "the installer wrote the running program before it was closed"
expect_installed "$new_tree"

# In its folder (_?=), the uninstaller ends with its own status.
run_windows "\"$(win "$install_dir/uninstall.exe")\" /S _?=$(win "$install_dir")"
refused_while_running "the silent uninstall" $? "$scratch/run.err"
expect_installed "$new_tree"
[ -f "$shortcut" ] || fail "the silent uninstall with the program running removed the shortcut"
read_key || fail "the silent uninstall with the program running removed the uninstall entry"
[ "$(xdotool search --onlyvisible --name '^Quarn Downloader$' 2>/dev/null | head -n1)" = "$window" ] \
    || fail "the program's window went away during the installs"
close_program

# --- 3. A silent uninstall --------------------------------------------------

video="$wine_user_profile/Videos/installer-check.mp4"
[ -f "$video" ] || fail "the downloaded video is gone before the uninstall"
# The program's own folders, each with a file in it, and other programs'
# files beside them.
tools="$local_app_data/quarn-downloader/tools"
runtime="$temp_dir/quarn-downloader"
cache="$home_dir/.cache/quarn-downloader"
for folder in "$tools" "$runtime" "$cache"; do
    mkdir -p "$folder"
    echo "left by the program" >"$folder/left-over.txt"
done
[ -s "$answers/tool-answers.json" ] || fail "the program's answers in $answers are gone before the uninstall"
# The tools folder as Update yt-dlp leaves it: tools\yt-dlp\ with its
# _internal\, and the copy before it kept as yt-dlp.previous\.
for copy in yt-dlp yt-dlp.previous; do
    mkdir -p "$tools/$copy/_internal"
    echo "an updated yt-dlp" >"$tools/$copy/yt-dlp.exe"
    echo "its runtime" >"$tools/$copy/_internal/base_library.zip"
done
keep=("$local_app_data/other-program/keep.txt" "$temp_dir/other-program/keep.txt" "$home_dir/.cache/keep.txt"
      "$home_dir/keep.txt" "$wine_user_profile/Videos/keep.txt")
for file in "${keep[@]}"; do
    mkdir -p "$(dirname "$file")"
    echo "not the program's" >"$file"
done

uninstall_as_windows_does
[ ! -e "$install_dir" ] || fail "the install folder is left: $(find "$install_dir" | head -n 20)"
[ ! -e "$shortcut" ] || fail "the Start menu shortcut is left"
! read_key || fail "the uninstall entry is left"
(($(entries) == 0)) || fail "an entry named Quarn Downloader is left in the list of installed apps"
for folder in "$tools" "$runtime" "$cache" "$answers"; do
    [ ! -e "$folder" ] || fail "the program's folder $folder is left"
done
[ ! -e "$local_app_data/quarn-downloader" ] || fail "the folder that held the program's tools and answers is left"
[ -f "$video" ] || fail "the uninstall removed the downloaded video"
for file in "${keep[@]}"; do
    [ -f "$file" ] || fail "the uninstall removed $file, which is not the program's"
done

# --- 4. A newer version over an older one -----------------------------------

wine "$scratch/old-setup.exe" /S >"$scratch/old.out" 2>&1 || fail "the older version did not install: status $?"
expect_installed "$old_tree"
read_key || fail "no uninstall entry for the older version"
expect_value DisplayVersion "$old_version"
mkdir -p "$tools"
echo "a tool the program keeps" >"$tools/yt-dlp.exe"
# A tool put beside the program by hand, as for the zip.
echo "a tool put there by hand" >"$install_dir/deno.exe"

wine "$scratch/new-setup.exe" /S >"$scratch/new.out" 2>&1 || fail "the newer version did not install over the older: status $?"
[ -f "$install_dir/deno.exe" ] || fail "the update removed a tool put beside the program by hand"
rm "$install_dir/deno.exe"
expect_installed "$new_tree"
echo "a tool put there by hand" >"$install_dir/deno.exe"
[ ! -e "$install_dir/old-plugins" ] || fail "the older version's folder old-plugins is left"
read_key || fail "no uninstall entry after the update"
expect_value DisplayVersion "$version"
expect_value InstallLocation "$(win "$install_dir")"
(($(entries) == 1)) || fail "$(entries) entries named Quarn Downloader after the update, not 1"
[ -f "$tools/yt-dlp.exe" ] || fail "the update removed the program's own tools"

# XDG_CACHE_HOME, when set, is where an older version kept its cache.
cache_home="$wine_user_profile/cache-home"
wine reg add 'HKCU\Environment' /v XDG_CACHE_HOME /t REG_SZ /d "$(win "$cache_home")" /f >/dev/null 2>&1
mkdir -p "$cache_home/quarn-downloader"
echo "left by the program" >"$cache_home/quarn-downloader/tool-answers.json"
echo "not the program's" >"$cache_home/keep.txt"
uninstall_as_windows_does
[ ! -e "$install_dir" ] || fail "after the update, the uninstall left the install folder"
! read_key || fail "after the update, the uninstall left the uninstall entry"
[ ! -e "$cache_home/quarn-downloader" ] || fail "the cache in XDG_CACHE_HOME is left"
[ ! -e "$local_app_data/quarn-downloader" ] || fail "after the update, the uninstall left the program's tools"
[ -f "$cache_home/keep.txt" ] || fail "the uninstall removed a file beside the cache in XDG_CACHE_HOME"
[ -f "$video" ] || fail "the second uninstall removed the downloaded video"


# --- 5. Links are never followed --------------------------------------------

# Wine shows a Unix symbolic link to a folder as a reparse point
# (GetFileAttributesW gives 0x410), as Windows shows a junction, so the
# links here are those, each to a folder of files another program keeps.
# Wine cannot remove such a link, though: RemoveDirectoryW acts on its
# target (it fails on one that holds files, and would remove an empty one),
# so a link is left where Windows removes it, with its ancestors. (A Unix
# link to a file shows as a plain file, and Wine deletes through it: the
# uninstaller cannot tell, and there is none here.)

# outside NAME: a folder of another program's, with files in it and in a
# folder below, and one named like ours; prints its path.
outside() {
    local folder="$local_app_data/$1"
    mkdir -p "$folder/sub"
    echo "not the program's" >"$folder/keep.txt"
    echo "not the program's" >"$folder/sub/keep.txt"
    echo "not the program's" >"$folder/yt-dlp.exe"
    echo "$folder"
}
# snapshot FOLDER: every path below FOLDER, and every file's SHA-256.
snapshot() {
    (cd "$1" && find . | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
# only_links_left ROOT LINK...: of ROOT and all below it, nothing is left
# but each LINK, still a link, and the folders on the way to one.
only_links_left() {
    local root="$1" entry link kept
    shift
    while IFS= read -r -d '' entry; do
        kept=0
        for link in "$@"; do
            if [ "$entry" = "$link" ]; then
                [ -L "$entry" ] || fail "the link $entry is no longer a link"
                kept=1
            elif [[ "$link" == "$entry"/* ]] && [ -d "$entry" ] && [ ! -L "$entry" ]; then
                kept=1
            fi
        done
        ((kept)) || fail "the uninstall left $entry"
    done < <(find "$root" -print0 2>/dev/null)
}

wine "$scratch/new-setup.exe" /S >"$scratch/links.out" 2>&1 || fail "the install for the links failed: status $?"
[ -f "$install_dir/platforms/qwindows.dll" ] || fail "no platforms\\qwindows.dll installed to put a link in place of"
linked_tools=$(outside linked-tools)
linked_runtime=$(outside linked-runtime)
linked_platforms=$(outside linked-platforms)
echo "not the program's" >"$linked_platforms/qwindows.dll"
for copy in yt-dlp yt-dlp.previous; do
    mkdir -p "$tools/$copy/_internal"
    echo "an updated yt-dlp" >"$tools/$copy/yt-dlp.exe"
    echo "its runtime" >"$tools/$copy/_internal/base_library.zip"
done
mkdir -p "$answers"
echo "left by the program" >"$answers/tool-answers.json"
ln -s "$linked_tools" "$tools/yt-dlp/linked"
ln -s "$linked_runtime" "$runtime"
rm -r "$install_dir/platforms"
ln -s "$linked_platforms" "$install_dir/platforms"
for folder in "$linked_tools" "$linked_runtime" "$linked_platforms"; do
    snapshot "$folder" >"$folder.before"
done
uninstall_as_windows_does
for folder in "$linked_tools" "$linked_runtime" "$linked_platforms"; do
    snapshot "$folder" | diff -u "$folder.before" - >&2 || fail "the uninstall changed $folder through a link (above)"
done
only_links_left "$local_app_data/quarn-downloader" "$tools/yt-dlp/linked"
only_links_left "$runtime" "$runtime"
only_links_left "$install_dir" "$install_dir/platforms"
! read_key || fail "with links in its folders, the uninstall left the uninstall entry"
rm -f "$tools/yt-dlp/linked" "$runtime" "$install_dir/platforms"
rm -rf "$local_app_data/quarn-downloader" "$install_dir"

# The program's folder itself a link.
wine "$scratch/new-setup.exe" /S >"$scratch/links.out" 2>&1 || fail "the install for the linked folder failed: status $?"
linked_own=$(outside linked-own-folder)
mkdir -p "$linked_own/tools/yt-dlp/_internal" "$linked_own/cache"
echo "not the program's" >"$linked_own/tools/yt-dlp/yt-dlp.exe"
echo "not the program's" >"$linked_own/tools/yt-dlp/_internal/base_library.zip"
echo "not the program's" >"$linked_own/cache/tool-answers.json"
ln -s "$linked_own" "$local_app_data/quarn-downloader"
snapshot "$linked_own" >"$linked_own.before"
uninstall_as_windows_does
snapshot "$linked_own" | diff -u "$linked_own.before" - >&2 \
    || fail "the uninstall changed $linked_own through %LOCALAPPDATA%\\quarn-downloader, a link to it (above)"
only_links_left "$local_app_data/quarn-downloader" "$local_app_data/quarn-downloader"
[ ! -e "$install_dir" ] || fail "with %LOCALAPPDATA%\\quarn-downloader a link, the uninstall left the install folder"

echo "PASS: the installer installs per user, runs the program from its shortcut, refuses to write a running" \
     "program, updates an older version in place and uninstalls everything of its own, never through a link"
