#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Sorts the ThreadSanitizer reports of a test run and fails on any that is
not one of the known hand-overs inside Qt.

    tsan_triage.py LOG_DIR

LOG_DIR holds the files ThreadSanitizer wrote (TSAN_OPTIONS log_path=LOG_DIR/tsan).

Debian's Qt is built without ThreadSanitizer. Its mutexes, atomics, event
queue and the reference counts of connections and implicitly shared data
order accesses without the sanitizer seeing it, so some hand-overs between
the worker and the window are reported although Qt orders them. Those come in
shapes a name-based suppression cannot single out (the Qt frames involved are
internal and unnamed, and our own frames sit on every stack), so they are
recognised here by shape:

  qt-only      both accesses are made by Qt itself: the first frame below the
               sanitizer's own is in a Qt library on both stacks (events,
               strings and timers handed over through Qt's queues).
  slot-object  the later access is Qt destroying a connection's functor (and
               with it what the functor captured), or the slot object of a
               member function posted with QMetaObject::invokeMethod (a quit
               posted to another thread's event loop), because the reference
               count Qt keeps for it dropped to zero.
  shared-data  the later access is Qt freeing or reallocating implicitly
               shared data (QString, QList...) it holds the last reference to,
               and the earlier one that data's reference count.
  posted-functor
               a functor posted with QMetaObject::invokeMethod (queued): the
               posting thread made Qt's copy of it (the earlier access is the
               allocation inside invokeMethod), and the receiving thread
               calls that copy from Qt's slot object after the event queue
               handed it over.

Everything else fails the run, printed in full: a race in our own code, a
lock-order inversion, a thread leak, a signal-unsafe call, or any other
message of the sanitizer.
"""

import pathlib
import re
import sys

QT_MODULE = re.compile(r"\(libQt6\w+\.so")
SANITIZER_FRAME = re.compile(r"\(libtsan\.so|/libsanitizer/")
FRAME = re.compile(r"^\s+#\d+ (.*)$")
DESTRUCTION = re.compile(r"~|_M_dispose|_M_release|_M_destroy|deallocate|destroy|_Destroy|operator delete|free ")
REFCOUNT = re.compile(r"QArrayData::(ref|deref)|QBasicAtomicInteger<int>::(ref|deref)|QAtomicOps<int>::(ref|deref)"
                      r"|QArrayDataPointer<.*>::(ref|deref)")
SLOT_OBJECT_IMPL = re.compile(r"QtPrivate::Q(Functor)?SlotObject<.*>::impl\(")
ATOMIC_BASE = re.compile(r"std::__atomic_base<int>::fetch_(add|sub)")


def access_stacks(report):
    """(header, frames) of each memory access: the current one, then the
    previous one it races with."""
    stacks = []
    current = None
    for line in report.splitlines():
        if re.match(r"^  (Read|Write|Atomic|Previous)", line):
            current = (line.strip(), [])
            stacks.append(current)
        elif re.match(r"^  \S", line) or not line.strip():
            current = None
        elif current is not None:
            match = FRAME.match(line)
            if match:
                current[1].append(match.group(1))
    return stacks


def own_frames(frames):
    return [frame for frame in frames if not SANITIZER_FRAME.search(frame)]


def made_by_qt(frames):
    own = own_frames(frames)
    return bool(own) and QT_MODULE.search(own[0]) is not None


def functor_released_by_qt(frames):
    """Destruction of a connection's functor that Qt's reference count started."""
    own = own_frames(frames)
    for index, frame in enumerate(own):
        if (frame.startswith("impl ") or SLOT_OBJECT_IMPL.match(frame)) and "qobjectdefs_impl.h" in frame:
            caller = own[index + 1] if index + 1 < len(own) else ""
            return QT_MODULE.search(caller) is not None
        if not DESTRUCTION.search(frame):
            return False
    return False


def shared_data_count(header, frames):
    own = own_frames(frames)[:6]
    return ("atomic" in header.lower() and bool(own)
            and (REFCOUNT.search(own[0]) or ATOMIC_BASE.search(own[0])) is not None
            and any(REFCOUNT.search(frame) for frame in own))


def posted_functor(current, previous):
    """A queued functor: copied by invokeMethod on one thread, called on another."""
    made = own_frames(previous)
    called = own_frames(current)[:8]
    return (bool(previous) and previous[0].startswith("operator new") and bool(made)
            and "QMetaObject12invokeMethod" in made[0]
            and any("QFunctorSlotObject" in frame and "::impl(" in frame for frame in called))


def classify(report):
    if "WARNING: ThreadSanitizer: data race" not in report:
        return None
    stacks = access_stacks(report)
    if len(stacks) != 2:
        return None
    (_, current), (previous_header, previous) = stacks
    if made_by_qt(current) and made_by_qt(previous):
        return "qt-only"
    # The later access must be Qt's release; a use after it is never excused.
    if functor_released_by_qt(current):
        return "slot-object"
    if made_by_qt(current) and shared_data_count(previous_header, previous):
        return "shared-data"
    if posted_functor(current, previous):
        return "posted-functor"
    return None


def reports_in(text):
    """Splits a log into reports and other messages of the sanitizer."""
    pieces = re.split(r"^==================\n", text, flags=re.MULTILINE)
    for piece in pieces:
        piece = piece.strip("\n")
        if not piece.strip():
            continue
        # What follows a report's SUMMARY (warning counts) is not a report.
        if re.fullmatch(r"(ThreadSanitizer: reported \d+ warnings\s*)+", piece.strip() + "\n"):
            continue
        yield piece


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    log_dir = pathlib.Path(sys.argv[1])
    counts = {}
    unexplained = []
    for log in sorted(log_dir.glob("*")):
        for report in reports_in(log.read_text(errors="replace")):
            kind = classify(report)
            if kind is None:
                unexplained.append((log.name, report))
            else:
                counts[kind] = counts.get(kind, 0) + 1
    explained = ", ".join(f"{count} {kind}" for kind, count in sorted(counts.items())) or "none"
    print(f"ThreadSanitizer: Qt-internal hand-overs set aside: {explained}")
    for name, report in unexplained:
        print(f"==================\n{name}:\n{report}")
    if unexplained:
        print(f"ThreadSanitizer: {len(unexplained)} report(s) not explained by Qt's own ordering")
        return 1
    print("ThreadSanitizer: no report in our own code")
    return 0


if __name__ == "__main__":
    sys.exit(main())
