// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// After a failed download, whether a newer yt-dlp than the one that failed
// is out: yt-dlp follows the sites' changes within days, so a yt-dlp only
// weeks old can already be the cause. Only the update's first step is
// taken: one HTTPS request for releases/latest, whose redirect names the
// newest tag and is not followed.
//
//   The window makes a LatestReleaseCheck and starts it; the request runs
//   on a thread of its own (a detached worker, job/detached_workers.h, that
//   the program does not wait for when it leaves) and its tag comes back
//   through a channel (job/worker_channel.h): answered() comes on the
//   window's thread. Destroying the check cancels the request and never
//   waits for it: the worker ends on its own within moments.

#include "update/release_source.h"

#include <QObject>
#include <QString>

#include <memory>

class Cancellation;
template <typename Update>
class WorkerChannel;

class LatestReleaseCheck : public QObject {
    Q_OBJECT

public:
    // `repository` is "OWNER/NAME".
    LatestReleaseCheck(ReleaseSource source, QString repository, QObject* parent = nullptr);
    ~LatestReleaseCheck() override;

    void start();

signals:
    // The newest release's tag; empty when it could not be learned (offline,
    // refused, an answer that names no tag).
    void answered(const QString& tag);

private:
    void take_answer();

    const ReleaseSource source;
    const QString repository;
    // Shared with the worker: the check raises the one and closes the other
    // when it goes.
    const std::shared_ptr<Cancellation> cancellation;
    const std::shared_ptr<WorkerChannel<QString>> answer;
    bool started = false;
};
