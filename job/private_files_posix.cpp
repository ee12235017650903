// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/private_files.h"

#include "job/private_files_p.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

bool process_is_running(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString system_runtime_root()
{
    const QString own_name = QStringLiteral("/quarn-downloader");
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + own_name;
    // Without $XDG_RUNTIME_DIR, Qt names /tmp/runtime-USER, which any user
    // may make first; Qt then names none. The user's cache folder is theirs
    // alone; the machine's name keeps apart two machines that share a home.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString root = cache + own_name + QStringLiteral("/runtime-") + QSysInfo::machineHostName();
    return check_own_folder(root).usable() ? root : QString();
}

FolderCheck check_one_folder(const QString& folder, MissingFolder missing)
{
    using Verdict = FolderCheck::Verdict;
    const QByteArray native = QFile::encodeName(folder);
    struct stat seen {};
    if (::lstat(native.constData(), &seen) != 0) {
        if (errno != ENOENT)
            return {Verdict::CannotMake, folder, QStringLiteral("cannot be looked at: ") + qt_error_string(errno)};
        if (missing == MissingFolder::Leave)
            return {Verdict::Missing, folder, QStringLiteral("does not exist")};
        // Another copy of the program may make it at the same moment.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return {Verdict::CannotMake, folder, QStringLiteral("cannot be made: ") + qt_error_string(errno)};
        if (::lstat(native.constData(), &seen) != 0)
            return {Verdict::CannotMake, folder, QStringLiteral("cannot be looked at: ") + qt_error_string(errno)};
    }
    if (S_ISLNK(seen.st_mode))
        return {Verdict::Unsafe, folder, QStringLiteral("is a symbolic link")};
    if (!S_ISDIR(seen.st_mode))
        return {Verdict::CannotMake, folder, QStringLiteral("is not a folder")};
    if (seen.st_uid != ::geteuid())
        return {Verdict::Unsafe, folder, QStringLiteral("belongs to another user (uid %1)").arg(seen.st_uid)};
    if (seen.st_mode & (S_IWGRP | S_IWOTH)) {
        // Closed through a handle on the very folder looked at: whatever was
        // put in its place meanwhile is not touched.
        const int handle = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        const bool closed = handle >= 0 && ::fstat(handle, &opened) == 0 && opened.st_dev == seen.st_dev
                            && opened.st_ino == seen.st_ino && ::fchmod(handle, 0700) == 0;
        const int error = errno;
        if (handle >= 0)
            ::close(handle);
        if (!closed)
            return {Verdict::Unsafe, folder,
                    QStringLiteral("is open to others and cannot be closed: ") + qt_error_string(error)};
    }
    return {Verdict::Usable, folder, QString()};
}
