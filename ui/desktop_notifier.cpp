// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_notifier.h"

// The members every system shares. Its back end, DesktopNotifier::Backend
// and notify(), is in desktop_notifier_dbus.cpp or desktop_notifier_tray.cpp;
// the build picks one.

DesktopNotifier::DesktopNotifier(const QString& icon, QObject* parent)
    : QObject(parent), icon_name(icon)
{
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::set_icon(const QString& icon)
{
    icon_name = icon;
}
