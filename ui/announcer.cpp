// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/announcer.h"

#include "ui/status_line.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Where Qt speaks AT-SPI, the one bridge that passes neither Alert events nor
// a label's changes to the screen reader.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
constexpr bool shows_notifications = true;
#else
constexpr bool shows_notifications = false;
#endif

QAccessibleInterface* notification_interface(const QString&, QObject* object)
{
    if (auto* announcer = qobject_cast<Announcer*>(object))
        return new QAccessibleWidget(announcer, QAccessible::Notification);
    return nullptr;
}

} // namespace

Announcer::Announcer(StatusLine* status_line, QWidget* window)
    : status_line(status_line)
{
    static const bool factory_installed = (QAccessible::installFactory(notification_interface), true);
    Q_UNUSED(factory_installed);
    // Qt keeps the first interface it makes for a widget, and may make one
    // as soon as the widget gets a parent; given in QWidget's constructor,
    // that one would be a plain widget's, before the widget is an Announcer.
    setParent(window);

    setObjectName(QStringLiteral("announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set before the first show, so that showing never sizes it to a hint.
    setGeometry(0, 0, 0, 0);
    // Nothing for a screen reader to find until there is something to say.
    hide();

    turn_end.setSingleShot(true);
    turn_end.setInterval(0);
    connect(&turn_end, &QTimer::timeout, this, &Announcer::present);
}

void Announcer::announce(const QString& text)
{
    pending = text;
    turn_end.start();
}

void Announcer::present()
{
    if (!shows_notifications) {
        status_line->announce();
        return;
    }
    // Renamed while hidden, then shown: the screen reader reads the name when
    // it hears of the showing.
    hide();
    setAccessibleName(pending);
    show();
}
