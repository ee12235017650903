// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sign_in_offer.h"

#include "ui/dialogs.h"
#include "ui/outcome_view.h"
#include "ui/split_button.h"
#include "ui/window_style.h"

#include <QMenu>

// Builds one button, styled once here, and has offer() rewire its text, menu, click action and
// popup mode for each new list of browsers. A click on the face or a menu entry ends in chosen(),
// directly for a browser and through the file dialog for a cookies file. The button belongs to
// `button_parent`, as its Qt child, and not to this object. It has no text and does nothing when
// clicked until offer() has run.
SignInOffer::SignInOffer(QWidget* button_parent, QObject* parent)
    : QObject(parent)
    , sign_in_button(new SplitButton(button_parent))
{
    sign_in_button->setObjectName(QStringLiteral("sign_in_button"));
    sign_in_button->setFont(arial(16, true));
    sign_in_button->setFixedSize(button_width, button_height);
    sign_in_button->setCursor(Qt::PointingHandCursor);
    sign_in_button->setFocusPolicy(Qt::StrongFocus);
    sign_in_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sign_in_button->setStyleSheet(tool_button_style(quiet_hover_color));
    sign_in_button->setToolTip(
        QStringLiteral("Download again with a browser's sign-in, or with a cookies file exported from one"));
}

SignInOffer::~SignInOffer() = default;

QToolButton* SignInOffer::button() const
{
    return sign_in_button;
}

void SignInOffer::offer(const QList<BrowserProfile>& browsers)
{
    // The entries go with their menu, and so do their connections to this object.
    delete sign_in_button->menu();
    sign_in_button->setMenu(nullptr);
    // The button outlives each offer, so its click connections would pile up: without this, a
    // click after two one-browser offers would emit chosen() twice, first with the old browser.
    sign_in_button->disconnect(this);
    const QString text = sign_in_offer_text(browsers);
    sign_in_button->setText(text);
    sign_in_button->setAccessibleName(text);

    const auto add_browser = [this](QMenu* menu, const BrowserProfile& browser, const QString& label) {
        QAction* action = menu->addAction(label);
        // The profile is captured by value, because the click may come long after the caller's
        // list is gone.
        connect(action, &QAction::triggered, this, [this, browser] {
            emit chosen(SignIn{.kind = SignIn::Kind::Browser, .browser = browser});
        });
    };
    if (browsers.isEmpty()) {
        sign_in_button->setPopupMode(QToolButton::DelayedPopup);
        sign_in_button->setStyleSheet(sign_in_button->styleSheet());
        connect(sign_in_button, &QToolButton::clicked, this, &SignInOffer::choose_cookies_file);
        return;
    }
    auto* menu = new QMenu(sign_in_button);
    menu->setObjectName(QStringLiteral("sign_in_menu"));
    if (browsers.size() == 1) {
        // The browser on the button itself, the cookies file beside it.
        const BrowserProfile browser = browsers.first();
        connect(sign_in_button, &QToolButton::clicked, this, [this, browser] {
            emit chosen(SignIn{.kind = SignIn::Kind::Browser, .browser = browser});
        });
        sign_in_button->setPopupMode(QToolButton::MenuButtonPopup);
        add_browser(menu, browser, text);
    } else {
        // In this mode a click on the face only opens the menu, so `clicked` needs no connection.
        sign_in_button->setPopupMode(QToolButton::InstantPopup);
        for (const BrowserProfile& browser : browsers)
            add_browser(menu, browser, browser.display_name);
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Cookies File\u2026")), &QAction::triggered, this,
            &SignInOffer::choose_cookies_file);
    sign_in_button->setMenu(menu);
    // The style tells the modes apart by the property: applied anew.
    sign_in_button->setStyleSheet(sign_in_button->styleSheet());
}

void SignInOffer::choose_cookies_file()
{
    // An empty name means the dialog was dismissed: nothing is emitted and the offer stays as it
    // is.
    const QString file = CookiesFileDialog::choose_file(sign_in_button->window());
    if (file.isEmpty())
        return;
    emit chosen(SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = file});
}
