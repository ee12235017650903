#include "update/latest_release.h"

#include "update/cancellation.h"
#include "update/release_fetcher.h"
#include "update/update_outcome.h"

#include "job/worker_thread.h"

#include <exception>

namespace {

// An answer this slow is no answer: the failure it would add to has long
// been read.
constexpr FetchLimits limits{.stall_ms = 15000, .answer_ms = 30000};

} // namespace

LatestReleaseCheck::LatestReleaseCheck(ReleaseSource source, QString repository, QObject* parent)
    : QObject(parent)
    , source(std::move(source))
    , repository(std::move(repository))
    , cancellation(std::make_shared<Cancellation>())
{
}

LatestReleaseCheck::~LatestReleaseCheck()
{
    cancellation->cancel();
    if (worker)
        worker->join();
}

void LatestReleaseCheck::start()
{
    if (worker)
        return;
    worker = std::make_unique<WorkerThread>([this, source = source, repository = repository, cancellation = cancellation] {
        QString tag;
        try {
            ReleaseFetcher fetcher(source, repository, *cancellation, limits);
            tag = fetcher.latest_tag();
        } catch (const UpdateStop&) {
            // Offline or refused: nothing to add, and nothing to say about it.
        } catch (const std::exception&) {
        }
        // Posted to this object: dropped if it is gone by then, which it
        // cannot be before this thread is joined.
        QMetaObject::invokeMethod(this, [this, tag] { emit answered(tag); }, Qt::QueuedConnection);
    });
    worker->start();
}
