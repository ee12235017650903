// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for yt-dlp in the job tests. What it does is chosen by the
// address it is given, "fake://MODE/ARGUMENT": the last argument of the
// filename query (--dump-json), and the "webpage_url" of the JSON file the
// download run is given with --load-info-json (or its last argument):
//
//   name/TITLE    the query prints JSON naming TITLE; the download prints
//                 marker and progress lines, creates the output file and
//                 succeeds
//   encoded/TITLE as name/, with TITLE's %XX escapes read as the bytes of
//                 its UTF-8: a title outside ASCII from an ASCII address
//   fail-query    the query fails with an error text
//   fail-query-long/N  the query fails with N lines of warnings and errors
//   wait-query    the query writes its process id to "query-pid.txt" and
//                 waits for a file "release" in its directory
//   no-info-json  as name/, but the download run refuses --load-info-json
//                 the way a yt-dlp too old for it does
//   error-lines/N the download prints N "ERROR:" lines and fails
//   cr-progress   the download separates its lines by CR alone
//   bad-bytes     the download prints a byte that is not UTF-8
//   exit-nonzero  the download fails with exit status 3
//   hang          the download starts a child of its own, writes both
//                 process ids to "pids.txt" and sleeps until killed
//   term-chatter  like hang, but answers SIGTERM with one more marker line
//                 (on Windows, where nothing is told before the end, as hang)
//   leave-child   the download starts a child of its own, writes both
//                 process ids to "pids.txt" and succeeds, the child left
//                 sleeping
//   flood/N       the download prints N progress lines separated by CR
//   js-warning/KIND  the query and the download each print yt-dlp's warning
//                 about YouTube's JavaScript challenges, then "ERROR: ...
//                 Requested format is not available..." and fail. KIND:
//                 no-runtime, signature, n-challenge, solver-skipped or
//                 only-images
//   fail/RUN-SHAPE[-js]  the run named (query or download) fails with a reason
//                 of SHAPE: word (one word), long (one long ERROR line),
//                 lines (59 warnings, then the ERROR line) or huge (a warning,
//                 then an ERROR line of 2 MB); with -js, after yt-dlp's
//                 warning that YouTube's signature was not solved. The other
//                 run succeeds.
//   signin/REQUEST[+TROUBLE]  without --cookies-from-browser or --cookies,
//                 the query fails with yt-dlp's request for a sign-in: bot,
//                 bot-curly, age or members. With one, it fails with the
//                 error of TROUBLE (locked, dpapi, secretstorage, nofirefox,
//                 notnetscape), or without TROUBLE succeeds as name/ does,
//                 and a download given --cookies writes into that file, as
//                 yt-dlp writes its cookie jar back
//   slow-write/TITLE  as name/, but the download writes "OUTPUT.part" a line
//                 at a time, 200 lines of its own process id, until a file
//                 "release" appears in its directory, then renames it to
//                 OUTPUT; it writes its process id to "writer-pids.txt"
//                 first; like yt-dlp, it fails when nobody reads its output
//                 any more
//   long-line/N   the download prints one "[download] " line with N bytes
//                 of HTML error pages (with inline images) after the marker,
//                 then a progress line, creates the output file and succeeds
//
// An address "https://www.youtube.com/watch?v=fake:MODE/ARGUMENT" stands for
// fake://MODE/ARGUMENT on YouTube. A run given --cookies notes the mode of
// that file in "cookies-mode.txt", beside its other files.
//
// Its files are kept in the folder it was started from by path (argv[0]'s
// folder, a link not followed: for the program, the resource folder or its
// own tools folder), never in its working folder, which the program chooses
// apart from both. Every run writes its arguments, one per line, to
// "query-args.txt" (a run with --dump-json anywhere) or "download-args.txt",
// and its working folder and PATH, a line each, to "run-environment.txt"
// (not a --version run);
// a download run from a JSON file also copies the file to
// "loaded-info.json". "--version" prints the content of "version.txt", or
// fails without it. "query-pid.txt", "pids.txt" and "release" (above) are
// there too.

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

