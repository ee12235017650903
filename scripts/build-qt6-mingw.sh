#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qt 6.4.2 (qtbase) for Windows x86-64 with Debian's MinGW-w64 compiler, from Debian's own
# qt6-base source package, and packs it as qt6-mingw-6.4.2-x86_64.tar.xz beside this script (or in
# the folder given as $1). About an hour on 2 cores. Needs root (apt-get) on Debian 12.
#
# scripts/windows.sh runs it once, into a cache folder outside the clone, where no ready archive is
# at hand.
#
#   build-qt6-mingw.sh [OUTPUT_DIR]
#
# The host tools (moc, rcc, uic) of the cross build are Debian's qt6-base-dev of the same version.
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")" && pwd)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools cmake ninja-build xz-utils dpkg-dev >/dev/null

# Debian's source package, through apt's own client, with source lists of our own.
sed 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources >"$work/src.sources"
mkdir -p "$work/lists/partial"
apt_src=(-o Dir::Etc::sourcelist="$work/src.sources" -o Dir::Etc::sourceparts=/dev/null -o Dir::State::Lists="$work/lists")
apt-get "${apt_src[@]}" update -qq
(cd "$work" && apt-get "${apt_src[@]}" source --download-only qt6-base=6.4.2+dfsg-10 >/dev/null)
tar -C "$work" -xJf "$work"/qt6-base_6.4.2+dfsg.orig.tar.xz
# Debian's source leaves out the Wintab header (pen tablets); the Windows platform plugin is built
# without its Wintab support, the rest of Qt is as released.
plugin="$work/qtbase-everywhere-src-6.4.2/src/plugins/platforms/windows"
sed -i 's/QT_CONFIG(tabletevent)/0 \/* no Wintab header in the Debian source *\//' \
    "$plugin/qwindowscontext.cpp" "$plugin/qwindowspointerhandler.cpp" "$plugin/qwindowspointerhandler.h"
sed -i 's/qt_internal_extend_target(QWindowsIntegrationPlugin CONDITION QT_FEATURE_tabletevent/qt_internal_extend_target(QWindowsIntegrationPlugin CONDITION OFF/' \
    "$plugin/CMakeLists.txt"
sed -i 's/qt_internal_extend_target(QWindowsDirect2DIntegrationPlugin CONDITION QT_FEATURE_tabletevent/qt_internal_extend_target(QWindowsDirect2DIntegrationPlugin CONDITION OFF/' \
    "$plugin/../direct2d/CMakeLists.txt"
# Without OpenGL, Qt 6.4's Windows plugin still asks for the dynamic OpenGL loader in one place.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' "$plugin/qwindowswindow.cpp"

cat >"$work/mingw.cmake" <<'TC'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC

prefix="$work/qt6-mingw"
cmake -G Ninja -S "$work/qtbase-everywhere-src-6.4.2" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$work=/build" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work=/build" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_openssl=OFF -DFEATURE_vulkan=OFF >"$work/configure.log"
cmake --build "$work/build" --parallel "$(nproc)"
cmake --install "$work/build" >/dev/null
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
# The folders it was built in mean nothing elsewhere.
grep -rlI "$work" "$prefix" | while read -r f; do sed -i "s|$work|/build|g" "$f"; done
tar -C "$work" -cJf "$out/qt6-mingw-6.4.2-x86_64.tar.xz" qt6-mingw
echo "$out/qt6-mingw-6.4.2-x86_64.tar.xz"
