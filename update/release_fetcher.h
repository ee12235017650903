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
// the stall time-out ends, and every body has a size cap. Each call blocks
// in a local event loop that Cancel quits; failures throw UpdateStop.

#include "update/release_source.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>

class Cancellation;
class QIODevice;
class QNetworkReply;
class QNetworkRequest;

class ReleaseFetcher {
public:
    // `repository` is "OWNER/NAME". Make it on the thread that uses it.
    ReleaseFetcher(const ReleaseSource& source, QString repository, Cancellation& cancellation,
                   int stall_timeout_ms = 30000);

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
    QNetworkRequest request_for(const QUrl& url) const;
    // Runs the request, handing its body to `sink` chunk by chunk, and
    // returns the finished reply (owned by `network`'s child list until the
    // next call). Throws for everything but an answer with a status.
    QNetworkReply* run(const QNetworkRequest& request, qint64 cap, const Sink& sink, const Progress& progress);
    void fetch_into(const QString& tag, const QString& name, qint64 cap, const Sink& sink, const Progress& progress);

    ReleaseSource source;
    QString repository;
    Cancellation& cancellation;
    int stall_timeout_ms;
    QNetworkAccessManager network;
};

// A tag as it may appear in a path: letters, digits, '.', '_', '-', '+',
// not starting with '.' or '-'. GitHub allows more; no release we fetch
// needs it.
bool is_plain_tag(const QString& tag);
