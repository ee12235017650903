// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what starting the program costs next to the least a Qt Widgets
// program can show (bench_bare_window: one empty 800x460 window), A/B in one
// run: each is started N times (default 10), alternating which goes first in
// a round, after one unrecorded start of each. For every start it takes
//
//   - start -> visible: from process start until its window is first exposed;
//   - start -> closed: from process start until the process has exited after
//     its window was closed (WM_DELETE_WINDOW, as a window manager's close
//     button sends it), so a program that waits for anything at its end pays
//     for it here;
//   - CPU: user + system time of the process and of the children it waited
//     for, from wait4()'s rusage;
//   - peak memory: ru_maxrss from the same rusage;
//   - child processes: how many processes below it ran a program
//     (exec_log.cpp, preloaded into both).
//
// Twice: with a cold cache (XDG_CACHE_HOME emptied before each start of the
// program) and with a warm one (left as one unrecorded start made it; that
// start stays open until the program has had no child process for half a
// second, so that it may finish what it asks). Goals: with a warm cache no
// child process, start -> closed <= 1.4 x the bare window; start -> visible
// and peak memory <= 1.15 x.
//
//   bench/bench_startup [N [PROGRAM]]
//
// PROGRAM: another build of the program to measure in its place, such as
// one of an earlier commit.
//
// Both start from the same resource directory, a temporary one made their
// working directory, holding what the program looks for there: yt-dlp,
// ffmpeg and ffprobe (links to the system's, or empty executable stand-ins
// where one is missing) and the program's quarn.ico and logo.png; with a
// home, cache, data and runtime directory of their own; and with a PATH
// whose first folder holds a stand-in deno (a shell script that prints a
// version deno 2.5 would), so that a cold start has a JavaScript runtime to
// ask about besides yt-dlp. They run on the X server named by DISPLAY, or on
// an Xvfb of the bench's own when DISPLAY is not set.
//
// How the first exposure is seen: the bench is an X client itself. Before a
// start it listens on the root window for SubstructureNotify, so the server
// tells it of every top-level window created (CreateNotify) and mapped
// (MapNotify); on CreateNotify it asks for the new window's Expose events.
// Should the window be mapped before that request reaches the server, the
// first Expose went to nobody. The MapNotify tells whether that happened:
// every event carries the number of the bench's last request the server had
// handled. In that case the map itself counts as the exposure, since with no
// window manager the server exposes a window in the very request that maps
// it. Only a window whose _NET_WM_PID is the child's counts, so that other
// clients of a shared display do not. The clock starts just before fork()
// and stops when the bench reads that event; the end is seen through a
// pidfd, the moment the process exits.
//
// The peak memory also holds whatever of the bench itself the forked child
// had resident before exec; the bench prints it (a child that only runs
// /bin/true), small against both.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int expose_timeout_ms = 20'000;
constexpr int exit_timeout_ms = 10'000;
constexpr int x_server_timeout_ms = 10'000;
constexpr int settle_quiet_ms = 500;
constexpr int settle_timeout_ms = 60'000;

struct Sample {
    double visible_ms = 0;
    double closed_ms = 0;
    double cpu_ms = 0;
    double peak_kib = 0;
    double children = 0;
    std::string programs; // what they ran, one per line, as the exec log has them
};

int ms_left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An Xvfb of the bench's own. -displayfd lets the server pick a free display
// number and write it once it accepts connections, which is the wait.
class XServer {
public:
    ~XServer()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    std::optional<std::string> start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return std::nullopt;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        const std::optional<std::string> number = read_line(fds[0]);
        ::close(fds[0]);
        if (!number)
            return std::nullopt;
        return ':' + *number;
    }

private:
    static std::optional<std::string> read_line(int fd)
    {
        std::string text;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(x_server_timeout_ms);
        char c = 0;
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, ms_left(deadline)) <= 0 || ::read(fd, &c, 1) != 1)
                return std::nullopt;
            if (c == '\n')
                return text;
            text += c;
        }
    }

    pid_t pid = 0;
};

