// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/tool_folder.h"

#include "job/private_files.h"
#include "update/tool_folder_p.h"
#include "update/update_outcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace {

using Kind = UpdateOutcome::Kind;

constexpr QFile::Permissions owner_program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString part_prefix(const QString& name)
{
    return u'.' + name + QStringLiteral(".part-");
}

QString kept_prefix(const QString& name)
{
    return u'.' + name + QStringLiteral(".previous-");
}

std::filesystem::path native(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

bool replace(const QString& from, const QString& to, QString* error = nullptr)
{
    std::error_code code;
    std::filesystem::rename(native(from), native(to), code);
    if (code && error)
        *error = QString::fromStdString(code.message());
    return !code;
}

// A folder of the program's own making and all in it; what is not there
// counts as removed.
bool remove_tree(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace

QString own_tools_folder()
{
    const QString data = user_data_folder();
    if (data.isEmpty())
        return QString();
    return QDir::cleanPath(data + QStringLiteral("/quarn-downloader/tools"));
}

QString own_tool_path(const QString& name)
{
    const QString folder = own_tools_folder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

QString ytdlp_relative_path(YtDlpLayout layout)
{
    return layout == YtDlpLayout::Folder ? QStringLiteral("yt-dlp/yt-dlp.exe") : QStringLiteral("yt-dlp");
}

QString ytdlp_path_in(const QString& tools_folder, YtDlpLayout layout)
{
    return tools_folder.isEmpty() ? QString() : tools_folder + u'/' + ytdlp_relative_path(layout);
}

QString own_ytdlp_path()
{
    return ytdlp_path_in(own_tools_folder());
}

ToolFolder::ToolFolder(QString path)
    : folder(std::move(path))
{
}

ToolFolder::~ToolFolder()
{
    lock.reset();
    for (const QString& directory : std::as_const(made))
        QDir().rmdir(directory);
}

void ToolFolder::open()
{
    if (folder.isEmpty())
        throw UpdateStop{Kind::CannotWrite, QStringLiteral("no home folder")};
    for (QString missing = QDir::cleanPath(QDir(folder).absolutePath());
         !QFileInfo::exists(missing) && !QFileInfo(missing).isSymLink() && !QDir(missing).isRoot();
         missing = QFileInfo(missing).absolutePath())
        made << missing;
    const FolderCheck check = check_own_folder(folder);
    if (check.verdict == FolderCheck::Verdict::Unsafe)
        throw UpdateStop{Kind::UnsafeFolder, check.message()};
    if (!check.usable())
        throw UpdateStop{Kind::CannotWrite, check.message()};

    lock = std::make_unique<QLockFile>(folder + QStringLiteral("/.update.lock"));
    // Held as long as a download may take: never taken over for its age,
    // only when the copy of the program that holds it has gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        const bool busy = lock->error() == QLockFile::LockFailedError;
        lock.reset();
        throw UpdateStop{busy ? Kind::Busy : Kind::CannotWrite, folder};
    }
    const QDir directory(folder);
    const QStringList patterns{QStringLiteral(".*.part-*"), QStringLiteral(".*.previous-*")};
    for (const QString& leftover : directory.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(directory.filePath(leftover));
    // A staged or kept folder (StagedFolder); a link among them is removed
    // as the link it is, never followed.
    for (const QString& leftover :
         directory.entryList(patterns, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        remove_tree(directory.filePath(leftover));
}

StagedTool::StagedTool(const ToolFolder& folder, QString name)
    : folder(folder.path())
    , name(std::move(name))
{
    // A name of its own, made by this open alone (O_EXCL), owner-only from
    // the start.
    for (int attempt = 0; attempt < 16; ++attempt) {
        staged.setFileName(this->folder + u'/' + part_prefix(this->name)
                           + QString::number(QRandomGenerator::global()->generate64(), 36));
        if (staged.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            return;
        if (staged.error() != QFileDevice::OpenError || !QFileInfo::exists(staged.fileName()))
            break;
    }
    throw UpdateStop{Kind::CannotWrite, staged.errorString()};
}

StagedTool::~StagedTool()
{
    if (installed)
        return;
    staged.close();
    staged.remove();
}

void StagedTool::finish_writing()
{
    // On the disk before it can be renamed into place: a file system may
    // write the rename first, and a power cut between the two would leave
    // an empty tool for the launcher to pick.
    const bool written = staged.flush() && sync_file(staged);
    staged.close();
    // Closed for good before it is run: a program cannot be started while a
    // handle may still write to it.
    if (!written || staged.error() != QFileDevice::NoError || !staged.setPermissions(owner_program))
        throw UpdateStop{Kind::CannotWrite, staged.errorString()};
}

void StagedTool::install()
{
    const QString target = folder + u'/' + name;
    QString kept;
    if (QFileInfo::exists(target)) {
        kept = folder + u'/' + kept_prefix(name) + QString::number(QCoreApplication::applicationPid());
        QFile::remove(kept);
        if (!keep_as(target, kept))
            throw UpdateStop{Kind::CannotWrite, QStringLiteral("cannot keep ") + target};
    }
    // The new copy's name and the kept one's first, then the rename.
    if (!sync_folder(folder)) {
        if (!kept.isEmpty())
            QFile::remove(kept);
        throw UpdateStop{Kind::CannotWrite, QStringLiteral("cannot flush ") + folder};
    }
    QString error;
    if (!replace(staged.fileName(), target, &error)) {
        if (!kept.isEmpty())
            QFile::remove(kept);
        throw UpdateStop{Kind::CannotWrite, error};
    }
    installed = true;
    // Should this fail, the new copy stands and the older previous one
    // stays the rollback.
    if (!kept.isEmpty() && !replace(kept, target + QStringLiteral(".previous")))
        QFile::remove(kept);
    // Installed either way; this makes it last through a power cut.
    sync_folder(folder);
}

StagedFolder::StagedFolder(const ToolFolder& folder, QString name, QString program_name)
    : folder(folder.path())
    , name(std::move(name))
    , program_name(std::move(program_name))
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = this->folder + u'/' + part_prefix(this->name)
                                  + QString::number(QRandomGenerator::global()->generate64(), 36);
        // mkdir() fails where anything stands under that name.
        if (QDir().mkdir(candidate, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            staged = candidate;
            return;
        }
        if (!QFileInfo::exists(candidate))
            break;
    }
    throw UpdateStop{Kind::CannotWrite, QStringLiteral("cannot make a folder in ") + this->folder};
}

StagedFolder::~StagedFolder()
{
    if (!installed && !staged.isEmpty())
        remove_tree(staged);
}

void StagedFolder::finish_writing()
{
    const QFileInfo info(program());
    if (!info.isFile() || info.isSymLink() || !QFile::setPermissions(program(), owner_program))
        throw UpdateStop{Kind::CannotWrite, QStringLiteral("no program at ") + program()};
    if (!sync_folder(staged))
        throw UpdateStop{Kind::CannotWrite, QStringLiteral("cannot flush ") + staged};
}

void StagedFolder::install()
{
    const QString target = folder + u'/' + name;
    QString kept;
    const QFileInfo current(target);
    if (current.exists() || current.isSymLink()) {
        kept = folder + u'/' + kept_prefix(name) + QString::number(QCoreApplication::applicationPid());
        remove_tree(kept);
        QString error;
        if (!replace(target, kept, &error))
            throw UpdateStop{Kind::CannotWrite, QStringLiteral("cannot keep %1: %2").arg(target, error)};
    }
    QString error;
    if (!replace(staged, target, &error)) {
        // The folder as it was.
        if (!kept.isEmpty())
            replace(kept, target);
        throw UpdateStop{Kind::CannotWrite, error};
    }
    installed = true;
    // Should this fail, the new copy stands and the kept one is swept away
    // by the next update.
    if (!kept.isEmpty()) {
        const QString previous = target + QStringLiteral(".previous");
        if (!remove_tree(previous) || !replace(kept, previous))
            remove_tree(kept);
    }
    sync_folder(folder);
}
