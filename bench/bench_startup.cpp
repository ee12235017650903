// Prints what starting the program costs next to the least a Qt Widgets
// program can show (bench_bare_window: one empty 800x460 window): the time
// from process start until its window is first exposed, and its peak
// resident memory. Each is started N times (default 10), alternating which
// goes first in a round, after one unrecorded start of each so that neither
// meets a cold disk cache. Goals: program / bare <= 1.15 for both.
//
//   bench/bench_startup [N]
//
// Both start from the same resource directory, a temporary one made their
// working directory, holding what the program looks for there: yt-dlp,
// ffmpeg and ffprobe (links to the system's, or empty executable stand-ins
// where one is missing) and the program's quarn.ico and logo.png. They run
// on the X server named by DISPLAY, or on an Xvfb of the bench's own when
// DISPLAY is not set.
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
// and stops when the bench reads that event.
//
// The bench then closes the window with a WM_DELETE_WINDOW message, as a
// window manager's close button does, so the program ends normally, and takes
// the peak memory from wait4()'s rusage (ru_maxrss). That figure also holds
// whatever of the bench itself the forked child had resident before exec;
// the bench prints it (a child that only runs /bin/true), small against both.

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
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int expose_timeout_ms = 20'000;
constexpr int exit_timeout_ms = 10'000;
constexpr int x_server_timeout_ms = 10'000;

struct Sample {
    double ms = 0;
    long peak_kib = 0;
};

int ms_left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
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
// from, and a home and runtime directory of their own.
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
        for (const char* folder : {"resources", "home", "runtime"})
            fs::create_directory(root / folder, error);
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
        for (const char* file : {"yt-dlp", "ffmpeg", "ffprobe", "quarn.ico", "logo.png"}) {
            if (!fs::exists(resources() / file))
                return false;
        }
        return true;
    }

    fs::path resources() const { return root / "resources"; }
    fs::path home() const { return root / "home"; }
    fs::path runtime() const { return root / "runtime"; }
    fs::path log() const { return root / "stderr.txt"; }

private:
    fs::path root;
};

// The bench's environment, without what would lead a child to another
// display or session, with the display, home and runtime directory set.
std::vector<std::string> child_environment(const std::string& display, const Scratch& scratch)
{
    const std::vector<std::string> dropped{"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=",
                                           "DBUS_SESSION_BUS_ADDRESS=", "SESSION_MANAGER=", "HOME=",
                                           "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="};
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (std::none_of(dropped.begin(), dropped.end(), [&](const std::string& d) { return text.starts_with(d); }))
            env.push_back(text);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("HOME=" + scratch.home().string());
    env.push_back("XDG_RUNTIME_DIR=" + scratch.runtime().string());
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

// Collects the child, killing it first if it has not ended by the deadline.
std::optional<rusage> collect(pid_t pid, ExposureWatch& watch, Clock::time_point deadline, int& status)
{
    bool in_time = true;
    while (!child_ended(pid) && (in_time = ms_left(deadline) > 0)) {
        watch.discard_events();
        ::usleep(2000);
    }
    if (!in_time)
        ::kill(pid, SIGKILL);
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return in_time ? std::optional<rusage>(usage) : std::nullopt;
}

// One start of `program`, or nothing after saying why it failed.
std::optional<Sample> run_once(const std::string& program, const std::vector<std::string>& env,
                               const Scratch& scratch, ExposureWatch& watch)
{
    int status = 0;
    watch.forget();
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program, env, scratch);
    watch.follow(pid);
    const std::optional<Window> window = watch.wait(start + std::chrono::milliseconds(expose_timeout_ms));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!window) {
        const bool ended = child_ended(pid);
        collect(pid, watch, Clock::now(), status);
        if (ended)
            std::fprintf(stderr, "%s ended (wait status %d) before any window of it was exposed. Its errors:\n%s\n",
                         program.c_str(), status, error_output(scratch).c_str());
        else
            std::fprintf(stderr, "%s exposed no window within %d ms; killed it. Its errors:\n%s\n", program.c_str(),
                         expose_timeout_ms, error_output(scratch).c_str());
        return std::nullopt;
    }
    watch.close(*window);
    const std::optional<rusage> usage
        = collect(pid, watch, Clock::now() + std::chrono::milliseconds(exit_timeout_ms), status);
    if (!usage || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end normally within %d ms of being closed (wait status %d). Its errors:\n%s\n",
                     program.c_str(), exit_timeout_ms, status, error_output(scratch).c_str());
        return std::nullopt;
    }
    return Sample{ms, usage->ru_maxrss};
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

template <typename Field>
std::vector<double> figures(const std::vector<Sample>& samples, Field field)
{
    std::vector<double> values;
    for (const Sample& sample : samples)
        values.push_back(double(sample.*field));
    std::sort(values.begin(), values.end());
    return values;
}

double median(const std::vector<double>& sorted)
{
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

void report(const std::vector<Sample>& program, const std::vector<Sample>& bare)
{
    std::printf("%4s  %12s %12s  %12s %12s\n", "run", "program ms", "program MiB", "bare ms", "bare MiB");
    for (size_t i = 0; i < program.size(); ++i)
        std::printf("%4zu  %12.1f %12.1f  %12.1f %12.1f\n", i + 1, program[i].ms, program[i].peak_kib / 1024.0,
                    bare[i].ms, bare[i].peak_kib / 1024.0);

    const auto ms_p = figures(program, &Sample::ms), ms_b = figures(bare, &Sample::ms);
    const auto kib_p = figures(program, &Sample::peak_kib), kib_b = figures(bare, &Sample::peak_kib);
    std::printf("first exposure: program median %.1f ms (min %.1f), bare median %.1f ms (min %.1f); "
                "program / bare %.3f (of the minimums %.3f; goal <= 1.15)\n",
                median(ms_p), ms_p.front(), median(ms_b), ms_b.front(), median(ms_p) / median(ms_b),
                ms_p.front() / ms_b.front());
    std::printf("peak memory: program median %.1f MiB (min %.1f), bare median %.1f MiB (min %.1f); "
                "program / bare %.3f (of the minimums %.3f; goal <= 1.15)\n",
                median(kib_p) / 1024, kib_p.front() / 1024, median(kib_b) / 1024, kib_b.front() / 1024,
                median(kib_p) / median(kib_b), kib_p.front() / kib_b.front());
    std::printf("(a child that only runs /bin/true peaks at %.1f MiB)\n", floor_kib() / 1024.0);
}

int run_rounds(int rounds, const std::string& display)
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
    const std::string program = QUARN_PROGRAM_PATH;
    const std::string bare = BARE_WINDOW_PATH;

    std::vector<Sample> program_samples;
    std::vector<Sample> bare_samples;
    bool ok = run_once(program, env, scratch, watch) && run_once(bare, env, scratch, watch); // warm-up
    for (int round = 0; ok && round < rounds; ++round) {
        for (int turn = 0; ok && turn < 2; ++turn) {
            const bool program_turn = (turn == 0) == (round % 2 == 0);
            const std::optional<Sample> sample = run_once(program_turn ? program : bare, env, scratch, watch);
            ok = sample.has_value();
            if (ok)
                (program_turn ? program_samples : bare_samples).push_back(*sample);
        }
    }
    XCloseDisplay(x);
    if (!ok)
        return 1;
    std::printf("bench_startup: %d starts each on %s, alternating\n", rounds, display.c_str());
    report(program_samples, bare_samples);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_startup [N]   (N starts of each, default 10)\n");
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
    return run_rounds(rounds, display);
}
