#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/gather-windows-tools.sh against releases served over HTTPS on
127.0.0.1, laid out as GitHub serves them under the pins of
packaging/windows/tools.conf, with a test CA and throwaway signing keys.

    check_gather_windows_tools.py REPO_ROOT

Each row serves the releases with one fault (or none) and runs the script
with a tools.conf that pins the assets served: a good set is laid out with
its licences and notice; a fault stops it with a message naming the file,
and leaves OUT_DIR as it was (absent).
"""

import copy
import os
import shutil
import socket
import subprocess
import sys
import tempfile
from pathlib import Path

from tool_releases import (FFMPEG_ASSET, FFMPEG_DLLS, FFMPEG_TOP, PINS, SCRIPT, Keys, Releases, Server,
                           make_gpgv_deb, make_tls)

REPO = Path(sys.argv[1]).resolve()


def closed_port_url():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"https://127.0.0.1:{probe.getsockname()[1]}"


def listing(directory):
    return sorted(str(p.relative_to(directory)) for p in directory.rglob("*") if p.is_file())


def check_good_set(releases, out):
    """The set laid out: each tool's files as served, licences and a notice."""
    expected = {
        "yt-dlp.exe": releases.ytdlp_files["yt-dlp.exe"],
        "_internal/python313.dll": releases.ytdlp_files["_internal/python313.dll"],
        "_internal/base_library.zip": releases.ytdlp_files["_internal/base_library.zip"],
        "deno.exe": releases.deno_exe,
        "gpgv.exe": b"MZ gpgv stand-in",
        "licenses/FFmpeg-LICENSE.txt": b"FFmpeg licence stand-in",
        "licenses/yt-dlp-THIRD_PARTY_LICENSES.txt": releases.ytdlp_files["THIRD_PARTY_LICENSES.txt"],
        "licenses/GnuPG-copyright.txt": b"GnuPG copyright stand-in\n",
        "licenses/yt-dlp-UNLICENSE.txt": (REPO / "packaging/windows/licenses/yt-dlp-UNLICENSE.txt").read_bytes(),
        "licenses/deno-LICENSE.md": (REPO / "packaging/windows/licenses/deno-LICENSE.md").read_bytes(),
        "licenses/GPL-3.txt": Path("/usr/share/common-licenses/GPL-3").read_bytes(),
        "licenses/LGPL-3.txt": Path("/usr/share/common-licenses/LGPL-3").read_bytes(),
    }
    for name in ["ffmpeg.exe", "ffprobe.exe"] + FFMPEG_DLLS:
        expected[name] = releases.ffmpeg_files[f"{FFMPEG_TOP}/bin/{name}"]
    for doc in ["gcc-mingw-w64-base", "mingw-w64-common"]:
        source = Path(f"/usr/share/doc/{doc}/copyright")
        if source.exists():
            expected[f"licenses/{doc}-copyright.txt"] = source.read_bytes()
    problems = []
    got = listing(out)
    wanted = sorted(list(expected) + ["THIRD-PARTY-NOTICES.txt"])
    if got != wanted:
        problems.append(f"files: {got}, expected {wanted}")
    for name, data in expected.items():
        if (out / name).is_file() and (out / name).read_bytes() != data:
            problems.append(f"{name} is not the file served")
    notice = (out / "THIRD-PARTY-NOTICES.txt").read_text() if (out / "THIRD-PARTY-NOTICES.txt").exists() else ""
    for needed in [f"yt-dlp {PINS['YTDLP_TAG']}", "The Unlicense", "licenses\\yt-dlp-THIRD_PARTY_LICENSES.txt", FFMPEG_ASSET, PINS["FFMPEG_LICENSE"],
                   "https://github.com/FFmpeg/FFmpeg/tree/0123abcd", f"deno {PINS['DENO_TAG']}", "MIT",
                   f"GnuPG {PINS['GPGV_VERSION']}", f"snapshot.debian.org/package/gnupg2/{PINS['GPGV_VERSION']}",
                   "LGPL-3.0-only", "GCC Runtime\n  Library Exception"]:
        if needed not in notice:
            problems.append(f"THIRD-PARTY-NOTICES.txt does not say {needed!r}")
    return problems


