#include "update/tool_updater.h"

#include "update/cancellation.h"

#include <QThread>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

// The workers still running, and a way to wait for the last one.
struct Workers {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;

    void add()
    {
        const std::lock_guard guard(lock);
        ++count;
    }
    void remove()
    {
        {
            const std::lock_guard guard(lock);
            --count;
        }
        ended.notify_all();
    }
};

Workers& workers()
{
    // Never destroyed: a worker may end after static destruction has begun.
    static auto* all = new Workers;
    return *all;
}

} // namespace

// The one road between a worker and its updater. The worker posts under
// the lock, so the updater cannot go between the look and the post; a call
// posted before it goes is dropped with it.
struct UpdateChannel {
    std::mutex lock;
    ToolUpdater* updater;
    Cancellation cancellation;

    explicit UpdateChannel(ToolUpdater* updater) : updater(updater) {}

    template<typename Call>
    void post(Call call)
    {
        const std::lock_guard guard(lock);
        if (updater)
            QMetaObject::invokeMethod(updater, [updater = updater, call] { call(*updater); }, Qt::QueuedConnection);
    }

    void forget()
    {
        const std::lock_guard guard(lock);
        updater = nullptr;
    }
};

UpdateRun::UpdateRun(std::shared_ptr<UpdateChannel> channel)
    : channel(std::move(channel))
{
}

Cancellation& UpdateRun::cancellation()
{
    return channel->cancellation;
}

void UpdateRun::report_progress(double percentage)
{
    // A transfer reports every few kilobytes; the window needs no more
    // than a tenth of a percent.
    if (std::abs(percentage - reported) < 0.1 && !(percentage >= 100.0 && reported < 100.0))
        return;
    reported = percentage;
    channel->post([percentage](ToolUpdater& updater) { emit updater.progress_changed(percentage); });
}

ToolUpdater::ToolUpdater(UpdateRecipe recipe, QObject* parent)
    : QObject(parent)
    , recipe(std::move(recipe))
    , channel(std::make_shared<UpdateChannel>(this))
{
    qRegisterMetaType<UpdateOutcome>();
}

ToolUpdater::~ToolUpdater()
{
    channel->forget();
    channel->cancellation.cancel();
}

int ToolUpdater::running_workers()
{
    const std::lock_guard guard(workers().lock);
    return workers().count;
}

bool ToolUpdater::wait_for_workers(int timeout_ms)
{
    std::unique_lock guard(workers().lock);
    return workers().ended.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                    [] { return workers().count == 0; });
}

void ToolUpdater::start()
{
    if (started)
        return;
    started = true;
    running = true;
    workers().add();
    // Never joined: it ends on its own, however long its last clean-up
    // takes, and then deletes itself.
    QThread* worker = QThread::create([recipe = recipe, channel = channel] {
        UpdateRun run(channel);
        UpdateOutcome outcome;
        try {
            outcome = recipe(run);
        } catch (const UpdateStop& stop) {
            outcome = UpdateOutcome{stop.kind, QString(), stop.detail};
        } catch (const std::exception& error) {
            // Anything else a step throws ends this update, never the program.
            outcome = UpdateOutcome{UpdateOutcome::Kind::Unexpected, QString(), QString::fromLocal8Bit(error.what())};
        } catch (...) {
            outcome = UpdateOutcome{UpdateOutcome::Kind::Unexpected, QString(), QStringLiteral("unexpected error")};
        }
        channel->post([outcome](ToolUpdater& updater) {
            updater.running = false;
            emit updater.finished(outcome);
        });
        workers().remove();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void ToolUpdater::cancel()
{
    channel->cancellation.cancel();
}
