// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Passes values on at most once per interval: the first of a burst at once,
// then the last one given when the interval has passed, so that what is
// shown always ends on the last value. A tool prints its progress many
// times a second, and each change of a widget makes an event a screen reader
// queues; a person reads no faster than this anyway.
template <typename T>
class Throttled {
public:
    Throttled(QObject* context, std::chrono::milliseconds interval, std::function<void(const T&)> show)
        : interval(interval)
        , show(std::move(show))
    {
        // A coarse timer may fire early, and the interval is a promise.
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, context, [this] { pass_on(pending); });
    }

    void give(const T& value)
    {
        pending = value;
        if (timer.isActive())
            return;
        const qint64 since = shown.isValid() ? shown.elapsed() : qint64(interval.count());
        if (since >= interval.count())
            pass_on(value);
        else
            timer.start(int(interval.count() - since));
    }

    // Forgets a value still waiting: something else takes its place now.
    void drop() { timer.stop(); }

    // Passes `value` on at once, in place of any still waiting.
    void pass_now(const T& value)
    {
        timer.stop();
        pass_on(value);
    }

private:
    void pass_on(const T& value)
    {
        shown.start();
        show(value);
    }

    const std::chrono::milliseconds interval;
    const std::function<void(const T&)> show;
    QTimer timer;
    QElapsedTimer shown;
    T pending{};
};
