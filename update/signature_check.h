// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What makes a downloaded file trusted: a step the updater hands the data
// it fetched and that throws unless the data is vouched for. yt-dlp signs
// its checksum list with OpenPGP, checked here with gpgv against one pinned
// key; a tool released with a bare checksum file would bring a step of its
// own.

#include <QByteArray>
#include <QString>

#include <optional>

class Cancellation;

class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    // Returns when `signature` is a good signature of `data` by the trusted
    // key; throws UpdateStop otherwise (NotSigned, NoVerifier, Canceled).
    // Called on the worker thread.
    virtual void verify(const QByteArray& data, const QByteArray& signature, Cancellation& cancellation) const = 0;
};

// gpgv with a keyring of exactly the trusted key, in a private temporary
// directory: `gpgv --homedir DIR --status-fd 1 --keyring DIR/keyring.gpg
// DIR/data.sig DIR/data`. Accepted only as gpgv_accepts() says.
class GpgvVerifier : public SignatureVerifier {
public:
    // `gpgv` empty: found_gpgv().
    GpgvVerifier(QByteArray keyring, QString fingerprint, QString gpgv = QString(), int time_limit_ms = 30000);
    void verify(const QByteArray& data, const QByteArray& signature, Cancellation& cancellation) const override;

private:
    QByteArray keyring;
    QString fingerprint;
    QString gpgv;
    int time_limit_ms;
};

// /usr/bin/gpgv (on Windows, the gpgv.exe beside the program), else the
// first gpgv in an absolute entry of PATH (program_on_path()), looked for
// once per run of the program; empty when there is none.
QString found_gpgv();

// Whether gpgv vouched for the data: it exited with 0 AND printed a
// "[GNUPG:] VALIDSIG" line whose signing-key fingerprint (first field) and
// primary-key fingerprint (tenth field) are both `fingerprint`, AND a
// GOODSIG line (so no expired or revoked key), and no BADSIG, ERRSIG,
// EXPSIG, EXPKEYSIG or REVKEYSIG line. `fingerprint` must be 40 hex digits.
bool gpgv_accepts(int exit_code, const QByteArray& status_output, const QString& fingerprint);

// The SHA-256 a checksum list gives for `name`: its own line, "<64 hex
// digits>  <name>" (or " *<name>", sha256sum's binary mode). None when the
// list has no such line, or more than one that disagree.
std::optional<QByteArray> listed_sha256(const QByteArray& list, const QString& name);