def main():
    scratch = Path(tempfile.mkdtemp(prefix="gather-test-"))
    keys = []
    try:
        ca, cert, tls_key = make_tls(scratch / "tls")
        no_change = None
        ytdlp_zip = PINS["YTDLP_ASSET"]
        key, other_key = Keys(scratch / "key"), Keys(scratch / "other-key")
        keys = [key, other_key]
        good = Releases(scratch / "good", key)
        gpgv_deb = make_gpgv_deb(scratch)
        server = Server(str(cert), str(tls_key))

        def resign_with_other_key(r):
            r.write("YTDLP", "SHA2-256SUMS.sig", other_key.sign(r.path("YTDLP", "SHA2-256SUMS").read_bytes()))

        def tamper(tool, name):
            def apply(r):
                data = bytearray(r.path(tool, name).read_bytes())
                data[len(data) // 2] ^= 0x01
                r.write(tool, name, bytes(data))
            return apply

        def unlisted_ytdlp_zip(r):
            # Signed after the change: only the listing is wrong.
            sums = r.path("YTDLP", "SHA2-256SUMS").read_bytes().replace(ytdlp_zip.encode(), b"other.zip")
            r.write("YTDLP", "SHA2-256SUMS", sums)
            r.write("YTDLP", "SHA2-256SUMS.sig", key.sign(sums))

        def remove(tool, name):
            return lambda r: r.path(tool, name).unlink()

        def wrong_ffmpeg_sum(r):
            sums = r.path("FFMPEG", PINS["FFMPEG_CHECKSUMS"]).read_text().splitlines()
            sums = [f"{'0' * 64}  {FFMPEG_ASSET}" if line.endswith(FFMPEG_ASSET) else line for line in sums]
            r.write("FFMPEG", PINS["FFMPEG_CHECKSUMS"], ("\n".join(sums) + "\n").encode())

        def wrong_deno_sum(r):
            r.write("DENO", PINS["DENO_ASSET"] + ".sha256sum", f"{'ab' * 32}  {PINS['DENO_ASSET']}\n".encode())

        # An asset replaced in its release together with the release's
        # checksum of it: only the pin tells.
        def replaced_ffmpeg(r):
            r.ffmpeg_files[f"{FFMPEG_TOP}/bin/ffmpeg.exe"] = b"MZ another ffmpeg"
            r.pack_ffmpeg(pin=False)

        def replaced_deno(r):
            r.deno_exe = b"MZ another deno"
            r.pack_deno(pin=False)

        def unrecorded_pin(r):
            r.pins["DENO_SHA256"] = "unrecorded"

        # A DLL larger than the disk has room for a file (full_disk).
        big_dll = FFMPEG_DLLS[0]

        def big_ffmpeg_dll(r):
            r.ffmpeg_files[f"{FFMPEG_TOP}/bin/{big_dll}"] = b"MZ" + bytes(256 * 1024)
            r.pack_ffmpeg()

        # cp on a disk with room for 128 KiB a file: a longer copy is cut
        # short, and cp killed, as on a full disk.
        full_disk = scratch / "full-disk"
        full_disk.mkdir()
        (full_disk / "cp").write_text(f"#!/bin/bash\nulimit -f 128\nexec {shutil.which('cp')} \"$@\"\n")
        (full_disk / "cp").chmod(0o755)
        full_disk_path = f"{full_disk}:{os.environ['PATH']}"

        def stop(file):
            return f"STOP: {file}:"

        # (name, change to the good releases and their pins, arguments
        # changed (None: left out; PATH: the environment's; OUT_DIR: as
        # given, from the case's folder), what the stop line says, or None
        # where the set is gathered[, the files OUT_DIR holds before: absent
        # when not given])
        rows = [
            ("a good set is laid out", no_change, {}, None),
            ("sums signed by another key", resign_with_other_key, {}, stop("SHA2-256SUMS") + " its signature"),
            ("sums changed after signing", tamper("YTDLP", "SHA2-256SUMS"), {}, stop("SHA2-256SUMS")),
            ("no signature published", remove("YTDLP", "SHA2-256SUMS.sig"), {}, stop("SHA2-256SUMS.sig")),
            ("tampered yt-dlp zip", tamper("YTDLP", ytdlp_zip), {}, stop(ytdlp_zip)),
            ("yt-dlp zip not in the sums", unlisted_ytdlp_zip, {}, stop(ytdlp_zip) + " SHA2-256SUMS does not list it"),
            ("wrong ffmpeg checksum", wrong_ffmpeg_sum, {}, stop(FFMPEG_ASSET)),
            ("tampered ffmpeg zip", tamper("FFMPEG", FFMPEG_ASSET), {}, stop(FFMPEG_ASSET)),
            ("no ffmpeg checksums", remove("FFMPEG", PINS["FFMPEG_CHECKSUMS"]), {}, stop(PINS["FFMPEG_CHECKSUMS"])),
            ("wrong deno checksum", wrong_deno_sum, {}, stop(PINS["DENO_ASSET"])),
            ("tampered deno zip", tamper("DENO", PINS["DENO_ASSET"]), {}, stop(PINS["DENO_ASSET"])),
            ("ffmpeg zip replaced with its checksum", replaced_ffmpeg, {},
             stop(FFMPEG_ASSET) + " its SHA-256 is not the one tools.conf (FFMPEG_SHA256) gives"),
            ("deno zip replaced with its checksum", replaced_deno, {},
             stop(PINS["DENO_ASSET"]) + " its SHA-256 is not the one tools.conf (DENO_SHA256) gives"),
            ("a pin that is no SHA-256", unrecorded_pin, {}, "tools.conf: DENO_SHA256 is not a SHA-256"),
            ("a copy cut short", big_ffmpeg_dll, {"PATH": full_disk_path}, stop(big_dll) + " cannot copy it"),
            # The repository's own key and fingerprint, which did not sign the test sums.
            ("yt-dlp's pinned key by default", no_change, {"--ytdlp-key": None, "--ytdlp-fingerprint": None},
             stop("SHA2-256SUMS") + " its signature"),
            ("another fingerprint pinned", no_change, {"--ytdlp-fingerprint": other_key.fingerprint},
             stop("SHA2-256SUMS") + " not signed by"),
            ("nothing listening", no_change, {"--from-test-releases": closed_port_url()},
             stop("SHA2-256SUMS") + " cannot download"),
            ("a certificate the CA did not sign", no_change, {"--ca": "/etc/ssl/certs/ca-certificates.crt"},
             stop("SHA2-256SUMS") + " cannot download"),
            ("plain HTTP", no_change, {"--from-test-releases": server.url.replace("https:", "http:")},
             "must come over HTTPS"),
            ("an empty OUT_DIR is filled", no_change, {}, None, {}),
            ("a relative OUT_DIR", no_change, {"OUT_DIR": "out/tools"}, None),
            ("an OUT_DIR in use is left alone", no_change, {}, "is not an empty folder", {"old.txt": b"kept"}),
        ]
        failures = 0
        for index, (name, change, extra, stop_text, *before) in enumerate(rows):
            case = scratch / f"case{index}"
            shutil.copytree(good.root, case / "releases")
            releases = Releases.__new__(Releases)
            releases.__dict__.update(copy.deepcopy(good.__dict__), root=case / "releases")
            if change:
                change(releases)
            server.root = case / "releases"
            arguments = {"--from-test-releases": server.url, "--ca": str(ca), "--ytdlp-key": str(key.keyring),
                         "--ytdlp-fingerprint": key.fingerprint, "--gpgv-deb": str(gpgv_deb),
                         "--tools": str(releases.write_tools(case / "tools.conf"))}
            arguments.update(extra)
            environment = dict(os.environ, PATH=arguments.pop("PATH", os.environ["PATH"]))
            out_argument = arguments.pop("OUT_DIR", None)
            arguments = {option: value for option, value in arguments.items() if value is not None}
            out = case / "out" / "tools"
            before = before[0] if before else None
            if before is not None:
                out.mkdir(parents=True)
                for file, data in before.items():
                    (out / file).write_bytes(data)
            command = ["bash", str(SCRIPT), out_argument or str(out)]
            for option, value in arguments.items():
                command += [option, value]
            result = subprocess.run(command, capture_output=True, text=True, timeout=120, env=environment, cwd=case)
            problems = []
            if stop_text is None:
                if result.returncode != 0:
                    problems.append(f"stopped: {result.stderr.strip()}")
                else:
                    problems += check_good_set(releases, out)
            else:
                if result.returncode == 0:
                    problems.append("went on")
                stop_lines = [l for l in result.stderr.splitlines() if "STOP:" in l]
                if not any(stop_text in l for l in stop_lines):
                    problems.append(f"no stop saying {stop_text!r}: {stop_lines}")
                if before is None and out.exists():
                    problems.append(f"OUT_DIR got {listing(out)}")
                if before is not None and {f: (out / f).read_bytes() for f in listing(out)} != before:
                    problems.append(f"OUT_DIR now holds {listing(out)}")
            leftovers = [p.name for p in (case / "out").iterdir() if p.name != "tools"] if (case / "out").exists() else []
            if leftovers:
                problems.append(f"left behind {leftovers}")
            print(f"{'PASS' if not problems else 'FAIL'}: {name}")
            for problem in problems:
                print(f"    {problem}")
            failures += bool(problems)
        server.httpd.shutdown()
        print(f"{len(rows) - failures} passed, {failures} failed")
        return 1 if failures else 0
    finally:
        for k in keys:
            k.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
