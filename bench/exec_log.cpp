// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded with LD_PRELOAD into a program bench_startup starts: appends one
// line, "PID PROGRAM", to the file named by QUARN_BENCH_EXEC_LOG each time
// the process starts another program, and is inherited by every process it
// starts, so the file ends up with a line for each program run below it.
// Only a start that can succeed is written down: a process that looks for a
// program along PATH by trying execve in each folder (Python's subprocess
// does) would otherwise leave a line per try, and one that tries a program
// which is not installed (libdbus tries dbus-launch) a line for nothing.
//
// glibc's exec functions other than execve, and posix_spawn, reach the
// kernel through glibc's own inner execve, which a preloaded execve never
// sees; so each one is wrapped. A process that forks in a threaded program
// may exec before another thread lets go of a lock, so what runs between
// fork and exec uses system calls only: no allocation, no stdio, no dlsym
// (the real functions are looked up when the library is loaded).

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace {

using Execve = int (*)(const char*, char* const[], char* const[]);
using Execv = int (*)(const char*, char* const[]);
using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                      char* const[], char* const[]);

Execve real_execve = nullptr;
Execv real_execv = nullptr;
Execv real_execvp = nullptr;
Execve real_execvpe = nullptr;
Spawn real_posix_spawn = nullptr;
Spawn real_posix_spawnp = nullptr;

char log_path[4096];

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void find_real_functions()
{
    real_execve = next<Execve>("execve");
    real_execv = next<Execv>("execv");
    real_execvp = next<Execv>("execvp");
    real_execvpe = next<Execve>("execvpe");
    real_posix_spawn = next<Spawn>("posix_spawn");
    real_posix_spawnp = next<Spawn>("posix_spawnp");
    if (const char* path = ::getenv("QUARN_BENCH_EXEC_LOG"); path && std::strlen(path) < sizeof log_path)
        std::strcpy(log_path, path);
}

// Whether `program` names something runnable: a path as it stands, a bare
// name in one of PATH's folders, as the exec functions with "p" look for it.
bool runnable(const char* program)
{
    if (!program || !*program)
        return false;
    if (std::strchr(program, '/'))
        return ::access(program, X_OK) == 0;
    const char* path = ::getenv("PATH");
    if (!path)
        path = "/bin:/usr/bin";
    char candidate[4096];
    const size_t name_length = std::strlen(program);
    for (const char* folder = path;; ++folder) {
        const char* end = std::strchr(folder, ':');
        const size_t length = end ? size_t(end - folder) : std::strlen(folder);
        if (length + 1 + name_length < sizeof candidate) {
            std::memcpy(candidate, folder, length);
            size_t at = length;
            if (at == 0)
                candidate[at++] = '.';
            candidate[at++] = '/';
            std::memcpy(candidate + at, program, name_length + 1);
            if (::access(candidate, X_OK) == 0)
                return true;
        }
        if (!end)
            return false;
        folder = end;
    }
}

// One write of one line with O_APPEND, so lines of processes running at the
// same time do not mix.
void note(const char* program)
{
    if (!log_path[0])
        return;
    if (!runnable(program))
        return;
    char line[512];
    size_t length = 0;
    char digits[24];
    size_t count = 0;
    for (unsigned long pid = static_cast<unsigned long>(::getpid()); pid || !count; pid /= 10)
        digits[count++] = static_cast<char>('0' + pid % 10);
    while (count)
        line[length++] = digits[--count];
    line[length++] = ' ';
    for (const char* c = program ? program : "?"; *c && length < sizeof line - 1; ++c)
        line[length++] = *c;
    line[length++] = '\n';
    const int fd = ::open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line, length);
    ::close(fd);
}

// execl, execle and execlp take their arguments one by one; at most this many.
constexpr int max_listed_arguments = 256;

} // namespace

extern "C" {

int execve(const char* path, char* const argv[], char* const envp[])
{
    note(path);
    return real_execve(path, argv, envp);
}

int execv(const char* path, char* const argv[])
{
    note(path);
    return real_execv(path, argv);
}

int execvp(const char* file, char* const argv[])
{
    note(file);
    return real_execvp(file, argv);
}

int execvpe(const char* file, char* const argv[], char* const envp[])
{
    note(file);
    return real_execvpe(file, argv, envp);
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    note(path);
    return real_posix_spawn(pid, path, actions, attributes, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    note(file);
    return real_posix_spawnp(pid, file, actions, attributes, argv, envp);
}

int execl(const char* path, const char* argument, ...)
{
    char* argv[max_listed_arguments + 1];
    int count = 0;
    va_list list;
    va_start(list, argument);
    for (const char* next_argument = argument; next_argument && count < max_listed_arguments;
         next_argument = va_arg(list, const char*))
        argv[count++] = const_cast<char*>(next_argument);
    va_end(list);
    argv[count] = nullptr;
    return execv(path, argv);
}

int execlp(const char* file, const char* argument, ...)
{
    char* argv[max_listed_arguments + 1];
    int count = 0;
    va_list list;
    va_start(list, argument);
    for (const char* next_argument = argument; next_argument && count < max_listed_arguments;
         next_argument = va_arg(list, const char*))
        argv[count++] = const_cast<char*>(next_argument);
    va_end(list);
    argv[count] = nullptr;
    return execvp(file, argv);
}

int execle(const char* path, const char* argument, ...)
{
    char* argv[max_listed_arguments + 1];
    int count = 0;
    va_list list;
    va_start(list, argument);
    const char* next_argument = argument;
    for (; next_argument && count < max_listed_arguments; next_argument = va_arg(list, const char*))
        argv[count++] = const_cast<char*>(next_argument);
    // The environment follows the null that ends the arguments.
    while (next_argument)
        next_argument = va_arg(list, const char*);
    char* const* envp = va_arg(list, char* const*);
    va_end(list);
    argv[count] = nullptr;
    return execve(path, argv, envp);
}

} // extern "C"
