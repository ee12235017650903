// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/writer_hold.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole file, for writing.
struct flock whole_file_lock()
{
    // The empty braces also zero l_pid, which the F_OFD_ commands require to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 reaches to the end of the file however far it grows, so an empty file can be locked
    // too.
    lock.l_len = 0;
    return lock;
}

} // namespace

WriterHold::WriterHold(qintptr held)
    : held(held)
{
}

WriterHold::~WriterHold()
{
    // Gives up this descriptor only: the lock lasts until each inherited copy is closed as well.
    if (held >= 0)
        ::close(static_cast<int>(held));
}

#ifdef F_OFD_SETLK

bool WriterHold::held_elsewhere(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    struct flock lock = whole_file_lock();
    // F_OFD_GETLK takes no lock: it sets l_type to F_UNLCK when the lock could be had, else
    // describes the one in the way.
    const bool held = ::fcntl(descriptor, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
}

std::unique_ptr<WriterHold> WriterHold::take(const QString& path)
{
    // A write lock needs a descriptor open for writing.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return nullptr;
    struct flock lock = whole_file_lock();
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<WriterHold>(new WriterHold(descriptor));
}

#else

// Without open-file-description locks (not Linux) there is no hold.
bool WriterHold::held_elsewhere(const QString&)
{
    return false;
}

std::unique_ptr<WriterHold> WriterHold::take(const QString&)
{
    return nullptr;
}

#endif
