# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build and Wine, for the windows stage of scripts/test; sourced
# after common.sh.
#
# Qt for Windows (Qt 6.4.2, qtbase, cross-built with MinGW-w64) comes from a
# ready archive beside the clone (../shared/toolchains/) when there is one,
# else it is built once from Debian's source with scripts/build-qt6-mingw.sh.
# Either way it is unpacked into a cache folder outside the clone and used
# from there by every later run.

# nsis (makensis) makes the Windows installer; osslsigncode signs it when
# given a certificate (Debian 12's 2.5 and 2.9 from backports both serve).
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xvfb xauth xdotool fonts-liberation2 xz-utils nsis osslsigncode
                  imagemagick unzip)
windows_qt_archive_name=qt6-mingw-6.4.2-x86_64.tar.xz
windows_qt_archive="$(cd "$repo_root/.." && pwd)/shared/toolchains/$windows_qt_archive_name"
windows_qt_cache="${XDG_CACHE_HOME:-$HOME/.cache}/quarn-downloader-build"
# MinGW's runtime DLLs, which every program it builds needs beside it.
windows_mingw_dll_dirs=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

# Wine's 32-bit half, for the 32-bit gpgv.exe of Debian's gpgv-win32 that
# the package carries: Debian's i386 architecture is added first if need be.
# Only where the kernel runs 32-bit programs: elsewhere wine32 could not
# start, and Debian's `wine` would pick it over wine64 all the same, so it
# is left out (removed, if an earlier run put it there), and the tests run
# a 64-bit gpgv.exe instead (windows_test_gpgv).
ensure_wine32() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding Debian's i386 architecture, for wine32"
        $sudo dpkg --add-architecture i386
        $sudo apt-get update -qq
    fi
    ensure_packages gpgv-win32 libc6:i386
    if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        ensure_packages wine32:i386
    else
        echo "windows stage: this machine's kernel runs no 32-bit programs: no wine32, and the tests run a 64-bit gpgv.exe"
        if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
            DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq wine32:i386 >/dev/null
        fi
    fi
}

# Prints the folder of Qt for Windows, unpacking or building it first.
windows_qt() {
    local archive="$windows_qt_archive"
    if [ ! -f "$archive" ]; then
        archive="$windows_qt_cache/$windows_qt_archive_name"
        if [ ! -f "$archive" ]; then
            echo "No $windows_qt_archive_name beside the clone: building Qt 6.4.2 for Windows from" \
                 "Debian's source into $windows_qt_cache, once (about an hour on 2 cores)" >&2
            mkdir -p "$windows_qt_cache"
            local started=$SECONDS
            bash "$repo_root/scripts/build-qt6-mingw.sh" "$windows_qt_cache" >&2 || return 1
            echo "Qt for Windows built in $(((SECONDS - started) / 60)) min" >&2
        fi
    fi
    # One unpacked copy per archive content.
    local digest
    digest="$(sha256sum "$archive" | cut -c1-16)"
    local unpacked="$windows_qt_cache/qt6-mingw-$digest"
    if [ ! -f "$unpacked/qt6-mingw/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        rm -rf "$unpacked" "$unpacked.new"
        mkdir -p "$unpacked.new"
        tar -C "$unpacked.new" -xJf "$archive" || return 1
        mv "$unpacked.new" "$unpacked"
    fi
    echo "$unpacked/qt6-mingw"
}

# built_once NAME WHAT: prints the folder that scripts/build-NAME-mingw.sh
# makes (NAME-mingw), building it once from Debian's source into the cache
# folder, saying WHAT it builds; a changed recipe builds it afresh.
built_once() {
    local name="$1" what="$2" digest
    digest="$(cat "$repo_root/scripts/build-$name-mingw.sh" "$repo_root/scripts/debian-source.sh" \
              | sha256sum | cut -c1-16)"
    local folder="$windows_qt_cache/$name-$digest"
    if [ ! -f "$folder/$name-mingw/share/VERSION" ]; then
        echo "Building $what from Debian's source into $folder, once (a few minutes)" >&2
        local started=$SECONDS
        bash "$repo_root/scripts/build-$name-mingw.sh" "$folder" >&2 || return 1
        echo "$what built in $((SECONDS - started)) s" >&2
    fi
    echo "$folder/$name-mingw"
}

# Prints the folder of libarchive for Windows (static, with zlib).
windows_libarchive() {
    built_once libarchive "libarchive for Windows"
}

# Prints the gpgv.exe the tests run under Wine: the package's own, Debian's
# 32-bit gpgv-win32, where the kernel runs 32-bit programs and so Wine's
# 32-bit half is here (ensure_wine32); elsewhere gpgv.exe built for x86-64
# from the same Debian source the same way.
windows_test_gpgv() {
    if /lib/ld-linux.so.2 --version >/dev/null 2>&1 && [ -f /usr/share/win32/gpgv.exe ]; then
        echo /usr/share/win32/gpgv.exe
        return
    fi
    local folder
    folder="$(built_once gpgv "gpgv.exe for Windows x86-64")" || return 1
    echo "$folder/gpgv.exe"
}

# windows_configure_and_build BUILD_DIR QT_DIR [extra cmake arguments...] [-- targets...]
windows_configure_and_build() {
    local build_dir="$1" qt="$2" libarchive
    shift 2
    libarchive="$(windows_libarchive)" || return 1
    configure_and_build "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_PREFIX_PATH="$qt;$libarchive" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=Release "$@"
}

# start_x_server: an Xvfb of our own on a free display, exported as DISPLAY;
# stop_x_server ends it.
start_x_server() {
    local display_file
    display_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    windows_x_server=$!
    local tries=0
    while [ ! -s "$display_file" ] && ((tries++ < 100)); do sleep 0.1; done
    if [ ! -s "$display_file" ]; then
        echo "windows stage: Xvfb did not start" >&2
        rm -f "$display_file"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$display_file")"
    rm -f "$display_file"
}
stop_x_server() {
    [ -n "${windows_x_server:-}" ] && kill "$windows_x_server" 2>/dev/null
    windows_x_server=""
}

# make_wine_prefix DIR: a new Wine prefix there, exported as WINEPREFIX, with
# Liberation Sans standing in for Arial as on Linux, and a wineserver that
# stays up until stop_wine.
make_wine_prefix() {
    rm -rf "$1"
    mkdir -p "$1"
    export WINEPREFIX="$1" WINEDEBUG=-all WINEARCH=win64
    # No .NET or HTML engine: nothing asks to download them.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 \
        || { echo "windows stage: wineboot could not make $1" >&2; return 1; }
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f \
        >/dev/null 2>&1
    # A program that crashes is reported and ended, not held for a dialog
    # no one will answer.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    own_wine_user_folders "$1"
    # The server wineboot started goes away when idle; one that stays saves
    # every test program the server's start.
    wineserver -w
    wineserver -p || { echo "windows stage: no Wine server for $1" >&2; return 1; }
}
# Wine links the user's Videos, Documents, ... to the Linux home folder;
# here they become folders of the prefix's own, as on Windows, so that
# nothing a test downloads or removes lands in the home folder.
own_wine_user_folders() {
    local link
    for link in "$1"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm "$link" && mkdir "$link"
        fi
    done
}

stop_wine() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
    true
}
