// SPDX-License-Identifier: GPL-3.0-or-later
#include "static_http_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cctype>

namespace {

constexpr qint64 kChunk = 64 * 1024;
// Keep at most this much queued in the socket; bytesWritten refills it.
constexpr qint64 kHighWater = 4 * kChunk;
// A request head bigger than this is not something yt-dlp would send.
constexpr qsizetype kMaxHead = 64 * 1024;
// How often a rate-limited body is topped up.
constexpr int kPaceMs = 10;

QByteArray contentType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"mpd")
        return "application/dash+xml";
    if (suffix == u"mp4" || suffix == u"m4s")
        return "video/mp4";
    if (suffix == u"webm")
        return "video/webm";
    return "application/octet-stream";
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    default: return "Error";
    }
}

// Decodes %XX escapes but keeps a '%' that starts no valid escape as it is,
// like Python's unquote(): yt-dlp sends a URL typed with a bare '%' (e.g.
// ".../100% x.mpd") without escaping it, and such a file should still be found.
QString percentDecoded(const QByteArray& raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(uchar(raw[i + 1]))
            && std::isxdigit(uchar(raw[i + 2]))) {
            out += char(QByteArray::fromHex(raw.mid(i + 1, 2)).at(0));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return QString::fromUtf8(out);
}

// Parses a single "bytes=a-b" / "bytes=a-" / "bytes=-n" range against a file
// of `size` bytes. Returns false when the header is absent or not something
// we honour (multiple ranges, garbage): the caller then serves the whole file,
// which HTTP allows. Sets `unsatisfiable` when the range lies past the end.
bool parseRange(const QByteArray& header, qint64 size, qint64* first, qint64* last,
                bool* unsatisfiable)
{
    *unsatisfiable = false;
    static const QRegularExpression re(QStringLiteral(R"(^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$)"));
    const auto m = re.match(QString::fromLatin1(header));
    if (header.isEmpty() || !m.hasMatch())
        return false;
    const QString a = m.captured(1), b = m.captured(2);
    if (a.isEmpty() && b.isEmpty())
        return false;
    if (a.isEmpty()) { // suffix range: the last n bytes
        const qint64 n = b.toLongLong();
        if (n == 0) {
            *unsatisfiable = true;
            return true;
        }
        *first = qMax<qint64>(0, size - n);
        *last = size - 1;
    } else {
        *first = a.toLongLong();
        *last = b.isEmpty() ? size - 1 : qMin(b.toLongLong(), size - 1);
        if (*first >= size || *last < *first) {
            *unsatisfiable = true;
            return true;
        }
    }
    return true;
}

// How slowly a connection answers: see set_response_delay_ms and
// set_bytes_per_second.
struct Pace {
    int delay_ms = 0;
    qint64 bytes_per_second = 0;
};

// A site that serves only a signed-in visitor: a request without the
// cookie gets 403. Every Cookie header is noted.
struct Gate {
    QByteArray required_cookie; // "name=value"; empty: none needed
    QList<QByteArray>* cookies = nullptr;
};

