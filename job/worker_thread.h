// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A QThread that runs one function, for work whose owner waits for it to
// end before going away.
//
//   join() waits for the function to return through a standard mutex and
//   condition variable before it waits for the thread: what the function
//   did is then seen as done by the joining thread through the standard
//   library's locks as well as Qt's, which the thread checker our tests run
//   under can follow (Qt's own locks it cannot). A thread that was never
//   started is joined at once.
//
//   A QThread rather than a std::thread: Qt cleans up its own per-thread
//   data in order only for the threads it starts itself.

#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

class WorkerThread : public QThread {
public:
    explicit WorkerThread(std::function<void()> body)
        : body(std::move(body))
    {
    }

    ~WorkerThread() override { join(); }

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void join()
    {
        if (isRunning() || isFinished()) {
            std::unique_lock lock(mutex);
            ended_changed.wait(lock, [this] { return ended; });
        }
        wait();
    }

protected:
    void run() override
    {
        body();
        const std::lock_guard lock(mutex);
        ended = true;
        ended_changed.notify_all();
    }

private:
    const std::function<void()> body;
    std::mutex mutex;
    std::condition_variable ended_changed;
    bool ended = false;
};
