// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/release_source.h"

#include <QFile>

QByteArray ytdlp_release_keyring()
{
    QFile keyring(QStringLiteral(":/quarn/update/yt-dlp-release-signing-key.gpg"));
    return keyring.open(QIODevice::ReadOnly) ? keyring.readAll() : QByteArray();
}

QString ytdlp_release_fingerprint()
{
    // Pinned in update/CMakeLists.txt, where the build also checks the
    // embedded keyring against it.
    return QStringLiteral(QUARN_YTDLP_SIGNING_FINGERPRINT);
}
