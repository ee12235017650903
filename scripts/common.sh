# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: install what is missing, then build.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the Debian packages given that are not installed yet.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# gpg makes the keyring of yt-dlp's signing key at build time; gpgv checks
# yt-dlp's releases when the program updates it, over HTTPS (ca-certificates);
# libarchive unpacks deno's release zip when the program fetches deno.
build_packages=(cmake g++ make qt6-base-dev libarchive-dev yt-dlp ffmpeg fonts-liberation2 gpg gpgv ca-certificates)

# configure_and_build BUILD_DIR [extra cmake arguments...] [-- targets...]
# Builds every target unless some are named after "--". The build type is
# RelWithDebInfo unless the arguments name another.
configure_and_build() {
    local build_dir="$1"
    shift
    local cmake_args=() targets=()
    while (($#)); do
        if [ "$1" = "--" ]; then
            shift
            targets=(--target "$@")
            break
        fi
        cmake_args+=("$1")
        shift
    done
    local build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [[ " ${cmake_args[*]} " == *" -DCMAKE_BUILD_TYPE="* ]] && build_type=()
    cmake -S "$repo_root" -B "$build_dir" "${build_type[@]}" "${cmake_args[@]}" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
}
