// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A button with a menu beside its face, as the sign-in offer is: one
// browser on the face and a cookies file in the menu. A screen reader or
// voice control reaches it through its accessibility actions, which follow
// the mouse: "Press" does what a click on the face does, "ShowMenu" opens
// the menu. Both act once the caller's request has been answered, so an
// assistive tool never waits on an open menu or a file dialog (each runs
// an event loop of its own until it closes).

#include <QToolButton>

class SplitButton : public QToolButton {
    Q_OBJECT

public:
    explicit SplitButton(QWidget* parent = nullptr);
};
