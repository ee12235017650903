// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way from a worker thread back to the object that started it (its
// owner), on the owner's thread: the worker posts updates, the owner takes
// them, in the order they were posted. A download's lines and outcome, an
// update's progress and outcome, the newest release's tag all come back
// this way.
//
//   The first update posted after the channel ran dry wakes the owner with
//   one queued call on its thread; the owner then takes updates until none
//   is left (at once, or in turns it queues itself), and only the post after
//   that wakes it again. A worker far ahead of its owner waits a while for
//   room first, so a flood of updates cannot pile up in memory; an owner
//   that stalls or has gone only slows the worker down. One lock guards
//   both sides.
//
//   No QObject crosses the threads: the worker holds a share of the channel,
//   never the owner, and may end and drop that share at the very moment the
//   owner is destroyed. The owner closes the channel before it goes, under
//   the lock, so no wake-up is queued for it afterwards (one queued before
//   goes with the owner), a worker waiting for room is let go at once, and
//   whatever the worker still posts is dropped.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

template <typename Update>
class WorkerChannel {
public:
    // About a frame's worth of a tool printing as fast as it can (a few MiB
    // at most): an owner that keeps up never makes its worker wait.
    static constexpr std::size_t default_room = 16384;

    // `wake_up` runs on the thread of `owner`, queued, whenever updates wait
    // for it there. `room` updates may wait before a post waits too.
    WorkerChannel(QObject* owner, std::function<void()> wake_up, std::size_t room = default_room)
        : owner(owner), wake_up(std::move(wake_up)), room(room)
    {
    }

    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    // Worker thread. While `room` updates wait, waits up to `timeout_ms` for
    // the owner to take some (or to close) before it adds this one all the
    // same. Dropped once the channel is closed.
    void post(Update update, int timeout_ms = 200)
    {
        std::unique_lock guard(lock);
        if (!owner)
            return;
        drained.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                         [this] { return !owner || updates.size() < room; });
        if (!owner)
            return;
        updates.push_back(std::move(update));
        // Posted under the lock, so the owner cannot close and go between
        // the look and the post; a call posted before it goes is dropped
        // with it.
        if (!std::exchange(owner_woken, true))
            QMetaObject::invokeMethod(owner, wake_up, Qt::QueuedConnection);
    }

    // Owner's thread: the oldest update, if any. Once none is left, the next
    // post wakes the owner again.
    std::optional<Update> take()
    {
        std::optional<Update> oldest;
        {
            const std::lock_guard guard(lock);
            if (updates.empty()) {
                owner_woken = false;
            } else {
                oldest.emplace(std::move(updates.front()));
                updates.pop_front();
            }
        }
        if (oldest)
            drained.notify_one();
        return oldest;
    }

    // Owner's thread, before the owner goes: nothing more is queued for it,
    // what waits is dropped, and a worker waiting for room goes on.
    void close()
    {
        {
            const std::lock_guard guard(lock);
            owner = nullptr;
            updates.clear();
        }
        drained.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable drained;
    std::deque<Update> updates;
    QObject* owner;
    const std::function<void()> wake_up;
    const std::size_t room;
    bool owner_woken = false;
};
