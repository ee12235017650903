// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/release_fetcher.h"

#include "update/cancellation.h"
#include "update/update_outcome.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

using Kind = UpdateOutcome::Kind;

constexpr int max_redirects = 5;

int status_of(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool is_success(int status)
{
    return status >= 200 && status < 300;
}

bool is_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What an answer that is no success means for the user.
[[noreturn]] void throw_for_status(int status)
{
    const QString http = QStringLiteral("HTTP %1").arg(status);
    if (status == 403 || status == 429)
        throw UpdateStop{Kind::Refused, http};
    if (status >= 500)
        throw UpdateStop{Kind::Unreachable, http}; // the service is down for now
    throw UpdateStop{Kind::UnexpectedAnswer, http};
}

// What a reply that ended without an answer means for the user.
[[noreturn]] void throw_for_error(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError: // aborted by the transfer time-out, not by us
    case QNetworkReply::TimeoutError:
        throw UpdateStop{Kind::Unreachable, QStringLiteral("timed out")};
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        throw UpdateStop{Kind::UnexpectedAnswer, reply.errorString()};
    default:
        throw UpdateStop{Kind::Unreachable, reply.errorString()};
    }
}

// The body's length as the server announced it; -1 when it did not, or
// when the body comes compressed (Qt unpacks it, so the length is not the
// header's).
qint64 announced_length(const QNetworkReply& reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || reply.hasRawHeader("Content-Encoding"))
        return -1;
    return length.toLongLong();
}

} // namespace

bool is_plain_tag(const QString& tag)
{
    // To the very end: "$" would also let a tag end in a newline.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_+][A-Za-z0-9._+-]{0,99}")));
    return plain.match(tag).hasMatch();
}

ReleaseFetcher::ReleaseFetcher(const ReleaseSource& source, QString repository, Cancellation& cancellation,
                               FetchLimits limits)
    : source(source)
    , repository(std::move(repository))
    , cancellation(cancellation)
    , limits(limits)
{
}

QUrl ReleaseFetcher::release_url(const QStringList& path) const
{
    QUrl url = source.base;
    QString base_path = url.path();
    while (base_path.endsWith(u'/'))
        base_path.chop(1);
    url.setPath(base_path + u'/' + repository + QStringLiteral("/releases/") + path.join(u'/'));
    return url;
}

QNetworkRequest ReleaseFetcher::request_for(const QUrl& url) const
{
    QNetworkRequest request(url);
    // Followed in fetch_following(), where every answer is seen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(limits.stall_ms);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("quarn-downloader"));
    if (!source.extra_ca.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(source.extra_ca);
        request.setSslConfiguration(tls);
    }
    return request;
}

ReleaseFetcher::Answer ReleaseFetcher::exchange(const QUrl& url, qint64 cap, const Sink& sink,
                                                const Progress& progress, const QDeadlineTimer& deadline,
                                                int time_limit_ms)
{
    if (url.scheme() != QStringLiteral("https"))
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("not https: ") + url.toDisplayString()};

    const std::unique_ptr<QNetworkReply> reply(network.get(request_for(url)));
    QEventLoop loop;
    Answer answer;
    bool headed = false;
    bool ended_at_status = false; // a redirect or an error: its body is of no use
    qint64 received = 0;
    std::optional<UpdateStop> stop;
    const auto stop_with = [&](UpdateStop why) {
        if (!stop)
            stop = std::move(why);
        reply->abort();
    };
    const QString too_large = QStringLiteral("larger than %1 bytes").arg(cap);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        if (headed || stop)
            return;
        headed = true;
        answer.status = status_of(*reply);
        if (!is_success(answer.status) || !sink) {
            answer.location = reply->rawHeader("Location");
            ended_at_status = true;
            // Ended by deleting the reply, below, which drops the request
            // without a second error on top of the one Qt may have set.
            loop.quit();
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            stop_with({Kind::UnexpectedAnswer, too_large});
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        // Every byte counts, whatever the answer.
        received += chunk.size();
        if (stop || ended_at_status)
            return;
        if (received > cap)
            stop_with({Kind::UnexpectedAnswer, too_large});
        else if (!sink(chunk))
            stop_with({Kind::CannotWrite, QString()});
        // Counted here rather than from downloadProgress, which Qt holds
        // back until more data follows: a transfer that stalls would show
        // none of what did arrive.
        else if (progress)
            progress(received, announced_length(*reply));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // However the server paces its bytes, the request ends in time.
    QTimer time_limit;
    time_limit.setSingleShot(true);
    QObject::connect(&time_limit, &QTimer::timeout, &loop, [&] {
        stop_with({Kind::Unreachable, QStringLiteral("not done within %1 s").arg(time_limit_ms / 1000.0)});
    });
    time_limit.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));

    if (!cancellation.wait(loop)) {
        reply->abort();
        throw UpdateStop{Kind::Canceled, QString()};
    }
    if (stop)
        throw *stop;
    if (ended_at_status)
        return answer;
    if (reply->error() != QNetworkReply::NoError || !headed)
        throw_for_error(*reply);

    // A body cut short, where the server said how long it would be.
    const qint64 length = announced_length(*reply);
    if (length >= 0 && length != received)
        throw UpdateStop{Kind::Unreachable, QStringLiteral("%1 of %2 bytes").arg(received).arg(length)};
    return answer;
}

