// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature_check.h"

#include "update/gpgv_location_p.h"
#include "update/cancellation.h"
#include "update/process_run.h"
#include "update/update_outcome.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Checks a detached signature by running gpgv, and looks up a file's SHA-256 in a checksum list.
// verify() puts keyring, data and signature into a temporary directory, runs gpgv on them and lets
// gpgv_accepts() judge the exit code and status lines against the expected fingerprint. A normal
// return from verify() means accepted; otherwise it throws. listed_sha256() is independent of this
// and verifies nothing about the list it is given.
bool write_private_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // NewOnly makes the open fail when the path already exists, and the flush brings out a write
    // error here instead of leaving it to the destructor, which could not report it.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size()
           && file.flush();
}

bool is_fingerprint(const QString& text)
{
    // Upper case only, because gpgv_accepts() compares fingerprints exactly.
    static const QRegularExpression forty_hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-F]{40}")));
    return forty_hex.match(text).hasMatch();
}

} // namespace

QString found_gpgv()
{
    // Looked up on the first call and kept, even when empty, so a gpgv installed later is not
    // noticed until the program restarts.
    static const QString gpgv = gpgv_location();
    return gpgv;
}

GpgvVerifier::GpgvVerifier(QByteArray keyring, QString fingerprint, QString gpgv, int time_limit_ms)
    : keyring(std::move(keyring))
    , fingerprint(std::move(fingerprint))
    , gpgv(gpgv.isEmpty() ? found_gpgv() : std::move(gpgv))
    , time_limit_ms(time_limit_ms)
{
}

void GpgvVerifier::verify(const QByteArray& data, const QByteArray& signature, Cancellation& cancellation) const
{
    using Kind = UpdateOutcome::Kind;
    if (gpgv.isEmpty() || !QFileInfo(gpgv).isExecutable())
        throw UpdateStop{Kind::NoVerifier, QString()}; // none there at all
    if (keyring.isEmpty() || !is_fingerprint(fingerprint))
        throw UpdateStop{Kind::NotSigned, QStringLiteral("no key to check against")};

    // Owner-only, and its own home for gpgv, so nothing of the user's
    // keyrings or settings takes part.
    QTemporaryDir directory;
    const QString keyring_path = directory.filePath(QStringLiteral("keyring.gpg"));
    const QString data_path = directory.filePath(QStringLiteral("data"));
    const QString signature_path = directory.filePath(QStringLiteral("data.sig"));
    // isValid() comes first, so nothing is written when the directory could not be made. The
    // directory and its files go when `directory` leaves scope, on a throw as well.
    if (!directory.isValid() || !write_private_file(keyring_path, keyring) || !write_private_file(data_path, data)
        || !write_private_file(signature_path, signature))
        throw UpdateStop{Kind::NoVerifier, QStringLiteral("cannot write a temporary file for gpgv")};

    // In the system's own spelling, as any program there is handed paths.
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    // Status lines go to descriptor 1, standard output, since that is what run_process() keeps in
    // `output`. gpgv takes the signature before the data it covers.
    const ProcessResult result = run_process(gpgv,
                                             {QStringLiteral("--homedir"), native(directory.path()),
                                              QStringLiteral("--status-fd"), QStringLiteral("1"),
                                              QStringLiteral("--keyring"), native(keyring_path),
                                              native(signature_path), native(data_path)},
                                             time_limit_ms, cancellation, 64 * 1024);
    if (result.end == ProcessResult::End::FailedToStart)
        throw UpdateStop{Kind::NoVerifier, result.error};
    // A crash or a time-out counts as not signed, just like a bad signature; only a gpgv that
    // never started is reported as NoVerifier.
    if (result.end != ProcessResult::End::Exited || !gpgv_accepts(result.exit_code, result.output, fingerprint))
        throw UpdateStop{Kind::NotSigned, result.end == ProcessResult::End::Exited
                                              ? QStringLiteral("gpgv status %1").arg(result.exit_code)
                                              : result.error};
}

bool gpgv_accepts(int exit_code, const QByteArray& status_output, const QString& fingerprint)
{
    if (exit_code != 0 || !is_fingerprint(fingerprint))
        return false;
    bool valid = false;
    bool good = false;
    for (const QByteArray& line : status_output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 2 || fields[0] != "[GNUPG:]")
            continue;
        const QByteArray& keyword = fields[1];
        // One such line refuses the whole output, even when another signature in it is good.
        if (keyword == "BADSIG" || keyword == "ERRSIG" || keyword == "EXPSIG" || keyword == "EXPKEYSIG"
            || keyword == "REVKEYSIG")
            return false;
        if (keyword == "GOODSIG")
            good = true;
        // VALIDSIG <fingerprint> <date> <timestamp> <expiry> <version>
        // <reserved> <key algorithm> <hash algorithm> <class> <primary fingerprint>
        if (keyword == "VALIDSIG" && fields.size() >= 12) {
            // Field 2 is the key that made the signature and field 11 its primary key. Both must
            // match, so a signature made by a subkey is refused.
            if (QString::fromLatin1(fields[2]) != fingerprint || QString::fromLatin1(fields[11]) != fingerprint)
                return false;
            valid = true;
        }
    }
    // Both lines are needed, in either order; an exit code of 0 without them is not enough.
    return valid && good;
}

std::optional<QByteArray> listed_sha256(const QByteArray& list, const QString& name)
{
    static const QRegularExpression line_format(QStringLiteral("^([0-9a-fA-F]{64}) [ *](.+)$"));
    std::optional<QByteArray> found;
    for (QByteArray line : list.split('\n')) {
        // Otherwise the carriage return would be captured as part of the name, and no name would
        // match in a list with Windows line ends.
        if (line.endsWith('\r'))
            line.chop(1);
        const QRegularExpressionMatch match = line_format.match(QString::fromUtf8(line));
        if (!match.hasMatch() || match.captured(2) != name)
            continue;
        const QByteArray sha256 = match.captured(1).toLatin1().toLower();
        // A name listed twice with the same hash is fine, whatever its letter case, but two
        // different hashes give none rather than a choice between them.
        if (found && *found != sha256)
            return std::nullopt;
        found = sha256;
    }
    return found;
}
