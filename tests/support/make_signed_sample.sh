#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A signed sample for the tests of the gpgv the update runs (also gpgv.exe
# under Wine, which cannot make one): a throwaway key's binary keyring and
# fingerprint, a data file, its detached signature by that key and one by
# another key. Made at build time with the host's gpg.
#
#   make_signed_sample.sh OUTPUT_DIR
set -euo pipefail
out="$1"
work="$(mktemp -d)"
trap 'for home in "$work"/key "$work"/other; do gpgconf --homedir "$home" --kill gpg-agent 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$out"
for home in key other; do
    mkdir -m 700 "$work/$home"
    gpg --batch --no-options --homedir "$work/$home" --pinentry-mode loopback --passphrase '' \
        --quick-gen-key "Quarn test sample ($home) <sample@quarn.invalid>" ed25519 sign never 2>/dev/null
done
printf '%s  yt-dlp_win.zip\n' 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef >"$out/data.txt"
echo "2026.12.01" >>"$out/data.txt"
gpg --batch --no-options --homedir "$work/key" --export --output "$out/keyring.gpg.new"
gpg --batch --no-options --homedir "$work/key" --with-colons --list-keys \
    | awk -F: '/^fpr:/ { print $10; exit }' >"$out/fingerprint.txt"
gpg --batch --no-options --homedir "$work/key" --yes --detach-sign --output "$out/data.sig" "$out/data.txt"
gpg --batch --no-options --homedir "$work/other" --yes --detach-sign --output "$out/other.sig" "$out/data.txt"
mv "$out/keyring.gpg.new" "$out/keyring.gpg"
