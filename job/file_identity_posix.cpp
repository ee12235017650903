// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_answers.h"

#include <QFile>

#include <sys/stat.h>

// Takes the device, inode, size and both times from one stat call, which follows links, so a link
// yields its target's identity.
std::optional<FileIdentity> file_identity(const QString& path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    constexpr qint64 ns = 1'000'000'000;
#ifdef Q_OS_MACOS
    const timespec modified = status.st_mtimespec;
    const timespec changed = status.st_ctimespec;
#else
    const timespec modified = status.st_mtim;
    const timespec changed = status.st_ctim;
#endif
    // Seconds are widened to 64 bits before the multiplication, which a 32-bit time_t would
    // overflow; 2 s and 5 ns give 2000000005.
    return FileIdentity{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                        qint64(modified.tv_sec) * ns + modified.tv_nsec, qint64(changed.tv_sec) * ns + changed.tv_nsec};
}
