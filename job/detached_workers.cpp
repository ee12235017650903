// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/detached_workers.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// The counts of all kinds, and a way to wait for a worker to end.
struct Registry {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    int waited_for = 0; // of those, the ones whose kind says AtExit::Wait
};

Registry& registry()
{
    // Never destroyed: a worker may end after static destruction has begun.
    static auto* all = new Registry;
    return *all;
}

// Runs its work, lets go of what the work held, then counts itself out;
// deletes itself once it has finished.
class DetachedThread : public QThread {
public:
    DetachedThread(std::function<void()> work, std::function<void()> count_out)
        : work(std::move(work)), count_out(std::move(count_out))
    {
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    }

    ~DetachedThread() override
    {
        // The worker let go of its work and counted itself out under the
        // registry's lock before it finished; taking that lock here orders
        // this destruction after all of it in a way the thread checker the
        // tests run under can follow (Qt's hand-over of finished(), through
        // its own locks and event queue, it cannot).
        const std::lock_guard guard(registry().lock);
    }

protected:
    void run() override
    {
        work();
        work = nullptr;
        count_out();
    }

private:
    std::function<void()> work;
    const std::function<void()> count_out;
};

} // namespace

void DetachedWorkers::start(WorkerKind& kind, std::function<void()> work)
{
    Registry& all = registry();
    const bool waited_for = kind.at_exit == AtExit::Wait;
    {
        const std::lock_guard guard(all.lock);
        ++kind.running;
        ++all.running;
        if (waited_for)
            ++all.waited_for;
    }
    const auto count_out = [&kind, waited_for] {
        Registry& all = registry();
        {
            const std::lock_guard guard(all.lock);
            --kind.running;
            --all.running;
            if (waited_for)
                --all.waited_for;
        }
        all.ended.notify_all();
    };
    (new DetachedThread(std::move(work), count_out))->start();
}

int DetachedWorkers::running(const WorkerKind& kind)
{
    const std::lock_guard guard(registry().lock);
    return kind.running;
}

int DetachedWorkers::running()
{
    const std::lock_guard guard(registry().lock);
    return registry().running;
}

bool DetachedWorkers::wait(const WorkerKind& kind, int timeout_ms)
{
    Registry& all = registry();
    std::unique_lock guard(all.lock);
    return all.ended.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&kind] { return kind.running == 0; });
}

bool DetachedWorkers::wait_before_exit(int timeout_ms)
{
    Registry& all = registry();
    std::unique_lock guard(all.lock);
    all.ended.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&all] { return all.waited_for == 0; });
    return all.running == 0;
}
