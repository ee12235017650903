// SPDX-License-Identifier: GPL-3.0-or-later
// A yt-dlp release, and on demand a deno release, served over HTTPS on
// 127.0.0.1, for a test program or a script that starts the test variant of
// Quarn Downloader against them:
//
//     release_server [--tag TAG] [--deno] [--deno-tag DENO_TAG] [--directory DIR]
//                    [--windows-ytdlp PROGRAM.exe] [--signed-by-other-key]
//                    [--fault NAME=KIND]...
//
// It builds a ReleaseFixture (a CA, a throwaway signing key, a real yt-dlp
// zipapp whose --version prints TAG, its signed checksum list; a few
// seconds), with --deno or --deno-tag also denoland/deno's release DENO_TAG
// (default v2.6.0: a zip for each machine holding a stand-in deno script
// that prints DENO_TAG's version for --version, and its .sha256sum), starts
// With --windows-ytdlp the release also holds yt-dlp's Windows build as
// yt-dlp_win.zip: PROGRAM.exe as yt-dlp.exe (a stand-in, such as the tests'
// fake_ytdlp.exe, which prints the version.txt beside itself for
// --version), version.txt holding TAG, and _internal/ with a file, all
// listed in SHA2-256SUMS. With --signed-by-other-key, SHA2-256SUMS.sig is
// made by a second throwaway key, not the one QUARN_TEST_RELEASE_KEY names.
// It starts the server and prints, one per line, what the program's test
// variant reads:
//
//     QUARN_TEST_RELEASE_URL=https://127.0.0.1:PORT
//     QUARN_TEST_RELEASE_CA=DIR/tls/ca.pem
//     QUARN_TEST_RELEASE_KEY=DIR/keys/release/public-key.gpg
//     QUARN_TEST_RELEASE_TAG=TAG
//     QUARN_TEST_RELEASE_DENO_TAG=DENO_TAG     (with --deno or --deno-tag only)
//     ready
//
// then serves until it is sent SIGTERM or SIGINT, or its standard input, if
// a pipe (QProcess's), closes; then it removes what it made (unless
// --directory named where).
// NAME=KIND serves a file (yt-dlp, SHA2-256SUMS, SHA2-256SUMS.sig,
// deno-x86_64-unknown-linux-gnu.zip, deno-x86_64-unknown-linux-gnu.zip.sha256sum,
// ...) or "latest" (of both repositories) with a fault: 403, 404, 429, html,
// truncated, stall, slow, http, trickle (the answer it would be, its body 2 KiB
// a second), trickle-302 or trickle-404 (a file's redirect or that error,
// trickling). A deno DENO_TAG older than v2.3.0 stands for a
// release that yt-dlp would not take.
// Every request is printed on standard error.
#include "support/release_fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int quit_pipe[2] = {-1, -1};

void on_signal(int)
{
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(quit_pipe[1], &byte, 1);
}

std::optional<ServedFault> fault_named(const QString& kind)
{
    using Kind = ServedFault::Kind;
    bool is_status = false;
    const int status = kind.toInt(&is_status);
    if (is_status)
        return ServedFault{Kind::Status, status};
    if (kind == u"html")
        return ServedFault{Kind::Html};
    if (kind == u"truncated")
        return ServedFault{Kind::Truncated};
    if (kind == u"stall")
        return ServedFault{Kind::Stall};
    if (kind == u"slow")
        return ServedFault{Kind::Slow};
    if (kind == u"http")
        return ServedFault{Kind::RedirectToHttp};
    if (kind == u"trickle")
        return ServedFault{Kind::Trickle};
    // trickle-302, trickle-404: that answer, its body at 2 KiB a second.
    if (kind.startsWith(u"trickle-")) {
        const int trickled_status = kind.mid(8).toInt(&is_status);
        if (is_status)
            return ServedFault{Kind::Trickle, trickled_status};
    }
    return std::nullopt;
}

