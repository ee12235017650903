// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Releases made at test time and served over HTTPS on 127.0.0.1 the way
// GitHub serves them, so the updater can be run for real without the
// internet:
//
//   ReleaseFixture  in a temporary directory: a CA and a certificate for
//                   127.0.0.1 (openssl), two throwaway OpenPGP keys (gpg in
//                   homes of their own), a REAL yt-dlp zipapp built from the
//                   system's yt-dlp with its version set to the tag, and
//                   yt-dlp's release TAG laid out as root/release/TAG/{yt-dlp,
//                   SHA2-256SUMS, SHA2-256SUMS.sig}, signed by key(); on
//                   demand (publish_deno) also denoland/deno's release, as
//                   root/deno-release/TAG/{deno-MACHINE.zip,
//                   deno-MACHINE.zip.sha256sum}, each zip made by python3's
//                   zipfile and holding a stand-in "deno" script;
//   ReleaseServer   serves both with GitHub's paths, and faults on demand.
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
inline const QString default_deno_tag = QStringLiteral("v2.6.0");
inline const QString deno_repository = QStringLiteral("denoland/deno");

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

// One entry of a zip made at test time.
struct ZipEntry {
    enum class Kind { File, Symlink, Directory };
    QString name;    // as it stands in the zip: "deno", "bin/deno", "bin/"
    QByteArray data; // a link's target
    Kind kind = Kind::File;
    int mode = 0755;
};

// Writes a zip of `entries` to `path`, with python3's zipfile, as `zip -r`
// on Linux makes one: Unix modes, a link stored as its target.
bool make_zip(const QString& path, const QList<ZipEntry>& entries);

// A shell script that answers --version as deno `version` does
// ("deno 2.6.0 (stable, release, x86_64-unknown-linux-gnu)", then v8's and
// TypeScript's versions) and fails for anything else.
QByteArray stand_in_deno(const QString& version);

// How deno's release jobs write ZIP.sha256sum: `shasum -a 256` on Linux and
// macOS, PowerShell's `Get-FileHash | Format-List` on Windows.
enum class ChecksumForm { Shasum, PowerShell };
QByteArray deno_checksum_file(const QByteArray& zip, const QString& asset, ChecksumForm form);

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
        // The answer it would be, with a body announced as 64 MiB that comes
        // 2 KiB a second, never faster and never stalling: on "latest" its
        // redirect; on a file, with `status` 302 the redirect to its file
        // server, with 404 (any status from 400) that error, and with none
        // the file server's 200.
        Trickle,
    };
    Kind kind = Kind::None;
    int status = 0;
    QString location = QString();
};

// HTTPS on 127.0.0.1 at a port the system picks, with GitHub's layout:
//   GET /OWNER/NAME/releases/latest           302 to .../releases/tag/TAG
//   GET /OWNER/NAME/releases/tag/TAG          200, a small page
//   GET /OWNER/NAME/releases/download/TAG/F   302 to /release-assets/OWNER/NAME/TAG/F,
//                                             as GitHub sends files to its file servers
//   GET /release-assets/OWNER/NAME/TAG/F      ROOT/TAG/F
// where TAG and ROOT are the repository's own when add_repository() named
// it, else the ones the server was made with. One request per connection. It lives in the event loop of its thread, so
// a test keeps that loop spinning (QTRY_*, QSignalSpy::wait) while a client
// talks to it.
class ReleaseServer : public QObject {
    Q_OBJECT

public:
    ReleaseServer(QString root, QString latest_tag, const QSslConfiguration& tls, QObject* parent = nullptr);

    bool start();
    quint16 port() const { return server.serverPort(); }
    QString base_url() const;

    void set_latest_tag(const QString& tag) { fallback.latest_tag = tag; }
    // "OWNER/NAME" served from a root and with a latest tag of its own.
    void add_repository(const QString& repository, const QString& root, const QString& latest_tag);
    void set_latest_tag(const QString& repository, const QString& tag);
    // `name`: a release file's name, or "latest" (of every repository).
    void set_fault(const QString& name, ServedFault fault) { faults.insert(name, fault); }
    void clear_faults() { faults.clear(); }

    // The paths asked for so far, in order.
    const QStringList& requests() const { return requested; }
    // Trickling answers whose connection the client has not closed yet.
    int trickling() const { return open_trickles; }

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
        bool trickled = false; // `body` repeated 2 KiB a second up to 64 MiB
    };
    struct Repository {
        QString root;
        QString latest_tag;
    };
    void serve(class QSslSocket* socket, const QByteArray& method, const QString& path);
    void send_paced(QSslSocket* socket, const QByteArray& head, const QByteArray& body);
    void send_trickled(QSslSocket* socket, const QByteArray& head, const QByteArray& filler);
    Response answer(const QString& path) const;
    const Repository& repository(const QString& name) const;

    Repository fallback;
    QHash<QString, Repository> repositories;
    QSslServer server;
    QHash<QString, ServedFault> faults;
    QStringList requested;
    int open_trickles = 0;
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

    // denoland/deno's release, as publish_deno() last laid it out.
    QString deno_tag() const { return deno_tag_; }
    // Lays out denoland/deno's release `tag` afresh and makes it the latest:
    // for every machine deno is built for, a zip holding `entries` (none
    // given: just "deno", stand_in_deno() printing the tag's version) and
    // its ZIP.sha256sum, in PowerShell's form for Windows' zip and shasum's
    // for the others; no faults.
    bool publish_deno(const QString& tag = default_deno_tag, const QList<ZipEntry>& entries = {});
    // root/deno-release/TAG/NAME
    QString deno_file(const QString& name) const;
    bool write_deno_file(const QString& name, const QByteArray& bytes) const;
    // ZIP.sha256sum for the zip `asset` as it is now.
    bool write_deno_checksum(const QString& asset, ChecksumForm form) const;
    // The zip for the machine the test runs on (deno_asset_name).
    static QString deno_asset();

    ReleaseServer& server() { return *server_; }
    // The server's address, the CA and key(), for the updater.
    ReleaseSource source() const;

private:
    QTemporaryDir temporary;
    QString root;
    QString tag_;
    QString deno_tag_ = default_deno_tag;
    std::unique_ptr<SigningKey> key_;
    std::unique_ptr<SigningKey> other_key_;
    std::unique_ptr<ReleaseServer> server_;
    bool ok_ = false;
};
