// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/latest_release.h"

#include "update/cancellation.h"
#include "update/release_fetcher.h"
#include "update/update_outcome.h"

#include "job/detached_workers.h"
#include "job/worker_channel.h"

#include <QPointer>

#include <exception>

namespace {

// An answer this slow is no answer: the failure it would add to has long
// been read.
constexpr FetchLimits limits{.stall_ms = 15000, .answer_ms = 30000};

// A check writes nothing: the program, leaving, need not wait for one.
WorkerKind release_checks{AtExit::Leave};

} // namespace

LatestReleaseCheck::LatestReleaseCheck(ReleaseSource source, QString repository, QObject* parent)
    : QObject(parent)
    , source(std::move(source))
    , repository(std::move(repository))
    , cancellation(std::make_shared<Cancellation>())
    , answer(std::make_shared<WorkerChannel<QString>>(this, [this] { take_answer(); }, 1))
{
}

LatestReleaseCheck::~LatestReleaseCheck()
{
    answer->close();
    cancellation->cancel();
}

void LatestReleaseCheck::start()
{
    if (started)
        return;
    started = true;
    DetachedWorkers::start(release_checks, [source = source, repository = repository, cancellation = cancellation,
                                            answer = answer] {
        QString tag;
        try {
            ReleaseFetcher fetcher(source, repository, *cancellation, limits);
            tag = fetcher.latest_tag();
        } catch (const UpdateStop&) {
            // Offline or refused: nothing to add, and nothing to say about it.
        } catch (const std::exception&) {
        }
        answer->post(tag);
    });
}

void LatestReleaseCheck::take_answer()
{
    // A listener may destroy the check from its slot.
    const QPointer<LatestReleaseCheck> alive(this);
    while (std::optional<QString> tag = answer->take()) {
        emit answered(*tag);
        if (!alive)
            return;
    }
}
