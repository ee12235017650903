// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/release_fixture.h"

#include "update/deno_update.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

namespace {

// Runs a fixture-making command to its end; its complaint goes to qWarning.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // This is also false when the program could not be started at all. After a timeout, the
    // QProcess destructor kills whatever still runs.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // Only the last 2000 bytes of standard error are kept, which is where a tool's final
        // complaint normally stands.
        qWarning().noquote() << program << arguments.join(u' ') << "failed:" << process.errorString()
                             << process.readAllStandardError().right(2000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// Creates the parent directories first and replaces a file that is already there. A short write
// counts as a failure.
bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give empty bytes, so callers cannot tell them apart.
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
    // -nodes leaves the private keys unencrypted, so neither openssl here nor server_tls() needs a
    // passphrase.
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

// Needs the files make_certificates() leaves in the directory. The key is read as an EC key, which
// must stay in step with the kind generated there. VerifyNone means that clients are not asked for
// a certificate of their own.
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

// Entries as `zip -r` on Linux stores them: made on Unix, the file type
// and mode in the upper half of the external attributes.
const char* const zip_script = R"py(
import base64, json, sys, zipfile
out, listing = sys.argv[1], sys.argv[2]
types = {'file': 0o100000, 'symlink': 0o120000, 'directory': 0o040000}
with open(listing) as f:
    entries = json.load(f)
with zipfile.ZipFile(out, 'w') as archive:
    for entry in entries:
        info = zipfile.ZipInfo(entry['name'], date_time=(2025, 11, 12, 0, 0, 0))
        info.create_system = 3
        info.external_attr = (types[entry['kind']] | entry['mode']) << 16
        if entry['kind'] == 'directory':
            info.external_attr |= 0x10
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, base64.b64decode(entry['data']))
)py";

// The first name is special: publish_deno() builds the zip under it and copies the bytes to the
// others.
const QStringList deno_assets{
    QStringLiteral("deno-x86_64-unknown-linux-gnu.zip"), QStringLiteral("deno-aarch64-unknown-linux-gnu.zip"),
    QStringLiteral("deno-x86_64-apple-darwin.zip"),      QStringLiteral("deno-aarch64-apple-darwin.zip"),
    QStringLiteral("deno-x86_64-pc-windows-msvc.zip"),
};

QByteArray page(const QByteArray& title)
{
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title
           + "</h1></body></html>\n";
}

// The length announced for a trickled answer is 67,108,864 bytes. At 2,048 bytes a second that
// takes 32,768 seconds.
constexpr qint64 trickled_length = qint64(64) * 1024 * 1024;
constexpr qsizetype trickled_per_second = 2048;

// A status without a case of its own, such as the 405 for other methods than GET, goes out with
// the text "Status". HTTP clients act on the number.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 301: return "Moved Permanently";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    default: return "Status";
    }
}

} // namespace

