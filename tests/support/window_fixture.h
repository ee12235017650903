// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Look-ups shared by the window tests: widgets by their object names, and
// what the status line shows.

#include "support/job_fixture.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

template <typename T>
T* child(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no widget named %s", name);
    return found;
}

inline QString status(const QWidget& window)
{
    return child<QLabel>(window, "status_label")->text();
}

inline QColor status_color(const QWidget& window)
{
    return child<QLabel>(window, "status_label")->palette().color(QPalette::WindowText);
}