void ReleaseFetcher::fetch_following(QUrl url, qint64 cap, const Sink& sink, const Progress& progress,
                                     int time_limit_ms)
{
    const QDeadlineTimer deadline(time_limit_ms);
    for (int redirects = 0;; ++redirects) {
        const Answer answer = exchange(url, cap, sink, progress, deadline, time_limit_ms);
        if (is_success(answer.status))
            return;
        if (!is_redirect(answer.status))
            throw_for_status(answer.status);
        const QUrl location = QUrl::fromEncoded(answer.location);
        if (!location.isValid() || location.isEmpty())
            throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("HTTP %1 without a Location").arg(answer.status)};
        if (redirects == max_redirects)
            throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("more than %1 redirects").arg(max_redirects)};
        // exchange() refuses anything but HTTPS, so no redirect leads to less.
        url = url.resolved(location);
    }
}

QString ReleaseFetcher::latest_tag()
{
    // Only the status and Location are wanted: the answer ends with them,
    // whatever body may follow.
    const QUrl url = release_url({QStringLiteral("latest")});
    const Answer answer = exchange(url, 0, {}, {}, QDeadlineTimer(limits.answer_ms), limits.answer_ms);
    if (answer.status >= 400)
        throw_for_status(answer.status);
    // Raw, as Qt's parsed LocationHeader drops a relative address.
    const QUrl location = QUrl::fromEncoded(answer.location, QUrl::StrictMode);
    if (!is_redirect(answer.status) || !location.isValid() || location.isEmpty())
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("HTTP %1 without a redirect").arg(answer.status)};

    // Only a tag page of the same repository, on the same server, counts.
    const QUrl target = url.resolved(location);
    const QUrl tags = release_url({QStringLiteral("tag"), QString()});
    const QString path = target.path(QUrl::FullyDecoded);
    const QString tag = path.mid(tags.path().size());
    if (target.scheme() != tags.scheme() || target.host().compare(tags.host(), Qt::CaseInsensitive) != 0
        || target.port(443) != tags.port(443) || !path.startsWith(tags.path()) || !is_plain_tag(tag))
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("redirect to ") + target.toDisplayString()};
    return tag;
}

void ReleaseFetcher::fetch_into(const QString& tag, const QString& name, qint64 cap, const Sink& sink,
                                const Progress& progress, int time_limit_ms)
{
    if (!is_plain_tag(tag))
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("tag ") + tag};
    fetch_following(release_url({QStringLiteral("download"), tag, name}), cap, sink, progress, time_limit_ms);
}

QByteArray ReleaseFetcher::fetch(const QString& tag, const QString& name, qint64 cap)
{
    QByteArray body;
    fetch_into(tag, name, cap, [&](const QByteArray& chunk) {
        body += chunk;
        return true;
    }, {}, limits.answer_ms);
    return body;
}

QByteArray ReleaseFetcher::download(const QString& tag, const QString& name, QIODevice& into, qint64 cap,
                                    const Progress& progress)
{
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    fetch_into(tag, name, cap, [&](const QByteArray& chunk) {
        sha256.addData(chunk);
        return into.write(chunk) == chunk.size();
    }, progress, limits.download_ms);
    return sha256.result().toHex();
}