// yt-dlp_win.zip beside the zipapp, laid out as yt-dlp's own (yt-dlp.exe
// and _internal/ at its top), and the checksum list redone for both.
bool publish_windows_build(const ReleaseFixture& fixture, const QString& program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<ZipEntry> entries{
        {QStringLiteral("yt-dlp.exe"), file.readAll()},
        {QStringLiteral("version.txt"), fixture.tag().toUtf8()},
        {QStringLiteral("_internal/"), {}, ZipEntry::Kind::Directory},
        {QStringLiteral("_internal/base_library.zip"), "stands in for the Python runtime's files\n",
         ZipEntry::Kind::File, 0644},
    };
    const QString zip = QStringLiteral("yt-dlp_win.zip");
    return make_zip(fixture.file(zip), entries) && fixture.write_sums({QStringLiteral("yt-dlp"), zip})
           && fixture.sign_sums(fixture.key());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"tag", "The release's tag, printed by its yt-dlp.", "TAG", default_test_tag});
    options.addOption({"deno", "Also serve denoland/deno's release."});
    options.addOption({"deno-tag", "The deno release's tag (implies --deno).", "DENO_TAG", default_deno_tag});
    options.addOption({"directory", "Where to build the release (kept); a temporary directory if not given.", "DIR"});
    options.addOption({"windows-ytdlp", "Also serve yt-dlp_win.zip, with this program as its yt-dlp.exe.",
                       "PROGRAM.exe"});
    options.addOption({"signed-by-other-key", "Sign SHA2-256SUMS with another key than the one printed."});
    options.addOption({"fault",
                       "Serve NAME with a fault: 403, 404, 429, html, truncated, stall, slow, http, trickle, "
                       "trickle-302, trickle-404.",
                       "NAME=KIND"});
    options.process(app);

    ReleaseFixture fixture(options.value("tag"), options.value("directory"));
    if (!fixture.ok()) {
        std::fprintf(stderr, "release_server: could not make the release\n");
        return 1;
    }
    if (options.isSet("windows-ytdlp") && !publish_windows_build(fixture, options.value("windows-ytdlp"))) {
        std::fprintf(stderr, "release_server: could not make yt-dlp_win.zip\n");
        return 1;
    }
    if (options.isSet("signed-by-other-key") && !fixture.sign_sums(fixture.other_key())) {
        std::fprintf(stderr, "release_server: could not sign with the other key\n");
        return 1;
    }
    const bool deno = options.isSet("deno") || options.isSet("deno-tag");
    if (deno && !fixture.publish_deno(options.value("deno-tag"))) {
        std::fprintf(stderr, "release_server: could not make the deno release\n");
        return 1;
    }
    for (const QString& fault : options.values("fault")) {
        const std::optional<ServedFault> served = fault_named(fault.section(u'=', 1));
        if (!served) {
            std::fprintf(stderr, "release_server: unknown fault %s\n", qPrintable(fault));
            return 2;
        }
        fixture.server().set_fault(fault.section(u'=', 0, 0), *served);
    }

    if (::pipe(quit_pipe) != 0)
        return 1;
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    QSocketNotifier signalled(quit_pipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // A pipe from the program that started us: its end is ours. (A
    // script's background job reads /dev/null, which ends at once.)
    struct stat input_status {};
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(::fstat(STDIN_FILENO, &input_status) == 0 && S_ISFIFO(input_status.st_mode));
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QObject::connect(&fixture.server(), &ReleaseServer::request_received, &app, [](const QString& path) {
        std::fprintf(stderr, "GET %s\n", qPrintable(path));
    });

    const ReleaseSource source = fixture.source();
    std::printf("QUARN_TEST_RELEASE_URL=%s\nQUARN_TEST_RELEASE_CA=%s\nQUARN_TEST_RELEASE_KEY=%s\n"
                "QUARN_TEST_RELEASE_TAG=%s\n",
                qPrintable(source.base.toString()), qPrintable(fixture.ca_path()),
                qPrintable(fixture.key().keyring_path()), qPrintable(fixture.tag()));
    if (deno)
        std::printf("QUARN_TEST_RELEASE_DENO_TAG=%s\n", qPrintable(fixture.deno_tag()));
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
