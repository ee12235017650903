// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every program of a ThreadSanitizer build (QUARN_SANITIZE=thread).
//
// QProcess starts a program by calling clone(CLONE_VM | CLONE_VFORK): the
// child borrows the parent's memory until it calls exec. ThreadSanitizer's
// clone interceptor (GCC 12's libtsan) runs its after-fork code in that child,
// and since the memory is shared it lands in the parent: the calling thread is
// left ignoring every memory access and synchronisation from then on, and the
// process believes it is a forked child, so its next new thread aborts with
// "starting new threads after multi-threaded fork is not supported". A
// download job starts yt-dlp twice from its worker thread, so without this
// every job test would report invented races, and miss real ones, once the
// first tool has started.
//
// This clone() takes precedence over the interceptor for the program and its
// Qt libraries and turns such a start into a real fork(), which
// ThreadSanitizer models correctly; the child then runs the start-up function
// and exec's exactly as it would have. Every other clone goes on to the
// interceptor unchanged.

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFunction next_clone()
{
    static const auto next = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return next;
}

} // namespace

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    pid_t* const parent_tid = va_arg(rest, pid_t*);
    void* const tls = va_arg(rest, void*);
    pid_t* const child_tid = va_arg(rest, pid_t*);
    va_end(rest);

    const int vfork_like = CLONE_VM | CLONE_VFORK;
    if ((flags & vfork_like) != vfork_like || (flags & CLONE_THREAD))
        return next_clone()(function, stack, flags, argument, parent_tid, tls, child_tid);

    const pid_t child = fork();
    if (child == 0)
        _exit(function(argument));
    if (child > 0 && (flags & CLONE_PIDFD)) {
        // The caller waits on the child through this descriptor, which clone
        // would have stored in *parent_tid. The child cannot have been reaped
        // yet: only the caller waits for it.
        const long pidfd = syscall(SYS_pidfd_open, child, 0);
        if (pidfd < 0)
            return -1;
        *reinterpret_cast<int*>(parent_tid) = static_cast<int>(pidfd);
    }
    return child;
}
