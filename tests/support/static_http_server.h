#pragma once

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

private:
    void onNewConnection();

    QString m_root;
    QTcpServer m_server;
    int m_requests = 0;
};