// Makes a fresh signing key in a gpg home of its own, exports its public half and reads its
// fingerprint. Any step that fails returns early and leaves the fingerprint empty.
SigningKey::SigningKey(const QString& directory)
    : home(directory)
{
    // The home's own rights, or gpg warns and the agent may refuse it.
    if (!QDir().mkpath(home)
        || !QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return;
    // --homedir and --no-options keep the user's own keyring and settings out of it; batch mode
    // and loopback pinentry keep gpg from opening a prompt that no one would answer.
    const QStringList gpg{"--batch", "--no-options", "--homedir", home, "--pinentry-mode", "loopback",
                          "--passphrase", ""};
    QByteArray listing;
    if (!run(QStringLiteral("gpg"), gpg + QStringList{"--quick-gen-key", "Quarn test release <release@quarn.invalid>",
                                                      "ed25519", "sign", "never"})
        || !run(QStringLiteral("gpg"), gpg + QStringList{"--export", "--output", keyring_path()})
        || !run(QStringLiteral("gpg"), gpg + QStringList{"--with-colons", "--list-keys"}, &listing))
        return;
    // In gpg's colon listing the fingerprint is the tenth field of an "fpr" record. Multiline mode
    // lets ^ match at the start of that record instead of only at the start of the listing. The
    // first match is taken, which is the primary key.
    const QRegularExpressionMatch fpr =
        QRegularExpression(QStringLiteral("^fpr:::::::::([0-9A-F]{40}):"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(listing));
    fingerprint_ = fpr.captured(1);
}

// gpg starts an agent for this home in the background, which would otherwise outlive the object.
SigningKey::~SigningKey()
{
    QProcess::execute(QStringLiteral("gpgconf"), {"--homedir", home, "--kill", "gpg-agent"});
}

QByteArray SigningKey::keyring() const
{
    return read_bytes(keyring_path());
}

// Writes a detached binary signature. --yes lets it replace an earlier one, so a file can be
// signed again after it changed.
bool SigningKey::sign(const QString& file, const QString& signature) const
{
    return run(QStringLiteral("gpg"), {"--batch", "--no-options", "--homedir", home, "--pinentry-mode", "loopback",
                                       "--passphrase", "", "--yes", "--detach-sign", "--output", signature, file});
}

// The script works on a copy of the installed package and sets the version there, so the system's
// yt-dlp stays as it was. The file's existing permissions are kept and the owner's right to
// execute is added.
bool make_ytdlp_zipapp(const QString& path, const QString& version)
{
    // The system's Python, which has the system's yt-dlp to copy.
    return QDir().mkpath(QFileInfo(path).path())
           && run(QStringLiteral("/usr/bin/python3"), {"-c", zipapp_script, path, version})
           && QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// Hands the entries to Python through a temporary JSON file next to the zip. For a symlink, the
// entry's data is the path it points to, as zip files store it.
bool make_zip(const QString& path, const QList<ZipEntry>& entries)
{
    // Indexed by the numeric value of the entry's kind, so the order here must follow that enum,
    // and the words must be keys of `types` in the script.
    static const char* const kinds[] = {"file", "symlink", "directory"};
    QJsonArray listing;
    // JSON holds text only, so the bytes travel as base64. The mode becomes a plain decimal
    // number: 0755 is written as 493, and the script joins it with the file type to 0100755 before
    // shifting it up 16 bits.
    for (const ZipEntry& entry : entries)
        listing.append(QJsonObject{{"name", entry.name},
                                {"data", QString::fromLatin1(entry.data.toBase64())},
                                {"kind", QLatin1String(kinds[int(entry.kind)])},
                                {"mode", entry.mode}});
    const QString listing_path = path + QStringLiteral(".entries.json");
    const bool made = write_bytes(listing_path, QJsonDocument(listing).toJson())
                      && run(QStringLiteral("/usr/bin/python3"), {"-c", zip_script, path, listing_path});
    // The listing goes away whether or not the zip was made.
    QFile::remove(listing_path);
    return made;
}

// A shell script that answers --version as deno does and fails on anything else. The version lands
// inside single quotes, so it must not contain one. With "2.5.6" the first line printed is "deno
// 2.5.6 (stable, release, x86_64-unknown-linux-gnu)", whatever the machine.
QByteArray stand_in_deno(const QString& version)
{
    return "#!/bin/sh\n"
           "if [ \"$1\" = --version ]; then\n"
           "    printf 'deno %s (stable, release, x86_64-unknown-linux-gnu)\\nv8 14.2.231.17-rusty\\n"
           "typescript 5.9.2\\n' '"
           + version.toUtf8()
           + "'\n"
             "    exit 0\n"
             "fi\n"
             "echo \"stand-in deno: no $1 here\" >&2\n"
             "exit 1\n";
}

QByteArray deno_checksum_file(const QByteArray& zip, const QString& asset, ChecksumForm form)
{
    // The hash is taken over the bytes passed in, so it matches the published file only if those
    // are the bytes on disk.
    const QByteArray sha256 = QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex();
    if (form == ChecksumForm::Shasum)
        return sha256 + "  " + asset.toUtf8() + '\n';
    // What deno's Windows job writes (pwsh, UTF-8): a list with the names
    // padded to one width, the hash in upper case, the runner's full path.
    return "\r\nAlgorithm : SHA256\r\nHash      : " + sha256.toUpper()
           + "\r\nPath      : D:\\a\\deno\\deno\\target\\release\\" + asset.toUtf8() + "\r\n\r\n\r\n";
}

// The root and tag given here form the fallback repository, which answers for every name that
// add_repository() was not told about.
ReleaseServer::ReleaseServer(QString root, QString latest_tag, const QSslConfiguration& tls, QObject* parent)
    : QObject(parent)
    , fallback{std::move(root), std::move(latest_tag)}
{
    server.setSslConfiguration(tls);
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* next = server.nextPendingConnection()) {
            auto* socket = static_cast<QSslSocket*>(next);
            socket->setParent(this);
            // Shared between the calls of the slot below, because a request head can arrive over
            // several reads.
            auto head = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, this, [this, socket, head] {
                // The head is cut right after its blank line once complete, so this ending marks a
                // request that has been taken. Later bytes are read only to be dropped.
                if (head->endsWith("\r\n\r\n")) { // one request per connection
                    socket->readAll();
                    return;
                }
                *head += socket->readAll();
                // No blank line yet means the head is incomplete; the next readyRead continues
                // from what has been gathered.
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                head->truncate(end + 4);
                const QList<QByteArray> request_line = head->left(head->indexOf("\r\n")).split(' ');
                // A request line has three parts, as in "GET /path HTTP/1.1". Anything else is
                // hung up on without an answer.
                if (request_line.size() != 3) {
                    socket->disconnectFromHost();
                    return;
                }
                // The query is cut off before decoding, so an encoded question mark (%3F) in the
                // path remains part of it.
                const QByteArray target = request_line[1].split('?').first();
                serve(socket, request_line[0], QUrl::fromPercentEncoding(target));
            });
            // Deleting the socket also deletes the timers that pace or trickle an answer, as they
            // are its children.
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool ReleaseServer::start()
{
    // Port 0 lets the system choose a free one, so base_url() is only meaningful once this has
    // succeeded.
    return server.listen(QHostAddress::LocalHost, 0);
}

void ReleaseServer::add_repository(const QString& repository, const QString& root, const QString& latest_tag)
{
    repositories.insert(repository, Repository{root, latest_tag});
}

void ReleaseServer::set_latest_tag(const QString& repository, const QString& tag)
{
    // A name not added before gets a new entry without a root, so add_repository() comes first.
    repositories[repository].latest_tag = tag;
}

const ReleaseServer::Repository& ReleaseServer::repository(const QString& name) const
{
    // The result refers into the table or to the fallback, so it must not be held across a change
    // to the repositories.
    const auto found = repositories.constFind(name);
    return found == repositories.cend() ? fallback : *found;
}

QString ReleaseServer::base_url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void ReleaseServer::serve(QSslSocket* socket, const QByteArray& method, const QString& path)
{
    // The request is noted and announced before the answer is worked out, so a directly connected
    // slot can still set a fault that applies to this very request.
    requested << path;
    emit request_received(path);
    const Response response = method == "GET" ? answer(path) : Response{405, page("Method Not Allowed"), QByteArray()};
    // Content-Length states the full size even where fewer bytes will be sent, which is how a
    // client can tell that a download was cut short.
    const qint64 length = response.trickled ? trickled_length : response.body.size();
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status)
                            + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n"
                            + response.headers + "Connection: close\r\n\r\n";
    if (response.trickled) {
        send_trickled(socket, head, response.body);
        return;
    }
    if (response.paced) {
        send_paced(socket, head, response.body);
        return;
    }
    // A negative `sent` means the whole body. For a truncated file of 1000 bytes the head promises
    // 1000, 500 are written, and the connection then closes. disconnectFromHost() still delivers
    // what has been queued.
    socket->write(head + response.body.left(response.sent < 0 ? response.body.size() : response.sent));
    if (!response.keep_open)
        socket->disconnectFromHost();
}

// Sends the body in at most 20 parts, one every 200 ms, so a transfer lasts up to about 4 s
// however large the file is.
void ReleaseServer::send_paced(QSslSocket* socket, const QByteArray& head, const QByteArray& body)
{
    constexpr int parts = 20;
    constexpr int interval_ms = 200;
    socket->write(head);
    // The timer goes with the socket, should the client hang up first.
    auto* timer = new QTimer(socket);
    // Rounded up, so that no remainder needs a 21st part: 1005 bytes give parts of 51, nineteen of
    // them and a last one of 36. The minimum of 1 lets an empty body finish on the first tick.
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

// Sends a complete head and then an endless drip. The body serves only as filler to repeat, since
// the announced length is trickled_length and not its size.
void ReleaseServer::send_trickled(QSslSocket* socket, const QByteArray& head, const QByteArray& filler)
{
    socket->write(head);
    ++open_trickles;
    // The count falls when the socket is destroyed, which follows its disconnection, so it shows
    // whether clients have let go of trickled answers.
    connect(socket, &QObject::destroyed, this, [this] { --open_trickles; });
    // Never done before the client gives up: 64 MiB at this pace take nine
    // hours. The timer goes with the socket.
    auto* timer = new QTimer(socket);
    QByteArray second;
    // Repeats the filler until one second's worth is there, then cuts it to exactly 2048 bytes. An
    // empty filler is replaced by "x", or this loop would never end.
    while (second.size() < trickled_per_second)
        second += filler.isEmpty() ? QByteArray("x") : filler;
    second.truncate(trickled_per_second);
    connect(timer, &QTimer::timeout, socket, [socket, second] { socket->write(second); });
    timer->start(1000);
}

// Follows the route of a release download: "latest" redirects to a tag's page, and a download
// address redirects to an asset address, which delivers the file. Faults are looked up under
// "latest" or the asset's name. One asset fault is consulted at both the redirect and the file,
// and its kind decides which of the two misbehaves.
ReleaseServer::Response ReleaseServer::answer(const QString& path) const
{
    static const QRegularExpression latest(QStringLiteral("^/([^/]+/[^/]+)/releases/latest$"));
    static const QRegularExpression tag_page(QStringLiteral("^/[^/]+/[^/]+/releases/tag/[^/]+$"));
    static const QRegularExpression download(QStringLiteral("^/([^/]+/[^/]+)/releases/download/([^/]+)/([^/]+)$"));
    static const QRegularExpression asset(QStringLiteral("^/release-assets/([^/]+/[^/]+)/([^/]+)/([^/]+)$"));
    const QByteArray html = "Content-Type: text/html\r\n";
    const QByteArray binary = "Content-Type: application/octet-stream\r\n";

    QRegularExpressionMatch match;
    if ((match = latest.match(path)).hasMatch()) {
        const ServedFault fault = faults.value(QStringLiteral("latest"));
        if (fault.kind == ServedFault::Kind::Status)
            return Response{fault.status, page(reason(fault.status)), html};
        if (fault.kind == ServedFault::Kind::Html)
            return Response{200, page("Releases"), html};
        if (fault.kind == ServedFault::Kind::RedirectTo)
            return Response{302, QByteArray(), "Location: " + fault.location.toUtf8() + "\r\n"};
        // Swaps the last segment: "/o/r/releases/latest" loses its 6 final characters and becomes
        // "/o/r/releases/tag/v1" when the latest tag is v1.
        const QString tag_path =
            path.chopped(int(qstrlen("latest"))) + QStringLiteral("tag/") + repository(match.captured(1)).latest_tag;
        Response redirect{302, QByteArray(), "Location: " + (base_url() + tag_path).toUtf8() + "\r\n"};
        // The Location header is complete at once and only the body drips, so a client that waits
        // for the end of the redirect's body gets stuck here.
        if (fault.kind == ServedFault::Kind::Trickle) {
            redirect.body = page("Found");
            redirect.headers += html;
            redirect.trickled = true;
        }
        return redirect;
    }
    // Answers for any repository and tag, published or not.
    if (tag_page.match(path).hasMatch())
        return Response{200, page("Release"), html};
    if ((match = download.match(path)).hasMatch()) {
        const ServedFault fault = faults.value(match.captured(3));
        if (fault.kind == ServedFault::Kind::Status)
            return Response{fault.status, page(reason(fault.status)), html};
        const QString asset_path = QStringLiteral("/release-assets/") + match.captured(1) + u'/' + match.captured(2)
                                   + u'/' + match.captured(3);
        const QString to = fault.kind == ServedFault::Kind::RedirectToHttp
                               ? QStringLiteral("http://127.0.0.1:%1").arg(port()) + asset_path
                               : base_url() + asset_path;
        Response redirect{302, QByteArray(), "Location: " + to.toUtf8() + "\r\n"};
        // For a trickle, the fault's status says which answer drips: 302 the redirect itself, 400
        // and above an error page in its place, and 0 the file, with the redirect left prompt.
        if (fault.kind == ServedFault::Kind::Trickle && fault.status >= 400)
            redirect = Response{fault.status, page(reason(fault.status)), html};
        if (fault.kind == ServedFault::Kind::Trickle && (fault.status == 302 || fault.status >= 400)) {
            redirect.body = page(reason(redirect.status));
            redirect.trickled = true;
        }
        return redirect;
    }
    if ((match = asset.match(path)).hasMatch()) {
        // Files lie at root/tag/name and are read on each request, so a test can replace one
        // between two downloads.
        QFile file(repository(match.captured(1)).root + u'/' + match.captured(2) + u'/' + match.captured(3));
        if (!file.open(QIODevice::ReadOnly))
            return Response{404, page("Not Found"), html};
        const QByteArray body = file.readAll();
        switch (faults.value(match.captured(3)).kind) {
        case ServedFault::Kind::Html:
            return Response{200, page("Sign in to GitHub"), html};
        case ServedFault::Kind::Truncated:
            // The fourth value is how much of the body is really sent: half, rounded down, so 500
            // of 1001 bytes.
            return Response{200, body, binary, body.size() / 2};
        case ServedFault::Kind::Slow: {
            Response paced{200, body, binary};
            paced.paced = true;
            return paced;
        }
        case ServedFault::Kind::Trickle: {
            if (faults.value(match.captured(3)).status != 0)
                return Response{200, body, binary}; // the redirect before it trickled
            Response trickled{200, body, binary};
            trickled.trickled = true;
            return trickled;
        }
        // A file of 100,000 bytes stops after 50,000, and one of 1 MiB after 65,536.
        case ServedFault::Kind::Stall:
            // Enough for the client to see progress, then silence on a
            // connection kept open.
            return Response{200, body, binary, qMin<qsizetype>(64 * 1024, body.size() / 2), true};
        // Faults that act on the redirect, such as a status or the switch to plain HTTP, leave the
        // file itself intact.
        default:
            return Response{200, body, binary};
        }
    }
    return Response{404, page("Not Found"), html};
}

// Builds keys, certificates and the zipapp before the server, which needs the certificates. If any
// of them fails, the constructor returns with no server, which is why other methods check
// `server_`. `ok_` is set only after the server listens and the first release is published.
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
    server_->add_repository(deno_repository, root + QStringLiteral("/deno-release"), deno_tag_);
    ok_ = server_->start() && publish();
}

ReleaseFixture::~ReleaseFixture() = default;

// Puts the release back to its good state, dropping whatever a test left there and every fault set
// on the server. The order counts: the sums are taken from the file just written, and the
// signature covers those sums.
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
    // The same tag/name layout under the root that the server looks files up in.
    return root + QStringLiteral("/release/") + tag_ + u'/' + name;
}

bool ReleaseFixture::write_file(const QString& name, const QByteArray& bytes) const
{
    return write_bytes(file(name), bytes);
}

// Hashes what is on disk now, so the named files must be written first. A missing file is hashed
// as empty bytes and not reported. An earlier signature no longer fits if the sums change, until
// sign_sums() runs again.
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

// The key is a parameter so that a test can also sign with a key other than the release's own.
bool ReleaseFixture::sign_sums(const SigningKey& key) const
{
    return key.sign(file(QStringLiteral("SHA2-256SUMS")), file(QStringLiteral("SHA2-256SUMS.sig")));
}

bool ReleaseFixture::publish_deno(const QString& tag, const QList<ZipEntry>& entries)
{
    // Set before anything is written, because deno_file() builds its paths from it.
    deno_tag_ = tag;
    QDir(root + QStringLiteral("/deno-release")).removeRecursively();
    if (server_) {
        server_->clear_faults();
        server_->set_latest_tag(deno_repository, tag);
    }
    const QList<ZipEntry> held =
        entries.isEmpty() ? QList<ZipEntry>{{QStringLiteral("deno"), stand_in_deno(deno_tag_version(tag))}} : entries;
    // One zip under every machine's name: a test only ever fetches its own.
    const QString made = deno_file(deno_assets.first());
    if (!QDir().mkpath(QFileInfo(made).path()) || !make_zip(made, held))
        return false;
    for (const QString& asset : deno_assets) {
        const ChecksumForm form = asset.contains(QStringLiteral("windows")) ? ChecksumForm::PowerShell
                                                                          : ChecksumForm::Shasum;
        // The first asset is the zip just made, so it is not copied onto itself, but it still gets
        // its checksum file.
        if ((asset != deno_assets.first() && !write_deno_file(asset, read_bytes(made)))
            || !write_deno_checksum(asset, form))
            return false;
    }
    return true;
}

QString ReleaseFixture::deno_file(const QString& name) const
{
    return root + QStringLiteral("/deno-release/") + deno_tag_ + u'/' + name;
}

bool ReleaseFixture::write_deno_file(const QString& name, const QByteArray& bytes) const
{
    return write_bytes(deno_file(name), bytes);
}

// Reads the asset back from disk, so it must come after write_deno_file() for the two to agree.
// Replacing an asset without calling this leaves the old checksum in place.
bool ReleaseFixture::write_deno_checksum(const QString& asset, ChecksumForm form) const
{
    return write_deno_file(asset + QStringLiteral(".sha256sum"),
                           deno_checksum_file(read_bytes(deno_file(asset)), asset, form));
}

QString ReleaseFixture::deno_asset()
{
    // Asks for the processor of the machine the test runs on, which can differ from the one it was
    // built for.
    return deno_asset_name(QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture());
}

// Bundles what a client needs to use this server: its address, the CA that signed its certificate,
// and the public key and fingerprint of `key_`. `other_key_` is left out, so its signatures do not
// belong to the key named here. Without a server the URL is empty.
ReleaseSource ReleaseFixture::source() const
{
    return ReleaseSource{QUrl(server_ ? server_->base_url() : QString()), QSslCertificate::fromPath(ca_path()),
                         key_->keyring(), key_->fingerprint()};
}
