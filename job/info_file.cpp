// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/info_file.h"

#include <QDir>

// Writing and cleanup share this one kind, so they cannot drift apart.
const PrivateFileKind InfoFile::kind{QStringLiteral("extracted"), QStringLiteral(".json")};

InfoFile::InfoFile(const QByteArray& json)
    : file(kind)
{
    file.write(json);
}

QString InfoFile::path() const
{
    // An empty path stays empty, still telling of a failed write.
    return QDir::toNativeSeparators(file.path());
}

QString InfoFile::directory()
{
    return kind.directory();
}

void InfoFile::remove_leftovers()
{
    PrivateTempFile::remove_leftovers(kind);
}
