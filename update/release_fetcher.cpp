#include "update/release_fetcher.h"

#include "update/cancellation.h"
#include "update/update_outcome.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <optional>

namespace {

using Kind = UpdateOutcome::Kind;

int status_of(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool is_success(int status)
{
    return status >= 200 && status < 300;
}

// What a reply that ended without a usable answer means for the user.
[[noreturn]] void throw_for(const QNetworkReply& reply)
{
    const int status = status_of(reply);
    const QString http = QStringLiteral("HTTP %1").arg(status);
    if (status == 403 || status == 429)
        throw UpdateStop{Kind::Refused, http};
    if (status >= 500)
        throw UpdateStop{Kind::Unreachable, http}; // the service is down for now
    if (status >= 400)
        throw UpdateStop{Kind::UnexpectedAnswer, http};
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError: // aborted by the transfer time-out, not by us
    case QNetworkReply::TimeoutError:
        throw UpdateStop{Kind::Unreachable, QStringLiteral("timed out")};
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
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
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+][A-Za-z0-9._+-]{0,99}$"));
    return plain.match(tag).hasMatch();
}

ReleaseFetcher::ReleaseFetcher(const ReleaseSource& source, QString repository, Cancellation& cancellation,
                               int stall_timeout_ms)
    : source(source)
    , repository(std::move(repository))
    , cancellation(cancellation)
    , stall_timeout_ms(stall_timeout_ms)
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(stall_timeout_ms);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("quarn-downloader"));
    if (!source.extra_ca.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(source.extra_ca);
        request.setSslConfiguration(tls);
    }
    return request;
}

QNetworkReply* ReleaseFetcher::run(const QNetworkRequest& request, qint64 cap, const Sink& sink,
                                   const Progress& progress)
{
    if (request.url().scheme() != QStringLiteral("https"))
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("not https: ") + request.url().toDisplayString()};

    // The previous call's reply goes now; this one stays readable for the
    // caller until the next call or the fetcher's end.
    qDeleteAll(network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly));
    QNetworkReply* reply = network.get(request);

    QEventLoop loop;
    qint64 received = 0;
    std::optional<UpdateStop> stop;
    const auto stop_with = [&](UpdateStop why) {
        stop = std::move(why);
        reply->abort();
    };
    const QString too_large = QStringLiteral("larger than %1 bytes").arg(cap);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!stop && is_success(status_of(*reply)) && length.isValid() && length.toLongLong() > cap)
            stop_with({Kind::UnexpectedAnswer, too_large});
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        // Only a release file's own bytes count, never an error page's.
        if (stop || !is_success(status_of(*reply)))
            return;
        received += chunk.size();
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
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    if (!cancellation.wait(loop)) {
        reply->abort();
        throw UpdateStop{Kind::Canceled, QString()};
    }
    if (stop)
        throw *stop;
    const int status = status_of(*reply);
    if (reply->error() != QNetworkReply::NoError || status >= 400 || status == 0)
        throw_for(*reply);

    // A body cut short, where the server said how long it would be.
    const qint64 length = announced_length(*reply);
    if (is_success(status) && length >= 0 && length != received)
        throw UpdateStop{Kind::Unreachable, QStringLiteral("%1 of %2 bytes").arg(received).arg(length)};
    return reply;
}

QString ReleaseFetcher::latest_tag()
{
    QNetworkRequest request = request_for(release_url({QStringLiteral("latest")}));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QNetworkReply* reply = run(request, 1024 * 1024, [](const QByteArray&) { return true; }, {});

    const int status = status_of(*reply);
    // Raw, as Qt's parsed LocationHeader drops a relative address.
    const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode);
    if (status < 300 || status >= 400 || !location.isValid() || location.isEmpty())
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("HTTP %1 without a redirect").arg(status)};

    // Only a tag page of the same repository, on the same server, counts.
    const QUrl target = request.url().resolved(location);
    const QUrl tags = release_url({QStringLiteral("tag"), QString()});
    const QString path = target.path(QUrl::FullyDecoded);
    const QString tag = path.mid(tags.path().size());
    if (target.scheme() != tags.scheme() || target.host().compare(tags.host(), Qt::CaseInsensitive) != 0
        || target.port(443) != tags.port(443) || !path.startsWith(tags.path()) || !is_plain_tag(tag))
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("redirect to ") + target.toDisplayString()};
    return tag;
}

void ReleaseFetcher::fetch_into(const QString& tag, const QString& name, qint64 cap, const Sink& sink,
                                const Progress& progress)
{
    if (!is_plain_tag(tag))
        throw UpdateStop{Kind::UnexpectedAnswer, QStringLiteral("tag ") + tag};
    run(request_for(release_url({QStringLiteral("download"), tag, name})), cap, sink, progress);
}

QByteArray ReleaseFetcher::fetch(const QString& tag, const QString& name, qint64 cap)
{
    QByteArray body;
    fetch_into(tag, name, cap, [&](const QByteArray& chunk) {
        body += chunk;
        return true;
    }, {});
    return body;
}

QByteArray ReleaseFetcher::download(const QString& tag, const QString& name, QIODevice& into, qint64 cap,
                                    const Progress& progress)
{
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    fetch_into(tag, name, cap, [&](const QByteArray& chunk) {
        sha256.addData(chunk);
        return into.write(chunk) == chunk.size();
    }, progress);
    return sha256.result().toHex();
}