std::string find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The temporary tree the children run in: the resource directory they start
// from, a home, cache, runtime directory of their own, the folder with the
// stand-in deno, and the log of the programs they started.
class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/bench_startup.XXXXXX";
        if (::mkdtemp(pattern))
            root = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }

    bool lay_out()
    {
        if (root.empty())
            return false;
        std::error_code error;
        for (const fs::path& folder : {resources(), home(), runtime(), cache(), bin()})
            fs::create_directory(folder, error);
        fs::permissions(runtime(), fs::perms::owner_all, error);
        for (const char* tool : {"yt-dlp", "ffmpeg", "ffprobe"}) {
            const std::string installed = find_on_path(tool);
            if (!installed.empty())
                fs::create_symlink(installed, resources() / tool, error);
            else
                std::ofstream(resources() / tool).flush();
            fs::permissions(resources() / tool, fs::perms::owner_all, error);
        }
        for (const char* file : {"quarn.ico", "logo.png"})
            fs::copy_file(fs::path(QUARN_RESOURCES_DIR) / file, resources() / file, error);
        std::ofstream(bin() / "deno") << "#!/bin/sh\necho 'deno 2.5.0 (stable, release, x86_64-unknown-linux-gnu)'\n";
        fs::permissions(bin() / "deno", fs::perms::owner_all, error);
        for (const char* file : {"yt-dlp", "ffmpeg", "ffprobe", "quarn.ico", "logo.png"}) {
            if (!fs::exists(resources() / file))
                return false;
        }
        return fs::exists(bin() / "deno");
    }

    // An empty cache folder, as on the first start for this user.
    void empty_cache() const
    {
        std::error_code ignored;
        fs::remove_all(cache(), ignored);
        fs::create_directory(cache(), ignored);
    }

    fs::path resources() const { return root / "resources"; }
    fs::path home() const { return root / "home"; }
    fs::path runtime() const { return root / "runtime"; }
    fs::path cache() const { return root / "cache"; }
    fs::path bin() const { return root / "bin"; }
    fs::path log() const { return root / "stderr.txt"; }
    fs::path exec_log() const { return root / "exec.txt"; }

private:
    fs::path root;
};

// The bench's environment, without what would lead a child to another
// display, session or user folder, with the display, home, cache, data and
// runtime directory set, the stand-in deno first on PATH and the exec log
// preloaded.
std::vector<std::string> child_environment(const std::string& display, const Scratch& scratch)
{
    const std::vector<std::string> dropped{"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=",
                                           "DBUS_SESSION_BUS_ADDRESS=", "SESSION_MANAGER=", "HOME=",
                                           "XDG_", "QT_QPA_PLATFORM=", "PATH=", "LD_PRELOAD="};
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (std::none_of(dropped.begin(), dropped.end(), [&](const std::string& d) { return text.starts_with(d); }))
            env.push_back(text);
    }
    const char* path = std::getenv("PATH");
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("HOME=" + scratch.home().string());
    env.push_back("XDG_CACHE_HOME=" + scratch.cache().string());
    env.push_back("XDG_DATA_HOME=" + (scratch.home() / ".local/share").string());
    env.push_back("XDG_RUNTIME_DIR=" + scratch.runtime().string());
    env.push_back("PATH=" + scratch.bin().string() + (path && *path ? std::string(":") + path : std::string()));
    env.push_back(std::string("LD_PRELOAD=") + EXEC_LOG_LIBRARY);
    env.push_back("QUARN_BENCH_EXEC_LOG=" + scratch.exec_log().string());
    return env;
}

