// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every worker that runs on a thread of its own and is never joined: a
// download's, an update's, the look for the newest release. Its owner may
// go while it runs; the worker then runs to its end with nobody to report
// to (it owns, shares or copies everything it touches), and its thread
// deletes itself.
//
//   Each worker is started as one of a kind, a WorkerKind its starter
//   defines once, which is counted apart and says whether the program,
//   leaving, waits for such a worker to end. A worker counts until its
//   function has returned and whatever the function held is released, on
//   the worker's own thread: once the count is down, nothing of it is left
//   to tear down. Counting and waiting go through a standard mutex and
//   condition variable, which the thread checker the tests run under can
//   follow (Qt's own locks it cannot).

#include <functional>

// What the program does about a worker of a kind that still runs when it
// leaves.
enum class AtExit {
    // Waits a while: a cancelled worker of the kind removes what it wrote
    // and gives back what it holds within moments.
    Wait,
    // Leaves at once: the worker may run long, and needs nothing of the
    // program to end well.
    Leave,
};

// One kind of worker: defined once, with static storage, by whoever starts
// such workers.
class WorkerKind {
public:
    explicit constexpr WorkerKind(AtExit at_exit) : at_exit(at_exit) {}
    WorkerKind(const WorkerKind&) = delete;
    WorkerKind& operator=(const WorkerKind&) = delete;

private:
    friend class DetachedWorkers;
    const AtExit at_exit;
    int running = 0; // guarded by the registry's lock
};

class DetachedWorkers {
public:
    // Runs `work` on a new thread, never joined, counted as one of `kind`.
    // `work` must not throw.
    static void start(WorkerKind& kind, std::function<void()> work);

    // Workers of `kind`, or of every kind, that have not ended yet.
    static int running(const WorkerKind& kind);
    static int running();

    // Blocks until no worker of `kind` runs, or `timeout_ms` has passed;
    // true when none runs.
    static bool wait(const WorkerKind& kind, int timeout_ms);

    // For main(), once its event loop has ended: waits up to `timeout_ms` for
    // the workers whose kind says AtExit::Wait, never for the others. True
    // when no worker of any kind runs any more: the program may then end as
    // usual. False: it must leave at once (std::_Exit), before anything a
    // worker may still use is torn down.
    static bool wait_before_exit(int timeout_ms);
};
