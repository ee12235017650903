#include "job/job_channel.h"

#include <QObject>

JobChannel::JobChannel(QObject* owner, std::function<void()> wake_up)
    : owner(owner), wake_up(std::move(wake_up))
{
}

void JobChannel::post(JobUpdate update, int timeout_ms)
{
    std::unique_lock guard(lock);
    if (!owner)
        return;
    drained.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                     [this] { return !owner || updates.size() < room; });
    if (!owner)
        return;
    updates.push_back(std::move(update));
    // Posted under the lock, so the owner cannot close and go between the
    // look and the post; a call posted before it goes is dropped with it.
    if (!std::exchange(owner_woken, true))
        QMetaObject::invokeMethod(owner, wake_up, Qt::QueuedConnection);
}

std::optional<JobUpdate> JobChannel::take()
{
    std::optional<JobUpdate> oldest;
    {
        const std::lock_guard guard(lock);
        if (updates.empty()) {
            owner_woken = false;
            return std::nullopt;
        }
        oldest = std::move(updates.front());
        updates.pop_front();
    }
    drained.notify_one();
    return oldest;
}

void JobChannel::close()
{
    {
        const std::lock_guard guard(lock);
        owner = nullptr;
        updates.clear();
    }
    drained.notify_all();
}