// Starts `program` in the resource directory; its error output goes to the
// scratch log, so a failed run can show it.
pid_t spawn(const std::string& program, const std::vector<std::string>& env, const Scratch& scratch)
{
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const std::string directory = scratch.resources().string();
    const std::string log = scratch.log().string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int errors = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        if (::chdir(directory.c_str()) == 0)
            ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

bool child_ended(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Whether any process has `pid` for its parent, from /proc/*/stat (the
// parent is the field after the name in parentheses, which may hold
// anything, so it is read after the last ')').
bool has_children(pid_t pid)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream stat(entry.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t end_of_name = text.rfind(')');
        if (end_of_name == std::string::npos)
            continue;
        std::istringstream fields(text.substr(end_of_name + 1));
        std::string state;
        long parent = 0;
        if (fields >> state >> parent && parent == pid)
            return true;
    }
    return false;
}

// How many processes the exec log names: one that runs a program which in
// turn runs another in its place (env, a shell's exec) counts once.
long count_processes(const fs::path& exec_log)
{
    std::ifstream file(exec_log);
    std::vector<long> pids;
    long pid = 0;
    std::string program;
    while (file >> pid && std::getline(file, program))
        pids.push_back(pid);
    std::sort(pids.begin(), pids.end());
    return std::unique(pids.begin(), pids.end()) - pids.begin();
}

std::string programs_run(const fs::path& exec_log)
{
    std::ifstream file(exec_log);
    std::string programs;
    long pid = 0;
    std::string program;
    while (file >> pid && std::getline(file, program))
        programs += (programs.empty() ? "" : ",") + program;
    return programs;
}

// A window may be gone by the time the bench asks about it.
int ignore_x_errors(Display*, XErrorEvent*)
{
    return 0;
}

// Watches the display for the first exposure of a top-level window of one
// child; see the top of the file.
class ExposureWatch {
public:
    explicit ExposureWatch(Display* display)
        : display(display)
        , root(DefaultRootWindow(display))
        , net_wm_pid(XInternAtom(display, "_NET_WM_PID", False))
        , wm_protocols(XInternAtom(display, "WM_PROTOCOLS", False))
        , wm_delete_window(XInternAtom(display, "WM_DELETE_WINDOW", False))
    {
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }

    // Forgets the windows of an earlier child, and the events still queued;
    // before the next child starts, so none of its events is thrown away.
    void forget()
    {
        child = 0;
        selected.clear();
        XSync(display, True);
    }

    void follow(pid_t pid) { child = pid; }

    // The child's window once it is exposed, or nothing when the child ended
    // first or the deadline passed.
    std::optional<Window> wait(Clock::time_point deadline)
    {
        while (ms_left(deadline) > 0) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (const std::optional<Window> window = exposed(event))
                    return window;
            }
            if (child_ended(child))
                return std::nullopt;
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            ::poll(&ready, 1, std::min(ms_left(deadline), 5));
        }
        return std::nullopt;
    }

    void close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wm_protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(wm_delete_window);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    // Keeps the connection drained while a child ends.
    void discard_events()
    {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }

private:
    std::optional<Window> exposed(const XEvent& event)
    {
        if (event.type == CreateNotify && event.xcreatewindow.parent == root
            && !event.xcreatewindow.override_redirect) {
            // Events carry the serial of the last request handled before them.
            selected.emplace_back(event.xcreatewindow.window, NextRequest(display));
            XSelectInput(display, event.xcreatewindow.window, ExposureMask);
            XFlush(display);
            return std::nullopt;
        }
        if (event.type == Expose && belongs_to_child(event.xexpose.window))
            return event.xexpose.window;
        const bool map_before_selection = event.type == MapNotify && event.xmap.event == root
            && event.xany.serial < selection_serial(event.xmap.window);
        if (map_before_selection && belongs_to_child(event.xmap.window))
            return event.xmap.window;
        return std::nullopt;
    }

    unsigned long selection_serial(Window window) const
    {
        const auto found = std::find_if(selected.begin(), selected.end(),
                                        [&](const auto& entry) { return entry.first == window; });
        return found == selected.end() ? 0 : found->second;
    }

    bool belongs_to_child(Window window) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                                              &items, &remaining, &data);
        const bool ours = status == Success && data && format == 32 && items == 1
            && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == child;
        if (data)
            XFree(data);
        return ours;
    }

    Display* display;
    Window root;
    Atom net_wm_pid;
    Atom wm_protocols;
    Atom wm_delete_window;
    pid_t child = 0;
    std::vector<std::pair<Window, unsigned long>> selected;
};

std::string error_output(const Scratch& scratch)
{
    std::ifstream log(scratch.log());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Tells the moment a child exits: a pidfd becomes readable then. Without
// pidfds (Linux before 5.3), the child is looked at every millisecond.
class ExitWatch {
public:
    explicit ExitWatch(pid_t pid)
        : pid(pid)
        , fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ~ExitWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;

    // Waits until the child has exited or the deadline passed, keeping the
    // display's events drained meanwhile; whether it exited.
    bool wait(ExposureWatch& watch, int x_fd, Clock::time_point deadline) const
    {
        while (!child_ended(pid)) {
            const int left = ms_left(deadline);
            if (left <= 0)
                return false;
            watch.discard_events();
            if (fd >= 0) {
                pollfd ready[2] = {{fd, POLLIN, 0}, {x_fd, POLLIN, 0}};
                ::poll(ready, 2, left);
            } else {
                ::usleep(1000);
            }
        }
        return true;
    }

private:
    pid_t pid;
    int fd;
};

// Collects the child, killing it first if it has not ended by the deadline.
std::optional<rusage> collect(pid_t pid, bool in_time, int& status)
{
    if (!in_time)
        ::kill(pid, SIGKILL);
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return in_time ? std::optional<rusage>(usage) : std::nullopt;
}

// Keeps the window open until the program has had no child for a while, so
// that what it asks in the background is done and kept.
void settle(pid_t pid, ExposureWatch& watch)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settle_timeout_ms);
    Clock::time_point quiet_since = Clock::now();
    while (ms_left(deadline) > 0 && !child_ended(pid)) {
        watch.discard_events();
        if (has_children(pid))
            quiet_since = Clock::now();
        else if (ms_since(quiet_since) >= settle_quiet_ms)
            return;
        ::usleep(20'000);
    }
}

// One start of `program`, or nothing after saying why it failed. With
// `settling`, the window stays open until the program is quiet.
std::optional<Sample> run_once(const std::string& program, const std::vector<std::string>& env,
                               const Scratch& scratch, ExposureWatch& watch, int x_fd, bool settling = false)
{
    int status = 0;
    std::ofstream(scratch.exec_log(), std::ios::trunc).flush();
    watch.forget();
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program, env, scratch);
    const ExitWatch exit(pid);
    watch.follow(pid);
    const std::optional<Window> window = watch.wait(start + std::chrono::milliseconds(expose_timeout_ms));
    const double visible_ms = ms_since(start);
    if (!window) {
        const bool ended = child_ended(pid);
        collect(pid, ended, status);
        if (ended)
            std::fprintf(stderr, "%s ended before showing a window (wait status %d). Its errors:\n%s\n",
                         program.c_str(), status, error_output(scratch).c_str());
        else
            std::fprintf(stderr, "%s exposed no window within %d ms; killed it. Its errors:\n%s\n", program.c_str(),
                         expose_timeout_ms, error_output(scratch).c_str());
        return std::nullopt;
    }
    if (settling)
        settle(pid, watch);
    watch.close(*window);
    const bool in_time = exit.wait(watch, x_fd, Clock::now() + std::chrono::milliseconds(exit_timeout_ms));
    const double closed_ms = ms_since(start);
    const std::optional<rusage> usage = collect(pid, in_time, status);
    if (!usage || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end normally within %d ms of being closed (wait status %d). Its errors:\n%s\n",
                     program.c_str(), exit_timeout_ms, status, error_output(scratch).c_str());
        return std::nullopt;
    }
    const auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    return Sample{visible_ms, closed_ms, ms(usage->ru_utime) + ms(usage->ru_stime), double(usage->ru_maxrss),
                  double(count_processes(scratch.exec_log())), programs_run(scratch.exec_log())};
}

// The peak of a child that only runs /bin/true: what of the peaks is the
// bench's own fork, and the floor of any process.
long floor_kib()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/true", "true", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

std::vector<double> sorted(const std::vector<Sample>& samples, double Sample::*field)
{
    std::vector<double> values;
    for (const Sample& sample : samples)
        values.push_back(sample.*field);
    std::sort(values.begin(), values.end());
    return values;
}

double median(const std::vector<double>& values)
{
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Measure {
    const char* name;
    double Sample::*field;
    double scale; // from the sample's unit to the printed one
};

const Measure measures[] = {
    {"start -> visible, ms", &Sample::visible_ms, 1},
    {"start -> closed, ms", &Sample::closed_ms, 1},
    {"CPU user+sys, ms", &Sample::cpu_ms, 1},
    {"peak memory, MiB", &Sample::peak_kib, 1.0 / 1024},
    {"child processes", &Sample::children, 1},
};

// The runs one by one, then each measure's median and minimum for both and
// the ratio of the medians; returns the program's medians.
std::vector<double> report(const char* title, const std::vector<Sample>& program, const std::vector<Sample>& bare)
{
    std::printf("\n%s\n", title);
    std::printf("%4s  %9s %9s %8s %7s %5s   %9s %9s %8s %7s %5s\n", "run", "prog vis", "closed", "cpu", "MiB",
                "kids", "bare vis", "closed", "cpu", "MiB", "kids");
    for (size_t i = 0; i < program.size(); ++i) {
        const Sample& p = program[i];
        const Sample& b = bare[i];
        std::printf("%4zu  %9.1f %9.1f %8.1f %7.1f %5.0f   %9.1f %9.1f %8.1f %7.1f %5.0f\n", i + 1, p.visible_ms,
                    p.closed_ms, p.cpu_ms, p.peak_kib / 1024, p.children, b.visible_ms, b.closed_ms, b.cpu_ms,
                    b.peak_kib / 1024, b.children);
    }
    std::printf("%-22s  %22s  %22s  %14s\n", "", "program median (min)", "bare median (min)", "program / bare");
    std::vector<double> medians;
    for (const Measure& measure : measures) {
        const std::vector<double> p = sorted(program, measure.field);
        const std::vector<double> b = sorted(bare, measure.field);
        const double pm = median(p) * measure.scale, bm = median(b) * measure.scale;
        medians.push_back(pm);
        char ratio[32] = "-";
        if (bm > 0)
            std::snprintf(ratio, sizeof ratio, "%.3f", pm / bm);
        std::printf("%-22s  %13.1f (%6.1f)  %13.1f (%6.1f)  %14s\n", measure.name, pm, p.front() * measure.scale, bm,
                    b.front() * measure.scale, ratio);
    }
    const std::string& programs = program.back().programs;
    std::printf("programs run below the program's last start:%s\n", programs.empty() ? " none" : programs.c_str());
    return medians;
}

struct Phase {
    std::vector<Sample> program;
    std::vector<Sample> bare;
};

// One unrecorded start of each, then `rounds` rounds of both. Cold: the
// cache is emptied before every start of the program. Warm: the unrecorded
// start makes the cache, and every later one finds it.
std::optional<Phase> run_phase(const std::string& program, bool warm, int rounds, const std::vector<std::string>& env,
                               const Scratch& scratch, ExposureWatch& watch, int x_fd)
{
    const std::string bare = BARE_WINDOW_PATH;
    scratch.empty_cache();
    if (!run_once(program, env, scratch, watch, x_fd, warm) || !run_once(bare, env, scratch, watch, x_fd))
        return std::nullopt;
    Phase phase;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool program_turn = (turn == 0) == (round % 2 == 0);
            if (program_turn && !warm)
                scratch.empty_cache();
            const std::optional<Sample> sample = run_once(program_turn ? program : bare, env, scratch, watch, x_fd);
            if (!sample)
                return std::nullopt;
            (program_turn ? phase.program : phase.bare).push_back(*sample);
        }
    }
    return phase;
}

int run_rounds(int rounds, const std::string& program, const std::string& display)
{
    Scratch scratch;
    if (!scratch.lay_out()) {
        std::fprintf(stderr, "cannot lay out the resource directory\n");
        return 1;
    }
    Display* x = XOpenDisplay(display.c_str());
    if (!x) {
        std::fprintf(stderr, "cannot open the display %s\n", display.c_str());
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    ExposureWatch watch(x);
    const std::vector<std::string> env = child_environment(display, scratch);
    const std::optional<Phase> cold = run_phase(program, false, rounds, env, scratch, watch, ConnectionNumber(x));
    const std::optional<Phase> warm
        = cold ? run_phase(program, true, rounds, env, scratch, watch, ConnectionNumber(x)) : std::nullopt;
    XCloseDisplay(x);
    if (!cold || !warm)
        return 1;
    std::printf("bench_startup: %s, %d starts each on %s, alternating with the bare window\n", program.c_str(),
                rounds, display.c_str());
    report("cold cache (XDG_CACHE_HOME emptied before every start of the program):", cold->program, cold->bare);
    const std::vector<double> warm_medians
        = report("warm cache (made by one unrecorded start):", warm->program, warm->bare);
    std::printf("\n(a child that only runs /bin/true peaks at %.1f MiB)\n", floor_kib() / 1024.0);
    const double bare_closed = median(sorted(warm->bare, &Sample::closed_ms));
    std::printf("goals with a warm cache: child processes 0 (median %.0f, most %.0f); start -> closed <= 1.4 x bare "
                "(%.3f)\n",
                warm_medians[4], sorted(warm->program, &Sample::children).back(), warm_medians[1] / bare_closed);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string program = argc > 2 ? argv[2] : QUARN_PROGRAM_PATH;
    if (rounds < 1 || argc > 3) {
        std::fprintf(stderr, "usage: bench_startup [N [PROGRAM]]   (N starts of each, per cache state; default 10)\n");
        return 2;
    }
    XServer own_server;
    std::string display;
    if (const char* given = std::getenv("DISPLAY"); given && *given) {
        display = given;
    } else if (const std::optional<std::string> started = own_server.start()) {
        display = *started;
    } else {
        std::fprintf(stderr, "DISPLAY is not set and Xvfb did not start within %d ms\n", x_server_timeout_ms);
        return 1;
    }
    return run_rounds(rounds, program, display);
}
