// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/newer_release_watch.h"

#include "job/job_outcome.h"
#include "update/latest_release.h"
#include "update/release_source.h"

namespace {

// Asked again after this long, not sooner, however many downloads fail.
constexpr std::chrono::milliseconds newer_release_interval = std::chrono::hours(1);

// What the download run's address was not: a yt-dlp that refused it as an
// address has nothing newer to offer.
bool refused_as_address(const JobOutcome& outcome)
{
    return outcome.reason.contains(QLatin1String("is not a valid URL"));
}

std::unique_ptr<QObject> ask_latest_release(const ReleaseSource& source,
                                            std::function<void(const QString& tag)> answer)
{
    auto check = std::make_unique<LatestReleaseCheck>(source, QStringLiteral("yt-dlp/yt-dlp"));
    // The check itself as the context: once it is destroyed, nothing is told.
    QObject::connect(check.get(), &LatestReleaseCheck::answered, check.get(), std::move(answer));
    check->start();
    return check;
}

} // namespace

NewerReleaseWatch::NewerReleaseWatch(QObject* parent)
    : NewerReleaseWatch(ask_latest_release, newer_release_interval, parent)
{
}

NewerReleaseWatch::NewerReleaseWatch(Ask ask, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , ask(std::move(ask))
    , interval(interval)
{
}

NewerReleaseWatch::~NewerReleaseWatch() = default;

void NewerReleaseWatch::job_ended(const JobOutcome& outcome, const ReleaseSource& source)
{
    if (outcome.state != JobState::Failed || outcome.failure == FailureKind::ToolMissing
        || outcome.failure == FailureKind::ToolNotStarted || outcome.failure == FailureKind::CookiesUnreadable
        || refused_as_address(outcome))
        return;
    if (asked.isValid() && asked.elapsed() < interval.count()) {
        // Asked lately: what was learned then holds, and a question still
        // asked tells its answer when it comes.
        if (!newest.isEmpty())
            emit newest_release(newest);
        return;
    }
    asked.start();
    asking = ask(source, [this](const QString& tag) { answered(tag); });
}

void NewerReleaseWatch::stop()
{
    asking.reset();
}

void NewerReleaseWatch::answered(const QString& tag)
{
    newest = tag;
    if (!tag.isEmpty())
        emit newest_release(tag);
}
