#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Authenticode signing of the Windows packages, with a certificate made here:
#
#     check_signing.sh BUILD_DIR
#
# A test root CA and a code-signing certificate it issued (its key behind a
# password, read from a file) are made with openssl. The zip is made by
# CPack twice from the build: unsigned, as without QUARN_SIGN_*, and with
# the settings those give CPack (packaging/packaging.cmake). Installers are
# made by packaging/windows/make_installer.cmake, as the target `installer`
# makes them, of a folder with the signed zip's program: signed with the
# certificate as a PKCS#12 file, and unsigned. Then osslsigncode verify,
# against the test CA:
#   - accepts the program in the signed zip, the signed installer, and the
#     uninstaller and the program it installs silently in a new Wine prefix
#     (the same bytes as the zip's);
#   - refuses them against another CA;
#   - finds no signature on the unsigned zip's program or installer; the two
#     zips differ in the program alone.
# A wrong password stops the zip and the installer, naming what could not
# be signed, and leaves no package behind.
# Needs DISPLAY (an X server, as the windows stage of scripts/test gives it),
# Wine, makensis, openssl and osslsigncode.
set -uo pipefail
build_dir="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
cleanup() {
    WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
source "$(dirname "$0")/common.sh"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the windows stage of scripts/test"
osslsigncode="$(command -v osslsigncode)" || fail "no osslsigncode (Debian's package osslsigncode)"
packaging="$(cd "$(dirname "$0")/../../packaging/windows" && pwd)"
started=$SECONDS

# --- The certificates -------------------------------------------------------

keys="$scratch/keys"
mkdir -p "$keys"
# make_ca NAME: a self-signed root CA, NAME.pem and NAME.key.
make_ca() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quarn Test $1" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$keys/$1.key" -out "$keys/$1.pem" >"$scratch/openssl.log" 2>&1 \
        || { cat "$scratch/openssl.log" >&2; fail "openssl could not make the test CA $1"; }
}
make_ca root
make_ca other-root
printf 'not on any command line\n' >"$keys/password"
# openssl reads the second line of a file named for both passwords.
cp "$keys/password" "$keys/password-out"
printf 'a wrong one\n' >"$keys/wrong-password"
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning \
    >"$keys/signer.ext"
{
    openssl req -newkey rsa:2048 -subj "/CN=Quarn Test Publisher" -passout "file:$keys/password" \
        -keyout "$keys/signer.key" -out "$keys/signer.csr" &&
    openssl x509 -req -in "$keys/signer.csr" -CA "$keys/root.pem" -CAkey "$keys/root.key" -CAcreateserial \
        -days 2 -extfile "$keys/signer.ext" -out "$keys/signer.pem" &&
    openssl pkcs12 -export -in "$keys/signer.pem" -inkey "$keys/signer.key" -passin "file:$keys/password" \
        -passout "file:$keys/password-out" -out "$keys/signer.p12"
} >"$scratch/openssl.log" 2>&1 || { cat "$scratch/openssl.log" >&2; fail "openssl could not make the code-signing certificate"; }

# verified FILE CA: osslsigncode verify accepts FILE's signature against CA;
# its report in $scratch/verify.log.
verified() {
    "$osslsigncode" verify -CAfile "$2" -in "$1" >"$scratch/verify.log" 2>&1
}
# expect_signed FILE WHAT: signed by the test certificate, and not valid
# against another CA.
expect_signed() {
    verified "$1" "$keys/root.pem" || { cat "$scratch/verify.log" >&2; fail "$2 is not signed by the test certificate"; }
    grep -q 'Subject: /CN=Quarn Test Publisher' "$scratch/verify.log" || fail "$2 is signed by someone else"
    grep -q 'Text description: Quarn Downloader' "$scratch/verify.log" || fail "$2's signature does not name the program"
    ! verified "$1" "$keys/other-root.pem" || fail "$2's signature is accepted against another CA"
}
expect_unsigned() {
    ! verified "$1" "$keys/root.pem" || fail "$2 is signed"
    grep -q 'No signature found' "$scratch/verify.log" || { cat "$scratch/verify.log" >&2; fail "$2 is not reported unsigned"; }
}

# said PATTERN LOG: LOG says PATTERN, across CMake's wrapping of its messages.
said() {
    tr -s ' \n' ' ' <"$2" | grep -q -- "$1"
}

# --- The zips ---------------------------------------------------------------

# The settings packaging.cmake gives CPack when QUARN_SIGN_CERT and
# QUARN_SIGN_KEY name a certificate (and QUARN_SIGN_PASSWORD_FILE its
# password).
cpack_signing=(-D "CPACK_PRE_BUILD_SCRIPTS=$packaging/sign.cmake" -D CPACK_QUARN_SIGN_FILES=quarn-downloader.exe
               -D "CPACK_QUARN_OSSLSIGNCODE=$osslsigncode"
               -D "CPACK_QUARN_SIGN_CERT=$keys/signer.pem" -D "CPACK_QUARN_SIGN_KEY=$keys/signer.key")
