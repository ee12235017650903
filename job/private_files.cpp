#include "job/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

bool ensure_own_private_directory(const QString& path, QString* why)
{
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!QDir::isAbsolutePath(path))
        return refuse(QStringLiteral("not an absolute path"));
    const QString cleaned = QDir::cleanPath(path);
#ifdef Q_OS_WIN
    // A folder under the user's profile is the user's alone unless they made
    // it otherwise; there is no owner and mode to look at cheaply.
    if (!QFileInfo(cleaned).isSymLink() && make_private_directory(cleaned))
        return true;
    return refuse(QStringLiteral("not a directory of its own"));
#else
    const QByteArray native = QFile::encodeName(cleaned);
    struct stat status{};
    if (::lstat(native.constData(), &status) != 0 && errno == ENOENT && !make_private_directory(cleaned))
        return refuse(QStringLiteral("cannot be made"));
    // Opened without following a link, and looked at and narrowed through
    // what was opened, so that nothing can be put in its place between the
    // look and the change.
    const int directory = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        const int error = errno;
        if (error == ELOOP)
            return refuse(QStringLiteral("it is a link"));
        if (error == ENOTDIR)
            return refuse(QStringLiteral("it is not a directory"));
        return refuse(QString::fromLocal8Bit(std::strerror(error)));
    }
    QString reason;
    if (::fstat(directory, &status) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (status.st_uid != ::geteuid())
        reason = QStringLiteral("it belongs to another user");
    else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(directory, S_IRWXU) != 0)
        reason = QStringLiteral("its rights cannot be narrowed: ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(directory);
    return reason.isEmpty() || refuse(reason);
#endif
}

QString private_runtime_directory(const QString& name)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    return runtime + QStringLiteral("/quarn-downloader/") + name;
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
