#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb and the tarball with CPack and checks what they hold: the
# .deb's control data (dependencies on the tools and on exactly the Qt
# libraries the program links, section, maintainer), that the program holds
# no test hook for where releases come from, and, in both, the installed
# layout.
#
#     check_packages.sh BUILD_DIR
source "$(dirname "$0")/common.sh"

build_dir="$(cd "$1" && pwd)"
require_commands cpack dpkg-deb readelf tar

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/out") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; echo "FAIL: cpack failed" >&2; exit 1; }

shopt -s nullglob
debs=("$work"/out/quarn-downloader_*.deb)
tarballs=("$work"/out/quarn-downloader-*.tar.gz)
shopt -u nullglob
((${#debs[@]} == 1)) || { echo "FAIL: expected one .deb, cpack made: $(ls "$work/out")" >&2; exit 1; }
((${#tarballs[@]} == 1)) || { echo "FAIL: expected one .tar.gz, cpack made: $(ls "$work/out")" >&2; exit 1; }
deb="${debs[0]}"

field() {
    dpkg-deb --field "$deb" "$1"
}

[ "$(field Package)" = quarn-downloader ] || fail "the package is called '$(field Package)'"
[ "$(field Section)" = video ] || fail "the section is '$(field Section)', not video"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "the maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description)" ] || fail "the package has no description"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "the architecture is '$(field Architecture)'"

# The dependencies' package names, without versions.
depends=$(field Depends | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
depends_on() {
    grep -qx "$1" <<<"$depends"
}
for tool_package in yt-dlp ffmpeg gpgv ca-certificates; do
    depends_on "$tool_package" || fail "the package does not depend on $tool_package"
done
# Getting deno unpacks its release zip with libarchive. The program links it
# once the window offers deno; the package depends on it from the start.
depends_on libarchive13 || fail "the package does not depend on libarchive13"

dpkg-deb -x "$deb" "$work/deb-root"
program="$work/deb-root/usr/$app_dir/quarn-downloader"
if [ -f "$program" ]; then
    # Each Qt library the program needs comes from the Debian package named
    # after it (libQt6Widgets.so.6: libqt6widgets6), and the package depends
    # on no Qt library the program does not need.
    linked=$(readelf -d "$program" | sed -nE 's/.*Shared library: \[libQt6([A-Za-z]+)\.so\.6\].*/libqt6\L\16/p' | sort -u)
    [ -n "$linked" ] || fail "the packaged program links no Qt library, which cannot be right"
    for qt_package in $linked; do
        depends_on "$qt_package" || fail "the program links a library of $qt_package, which the package does not depend on"
    done
    for qt_package in $(grep '^libqt6' <<<"$depends"); do
        grep -qx "$qt_package" <<<"$linked" || fail "the package depends on $qt_package, which the program does not link"
    done
    # libarchive, which unpacks deno's release zip, from the package named
    # after its soname (libarchive.so.13: libarchive13).
    archive_linked=$(readelf -d "$program" | sed -nE 's/.*Shared library: \[libarchive\.so\.([0-9]+)\].*/libarchive\1/p')
    for archive_package in $archive_linked; do
        depends_on "$archive_package" \
            || fail "the program links a library of $archive_package, which the package does not depend on"
    done
fi
# The program reads no variable that changes where it downloads from or what
# it trusts: not even the names of those the test variant reads are in it.
# The check can see them where they are: in the test variant's own library,
# when the build has one.
if [ -f "$program" ] && grep -q QUARN_TEST_RELEASE "$program"; then
    fail "the packaged program holds a QUARN_TEST_RELEASE variable's name: the test release source is in it"
fi
testable="$build_dir/update/libquarn_release_source_testable.a"
if [ -f "$testable" ] && ! grep -q QUARN_TEST_RELEASE_URL "$testable"; then
    fail "the check finds no QUARN_TEST_RELEASE_URL even in $testable, so it would miss one in the program"
fi

for qt_package in libqt6core6 libqt6gui6 libqt6widgets6; do
    depends_on "$qt_package" || fail "the package does not depend on $qt_package"
done

# The file list as dpkg will install it.
listing=$(dpkg-deb -c "$deb")
listed() {
    grep -qE "$1" <<<"$listing" || fail "the .deb's file list has no $2"
}
listed ' \./usr/bin/quarn-downloader$' "launcher"
listed "^-rwx.* \./usr/$app_dir/quarn-downloader\$" "program"
listed " \./usr/$app_dir/quarn\.ico\$" "quarn.ico"
listed " \./usr/$app_dir/logo\.png\$" "logo.png"
for tool in yt-dlp ffmpeg ffprobe; do
    listed "^l.* \./usr/$app_dir/$tool -> /usr/bin/$tool\$" "link $tool -> /usr/bin/$tool"
done
listed ' \./usr/share/applications/quarn-downloader\.desktop$' "desktop entry"
for size in "${icon_sizes[@]}"; do
    listed " \./usr/share/icons/hicolor/${size}x${size}/apps/quarn-downloader\.png\$" "${size}x${size} icon"
done
listed ' \./usr/share/doc/quarn-downloader/copyright$' "copyright file"
check_layout "$work/deb-root/usr"

# The tarball holds one folder with the same tree under it.
mkdir "$work/tar-root"
tar -xzf "${tarballs[0]}" -C "$work/tar-root"
tops=("$work"/tar-root/*)
if ((${#tops[@]} == 1)) && [ -d "${tops[0]}" ]; then
    check_layout "${tops[0]}"
else
    fail "the tarball does not unpack to one folder"
fi

finish
