#pragma once

// A yt-dlp release, made at test time and served over HTTPS on 127.0.0.1
// the way GitHub serves one, so the updater can be run for real without
// the internet:
//
//   ReleaseFixture  in a temporary directory: a CA and a certificate for
//                   127.0.0.1 (openssl), two throwaway OpenPGP keys (gpg in
//                   homes of their own), a REAL yt-dlp zipapp built from the
//                   system's yt-dlp with its version set to the tag, and
//                   release TAG laid out as root/TAG/{yt-dlp, SHA2-256SUMS,
//                   SHA2-256SUMS.sig}, signed by key();
//   ReleaseServer   serves root/ with GitHub's paths, and faults on demand.
//
// A test hands the updater source() (the server's address, the CA, key()).
// Another program (the window's end-to-end test, a script) runs
// tests/release_server, which prints the same as QUARN_TEST_RELEASE_*
// variables for the test variant of the program.

#include "update/release_source.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

inline const QString default_test_tag = QStringLiteral("2026.12.01");

// A throwaway key in a gnupg home of its own below `directory`.
class SigningKey {
public:
    explicit SigningKey(const QString& directory);
    // Ends the gpg-agent that gpg started for this home.
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    bool ok() const { return !fingerprint_.isEmpty(); }
    QString fingerprint() const { return fingerprint_; }
    // The public key as a binary keyring (`gpg --export`), as gpgv reads it
    // and QUARN_TEST_RELEASE_KEY names it.
    QString keyring_path() const { return home + QStringLiteral("/public-key.gpg"); }
    QByteArray keyring() const;
    // Writes a detached signature of `file` to `signature`.
    bool sign(const QString& file, const QString& signature) const;

private:
    QString home;
    QString fingerprint_;
};

// A real zipapp of the system's yt-dlp whose --version prints `version`
// (`python3 -m zipapp` over a copy of its package), written to `path`. Each
// start of it is noted, as a line of its path and arguments separated by
// tabs, in the file $QUARN_TEST_YTDLP_RUN_LOG names, when that is set.
bool make_ytdlp_zipapp(const QString& path, const QString& version);

// The faults a release file (or "latest", the address that names the tag)
// can be served with.
struct ServedFault {
    enum class Kind {
        None,
        Status,         // `status` with a small HTML page
        Html,           // 200 with an HTML page in place of the file
        Truncated,      // the full Content-Length, half the body, then the connection closes
        Stall,          // the full Content-Length, a part of the body, then nothing while the client waits
        Slow,           // all of it, in twenty parts a fifth of a second apart: a download one can watch
        RedirectToHttp, // to the same file over plain HTTP
        RedirectTo,     // "latest" only: 302 to `location`, as it stands
    };
    Kind kind = Kind::None;
    int status = 0;
    QString location = QString();
};

// HTTPS on 127.0.0.1 at a port the system picks, with GitHub's layout:
//   GET /OWNER/NAME/releases/latest           302 to .../releases/tag/TAG
//   GET /OWNER/NAME/releases/tag/TAG          200, a small page
//   GET /OWNER/NAME/releases/download/TAG/F   302 to /release-assets/TAG/F, as GitHub
//                                             sends files to its file servers
//   GET /release-assets/TAG/F                 root/TAG/F
// One request per connection. It lives in the event loop of its thread, so
// a test keeps that loop spinning (QTRY_*, QSignalSpy::wait) while a client
// talks to it.
class ReleaseServer : public QObject {
    Q_OBJECT

public:
    ReleaseServer(QString root, QString latest_tag, const QSslConfiguration& tls, QObject* parent = nullptr);

    bool start();
    quint16 port() const { return server.serverPort(); }
    QString base_url() const;

    void set_latest_tag(const QString& tag) { latest_tag = tag; }
    // `name`: a release file's name, or "latest".
    void set_fault(const QString& name, ServedFault fault) { faults.insert(name, fault); }
    void clear_faults() { faults.clear(); }

    // The paths asked for so far, in order.
    const QStringList& requests() const { return requested; }

signals:
    void request_received(const QString& path);

private:
    struct Response {
        int status = 404;
        QByteArray body;
        QByteArray headers; // each ending in CRLF
        qsizetype sent = -1; // how much of the body goes out; all when negative
        bool keep_open = false;
        bool paced = false; // the body in parts, on a timer
    };
    void serve(class QSslSocket* socket, const QByteArray& method, const QString& path);
    void send_paced(QSslSocket* socket, const QByteArray& head, const QByteArray& body);
    Response answer(const QString& path) const;

    QString root;
    QString latest_tag;
    QSslServer server;
    QHash<QString, ServedFault> faults;
    QStringList requested;
};

class ReleaseFixture {
public:
    // A few seconds: certificates, keys and the zipapp. `directory` empty:
    // a temporary one, removed with the fixture.
    explicit ReleaseFixture(const QString& tag = default_test_tag, const QString& directory = QString());
    ~ReleaseFixture();

    bool ok() const { return ok_; }
    QString tag() const { return tag_; }
    QString directory() const { return root; }
    const SigningKey& key() const { return *key_; }
    const SigningKey& other_key() const { return *other_key_; }
    QString ca_path() const { return root + QStringLiteral("/tls/ca.pem"); }
    QString zipapp() const { return root + QStringLiteral("/zipapp/yt-dlp"); }

    // Lays out release tag() afresh: the zipapp as "yt-dlp", SHA2-256SUMS
    // listing it, signed by key(); no faults.
    bool publish();
    // root/release/TAG/NAME
    QString file(const QString& name) const;
    bool write_file(const QString& name, const QByteArray& bytes) const;
    // SHA2-256SUMS with a line for each of `names` as they are now.
    bool write_sums(const QStringList& names) const;
    bool sign_sums(const SigningKey& key) const;

    ReleaseServer& server() { return *server_; }
    // The server's address, the CA and key(), for the updater.
    ReleaseSource source() const;

private:
    QTemporaryDir temporary;
    QString root;
    QString tag_;
    std::unique_ptr<SigningKey> key_;
    std::unique_ptr<SigningKey> other_key_;
    std::unique_ptr<ReleaseServer> server_;
    bool ok_ = false;
};
