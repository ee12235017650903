#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds gpgv.exe for Windows x86-64 from Debian 12's gnupg2 source package
# (its security fixes applied), the way that package builds its 32-bit
# gpgv-win32 (debian/rules, build-gpgv-win32): same options, same libraries
# (Debian's MinGW-w64 builds of libgpg-error, libgcrypt, libassuan, libksba,
# npth and zlib), linked statically; only the target differs. The tests run
# it under Wine where the kernel runs no 32-bit programs, so that Wine
# cannot start the packaged 32-bit one. About two minutes on 2 cores.
# Needs root (apt-get) on Debian 12.
#
#   build-gpgv-mingw.sh OUTPUT_DIR
#
# OUTPUT_DIR/gpgv-mingw/ then holds gpgv.exe, share/COPYING and
# share/VERSION. scripts/windows.sh runs it once into its cache folder.
set -euo pipefail
version=2.2.40-1.1+deb12u2
out="${1:?usage: build-gpgv-mingw.sh OUTPUT_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq gcc-mingw-w64-x86-64-posix libgpg-error-mingw-w64-dev libgcrypt-mingw-w64-dev \
    libassuan-mingw-w64-dev libksba-mingw-w64-dev libnpth-mingw-w64-dev libz-mingw-w64-dev \
    make dpkg-dev >/dev/null

source "$(dirname "${BASH_SOURCE[0]}")/debian-source.sh"
unpack_debian_source gnupg2 "$version" "$work"

# debian/rules' options for gpgv-win32, for x86-64.
host=x86_64-w64-mingw32
prefix=/usr/$host
flags=(LDFLAGS="-Xlinker --no-insert-timestamp -static" CFLAGS="-g -Os -ffile-prefix-map=$work=/build" CPPFLAGS=)
unneeded=(gpgtar bzip2 gpgsm scdaemon dirmngr doc tofu exec ldap gnutls sqlite libdns)
mkdir "$work/build"
(cd "$work/build" && env "${flags[@]}" CC=$host-gcc-posix ../src/configure \
    "${unneeded[@]/#/--disable-}" \
    --with-libgpg-error-prefix=$prefix --with-libgcrypt-prefix=$prefix --with-libassuan-prefix=$prefix \
    --with-ksba-prefix=$prefix --with-npth-prefix=$prefix \
    --enable-gpg2-is-gpg --with-zlib=$prefix --prefix=$prefix --host $host) >"$work/configure.log" 2>&1 \
    || { tail -n 40 "$work/configure.log" >&2; exit 1; }
build() {
    env "${flags[@]}" make -C "$work/build/$1" -j "$(nproc)" "${@:2}" >>"$work/make.log" 2>&1 \
        || { tail -n 40 "$work/make.log" >&2; exit 1; }
}
build common libcommon.a libgpgrl.a libsimple-pwquery.a
build kbx libkeybox.a
build regexp libregexp.a
# Linked statically, the socket library has to come after the libraries
# that use it, which the Makefile puts it before.
build g10 gpgv.exe LIBS=-lws2_32
$host-strip "$work/build/g10/gpgv.exe"

result="$work/gpgv-mingw"
mkdir -p "$result/share"
cp "$work/build/g10/gpgv.exe" "$result/"
cp "$work/src/COPYING" "$result/share/COPYING"
echo "$version" >"$result/share/VERSION"
rm -rf "$out/gpgv-mingw.new"
mkdir -p "$out"
mv "$result" "$out/gpgv-mingw.new"
rm -rf "$out/gpgv-mingw"
mv "$out/gpgv-mingw.new" "$out/gpgv-mingw"
echo "$out/gpgv-mingw"
