/*
 * Carries a job's updates to the listener's thread with one wake-up per batch, not per update.
 * post() pushes, then wakes the listener if push() returned true. The listener must call take()
 * until it returns nothing, as only that arms the next wake-up.
 */
#include "job/job_updates.h"

#include <QObject>

bool UpdateQueue::push(JobUpdate update, int timeout_ms)
{
    std::unique_lock guard(lock);
    // The result is ignored: after a timeout the update is queued all the same, so the queue may
    // outgrow `room` but loses nothing.
    drained.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return updates.size() < room; });
    updates.push_back(std::move(update));
    // Of three pushes before the queue is found empty, only the first returns true.
    return !std::exchange(listener_woken, true);
}

std::optional<JobUpdate> UpdateQueue::take()
{
    std::optional<JobUpdate> oldest;
    {
        const std::lock_guard guard(lock);
        if (updates.empty()) {
            // Cleared under the same lock that found the queue empty, so a push just after it
            // wakes the listener again and no update is stranded.
            listener_woken = false;
            return std::nullopt;
        }
        oldest = std::move(updates.front());
        updates.pop_front();
    }
    drained.notify_one();
    return oldest;
}

JobListener::JobListener(QObject* context, std::function<void()> wake_up)
    : context(context), wake_up(std::move(wake_up))
{
}

void JobListener::wake()
{
    // Posted under the lock, so the context cannot be forgotten and go
    // between the look and the post; a call posted before it goes is
    // dropped with it.
    const std::lock_guard guard(lock);
    if (context)
        QMetaObject::invokeMethod(context, wake_up, Qt::QueuedConnection);
}

void JobListener::forget()
{
    const std::lock_guard guard(lock);
    context = nullptr;
}

JobReporter::JobReporter(std::shared_ptr<UpdateQueue> queue, std::shared_ptr<JobListener> listener)
    : queue(std::move(queue)), listener(std::move(listener))
{
}

void JobReporter::post_status(const QString& text, const QString& color)
{
    post({JobUpdate::Kind::Status, text, color});
}

void JobReporter::post_progress(double percentage)
{
    post({JobUpdate::Kind::Progress, QString(), QString(), percentage});
}

void JobReporter::post_state(JobState state)
{
    post({JobUpdate::Kind::State, QString(), QString(), 0.0, state});
}

void JobReporter::post_output_path(const QString& path)
{
    post({JobUpdate::Kind::OutputPath, path, QString()});
}

void JobReporter::post_finished()
{
    post({JobUpdate::Kind::Finished, QString(), QString()});
}

void JobReporter::post(JobUpdate update)
{
    if (queue->push(std::move(update), 200))
        listener->wake();
}
