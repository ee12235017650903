// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

// A tiny HTTP/1.1 file server for end-to-end tests: it lets the real yt-dlp
// fetch fixture media from 127.0.0.1 instead of the internet. It lives in the
// event loop of the thread that owns it, so a test must keep that loop
// spinning (QTRY_*, QSignalSpy::wait) while yt-dlp talks to it, never block
// in QProcess::waitForFinished().
//
// GET and HEAD, one single-range "Range: bytes=" per request (yt-dlp resumes
// and probes with them), 404 for anything missing or outside the root, and
// one response per connection. Files are streamed in chunks as the socket
// drains, so serving a 200 MB file costs a few hundred KB of memory.
//
// It can also play a slow site: answer every request late, and send bodies
// no faster than a given rate. Both wait on timers of the connection, never
// by blocking, so other connections are served meanwhile.
class StaticHttpServer : public QObject {
    Q_OBJECT
public:
    explicit StaticHttpServer(const QString& root, QObject* parent = nullptr);

    // Listens on 127.0.0.1 at a free port picked by the system.
    bool start();
    quint16 port() const;

    // "http://127.0.0.1:PORT/relative", with the path percent-encoded so
    // names holding spaces or '%' reach the server intact.
    QString url(const QString& relative) const;

    // Requests answered so far, for tests that check what the client asked.
    int requestCount() const { return m_requests; }

    // Every "Range:" header received so far, in order ("bytes=1024-").
    const QList<QByteArray>& range_headers() const { return m_ranges; }

    // Each request is answered this long after it has arrived (0: at once).
    // Applies to connections accepted from now on.
    void set_response_delay_ms(int delay_ms) { m_delay_ms = delay_ms; }

    // Each response body is sent at no more than this many bytes a second
    // (0: as fast as the socket takes it). Applies to connections accepted
    // from now on.
    void set_bytes_per_second(qint64 rate) { m_bytes_per_second = rate; }

    // Serves only requests that carry this cookie ("name=value"), as a site
    // that wants a signed-in visitor; 403 to the others. Applies to
    // connections accepted from now on.
    void set_required_cookie(const QByteArray& name_value) { m_required_cookie = name_value; }
    // Every "Cookie:" header received so far, in order.
    const QList<QByteArray>& cookie_headers() const { return m_cookies; }

private:
    void onNewConnection();

    QString m_root;
    QTcpServer m_server;
    int m_requests = 0;
    QList<QByteArray> m_ranges;
    int m_delay_ms = 0;
    qint64 m_bytes_per_second = 0;
    QByteArray m_required_cookie;
    QList<QByteArray> m_cookies;
};
