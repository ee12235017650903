// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// After a failed download, whether a newer yt-dlp is out: the newest
// release's tag is asked in the background (update/latest_release.h) at
// most once an hour, however many downloads fail, and what was learned is
// told again after each failure in that hour. Whether the tag is newer than
// the yt-dlp that failed, and what to show, is the listener's to decide.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

struct JobOutcome;
struct ReleaseSource;

class NewerReleaseWatch : public QObject {
    Q_OBJECT

public:
    // Starts asking `source` for yt-dlp's newest tag; `answer` takes it,
    // empty when it could not be learned. Destroying what it returns ends
    // the asking at once, and no answer comes after.
    using Ask = std::function<std::unique_ptr<QObject>(const ReleaseSource& source,
                                                       std::function<void(const QString& tag)> answer)>;

    // Asks with a LatestReleaseCheck, once an hour at most.
    explicit NewerReleaseWatch(QObject* parent = nullptr);
    // Asks as `ask` does, once an `interval` at most: a test's own way.
    NewerReleaseWatch(Ask ask, std::chrono::milliseconds interval, QObject* parent = nullptr);
    ~NewerReleaseWatch() override;

    // After a job's outcome: a failure that a newer yt-dlp may mend asks
    // `source`, or tells the tag learned lately. A yt-dlp missing or not
    // started, cookies that could not be read, or an address yt-dlp refused
    // as none ask nothing: a newer yt-dlp changes none of them.
    void job_ended(const JobOutcome& outcome, const ReleaseSource& source);
    // Ends a question still asked, so that nothing else talks to the network
    // beside what comes next; its answer is not waited for.
    void stop();

signals:
    // The newest release's tag, once learned, and again after each failure
    // in the hour it holds. Never empty.
    void newest_release(const QString& tag);

private:
    void answered(const QString& tag);

    const Ask ask;
    const std::chrono::milliseconds interval;
    std::unique_ptr<QObject> asking;
    QString newest;
    QElapsedTimer asked;
};
