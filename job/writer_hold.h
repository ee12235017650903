#pragma once

#include <QString>

#include <memory>

// Keeps a reserved name taken for as long as whoever writes the file runs.
// The download run is handed the hold and keeps it open: if the program ends
// while the tool still writes (its window closed mid-download), the name
// stays taken until the tool has ended too, so a later start never picks it.
//
// On Linux it is an open-file-description lock (F_OFD_SETLK) on the
// reservation's own lock file, whose descriptor the tool inherits
// (prepare_tool_process). It does not touch QLockFile's flock(): the lock
// file still looks stale once the program is gone, so it is asked about
// before QLockFile may remove it. On Windows the tool runs in a job that ends
// with the program, so nothing outlives the reservation, and elsewhere there
// is no such lock: there the hold is empty.
class WriterHold {
public:
    ~WriterHold();
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;

    // Whether a process still holds the writers' lock of `lock_path`.
    static bool held_elsewhere(const QString& lock_path);

    // Takes the writers' lock of `lock_path`, a lock file this process holds;
    // null when none can be had.
    static std::unique_ptr<WriterHold> take(const QString& lock_path);

    // What a tool process is given to keep the hold; -1 for none.
    int inheritable_descriptor() const { return descriptor; }

private:
    explicit WriterHold(int descriptor);

    int descriptor = -1;
};