// The argument that makes a run on Windows the sleeping child of another.
const std::string sleeping_child = "--fake-sleeping-child";

// The folder argv[0] names, with its separator: where every file of ours is.
std::string here;

std::string at_home(const std::string& name)
{
    return here + name;
}

// A path from UTF-8 text, which every path here is.
std::filesystem::path utf8_path(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Binary, so that a line ends with '\n' alone on Windows too.
std::ofstream write_to(const std::string& path, std::ios::openmode mode = std::ios::trunc)
{
    return std::ofstream(utf8_path(path), std::ios::out | std::ios::binary | mode);
}

std::string utf8_text(const std::u8string& text)
{
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
std::string utf8_text(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
    return converted;
}
#endif

// Our arguments, argv[0] first, in UTF-8.
std::vector<std::string> command_line(int argc, char* argv[])
{
#ifdef _WIN32
    // argv is in the ANSI code page, which has no room for most titles.
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i)
        arguments.push_back(utf8_text(wide[i]));
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

unsigned long own_process_id()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

std::string environment_path()
{
#ifdef _WIN32
    const wchar_t* path = _wgetenv(L"PATH");
    return path ? utf8_text(path) : std::string();
#else
    const char* path = std::getenv("PATH");
    return path ? path : "";
#endif
}

void record_arguments(const std::vector<std::string>& arguments, const char* file_name)
{
    std::ofstream out = write_to(at_home(file_name));
    for (const std::string& argument : arguments)
        out << argument << '\n';
}

std::string option_value(const std::vector<std::string>& arguments, const std::string& option)
{
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option)
            return arguments[i + 1];
    }
    return {};
}

// The output path as yt-dlp would write it: "%%" stands for "%".
std::string unescape_template(const std::string& path)
{
    // "%%" is a "%"; the always-empty field that follows a "$" is nothing.
    static const std::string empty_field = "%(id&|)s";
    std::string plain;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.compare(i, empty_field.size(), empty_field) == 0) {
            i += empty_field.size() - 1;
            continue;
        }
        plain += path[i];
        if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == '%')
            ++i;
    }
    return plain;
}

