#include "job/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool make_private_directory(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    const QFileInfo info(cleaned);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false; // a file or a dangling link in the way
    if (!make_private_directory(info.absolutePath()))
        return false;
    // Another copy of the program may make it at the same moment.
    constexpr QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return QDir().mkdir(cleaned, owner_only) || QFileInfo(cleaned).isDir();
}

namespace {

// The last resort: a folder of a unique name in the temporary folder, made
// owner-only, kept for as long as the program runs.
QString process_runtime_folder()
{
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quarn-downloader-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

} // namespace

QString private_runtime_directory(const QString& name)
{
    const QString own_name = QStringLiteral("/quarn-downloader/");
#if defined(Q_OS_WIN)
    // Windows has no runtime folder: Qt names the profile folder itself
    // (C:/Users/NAME), where a folder of ours would sit beside the user's
    // Documents. The user's temporary folder is theirs, and meant for files
    // that only matter while the program runs.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (!runtime.isEmpty())
        return runtime + own_name + name;
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + own_name + name;
    // Without $XDG_RUNTIME_DIR, Qt names /tmp/runtime-USER, which any user
    // may make first; Qt then names none. The user's cache folder is theirs
    // alone; the machine's name keeps apart two machines that share a home.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString root = cache + own_name + QStringLiteral("runtime-") + QSysInfo::machineHostName();
        if (check_own_folder(root).usable())
            return root + u'/' + name;
    }
#endif
    const QString last_resort = process_runtime_folder();
    return last_resort.isEmpty() ? QString() : last_resort + own_name + name;
}

bool process_is_running(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exit_code = 0;
    const bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Verdict = FolderCheck::Verdict;

#ifndef Q_OS_WIN

// One folder as it stands in its parent: a link in its place is looked at,
// never followed.
FolderCheck check_one_folder(const QString& folder, MissingFolder missing)
{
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

#endif

} // namespace

FolderCheck check_own_folder(const QString& path, MissingFolder missing)
{
    if (path.isEmpty())
        return {Verdict::CannotMake, QString(), QStringLiteral("no folder (no home?)")};
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
#ifdef Q_OS_WIN
    if (QFileInfo(cleaned).isDir())
        return {Verdict::Usable, cleaned, QString()};
    if (missing == MissingFolder::Leave && !QFileInfo::exists(cleaned))
        return {Verdict::Missing, cleaned, QStringLiteral("does not exist")};
    if (!make_private_directory(cleaned))
        return {Verdict::CannotMake, cleaned, QStringLiteral("cannot be made")};
    return {Verdict::Usable, cleaned, QString()};
#else
    // The program's own folders, deepest first: `path`, and those above it
    // up to the one named as the program, when it lies in one.
    const QString own_name = QStringLiteral("quarn-downloader");
    QStringList own{cleaned};
    for (QString at = cleaned; QFileInfo(at).fileName() != own_name && !QDir(at).isRoot();) {
        at = QFileInfo(at).path();
        own << at;
    }
    if (QFileInfo(own.last()).fileName() != own_name)
        own = QStringList{cleaned};

    const QString above = QFileInfo(own.last()).path();
    if (missing == MissingFolder::Make && !make_private_directory(above))
        return {Verdict::CannotMake, above, QStringLiteral("cannot be made")};
    for (auto folder = own.crbegin(); folder != own.crend(); ++folder) {
        FolderCheck check = check_one_folder(*folder, missing);
        if (!check.usable())
            return check;
    }
    return {Verdict::Usable, cleaned, QString()};
#endif
}
