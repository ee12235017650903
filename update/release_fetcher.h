// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fetching one repository's releases the way a browser would, from the
// worker thread of an update, without GitHub's API and its request budget:
//
//   BASE/OWNER/NAME/releases/latest        answers with a redirect to
//   BASE/OWNER/NAME/releases/tag/TAG       (read, not followed: TAG is all we need)
//   BASE/OWNER/NAME/releases/download/TAG/FILE
//                                          every file, by that one tag, so a release
//                                          published meanwhile cannot mix in; GitHub
//                                          redirects these to its file servers
//
// HTTPS only, certificates checked (the system's CAs and the source's extra
// ones), a redirect never leads to plain HTTP, a transfer that stalls for
// the stall time-out ends, every request ends within its time limit
// whatever the server does, and every byte of every answer counts against
// its size cap. Redirects are followed here, not by Qt, so that every
// answer passes the same caps and limits: one that is a redirect or an
// error ends as soon as its status (and Location) have arrived, its body
// never read. Each call
// blocks in a local event loop that Cancel quits; failures throw
// UpdateStop.

#include "update/release_source.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>

class Cancellation;
class QDeadlineTimer;
class QIODevice;
class QNetworkReply;
class QNetworkRequest;

// How long a fetch may take, in milliseconds.
struct FetchLimits {
    int stall_ms = 30000;     // with no byte moving
    int answer_ms = 120000;   // the tag, or a small file (fetch()), from the request to its last byte
    int download_ms = 3600000; // a release file (download()), the same
};

class ReleaseFetcher {
public:
    // `repository` is "OWNER/NAME". Make it on the thread that uses it.
    ReleaseFetcher(const ReleaseSource& source, QString repository, Cancellation& cancellation,
                   FetchLimits limits = {});

    // The newest stable release's tag. Throws UpdateStop: Unreachable,
    // Refused (403, 429), UnexpectedAnswer (anything but a redirect to a tag
    // of this repository on the same server), Canceled.
    QString latest_tag();

    // A file of release `tag`, whole, at most `cap` bytes.
    QByteArray fetch(const QString& tag, const QString& name, qint64 cap);

    // The same, written to `into` as it arrives; returns the SHA-256 of what
    // was written. `progress` hears bytes received and the total (-1 when
    // the server does not say). Throws CannotWrite when `into` fails.
    using Progress = std::function<void(qint64 received, qint64 total)>;
    QByteArray download(const QString& tag, const QString& name, QIODevice& into, qint64 cap,
                        const Progress& progress = {});

    // BASE/OWNER/NAME/releases/PATH...
    QUrl release_url(const QStringList& path) const;

private:
    using Sink = std::function<bool(const QByteArray& chunk)>;
    struct Answer {
        int status = 0;
        QByteArray location; // a redirect's Location, as it came
    };
    QNetworkRequest request_for(const QUrl& url) const;
    // One request: the answer's body goes to `sink` chunk by chunk when it
    // is a success; a redirect or an error ends at its status. Throws for
    // what is no answer at all, for too large a body and past the deadline.
    Answer exchange(const QUrl& url, qint64 cap, const Sink& sink, const Progress& progress,
                    const QDeadlineTimer& deadline, int time_limit_ms);
    // Fetches `url`, following up to five redirects to HTTPS addresses,
    // within `time_limit_ms` in all. Throws for anything but a success.
    void fetch_following(QUrl url, qint64 cap, const Sink& sink, const Progress& progress, int time_limit_ms);
    void fetch_into(const QString& tag, const QString& name, qint64 cap, const Sink& sink, const Progress& progress,
                    int time_limit_ms);

    ReleaseSource source;
    QString repository;
    Cancellation& cancellation;
    FetchLimits limits;
    QNetworkAccessManager network;
};

// A tag as it may appear in a path: letters, digits, '.', '_', '-', '+',
// not starting with '.' or '-'. GitHub allows more; no release we fetch
// needs it.
bool is_plain_tag(const QString& tag);
