// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/private_files.h"

#include "job/private_files_p.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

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

using Verdict = FolderCheck::Verdict;

// The last resort: a folder of a unique name in the temporary folder, made
// owner-only, kept for as long as the program runs.
QString process_runtime_folder()
{
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quarn-downloader-XXXXXX"));
    return folder.isValid() ? folder.path() + QStringLiteral("/quarn-downloader") : QString();
}

} // namespace

QString private_runtime_directory(const QString& name)
{
    QString root = system_runtime_root();
    if (root.isEmpty())
        root = process_runtime_folder();
    return root.isEmpty() ? QString() : root + u'/' + name;
}

FolderCheck windows_folder_verdict(const QString& folder, const WindowsFolderFacts& facts)
{
    if (facts.reparse_point)
        return {Verdict::Unsafe, folder, QStringLiteral("is a junction or a symbolic link")};
    if (!facts.is_folder)
        return {Verdict::CannotMake, folder, QStringLiteral("is not a folder")};
    if (!facts.owned_by_user)
        return {Verdict::Unsafe, folder, QStringLiteral("belongs to another user (%1)").arg(facts.owner)};
    if (facts.others_may_write)
        return {Verdict::Unsafe, folder, QStringLiteral("is open to other users")};
    return {Verdict::Usable, folder, QString()};
}

FolderCheck check_own_folder(const QString& path, MissingFolder missing)
{
    if (path.isEmpty())
        return {Verdict::CannotMake, QString(), QStringLiteral("no folder (no home?)")};
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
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
}
