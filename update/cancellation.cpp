// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/cancellation.h"

#include <QEventLoop>

void Cancellation::cancel()
{
    // Posted under the lock, so the loop cannot end and go between the look
    // and the post; a quit posted to a loop that has ended is dropped with it.
    const std::lock_guard guard(lock);
    cancel_requested = true;
    if (waiting)
        QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
}

bool Cancellation::canceled() const
{
    const std::lock_guard guard(lock);
    return cancel_requested;
}

bool Cancellation::wait(QEventLoop& loop)
{
    {
        const std::lock_guard guard(lock);
        if (cancel_requested)
            return false;
        waiting = &loop;
    }
    loop.exec();
    const std::lock_guard guard(lock);
    waiting = nullptr;
    return !cancel_requested;
}
