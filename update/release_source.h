// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where releases come from and what vouches for them: a value handed to the
// updater, never read from the user's environment in the shipped program.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

struct ReleaseSource {
    QUrl base;                           // https://github.com; repositories lie below it
    QList<QSslCertificate> extra_ca;     // trusted besides the system's; none in the program
    QByteArray keyring;                  // binary OpenPGP keyring, as gpgv reads it
    QString fingerprint;                 // of the key that signs, 40 hex digits, upper case
};

// GitHub, with yt-dlp's release signing key (update/keys/) built into the
// program. Defined by one of two libraries: quarn_release_source, which is
// exactly that, and quarn_release_source_testable (built with the CMake
// option QUARN_TEST_RELEASE_SOURCE only, and never for the package), in which
// QUARN_TEST_RELEASE_URL, QUARN_TEST_RELEASE_CA (a PEM file) and
// QUARN_TEST_RELEASE_KEY (a binary keyring, `gpg --export`) replace the
// address, add a CA to trust and replace the key.
ReleaseSource github_release_source();

// The keyring and fingerprint built into the program (the resource
// :/quarn/update/yt-dlp-release-signing-key.gpg).
QByteArray ytdlp_release_keyring();
QString ytdlp_release_fingerprint();
