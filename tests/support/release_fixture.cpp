#include "support/release_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Runs a fixture-making command to its end; its complaint goes to qWarning.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(u' ') << "failed:" << process.errorString()
                             << process.readAllStandardError().right(2000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A CA, and a certificate for 127.0.0.1 signed by it, in `directory`.
bool make_certificates(const QString& directory)
{
    const QString openssl = QStringLiteral("openssl");
    const auto at = [&](const char* name) { return directory + u'/' + QLatin1String(name); };
    const QStringList ec_key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    return QDir().mkpath(directory)
           && run(openssl, QStringList{"req", "-x509"} + ec_key
                               + QStringList{"-keyout", at("ca.key"), "-out", at("ca.pem"), "-days", "2", "-subj",
                                             "/CN=Quarn Downloader test CA", "-addext",
                                             "basicConstraints=critical,CA:TRUE", "-addext",
                                             "keyUsage=critical,keyCertSign,cRLSign"})
           && run(openssl, QStringList{"req"} + ec_key
                               + QStringList{"-keyout", at("server.key"), "-out", at("server.csr"), "-subj",
                                             "/CN=127.0.0.1"})
           && write_bytes(at("server.ext"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                            "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
           && run(openssl, {"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                            "-CAcreateserial", "-out", at("server.pem"), "-days", "2", "-extfile", at("server.ext")});
}

QSslConfiguration server_tls(const QString& directory)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(read_bytes(directory + QStringLiteral("/server.pem"))));
    tls.setPrivateKey(QSslKey(read_bytes(directory + QStringLiteral("/server.key")), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// The zipapp's __main__ first notes each start (its path and arguments, one
// line, tab-separated) in the file QUARN_TEST_YTDLP_RUN_LOG names, if set:
// the witness a test has that this copy, and no other yt-dlp, ran. Without
// the variable it is yt-dlp's own __main__.
const char* const zipapp_script = R"py(
import os, re, shutil, sys, tempfile, zipapp
import yt_dlp
out, version = sys.argv[1], sys.argv[2]
main = '''import os, sys
if os.environ.get('QUARN_TEST_YTDLP_RUN_LOG'):
    with open(os.environ['QUARN_TEST_YTDLP_RUN_LOG'], 'a') as log:
        log.write('\\t'.join(sys.argv) + '\\n')
import yt_dlp
yt_dlp.main()
'''
with tempfile.TemporaryDirectory() as work:
    shutil.copytree(os.path.dirname(yt_dlp.__file__), os.path.join(work, 'yt_dlp'),
                    ignore=shutil.ignore_patterns('__pycache__'))
    path = os.path.join(work, 'yt_dlp', 'version.py')
    with open(path) as f:
        text, count = re.subn(r'^__version__ = .*$', '__version__ = %r' % version, f.read(), flags=re.M)
    if count != 1:
        sys.exit('no __version__ line in ' + path)
    with open(path, 'w') as f:
        f.write(text)
    with open(os.path.join(work, '__main__.py'), 'w') as f:
        f.write(main)
    zipapp.create_archive(work, out, interpreter='/usr/bin/env python3', compressed=True)
)py";

QByteArray page(const QByteArray& title)
{
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title
           + "</h1></body></html>\n";
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    default: return "Status";
    }
}

} // namespace

SigningKey::SigningKey(const QString& directory)
    : home(directory)
{
    // The home's own rights, or gpg warns and the agent may refuse it.
    if (!QDir().mkpath(home)
        || !QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return;
    const QStringList gpg{"--batch", "--no-options", "--homedir", home, "--pinentry-mode", "loopback",
                          "--passphrase", ""};
    QByteArray listing;
    if (!run(QStringLiteral("gpg"), gpg + QStringList{"--quick-gen-key", "Quarn test release <release@quarn.invalid>",
                                                      "ed25519", "sign", "never"})
        || !run(QStringLiteral("gpg"), gpg + QStringList{"--export", "--output", keyring_path()})
        || !run(QStringLiteral("gpg"), gpg + QStringList{"--with-colons", "--list-keys"}, &listing))
        return;
    const QRegularExpressionMatch fpr =
        QRegularExpression(QStringLiteral("^fpr:::::::::([0-9A-F]{40}):"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(listing));
    fingerprint_ = fpr.captured(1);
}

SigningKey::~SigningKey()
{
    QProcess::execute(QStringLiteral("gpgconf"), {"--homedir", home, "--kill", "gpg-agent"});
}

QByteArray SigningKey::keyring() const
{
    return read_bytes(keyring_path());
}

bool SigningKey::sign(const QString& file, const QString& signature) const
{
    return run(QStringLiteral("gpg"), {"--batch", "--no-options", "--homedir", home, "--pinentry-mode", "loopback",
                                       "--passphrase", "", "--yes", "--detach-sign", "--output", signature, file});
}

bool make_ytdlp_zipapp(const QString& path, const QString& version)
{
    // The system's Python, which has the system's yt-dlp to copy.
    return QDir().mkpath(QFileInfo(path).path())
           && run(QStringLiteral("/usr/bin/python3"), {"-c", zipapp_script, path, version})
           && QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

ReleaseServer::ReleaseServer(QString root, QString latest_tag, const QSslConfiguration& tls, QObject* parent)
    : QObject(parent)
    , root(std::move(root))
    , latest_tag(std::move(latest_tag))
{
    server.setSslConfiguration(tls);
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* next = server.nextPendingConnection()) {
            auto* socket = static_cast<QSslSocket*>(next);
            socket->setParent(this);
            auto head = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, this, [this, socket, head] {
                if (head->endsWith("\r\n\r\n")) { // one request per connection
                    socket->readAll();
                    return;
                }
                *head += socket->readAll();
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                head->truncate(end + 4);
                const QList<QByteArray> request_line = head->left(head->indexOf("\r\n")).split(' ');
                if (request_line.size() != 3) {
                    socket->disconnectFromHost();
                    return;
                }
                const QByteArray target = request_line[1].split('?').first();
                serve(socket, request_line[0], QUrl::fromPercentEncoding(target));
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool ReleaseServer::start()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

QString ReleaseServer::base_url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void ReleaseServer::serve(QSslSocket* socket, const QByteArray& method, const QString& path)
{
    requested << path;
    emit request_received(path);
    const Response response = method == "GET" ? answer(path) : Response{405, page("Method Not Allowed"), QByteArray()};
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status)
                            + "\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n"
                            + response.headers + "Connection: close\r\n\r\n";
    if (response.paced) {
        send_paced(socket, head, response.body);
        return;
    }
    socket->write(head + response.body.left(response.sent < 0 ? response.body.size() : response.sent));
    if (!response.keep_open)
        socket->disconnectFromHost();
}

void ReleaseServer::send_paced(QSslSocket* socket, const QByteArray& head, const QByteArray& body)
{
    constexpr int parts = 20;
    constexpr int interval_ms = 200;
    socket->write(head);
    // The timer goes with the socket, should the client hang up first.
    auto* timer = new QTimer(socket);
    const qsizetype part = qMax<qsizetype>(1, (body.size() + parts - 1) / parts);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, part, sent] {
        socket->write(body.mid(*sent, part));
        *sent += part;
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(interval_ms);
}

ReleaseServer::Response ReleaseServer::answer(const QString& path) const
{
    static const QRegularExpression latest(QStringLiteral("^/[^/]+/[^/]+/releases/latest$"));
    static const QRegularExpression tag_page(QStringLiteral("^/[^/]+/[^/]+/releases/tag/[^/]+$"));
    static const QRegularExpression download(QStringLiteral("^/[^/]+/[^/]+/releases/download/([^/]+)/([^/]+)$"));
    static const QRegularExpression asset(QStringLiteral("^/release-assets/([^/]+)/([^/]+)$"));
    const QByteArray html = "Content-Type: text/html\r\n";
    const QByteArray binary = "Content-Type: application/octet-stream\r\n";

    QRegularExpressionMatch match;
    if (latest.match(path).hasMatch()) {
        const ServedFault fault = faults.value(QStringLiteral("latest"));
        if (fault.kind == ServedFault::Kind::Status)
            return Response{fault.status, page(reason(fault.status)), html};
        if (fault.kind == ServedFault::Kind::Html)
            return Response{200, page("Releases"), html};
        if (fault.kind == ServedFault::Kind::RedirectTo)
            return Response{302, QByteArray(), "Location: " + fault.location.toUtf8() + "\r\n"};
        const QString tag_path = path.chopped(int(qstrlen("latest"))) + QStringLiteral("tag/") + latest_tag;
        return Response{302, QByteArray(), "Location: " + (base_url() + tag_path).toUtf8() + "\r\n"};
    }
    if (tag_page.match(path).hasMatch())
        return Response{200, page("Release"), html};
    if ((match = download.match(path)).hasMatch()) {
        const ServedFault fault = faults.value(match.captured(2));
        if (fault.kind == ServedFault::Kind::Status)
            return Response{fault.status, page(reason(fault.status)), html};
        const QString asset_path = QStringLiteral("/release-assets/") + match.captured(1) + u'/' + match.captured(2);
        const QString to = fault.kind == ServedFault::Kind::RedirectToHttp
                               ? QStringLiteral("http://127.0.0.1:%1").arg(port()) + asset_path
                               : base_url() + asset_path;
        return Response{302, QByteArray(), "Location: " + to.toUtf8() + "\r\n"};
    }
    if ((match = asset.match(path)).hasMatch()) {
        QFile file(root + u'/' + match.captured(1) + u'/' + match.captured(2));
        if (!file.open(QIODevice::ReadOnly))
            return Response{404, page("Not Found"), html};
        const QByteArray body = file.readAll();
        switch (faults.value(match.captured(2)).kind) {
        case ServedFault::Kind::Html:
            return Response{200, page("Sign in to GitHub"), html};
        case ServedFault::Kind::Truncated:
            return Response{200, body, binary, body.size() / 2};
        case ServedFault::Kind::Slow: {
            Response paced{200, body, binary};
            paced.paced = true;
            return paced;
        }
        case ServedFault::Kind::Stall:
            // Enough for the client to see progress, then silence on a
            // connection kept open.
            return Response{200, body, binary, qMin<qsizetype>(64 * 1024, body.size() / 2), true};
        default:
            return Response{200, body, binary};
        }
    }
    return Response{404, page("Not Found"), html};
}

ReleaseFixture::ReleaseFixture(const QString& tag, const QString& directory)
    : root(directory.isEmpty() ? temporary.path() : directory)
    , tag_(tag)
{
    key_ = std::make_unique<SigningKey>(root + QStringLiteral("/keys/release"));
    other_key_ = std::make_unique<SigningKey>(root + QStringLiteral("/keys/other"));
    if (!key_->ok() || !other_key_->ok() || !make_certificates(root + QStringLiteral("/tls"))
        || !make_ytdlp_zipapp(zipapp(), tag_))
        return;
    server_ = std::make_unique<ReleaseServer>(root + QStringLiteral("/release"), tag_,
                                              server_tls(root + QStringLiteral("/tls")));
    ok_ = server_->start() && publish();
}

ReleaseFixture::~ReleaseFixture() = default;

bool ReleaseFixture::publish()
{
    QDir(root + QStringLiteral("/release")).removeRecursively();
    if (server_)
        server_->clear_faults();
    return write_file(QStringLiteral("yt-dlp"), read_bytes(zipapp())) && write_sums({QStringLiteral("yt-dlp")})
           && sign_sums(key());
}

QString ReleaseFixture::file(const QString& name) const
{
    return root + QStringLiteral("/release/") + tag_ + u'/' + name;
}

bool ReleaseFixture::write_file(const QString& name, const QByteArray& bytes) const
{
    return write_bytes(file(name), bytes);
}

bool ReleaseFixture::write_sums(const QStringList& names) const
{
    // As the release has it: a line per file, and more files than ours.
    QByteArray sums = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef  yt-dlp.exe\n";
    for (const QString& name : names) {
        const QByteArray bytes = read_bytes(file(name));
        sums += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8() + '\n';
    }
    return write_file(QStringLiteral("SHA2-256SUMS"), sums);
}

bool ReleaseFixture::sign_sums(const SigningKey& key) const
{
    return key.sign(file(QStringLiteral("SHA2-256SUMS")), file(QStringLiteral("SHA2-256SUMS.sig")));
}

ReleaseSource ReleaseFixture::source() const
{
    return ReleaseSource{QUrl(server_ ? server_->base_url() : QString()), QSslCertificate::fromPath(ca_path()),
                         key_->keyring(), key_->fingerprint()};
}