std::string json_escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The value of "key" in a JSON text that json_escaped wrote.
std::string json_value(const std::string& json, const std::string& key)
{
    const std::string opening = "\"" + key + "\": \"";
    std::size_t at = json.find(opening);
    if (at == std::string::npos)
        return {};
    std::string value;
    for (at += opening.size(); at < json.size() && json[at] != '"'; ++at) {
        if (json[at] == '\\')
            ++at;
        value += json[at];
    }
    return value;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(utf8_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void sleep_forever()
{
    for (;;) {
#ifdef _WIN32
        Sleep(INFINITE);
#else
        pause();
#endif
    }
}

// As yt-dlp, a Python program, fails when nobody reads its output any more:
// Python ignores SIGPIPE (see main()), the write raises, and yt-dlp ends
// with an error and status 1.
void say(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fputs("ERROR: unable to download video data: [Errno 32] Broken pipe\n", stderr);
        std::exit(1);
    }
}

#ifndef _WIN32
extern "C" void chatter_and_exit(int)
{
    const char line[] = "[download] still writing after the cancel\n";
    (void)!write(STDOUT_FILENO, line, sizeof line - 1);
    _exit(1);
}
#endif

// A child of ours that sleeps until killed, as an ffmpeg yt-dlp started
// would work on; its process id, 0 when it could not be started.
unsigned long start_sleeping_child()
{
#ifdef _WIN32
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    std::wstring arguments = L"\"" + self + L"\" " + std::wstring(sleeping_child.begin(), sleeping_child.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // Our handles go with it, as a forked child shares our output.
    if (!CreateProcessW(self.c_str(), arguments.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child))
        return 0;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return child.dwProcessId;
#else
    const pid_t child = fork();
    if (child == 0)
        sleep_forever();
    return static_cast<unsigned long>(child);
#endif
}

int start_child_and_hang(bool chatter)
{
    const unsigned long child = start_sleeping_child();
#ifdef _WIN32
    (void)chatter; // the end comes without a word
#else
    if (chatter)
        std::signal(SIGTERM, chatter_and_exit);
#endif
    write_to(at_home("pids.txt")) << own_process_id() << '\n' << child << '\n';
    say("[download]   5.0% of ~10.00MiB at 1.00MiB/s ETA 00:09\n");
    sleep_forever();
    return 0;
}

// What yt-dlp says when YouTube's challenges go unsolved, in the words of
// the releases since 2025.11.12.
int js_warning(const std::string& kind)
{
    const std::string see = " For more details, refer to  https://github.com/yt-dlp/yt-dlp/wiki/EJS\n";
    const std::string missing = ": Some formats may be missing. Ensure you have a supported JavaScript runtime and "
                                "challenge solver script distribution installed. Review any warnings presented "
                                "before this message.";
    std::string warning;
    if (kind == "no-runtime")
        warning = "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by "
                  "default; to use another runtime add --js-runtimes RUNTIME[:PATH] to your command/config. "
                  "YouTube extraction without a JS runtime has been deprecated, and some formats may be missing. "
                  "See  https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on installing one\n";
    else if (kind == "signature")
        warning = "WARNING: [youtube] xyz: Signature solving failed" + missing + see;
    else if (kind == "n-challenge")
        warning = "WARNING: [youtube] xyz: n challenge solving failed" + missing + see;
    else if (kind == "solver-skipped")
        warning = "WARNING: [youtube] [jsc:deno] Remote component challenge solver script (deno) was skipped. It "
                  "may be required to solve JS challenges. You can enable the download with --remote-components "
                  "ejs:github  (recommended)." + see;
    else if (kind == "only-images")
        warning = "WARNING: Only images are available for download. use --list-formats to see them\n";
    else
        return 2;
    std::fputs(warning.c_str(), stderr);
    std::fputs("ERROR: [youtube] xyz: Requested format is not available. Use --list-formats for a list of "
               "available formats\n", stderr);
    return 1;
}

// The reason of fail/SHAPE, as the tool prints it: what the status line must
// keep in sight is its ERROR line.
std::string failure_reason(const std::string& shape, bool javascript)
{
    std::string text;
    if (javascript)
        text += "WARNING: [youtube] xyz: Signature solving failed: Some formats may be missing. Ensure you have a "
                "supported JavaScript runtime and challenge solver script distribution installed.\n";
    if (shape == "word")
        return text + "ERROR: Forbidden\n";
    if (shape == "long")
        return text + "ERROR: [generic] Unable to download webpage: HTTP Error 403: Forbidden (caused by "
                      "<HTTPError 403: Forbidden>); please report this issue on  https://github.com/yt-dlp/yt-dlp/"
                      "issues?q= , filling out the appropriate issue template. Confirm you are on the latest "
                      "version using  yt-dlp -U\n";
    if (shape == "lines") {
        for (int i = 1; i < 60; ++i)
            text += "WARNING: [generic] retry " + std::to_string(i) + " of 60: HTTP Error 503: Service Unavailable\n";
        return text + "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found\n";
    }
    text += "WARNING: [generic] Falling back on generic information extractor\n"
            "ERROR: [generic] Unable to download webpage: HTTP Error 503: ";
    while (text.size() < 2'000'000)
        text += "<html><body><h1>Service Unavailable</h1><p>The server is busy.</p></body></html> ";
    return text + "\n";
}

int fail(bool is_query, const std::string& argument)
{
    const std::size_t dash = argument.find('-');
    const std::string run = argument.substr(0, dash);
    std::string shape = dash == std::string::npos ? std::string() : argument.substr(dash + 1);
    const bool javascript = shape.size() > 3 && shape.compare(shape.size() - 3, 3, "-js") == 0;
    if (javascript)
        shape.resize(shape.size() - 3);
    if (is_query != (run == "query"))
        return -1; // this run succeeds
    const std::string reason = failure_reason(shape, javascript);
    std::fwrite(reason.data(), 1, reason.size(), is_query ? stderr : stdout);
    std::fflush(is_query ? stderr : stdout);
    return 1;
}

// What yt-dlp says when a site wants a sign-in, or when reading the cookies
// went wrong, in the words of its releases.
int sign_in(const std::vector<std::string>& arguments, const std::string& argument, bool is_query)
{
    const bool signed_in = !option_value(arguments, "--cookies-from-browser").empty()
                           || !option_value(arguments, "--cookies").empty();
    const std::size_t plus = argument.find('+');
    const std::string request = argument.substr(0, plus);
    const std::string trouble = plus == std::string::npos ? std::string() : argument.substr(plus + 1);
    if (!signed_in) {
        if (!is_query)
            return -1;
        const std::string see = " Use --cookies-from-browser or --cookies for the authentication. See  "
                                "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for "
                                "how to manually pass cookies.\n";
        if (request == "bot")
            std::fputs(("ERROR: [youtube] abc: Sign in to confirm you're not a bot." + see).c_str(), stderr);
        else if (request == "bot-curly")
            std::fputs(("ERROR: [youtube] abc: Sign in to confirm you\u2019re not a bot." + see).c_str(), stderr);
        else if (request == "age")
            std::fputs(("ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for "
                        "some users." + see).c_str(),
                       stderr);
        else
            std::fputs(("ERROR: [youtube] abc: Join this channel to get access to members-only content like this "
                        "video, and other exclusive perks." + see).c_str(),
                       stderr);
        return 1;
    }
    const std::string cookies_file = option_value(arguments, "--cookies");
    std::string error;
    if (trouble == "locked")
        error = "ERROR: Could not copy Chrome cookie database. See  https://github.com/yt-dlp/yt-dlp/issues/7271  "
                "for more info\n";
    else if (trouble == "dpapi")
        error = "ERROR: Failed to decrypt with DPAPI. See  https://github.com/yt-dlp/yt-dlp/issues/10927  for "
                "more info\n";
    else if (trouble == "secretstorage")
        error = "WARNING: secretstorage not available No module named 'secretstorage'\nERROR: [youtube] abc: "
                "Sign in to confirm you're not a bot. Use --cookies-from-browser or --cookies for the "
                "authentication.\n";
    else if (trouble == "nofirefox")
        error = "ERROR: could not find firefox cookies database in /home/u/.mozilla/firefox\n";
    else if (trouble == "stillasks")
        error = "ERROR: [youtube] abc: Sign in to confirm you're not a bot. Use --cookies-from-browser or --cookies "
                "for the authentication.\n";
    else if (trouble == "notnetscape")
        error = "ERROR: '" + cookies_file + "' does not look like a Netscape format cookies file\n";
    if (!error.empty()) {
        if (is_query)
            std::fputs(error.c_str(), stderr);
        else
            say(error);
        return 1;
    }
    if (!cookies_file.empty()) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(utf8_path(cookies_file), error);
        if (!error && std::filesystem::exists(status))
            write_to(at_home("cookies-mode.txt")) << std::oct << (unsigned(status.permissions()) & 07777) << '\n';
        if (!is_query)
            write_to(cookies_file, std::ios::app) << "127.0.0.1\tFALSE\t/\tFALSE\t0\twritten\tback\n";
    }
    return -1; // as name/ does
}

std::string percent_decoded(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

int query(const std::string& mode, const std::string& argument)
{
    if (mode == "fail-query") {
        std::fputs("WARNING: something odd\nERROR: [generic] Unable to download webpage: refused\n\n", stderr);
        return 1;
    }
    if (mode == "fail-query-long") {
        const long count = std::strtol(argument.c_str(), nullptr, 10);
        for (long i = 1; i < count; ++i)
            std::fprintf(stderr, "WARNING: [generic] retry %ld of %ld: HTTP Error 503: Service Unavailable\n", i, count);
        std::fputs("ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found\n", stderr);
        return 1;
    }
    if (mode == "wait-query") {
        write_to(at_home("query-pid.txt")) << own_process_id() << '\n';
        std::error_code error;
        while (!std::filesystem::exists(utf8_path(at_home("release")), error))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string title = argument.empty() ? mode + ".mp4"
                              : mode == "encoded"  ? percent_decoded(argument)
                                                   : argument;
    say("{\"id\": \"1\", \"filename\": \"" + json_escaped(title) + "\", \"webpage_url\": \""
        + json_escaped("fake://" + mode + "/" + argument) + "\"}\n");
    return 0;
}

// Two writers of one file would interleave their lines in it.
int write_slowly(const std::string& output)
{
    write_to(at_home("writer-pids.txt"), std::ios::app) << own_process_id() << '\n';
    say("[download] Destination: " + output + "\n");
    const std::string part = output + ".part";
    std::error_code error;
    // As yt-dlp does, it makes the folder it writes to.
    std::filesystem::create_directories(utf8_path(output).parent_path(), error);
    for (int line = 0; line < 200; ++line) {
        if (line >= 100) {
            while (!std::filesystem::exists(utf8_path(at_home("release")), error))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        write_to(part, std::ios::app) << own_process_id() << '\n';
        say("[download]  " + std::to_string(line / 2) + ".0% of 1.00KiB\n");
    }
    std::filesystem::rename(utf8_path(part), utf8_path(output), error);
    return error ? 1 : 0;
}

int download(const std::string& mode, const std::string& argument, const std::string& output)
{
    if (mode == "hang" || mode == "term-chatter")
        return start_child_and_hang(mode == "term-chatter");
    if (mode == "leave-child") {
        const unsigned long child = start_sleeping_child();
        write_to(at_home("pids.txt")) << own_process_id() << '\n' << child << '\n';
        say("[download] 100% of 1.00KiB in 00:00:01\n");
        return 0;
    }
    if (mode == "error-lines") {
        const long count = std::strtol(argument.c_str(), nullptr, 10);
        say("[info] about to fail\n");
        for (long i = 1; i <= count; ++i)
            say("ERROR: failure number " + std::to_string(i) + "  \n");
        return 1;
    }
    if (mode == "exit-nonzero") {
        say("[info] about to fail\n");
        return 3;
    }
    if (mode == "cr-progress") {
        say("[info] Downloading 1 format(s): 22\r[download]  10.5% of 2MiB\rnot a marker\r"
            "[download]  20.0% of 2MiB\r\n[download]  30.25% of 2MiB");
        return 0;
    }
    if (mode == "bad-bytes") {
        say("[download]  50.0% of 1MiB caf\xe9 \xff\n");
        return 0;
    }
    if (mode == "flood") {
        const long count = std::strtol(argument.c_str(), nullptr, 10);
        std::string block;
        for (long i = 0; i < count; ++i) {
            block += "[download]  " + std::to_string(i % 100) + "." + std::to_string(i % 10)
                     + "% of 100.00MiB at 10.00MiB/s ETA 00:10\r";
            if (block.size() > 60000) {
                std::fwrite(block.data(), 1, block.size(), stdout);
                block.clear();
            }
        }
        std::fwrite(block.data(), 1, block.size(), stdout);
        return 0;
    }
    if (mode == "long-line") {
        const std::size_t bytes = std::strtoul(argument.c_str(), nullptr, 10);
        // An error page with an inline image of some 64 KB: words, and a
        // long run without a place to break a line at, which costs a layout
        // the most.
        std::string page = "<html><body><h1>503 Service Unavailable</h1><p>The server is busy; try again "
                           "later.</p><img src=\"data:image/png;base64,";
        for (int i = 0; i < 900; ++i)
            page += "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA";
        page += "\"></body></html> ";
        const std::string marker = "[download] ";
        std::string line = marker;
        while (line.size() < marker.size() + bytes)
            line += page;
        line.resize(marker.size() + bytes);
        std::fwrite(line.data(), 1, line.size(), stdout);
        say("\n[download] 100% of 1.00KiB in 00:00:01\n");
        write_to(output) << "downloaded from fake://long-line/" << argument << '\n';
        return 0;
    }
    if (mode == "slow-write")
        return write_slowly(output);
    say("[generic] Extracting URL\n[info] " + argument + ": Downloading 1 format(s): 0\n");
    say("[download] Destination: " + output + "\n");
    say("[download]   0.0% of 1.00KiB at  1.00KiB/s ETA 00:01\n");
    say("[download]  42.7% of 1.00KiB at  1.00KiB/s ETA 00:01\n");
    say("[download] 100% of 1.00KiB in 00:00:01\n");
    write_to(output) << "downloaded from fake://name/" << argument << '\n';
    return 0;
}

// The address a run is about: the query's last argument, or the one in the
// JSON file a download run loads.
std::string address_of(const std::vector<std::string>& arguments)
{
    const std::string info_path = option_value(arguments, "--load-info-json");
    if (info_path.empty())
        return arguments.back();
    const std::string info = read_file(info_path);
    write_to(at_home("loaded-info.json")) << info;
    return json_value(info, "webpage_url");
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> all = command_line(argc, argv);
    if (all.size() == 2 && all[1] == sleeping_child)
        sleep_forever();
#ifdef _WIN32
    // What we print goes out byte for byte, "\n" never made "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const char* separators = "/\\";
#else
    // Python's own start: a write into a pipe nobody reads fails (say()).
    std::signal(SIGPIPE, SIG_IGN);
    const char* separators = "/";
#endif
    const std::string started_as = all.empty() ? std::string() : all.front();
    const std::size_t last_slash = started_as.find_last_of(separators);
    here = last_slash == std::string::npos ? std::string("./") : started_as.substr(0, last_slash + 1);
    const std::vector<std::string> arguments(all.begin() + (all.empty() ? 0 : 1), all.end());
    if (arguments.empty())
        return 2;
    if (arguments.front() == "--version") {
        const std::string version = read_file(at_home("version.txt"));
        say(version);
        return version.empty() ? 1 : 0;
    }
    // Options may come before --dump-json (those for the JavaScript runtime do).
    const bool is_query = std::find(arguments.begin(), arguments.end(), "--dump-json") != arguments.end();
    record_arguments(arguments, is_query ? "query-args.txt" : "download-args.txt");
    {
        std::error_code error;
        const std::filesystem::path working = std::filesystem::current_path(error);
        write_to(at_home("run-environment.txt"))
            << (error ? std::string("?") : utf8_text(working.u8string())) << '\n' << environment_path() << '\n';
    }

    const std::string prefix = "fake://";
    std::string address = address_of(arguments);
    // A YouTube address that stands for a mode, for what depends on the site.
    const std::string youtube = "https://www.youtube.com/watch?v=fake:";
    if (address.rfind(youtube, 0) == 0)
        address = prefix + address.substr(youtube.size());
    if (address.rfind(prefix, 0) != 0) {
        std::fprintf(stderr, "ERROR: '%s' is not a valid URL\n", address.c_str());
        return 1;
    }
    address.erase(0, prefix.size());
    const std::size_t slash = address.find('/');
    const std::string mode = address.substr(0, slash);
    const std::string argument = slash == std::string::npos ? std::string() : address.substr(slash + 1);

    if (mode == "js-warning")
        return js_warning(argument);
    if (mode == "signin") {
        if (const int status = sign_in(arguments, argument, is_query); status >= 0)
            return status;
    }
    if (mode == "fail") {
        if (const int status = fail(is_query, argument); status >= 0)
            return status;
    }
    if (is_query)
        return query(mode, argument);
    if (mode == "no-info-json" && !option_value(arguments, "--load-info-json").empty()) {
        std::fputs("Usage: yt-dlp [OPTIONS] URL [URL...]\n\nyt-dlp: error: no such option: --load-info-json\n",
                   stderr);
        return 2;
    }
    return download(mode, argument, unescape_template(option_value(arguments, "--output")));
}
