# SPDX-License-Identifier: GPL-3.0-or-later
"""Releases of the tools the Windows package carries, laid out as GitHub
serves them under the pins of packaging/windows/tools.conf and served over
HTTPS on 127.0.0.1 with a test CA, signed with throwaway keys: for
scripts/gather-windows-tools.sh --from-test-releases in the tests
(check_gather_windows_tools.py, tests/windows/make_tool_set.py)."""

import hashlib
import http.server
import io
import ssl
import subprocess
import threading
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SCRIPT = REPO / "scripts" / "gather-windows-tools.sh"


def read_pins():
    pins = {}
    for line in (REPO / "packaging/windows/tools.conf").read_text().splitlines():
        if line and not line.startswith("#"):
            key, _, value = line.partition("=")
            pins[key] = value
    return pins


PINS = read_pins()
# The FFmpeg asset the pattern should pick, and a sibling variant it must not.
FFMPEG_ASSET = PINS["FFMPEG_ASSET_PATTERN"].replace("*", "-7-g0123abcd")
FFMPEG_OTHER = FFMPEG_ASSET.replace("lgpl-shared", "gpl")
FFMPEG_TOP = FFMPEG_ASSET[: -len(".zip")]
FFMPEG_DLLS = ["avcodec-62.dll", "avformat-62.dll", "avutil-60.dll", "swresample-6.dll"]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries.items():
            archive.writestr(name, data)
    return buffer.getvalue()


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Keys:
    """A throwaway OpenPGP key in a gnupg home of its own."""

    def __init__(self, home):
        self.home = home
        home.mkdir(mode=0o700)
        self.gpg = ["gpg", "--batch", "--homedir", str(home), "--pinentry-mode", "loopback", "--passphrase", ""]
        run(*self.gpg, "--quick-generate-key", f"Test <{home.name}@example.invalid>", "ed25519", "sign", "never")
        listing = run(*self.gpg, "--with-colons", "--list-keys").stdout.decode()
        self.fingerprint = next(l.split(":")[9] for l in listing.splitlines() if l.startswith("fpr:"))
        self.keyring = home / "public-key.gpg"
        self.keyring.write_bytes(run(*self.gpg, "--export").stdout)

    def sign(self, data):
        return run(*self.gpg, "--detach-sign", "--output", "-", input=data).stdout

    def close(self):
        subprocess.run(["gpgconf", "--homedir", str(self.home), "--kill", "all"], capture_output=True)


def make_tls(directory):
    """A CA and a certificate for 127.0.0.1 that it signs."""
    directory.mkdir()
    ca_key, ca, key, csr, cert = (directory / n for n in ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem"))
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(ca_key), "-out", str(ca),
        "-days", "2", "-subj", "/CN=Gather test CA")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(csr),
        "-subj", "/CN=127.0.0.1")
    extensions = directory / "san.cnf"
    extensions.write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run("openssl", "x509", "-req", "-in", str(csr), "-CA", str(ca), "-CAkey", str(ca_key), "-CAcreateserial",
        "-out", str(cert), "-days", "2", "-extfile", str(extensions))
    return ca, cert, key


