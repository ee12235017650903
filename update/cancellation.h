// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cancel, reaching into a worker thread that waits in local event loops for
// network replies and processes: cancel() from any thread quits the loop the
// worker waits in (or the next one it enters), and the worker, back in its
// own code, ends what it waited for and cleans up.

#include <mutex>

class QEventLoop;

class Cancellation {
public:
    // Any thread.
    void cancel();
    bool canceled() const;

    // Worker thread: runs `loop` until something quits it or cancel() is
    // called, also when that happened before. False when cancelled.
    bool wait(QEventLoop& loop);

private:
    mutable std::mutex lock;
    bool cancel_requested = false;
    QEventLoop* waiting = nullptr;
};