# make_zip NAME [CPack settings...]: the build's zip, made into
# $scratch/NAME and unpacked into $scratch/NAME/unpacked; sets `zip_tree`.
make_zip() {
    local name="$1"
    shift
    (cd "$build_dir" && cpack -G ZIP -B "$scratch/$name" "$@") >"$scratch/$name.log" 2>&1 \
        || { cat "$scratch/$name.log" >&2; fail "cpack could not make the $name zip"; }
    local zip=("$scratch/$name"/quarn-downloader-*-win64.zip)
    [ -f "${zip[0]}" ] || fail "cpack made no $name zip"
    mkdir -p "$scratch/$name/unpacked"
    (cd "$scratch/$name/unpacked" && unzip -q "${zip[0]}") || fail "the $name zip does not unpack"
    zip_tree=("$scratch/$name/unpacked"/quarn-downloader-*-win64)
    [ -f "${zip_tree[0]}/quarn-downloader.exe" ] || fail "the $name zip holds no quarn-downloader.exe"
}

# As without QUARN_SIGN_*, whatever this build was configured with.
make_zip unsigned -D CPACK_PRE_BUILD_SCRIPTS=
unsigned_tree="${zip_tree[0]}"
expect_unsigned "$unsigned_tree/quarn-downloader.exe" "the unsigned build's program"

make_zip signed "${cpack_signing[@]}" -D "CPACK_QUARN_SIGN_PASSWORD_FILE=$keys/password"
signed_tree="${zip_tree[0]}"
grep -q "Signed .*/quarn-downloader.exe" "$scratch/signed.log" || fail "cpack did not say it signed the program"
expect_signed "$signed_tree/quarn-downloader.exe" "the zip's program"
# Only our program is signed: the DLLs, the icon and whatever else the zip
# carries are the unsigned build's, byte for byte.
diff -r -q -x quarn-downloader.exe "$unsigned_tree" "$signed_tree" >"$scratch/zip-diff" \
    || { cat "$scratch/zip-diff" >&2; fail "the signed zip differs from the unsigned one in more than the program"; }
cmp -s "$unsigned_tree/quarn-downloader.exe" "$signed_tree/quarn-downloader.exe" \
    && fail "the signed zip's program is the unsigned one"

# A wrong password stops the zip, naming the program.
rm -rf "$scratch/refused"
if (cd "$build_dir" && cpack -G ZIP -B "$scratch/refused" "${cpack_signing[@]}" \
        -D "CPACK_QUARN_SIGN_PASSWORD_FILE=$keys/wrong-password") >"$scratch/refused.log" 2>&1; then
    fail "cpack made the zip although the program could not be signed"
fi
said "could not sign [^ ]*/quarn-downloader.exe: osslsigncode said:" "$scratch/refused.log" \
    || { cat "$scratch/refused.log" >&2; fail "the failed signing did not name the program"; }
! compgen -G "$scratch/refused/quarn-downloader-*.zip" >/dev/null || fail "a zip was left although signing failed"

# --- The installers ---------------------------------------------------------

# Of the signed zip's program and icon: what makensis packs is the same
# whatever else the folder holds.
tree="$scratch/tree"
mkdir -p "$tree"
cp "$signed_tree/quarn-downloader.exe" "$signed_tree/quarn.ico" "$tree/"
# make_installer OUTPUT [signing settings...]
make_installer() {
    local output="$1"
    shift
    cmake -DTREE="$tree" -DVERSION=1.0.0 -DOUTPUT="$output" "$@" -P "$packaging/make_installer.cmake" \
        >"$output.log" 2>&1
}
signed_setup="$scratch/signed-setup.exe"
make_installer "$signed_setup" -DSIGN_PKCS12="$keys/signer.p12" -DSIGN_PASSWORD_FILE="$keys/password" \
    || { cat "$signed_setup.log" >&2; fail "the signed installer could not be made"; }
grep -q "Signed the uninstaller" "$signed_setup.log" || fail "makensis did not sign the uninstaller"
expect_signed "$signed_setup" "the installer"

make_installer "$scratch/unsigned-setup.exe" || { cat "$scratch/unsigned-setup.exe.log" >&2; fail "the unsigned installer could not be made"; }
expect_unsigned "$scratch/unsigned-setup.exe" "the installer made without a certificate"

# A wrong password stops makensis at the uninstaller, before any installer.
if make_installer "$scratch/refused-setup.exe" -DSIGN_PKCS12="$keys/signer.p12" \
        -DSIGN_PASSWORD_FILE="$keys/wrong-password"; then
    fail "the installer was made although the uninstaller could not be signed"
fi
said "could not sign the uninstaller .* osslsigncode said:" "$scratch/refused-setup.exe.log" \
    || { cat "$scratch/refused-setup.exe.log" >&2; fail "the failed signing did not name the uninstaller"; }
[ ! -e "$scratch/refused-setup.exe" ] || fail "an installer was left although signing failed"

# --- Installed --------------------------------------------------------------

new_wine_prefix "$scratch/prefix"
install_dir="$wine_user_profile/AppData/Local/Programs/Quarn Downloader"
wine "$signed_setup" /S >"$scratch/install.out" 2>&1 \
    || fail "the signed installer failed with status $?: $(cat "$scratch/install.out")"
[ -f "$install_dir/uninstall.exe" ] || fail "the installer wrote no uninstall.exe into $install_dir"
expect_signed "$install_dir/uninstall.exe" "the installed uninstaller"
cmp -s "$signed_tree/quarn-downloader.exe" "$install_dir/quarn-downloader.exe" \
    || fail "the installed program is not the signed zip's"
expect_signed "$install_dir/quarn-downloader.exe" "the installed program"

echo "PASS: the program in the zip, the installer and its uninstaller are signed and verify against the" \
     "test CA only; unsigned without a certificate; a failed signing stops the package ($((SECONDS - started)) s)"
