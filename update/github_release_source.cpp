// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled twice: as it stands for the program, and with
// QUARN_TEST_RELEASE_SOURCE for the test variant only, which reads where
// releases come from out of the environment. The program itself reads
// nothing here: tests/packaging/check_packages.sh makes sure its binary does
// not even hold the variables' names.
#include "update/release_source.h"

#ifdef QUARN_TEST_RELEASE_SOURCE
#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#endif

namespace {

ReleaseSource shipped_source()
{
    return ReleaseSource{QUrl(QStringLiteral("https://github.com")), {}, ytdlp_release_keyring(),
                         ytdlp_release_fingerprint()};
}

#ifdef QUARN_TEST_RELEASE_SOURCE

// The fingerprint of the first key in a binary keyring: SHA-1 over 0x99, the
// key packet's two-byte length and its body (RFC 4880, 12.2; version 4 keys,
// which is what gpg makes). Empty when the file starts with anything else.
QString first_key_fingerprint(const QByteArray& keyring)
{
    if (keyring.size() < 2)
        return QString();
    const auto header = static_cast<uchar>(keyring[0]);
    if (!(header & 0x80))
        return QString();
    qsizetype at = 1;
    qsizetype length = 0;
    int tag = 0;
    if (header & 0x40) { // new format
        tag = header & 0x3f;
        const auto first = static_cast<uchar>(keyring[at++]);
        if (first < 192) {
            length = first;
        } else if (first < 224 && at < keyring.size()) {
            length = ((first - 192) << 8) + static_cast<uchar>(keyring[at++]) + 192;
        } else if (first == 255 && at + 4 <= keyring.size()) {
            length = qFromBigEndian<quint32>(keyring.constData() + at);
            at += 4;
        } else {
            return QString();
        }
    } else { // old format
        tag = (header >> 2) & 0x0f;
        const int length_bytes = 1 << (header & 0x03);
        if (length_bytes > 4 || at + length_bytes > keyring.size())
            return QString();
        for (int i = 0; i < length_bytes; ++i)
            length = (length << 8) | static_cast<uchar>(keyring[at++]);
    }
    constexpr int public_key_tag = 6;
    if (tag != public_key_tag || length > 0xffff || at + length > keyring.size() || keyring[at] != 4)
        return QString();
    QByteArray hashed(3, '\0');
    hashed[0] = char(0x99);
    qToBigEndian<quint16>(quint16(length), hashed.data() + 1);
    hashed += keyring.mid(at, length);
    return QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha1).toHex().toUpper());
}

#endif

} // namespace

ReleaseSource github_release_source()
{
    ReleaseSource source = shipped_source();
#ifdef QUARN_TEST_RELEASE_SOURCE
    const QString url = qEnvironmentVariable("QUARN_TEST_RELEASE_URL");
    if (!url.isEmpty())
        source.base = QUrl(url);
    const QString ca = qEnvironmentVariable("QUARN_TEST_RELEASE_CA");
    if (!ca.isEmpty())
        source.extra_ca = QSslCertificate::fromPath(ca, QSsl::Pem);
    const QString key = qEnvironmentVariable("QUARN_TEST_RELEASE_KEY");
    if (!key.isEmpty()) {
        QFile file(key);
        // A key that cannot be read trusts nothing rather than falling back.
        source.keyring = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        source.fingerprint = first_key_fingerprint(source.keyring);
    }
#endif
    return source;
}
