// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sign-in offered when a site wants a signed-in browser: a button
// (a SplitButton, object name "sign_in_button") with the browsers that have
// a profile here and a cookies file, asked for in a file dialog
// (CookiesFileDialog). What the user picks comes out as chosen(); keeping
// it, and downloading again with it, is the listener's part.
//
//   No browser: the button asks for a cookies file.
//   One:        the browser on the button, the cookies file in its menu.
//   Several:    a click opens the menu of every browser and the cookies file.

#include "job/sign_in.h"

#include <QList>
#include <QObject>

class QToolButton;
class QWidget;
class SplitButton;

class SignInOffer : public QObject {
    Q_OBJECT

public:
    // Makes the button in `button_parent`, dressed as the window's other
    // buttons, with nothing offered yet and no text.
    explicit SignInOffer(QWidget* button_parent, QObject* parent = nullptr);
    ~SignInOffer() override;

    QToolButton* button() const;

    // Sets the button, its text and its menu up for these browsers, in
    // place of what was offered before.
    void offer(const QList<BrowserProfile>& browsers);

signals:
    void chosen(const SignIn& sign_in);

private:
    void choose_cookies_file();

    SplitButton* sign_in_button = nullptr;
};
