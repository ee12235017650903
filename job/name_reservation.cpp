// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/name_reservation.h"

#include "job/free_name.h"
#include "job/private_files.h"
#include "job/writer_hold.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace {

// One spelling for every way of naming the same file: "Videos/./x/.." and a
// link to Videos reserve the same names as Videos itself, and where case
// does not tell names apart, "Talk.mp4" the same as "talk.mp4".
QString final_path_key(const QString& folder, const QString& name, const FileNameRules& rules)
{
    const QFileInfo folder_info(folder);
    QString resolved = folder_info.canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QDir::cleanPath(folder_info.absoluteFilePath());
    const QString key = QDir::cleanPath(resolved + u'/' + name);
    return rules.case_insensitive ? key.toCaseFolded() : key;
}

// A fixed-length name that any title fits in, whatever its characters.
QString lock_file_path(const QString& reservation_directory, const QString& key)
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(reservation_directory).filePath(QString::fromLatin1(digest) + QStringLiteral(".lock"));
}

std::unique_ptr<QLockFile> reservation_lock(const QString& lock_path)
{
    auto lock = std::make_unique<QLockFile>(lock_path);
    // Only a holder that has died makes a reservation stale, never its age:
    // a download may run for hours.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

NameReservation::NameReservation() = default;
NameReservation::NameReservation(NameReservation&& other) noexcept = default;
// Its own reservation is let go of first, the writers' hold before the lock:
// on Windows the lock file cannot be removed while the hold is open.
NameReservation& NameReservation::operator=(NameReservation&& other) noexcept
{
    if (this != &other) {
        release();
        folder = std::move(other.folder);
        chosen_name = std::move(other.chosen_name);
        lock = std::move(other.lock);
        writers = std::move(other.writers);
    }
    return *this;
}
NameReservation::~NameReservation() = default;

NameReservation::NameReservation(const QString& folder, const QString& name, std::unique_ptr<QLockFile> lock,
                                 std::unique_ptr<WriterHold> writers)
    : folder(folder), chosen_name(name), lock(std::move(lock)), writers(std::move(writers))
{
}

qintptr NameReservation::hold_handle() const
{
    return writers ? writers->handle() : -1;
}

const QString& NameReservation::name() const
{
    return chosen_name;
}

QString NameReservation::file_path() const
{
    return QDir(folder).filePath(chosen_name);
}

bool NameReservation::is_held() const
{
    return lock != nullptr;
}

void NameReservation::release()
{
    writers.reset();
    lock.reset(); // QLockFile unlocks, removing its file, when destroyed
}

QString default_reservation_directory()
{
    return private_runtime_directory(QStringLiteral("reservations"));
}

NameReservation reserve_free_file_name(const QString& folder, const QString& base_name,
                                       const QString& reservation_directory, const FileNameRules& rules)
{
    // A folder others could write to would let them take names from us or
    // hand theirs out: no reservation is better than such a one.
    if (!check_own_folder(reservation_directory).usable())
        return NameReservation(folder, free_file_name(folder, base_name, rules), nullptr);
    const QDir directory(folder);
    CandidateNames candidates(acceptable_file_name(folder, base_name, rules), longest_file_name(folder, rules));
    for (QString candidate = candidates.next();; candidate = candidates.next()) {
        if (file_name_taken(directory, candidate, rules))
            continue;
        const QString lock_path = lock_file_path(reservation_directory, final_path_key(folder, candidate, rules));
        // A tool that a program which has ended left writing: its lock file
        // looks stale, but the name is not free.
        if (WriterHold::held_elsewhere(lock_path))
            continue;
        std::unique_ptr<QLockFile> lock = reservation_lock(lock_path);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue; // a running job holds it
            // No reservation can be made here at all: choose as if there
            // were none, rather than refuse the download.
            return NameReservation(folder, candidate, nullptr);
        }
        // The name may have appeared on disk between the look and the lock;
        // the lock is given back when it goes out of scope.
        if (file_name_taken(directory, candidate, rules))
            continue;
        return NameReservation(folder, candidate, std::move(lock), WriterHold::take(lock_path));
    }
}