// One client connection. Parented to its socket so both die together, and
// its timers with it: a late answer to a client that has gone is never sent.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, const QString& root, int* requests, QList<QByteArray>* ranges, Pace pace,
               Gate gate)
        : QObject(socket), m_socket(socket), m_root(root), m_requests(requests), m_ranges(ranges), m_pace(pace),
          m_gate(gate)
    {
        m_pace_timer.setSingleShot(true);
        m_pace_timer.setInterval(kPaceMs);
        connect(&m_pace_timer, &QTimer::timeout, this, [this] { pump(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onReadyRead()
    {
        if (m_answered) { // one request per connection; ignore anything after it
            m_socket->readAll();
            return;
        }
        m_head += m_socket->readAll();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > kMaxHead)
                sendError(400);
            return;
        }
        m_answered = true;
        ++*m_requests;
        const QByteArray head = m_head.left(end);
        if (m_pace.delay_ms > 0)
            QTimer::singleShot(m_pace.delay_ms, this, [this, head] { handle(head); });
        else
            handle(head);
    }

    void handle(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
            return sendError(400);
        const QByteArray method = requestLine[0];
        if (method != "GET" && method != "HEAD")
            return sendError(405);
        m_headOnly = method == "HEAD";

        QByteArray range;
        QByteArray cookie;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            const QByteArray name = colon > 0 ? lines[i].left(colon).trimmed().toLower() : QByteArray();
            if (name == "range")
                range = lines[i].mid(colon + 1).trimmed();
            else if (name == "cookie")
                cookie = lines[i].mid(colon + 1).trimmed();
        }
        if (!range.isEmpty())
            m_ranges->append(range);
        if (!cookie.isEmpty())
            m_gate.cookies->append(cookie);
        if (!m_gate.required_cookie.isEmpty()) {
            bool signed_in = false;
            for (const QByteArray& pair : cookie.split(';'))
                signed_in = signed_in || pair.trimmed() == m_gate.required_cookie;
            if (!signed_in)
                return sendError(403);
        }

        const QString path = resolve(requestLine[1]);
        if (path.isEmpty())
            return sendError(404);
        auto* file = new QFile(path, this);
        if (!file->open(QIODevice::ReadOnly))
            return sendError(404);
        m_file = file;

        const qint64 size = file->size();
        qint64 first = 0, last = size - 1;
        bool unsatisfiable = false;
        const bool ranged = parseRange(range, size, &first, &last, &unsatisfiable);
        if (unsatisfiable) {
            sendHead(416, {{"Content-Range", "bytes */" + QByteArray::number(size)}}, 0,
                     "application/octet-stream");
            return pump(); // nothing left to send: closes the connection
        }

        QList<QPair<QByteArray, QByteArray>> extra;
        if (ranged) {
            extra.append({"Content-Range", "bytes " + QByteArray::number(first) + '-'
                                               + QByteArray::number(last) + '/'
                                               + QByteArray::number(size)});
        }
        m_remaining = last - first + 1;
        sendHead(ranged ? 206 : 200, extra, m_remaining, contentType(path));
        if (m_headOnly) {
            m_remaining = 0;
        } else if (!file->seek(first)) {
            m_socket->abort();
            return;
        }
        pump();
    }

    // Maps a request target onto a file under the root, or "" when it does
    // not name a regular file there. Only origin-form targets ("/a/b") are
    // accepted, and ".." segments are refused outright rather than resolved,
    // so nothing outside the root is ever reachable.
    QString resolve(const QByteArray& target) const
    {
        if (!target.startsWith('/'))
            return {};
        QByteArray rawPath = target;
        const qsizetype cut = rawPath.indexOf('?');
        if (cut >= 0)
            rawPath.truncate(cut);
        const QString path = percentDecoded(rawPath);
        if (path.contains(QChar(0)) || path.contains(u'\\'))
            return {};
        const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
        if (segments.contains(QStringLiteral("..")))
            return {};
        const QString full = QDir::cleanPath(m_root + u'/' + segments.join(u'/'));
        if (!full.startsWith(m_root + u'/'))
            return {};
        return QFileInfo(full).isFile() ? full : QString();
    }

    void sendHead(int status, const QList<QPair<QByteArray, QByteArray>>& extra,
                  qint64 length, const QByteArray& type)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                + "\r\nContent-Type: " + type
                + "\r\nContent-Length: " + QByteArray::number(length)
                + "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
        for (const auto& [name, value] : extra)
            out += name + ": " + value + "\r\n";
        m_socket->write(out + "\r\n");
    }

    void sendError(int status)
    {
        m_answered = true;
        const QByteArray body = QByteArray::number(status) + ' ' + reasonPhrase(status) + '\n';
        sendHead(status, {}, m_headOnly ? 0 : body.size(), "text/plain");
        if (!m_headOnly)
            m_socket->write(body);
        m_socket->disconnectFromHost();
    }

    // Tops the socket's write buffer up from the file, then closes once all
    // of the body has been queued (disconnectFromHost flushes first).
    void pump()
    {
        if (!m_file || m_closing)
            return;
        while (m_remaining > 0 && m_socket->bytesToWrite() < kHighWater) {
            const qint64 allowed = qMin(allowance(), qMin(kChunk, m_remaining));
            if (allowed <= 0) { // ahead of the rate: come back when more is due
                if (!m_pace_timer.isActive())
                    m_pace_timer.start();
                return;
            }
            const QByteArray chunk = m_file->read(allowed);
            if (chunk.isEmpty()) { // file shrank under us: the response can't be completed
                m_socket->abort();
                return;
            }
            m_socket->write(chunk);
            m_remaining -= chunk.size();
            m_sent += chunk.size();
        }
        if (m_remaining == 0) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
    }

    // How many more body bytes the rate allows now.
    qint64 allowance()
    {
        if (m_pace.bytes_per_second <= 0)
            return kChunk;
        if (!m_body_clock.isValid())
            m_body_clock.start();
        return m_body_clock.elapsed() * m_pace.bytes_per_second / 1000 - m_sent;
    }

    QTcpSocket* m_socket;
    QString m_root;
    int* m_requests;
    QList<QByteArray>* m_ranges;
    Pace m_pace;
    Gate m_gate;
    QTimer m_pace_timer;
    QElapsedTimer m_body_clock;
    qint64 m_sent = 0;
    QByteArray m_head;
    QFile* m_file = nullptr;
    qint64 m_remaining = 0;
    bool m_answered = false;
    bool m_headOnly = false;
    bool m_closing = false;
};

} // namespace

StaticHttpServer::StaticHttpServer(const QString& root, QObject* parent)
    : QObject(parent), m_root(QDir::cleanPath(QDir(root).absolutePath()))
{
    connect(&m_server, &QTcpServer::newConnection, this, &StaticHttpServer::onNewConnection);
}

bool StaticHttpServer::start()
{
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 StaticHttpServer::port() const
{
    return m_server.serverPort();
}

QString StaticHttpServer::url(const QString& relative) const
{
    QString path = relative;
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return QStringLiteral("http://127.0.0.1:%1/").arg(port())
            + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

void StaticHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection())
        new Connection(socket, m_root, &m_requests, &m_ranges, Pace{m_delay_ms, m_bytes_per_second},
                       Gate{m_required_cookie, &m_cookies});
}
