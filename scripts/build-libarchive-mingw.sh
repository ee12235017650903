#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds libarchive for Windows x86-64 with Debian's MinGW-w64 compiler, from
# Debian 12's own libarchive source package (its security fixes applied), as
# a static library with zlib (libz-mingw-w64-dev) for the program to unpack
# zip releases with. About four minutes on 2 cores. Needs root (apt-get) on
# Debian 12.
#
#   build-libarchive-mingw.sh OUTPUT_DIR
#
# OUTPUT_DIR/libarchive-mingw/ then holds include/archive.h,
# include/archive_entry.h, lib/libarchive.a and share/COPYING (the licence,
# which the Windows package carries). scripts/windows.sh runs it once into
# its cache folder.
set -euo pipefail
version=3.6.2-1+deb12u5
out="${1:?usage: build-libarchive-mingw.sh OUTPUT_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq g++-mingw-w64-x86-64-posix libz-mingw-w64-dev cmake ninja-build dpkg-dev >/dev/null

source "$(dirname "${BASH_SOURCE[0]}")/debian-source.sh"
unpack_debian_source libarchive "$version" "$work"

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

# Zip with deflate is all the program reads: every other codec, the crypto
# libraries and the command-line tools are off. zlib is Debian's static one,
# built the standard (cdecl) way; libarchive's check for that would run a
# Windows program, so its answer is given.
zlib=/usr/x86_64-w64-mingw32/lib/libz.a
cmake -G Ninja -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-ffile-prefix-map=$work=/build" \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF \
    -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF \
    -DZLIB_LIBRARY="$zlib" -DZLIB_WINAPI=OFF -DZLIB_WINAPI_WITH_LIB="$zlib" >"$work/configure.log" \
    || { cat "$work/configure.log" >&2; exit 1; }
grep -q '^#define HAVE_ZLIB_H 1' "$work/build/config.h" || { echo "libarchive was configured without zlib" >&2; exit 1; }
cmake --build "$work/build" --parallel "$(nproc)" --target archive_static >/dev/null

prefix="$work/libarchive-mingw"
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/share"
cp "$work/src/libarchive/archive.h" "$work/src/libarchive/archive_entry.h" "$prefix/include/"
cp "$work/build/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
x86_64-w64-mingw32-strip --strip-debug "$prefix/lib/libarchive.a"
cp "$work/src/COPYING" "$prefix/share/COPYING"
echo "$version" >"$prefix/share/VERSION"
rm -rf "$out/libarchive-mingw.new"
mkdir -p "$out"
mv "$prefix" "$out/libarchive-mingw.new"
rm -rf "$out/libarchive-mingw"
mv "$out/libarchive-mingw.new" "$out/libarchive-mingw"
echo "$out/libarchive-mingw"
