// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ways a folder of the program's own (its tools folder, its resource
// directory, quarn-downloader/ above them) is made unsafe for the tests
// that prove the program will not write to, or run from, such a folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// A uid nobody on the test machine has: what "another user" owns.
constexpr uid_t other_uid = 4242;

enum class Unsafe {
    OpenToAll, // mode 0777: anyone may swap what is in it
    Link,      // a symbolic link to a folder elsewhere
    OtherUser, // owned by other_uid
};

// Which folder a row spoils: the program's own folder itself, or
// quarn-downloader/ above it.
enum class Spoiled { Itself, Above };

// One row of an unsafe-folder table.
struct UnsafeFolder {
    Spoiled which = Spoiled::Itself;
    Unsafe how = Unsafe::OpenToAll;
};
Q_DECLARE_METATYPE(UnsafeFolder)

// Whether this run can make a folder that way: another user's needs root.
inline bool can_make_unsafe(Unsafe how)
{
    return how != Unsafe::OtherUser || ::geteuid() == 0;
}

// Makes `folder` unsafe as `how` says. OpenToAll and OtherUser change the
// folder, which must exist; Link makes `folder` (with the folders above it)
// a link to `elsewhere`, and `folder` must not exist yet. False when any of
// it fails.
inline bool make_unsafe(const QString& folder, Unsafe how, const QString& elsewhere = {})
{
    const QByteArray path = QFile::encodeName(folder);
    switch (how) {
    case Unsafe::OpenToAll:
        return ::chmod(path.constData(), 0777) == 0;
    case Unsafe::Link:
        return !elsewhere.isEmpty() && QDir().mkpath(QFileInfo(folder).path()) && QFile::link(elsewhere, folder);
    case Unsafe::OtherUser:
        return ::chown(path.constData(), other_uid, other_uid) == 0;
    }
    return false;
}

// How the program names the fault in the line it writes about the folder.
inline QString unsafe_words(Unsafe how)
{
    return how == Unsafe::Link ? QStringLiteral("is a symbolic link") : QStringLiteral("belongs to another user");
}