class Releases:
    """The good releases, as files under ROOT/OWNER/NAME/releases/download/TAG/.
    `programs` gives the bytes of yt-dlp.exe, ffmpeg.exe, ffprobe.exe or
    deno.exe in place of a few bytes that only stand for them. `pins` are
    tools.conf's, with the digests of the assets served (write_tools)."""

    def __init__(self, root, key, programs=None):
        programs = programs or {}
        self.root = root
        self.ytdlp_files = {
            "yt-dlp.exe": programs.get("yt-dlp.exe", b"MZ yt-dlp stand-in"),
            "_internal/python313.dll": b"MZ python stand-in",
            "_internal/base_library.zip": b"PK library stand-in",
            "THIRD_PARTY_LICENSES.txt": b"bundled licences stand-in",
        }
        self.ffmpeg_files = {f"{FFMPEG_TOP}/bin/{n}": programs.get(n, f"MZ {n}".encode())
                             for n in ["ffmpeg.exe", "ffprobe.exe", "ffplay.exe"] + FFMPEG_DLLS}
        self.ffmpeg_files[f"{FFMPEG_TOP}/LICENSE.txt"] = b"FFmpeg licence stand-in"
        self.ffmpeg_files[f"{FFMPEG_TOP}/include/libavutil/avutil.h"] = b"/* header */"
        self.deno_exe = programs.get("deno.exe", b"MZ deno stand-in")
        self.pins = dict(PINS)

        ytdlp_zip = zip_bytes(self.ytdlp_files)
        sums = f"{sha256(b'single')}  yt-dlp.exe\n{sha256(ytdlp_zip)}  {PINS['YTDLP_ASSET']}\n".encode()
        self.write("YTDLP", PINS["YTDLP_ASSET"], ytdlp_zip)
        self.write("YTDLP", "SHA2-256SUMS", sums)
        self.write("YTDLP", "SHA2-256SUMS.sig", key.sign(sums))

        self.pack_ffmpeg()
        self.pack_deno()

    def pack_ffmpeg(self, pin=True):
        """Serves ffmpeg_files as the FFmpeg asset, listed in the release's
        checksums; with `pin`, its digest becomes the pinned one too."""
        ffmpeg_zip = zip_bytes(self.ffmpeg_files)
        other_zip = zip_bytes({"other/bin/ffmpeg.exe": b"MZ gpl"})
        self.write("FFMPEG", FFMPEG_ASSET, ffmpeg_zip)
        self.write("FFMPEG", FFMPEG_OTHER, other_zip)
        self.write("FFMPEG", PINS["FFMPEG_CHECKSUMS"],
                   f"{sha256(other_zip)}  {FFMPEG_OTHER}\n{sha256(ffmpeg_zip)}  {FFMPEG_ASSET}\n".encode())
        if pin:
            self.pins["FFMPEG_SHA256"] = sha256(ffmpeg_zip)

    def pack_deno(self, pin=True):
        """Serves deno_exe in deno's asset with its checksum file beside it;
        with `pin`, its digest becomes the pinned one too."""
        deno_zip = zip_bytes({"deno.exe": self.deno_exe})
        self.write("DENO", PINS["DENO_ASSET"], deno_zip)
        # How deno's Windows job writes it: PowerShell's Get-FileHash | Format-List.
        self.write("DENO", PINS["DENO_ASSET"] + ".sha256sum",
                   (f"\r\nAlgorithm : SHA256\r\nHash      : {sha256(deno_zip).upper()}\r\n"
                    f"Path      : D:\\a\\deno\\deno\\target\\release\\{PINS['DENO_ASSET']}\r\n\r\n").encode())
        if pin:
            self.pins["DENO_SHA256"] = sha256(deno_zip)

    def write_tools(self, path):
        """A tools.conf of `pins`, for gather-windows-tools.sh --tools."""
        path.write_text("".join(f"{key}={value}\n" for key, value in self.pins.items()))
        return path

    def path(self, tool, name):
        return self.root / PINS[f"{tool}_REPOSITORY"] / "releases/download" / PINS[f"{tool}_TAG"] / name

    def write(self, tool, name, data):
        path = self.path(tool, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def make_gpgv_deb(directory, gpgv=b"MZ gpgv stand-in"):
    """A gpgv-win32 .deb of the pinned version, as Debian lays it out, with
    `gpgv` as its gpgv.exe."""
    tree = directory / "deb"
    exe = tree / PINS["GPGV_PATH"]
    exe.parent.mkdir(parents=True)
    exe.write_bytes(gpgv)
    doc = tree / "usr/share/doc" / PINS["GPGV_PACKAGE"] / "copyright"
    doc.parent.mkdir(parents=True)
    doc.write_text("GnuPG copyright stand-in\n")
    (tree / "DEBIAN").mkdir()
    (tree / "DEBIAN/control").write_text(
        f"Package: {PINS['GPGV_PACKAGE']}\nSource: gnupg2\nVersion: {PINS['GPGV_VERSION']}\nArchitecture: all\n"
        "Maintainer: Test <test@example.invalid>\nDescription: stand-in\n")
    deb = directory / f"{PINS['GPGV_PACKAGE']}_test_all.deb"
    run("dpkg-deb", "--root-owner-group", "--build", str(tree), str(deb))
    return deb


class Server:
    """Serves whichever folder `root` names, over HTTPS on 127.0.0.1."""

    def __init__(self, cert, key):
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(server.root), **kwargs)

            def log_message(self, *args):
                pass

        self.root = None
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
