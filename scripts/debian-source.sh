# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the recipes that build a Debian 12 package's source for Windows.

# unpack_debian_source SOURCE VERSION WORK: Debian's source package SOURCE
# of VERSION, fetched through apt's own client with source lists of our own
# (in WORK), and unpacked into WORK/src by dpkg-source, which applies
# Debian's patches.
unpack_debian_source() {
    local source="$1" version="$2" work="$3"
    sed 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources >"$work/src.sources"
    mkdir -p "$work/lists/partial"
    local apt_src=(-o Dir::Etc::sourcelist="$work/src.sources" -o Dir::Etc::sourceparts=/dev/null
                   -o Dir::State::Lists="$work/lists")
    apt-get "${apt_src[@]}" update -qq
    (cd "$work" && apt-get "${apt_src[@]}" source --download-only "$source=$version" >/dev/null 2>&1)
    # apt checked the files against the archive's signed lists; dpkg-source,
    # which has no Debian keyring here, would only warn that it cannot.
    dpkg-source -x "$work/${source}_$version.dsc" "$work/src" >"$work/unpack.log" 2>&1 \
        || { cat "$work/unpack.log" >&2; exit 1; }
}
