// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "job/free_name.h"

#include <QString>

#include <memory>

class QLockFile;
class WriterHold;

// A reservation says "a running job of this program is downloading to
// folder/name": while one is held, every running copy of the program counts
// that name as taken, just as if a file were already there. Without it, two
// windows fetching two videos that share a title into one folder would both
// see "same.mp4" free (the first has only written "same.mp4.part" so far),
// and the second yt-dlp would continue the first one's .part with the other
// video's bytes.
//
// Where it lives: one QLockFile per reserved name in a per-user directory,
// default_reservation_directory(), made owner-only and checked
// (check_own_folder()) before every use. The lock file is named
// after the SHA-256 of the final file's absolute path (its folder resolved
// through links where it exists, so two spellings of one folder meet), and
// it holds the holder's process id, program name and host.
//
// Not in the user's folder: nothing but the download ever appears there, no
// matter how a job ends; a folder may be read-only to everyone but the tool,
// or shared with other people and machines whose processes we cannot see.
//
// Staleness: a reservation ends when it is released or destroyed, and its
// lock file is removed. If the holder dies without that (a crash, SIGKILL),
// the lock file stays, but the next try at that name sees that no process of
// that id and name is running, removes the file and takes the name. Age
// never makes a reservation stale (QLockFile::setStaleLockTime(0)): a live
// download may run for hours. Qt also keeps an flock() on the file while it
// is held, so a live holder's file cannot be removed by mistake.
//
// A download tool outlives the program when the window is closed mid-job:
// the reservation's WriterHold, which the download run is handed, keeps the
// name taken until the tool has ended too (on Windows, by keeping the lock
// file from being removed as stale).
//
// A leftover "name.part" with no holder does not make the name taken: the
// next try under that name continues it, which is what a cancelled or
// failed job should lead to.
//
// Usage, in the job:
//
//     NameReservation name = reserve_free_file_name(folder, reported_name);
//     ... run the download to name.file_path() ...
//     name.release(); // once the file is in place, or the job has given up
//
// Release only when the final file exists (or will not): from then on the
// file itself keeps the name taken.
class NameReservation {
public:
    NameReservation();
    NameReservation(NameReservation&& other) noexcept;
    NameReservation& operator=(NameReservation&& other) noexcept; // releases its own first
    NameReservation(const NameReservation&) = delete;
    NameReservation& operator=(const NameReservation&) = delete;
    ~NameReservation(); // releases

    // The chosen file name within the folder; still there after release.
    const QString& name() const;
    QString file_path() const;

    // Whether this object still holds a reservation: false after release(),
    // after being moved from, and when none could be made (see below).
    bool is_held() const;

    // What the download run is handed so that the name stays taken for as
    // long as it runs (WriterHold::handle()); -1 for none.
    qintptr hold_handle() const;

    // Ends the reservation and removes its lock file. Harmless to repeat.
    // Only once nothing writes the file any more.
    void release();

private:
    friend NameReservation reserve_free_file_name(const QString&, const QString&, const QString&,
                                                  const FileNameRules&);
    NameReservation(const QString& folder, const QString& name, std::unique_ptr<QLockFile> lock,
                    std::unique_ptr<WriterHold> writers = nullptr);

    QString folder;
    QString chosen_name;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<WriterHold> writers;
};

// The runtime directory of the user (XDG_RUNTIME_DIR, usually in memory and
// emptied at log-out; Qt falls back to an owner-only folder under /tmp) +
// "/quarn-downloader/reservations". Empty when Qt knows no runtime directory.
QString default_reservation_directory();

// The first candidate of base_name, made acceptable under rules
// (acceptable_file_name, then CandidateNames: "talk.mp4", "talk (1).mp4",
// ...), that is neither taken on disk (file_name_taken) nor reserved by a
// live holder, reserved before it is returned. Under case-insensitive rules
// the lock file's key is folded, so "Talk.mp4" and "talk.mp4" in one folder
// are one reservation. Choosing and reserving are one step: a candidate is
// reserved first and then looked at on disk again, so a name that appeared
// meanwhile is given back and passed over.
//
// The reservation directory is made (owner-only) if missing, and must pass
// check_own_folder(): the user's own, closed to others, no link. If it
// cannot be made or written to, or is refused, the choice still works as it
// did before there were reservations: the plain free name, returned without
// a reservation (is_held() false), so a download is never refused for want
// of one.
NameReservation reserve_free_file_name(const QString& folder, const QString& base_name,
                                       const QString& reservation_directory = default_reservation_directory(),
                                       const FileNameRules& rules = FileNameRules::native());
