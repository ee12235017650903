#pragma once

// After a failed download, whether a newer yt-dlp than the one that failed
// is out: yt-dlp follows the sites' changes within days, so a yt-dlp only
// weeks old can already be the cause. Only the update's first step is
// taken: one HTTPS request for releases/latest, whose redirect names the
// newest tag and is not followed.
//
//   The window makes a LatestReleaseCheck and starts it; the request runs
//   on a thread of its own (a QThread: see job/background_answer.h) and
//   answered() comes on the window's thread. Destroying the check cancels
//   the request at once.

#include "update/release_source.h"

#include <QObject>
#include <QString>

#include <memory>

class Cancellation;
class WorkerThread;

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
    const ReleaseSource source;
    const QString repository;
    std::shared_ptr<Cancellation> cancellation;
    std::unique_ptr<WorkerThread> worker;
};
