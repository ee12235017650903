// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/tool_updater.h"

#include "update/cancellation.h"

#include "job/detached_workers.h"
#include "job/worker_channel.h"

#include <QPointer>

#include <cmath>
#include <exception>
#include <variant>

// What the worker tells its updater: how far the download is, in percent,
// and last the outcome.
struct UpdateReport {
    std::variant<double, UpdateOutcome> said;
};

namespace {

// A cancelled update removes what it wrote and releases the tools folder
// within moments: the program, leaving, waits for that.
WorkerKind update_workers{AtExit::Wait};

} // namespace

UpdateRun::UpdateRun(std::shared_ptr<UpdateChannel> channel, std::shared_ptr<Cancellation> cancellation)
    : channel(std::move(channel))
    , shared_cancellation(std::move(cancellation))
{
}

Cancellation& UpdateRun::cancellation()
{
    return *shared_cancellation;
}

void UpdateRun::report_progress(double percentage)
{
    // A transfer reports every few kilobytes; the window needs no more
    // than a tenth of a percent.
    if (std::abs(percentage - reported) < 0.1 && !(percentage >= 100.0 && reported < 100.0))
        return;
    reported = percentage;
    channel->post(UpdateReport{percentage});
}

ToolUpdater::ToolUpdater(UpdateRecipe recipe, QObject* parent)
    : QObject(parent)
    , recipe(std::move(recipe))
    , channel(std::make_shared<UpdateChannel>(this, [this] { take_reports(); }))
    , cancellation(std::make_shared<Cancellation>())
{
    qRegisterMetaType<UpdateOutcome>();
}

ToolUpdater::~ToolUpdater()
{
    channel->close();
    cancellation->cancel();
}

int ToolUpdater::running_workers()
{
    return DetachedWorkers::running(update_workers);
}

bool ToolUpdater::wait_for_workers(int timeout_ms)
{
    return DetachedWorkers::wait(update_workers, timeout_ms);
}

void ToolUpdater::start()
{
    if (started)
        return;
    started = true;
    running = true;
    DetachedWorkers::start(update_workers, [recipe = recipe, channel = channel, cancellation = cancellation] {
        UpdateRun run(channel, cancellation);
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
        channel->post(UpdateReport{std::move(outcome)});
    });
}

void ToolUpdater::cancel()
{
    cancellation->cancel();
}

void ToolUpdater::take_reports()
{
    // A listener may destroy the updater from its slot.
    const QPointer<ToolUpdater> alive(this);
    while (std::optional<UpdateReport> report = channel->take()) {
        if (const double* percentage = std::get_if<double>(&report->said)) {
            emit progress_changed(*percentage);
        } else {
            running = false;
            emit finished(std::get<UpdateOutcome>(report->said));
        }
        if (!alive)
            return;
    }
}
