#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The tools set the Windows package carries, made as a release build makes
it: scripts/gather-windows-tools.sh fetches and checks it from releases
served on 127.0.0.1 (tests/packaging/tool_releases.py), whose programs are
the given stand-ins.

    make_tool_set.py OUT_DIR YT_DLP.exe FFMPEG.exe DENO.exe GPGV.exe

ffmpeg.exe and ffprobe.exe are both FFMPEG.exe. Ends with the script's
status, its output passed on.
"""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "packaging"))
from tool_releases import SCRIPT, Keys, Releases, Server, make_gpgv_deb, make_tls  # noqa: E402


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    ytdlp, ffmpeg, deno, gpgv = (Path(p).read_bytes() for p in sys.argv[2:])
    scratch = Path(tempfile.mkdtemp(prefix="tool-set-"))
    key = None
    try:
        ca, cert, tls_key = make_tls(scratch / "tls")
        key = Keys(scratch / "key")
        releases = Releases(scratch / "releases", key,
                            {"yt-dlp.exe": ytdlp, "ffmpeg.exe": ffmpeg, "ffprobe.exe": ffmpeg, "deno.exe": deno})
        gpgv_deb = make_gpgv_deb(scratch, gpgv)
        server = Server(str(cert), str(tls_key))
        server.root = releases.root
        result = subprocess.run(["bash", str(SCRIPT), str(out), "--from-test-releases", server.url, "--ca", str(ca),
                                 "--ytdlp-key", str(key.keyring), "--ytdlp-fingerprint", key.fingerprint,
                                 "--gpgv-deb", str(gpgv_deb),
                                 "--tools", str(releases.write_tools(scratch / "tools.conf"))], timeout=300)
        server.httpd.shutdown()
        return result.returncode
    finally:
        if key:
            key.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
