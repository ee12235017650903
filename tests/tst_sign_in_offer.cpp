// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sign_in_offer.h"

#include "ui/dialogs.h"

#include <QAccessible>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

// Drives the button that offers a sign-in as a user would, and compares what it shows and what it
// tells. Lists of browsers go in through offer(), which changes the button's text, popup mode and
// menu; a press comes out as the chosen signal with a SignIn. Both tests can make an earlier offer
// first, to see that the later one replaces it completely. The small helpers build the browsers
// offered and the sign-ins expected from the same names, so the two sides agree.
class TestSignInOffer : public QObject {
    Q_OBJECT

private slots:
    void button_follows_the_browsers_data();
    void button_follows_the_browsers();
    void chosen_carries_what_was_pressed_data();
    void chosen_carries_what_was_pressed();
};

namespace {

// Ends in the single character U+2026, not three dots, and is compared exactly. It is an entry of
// the menu, and also the text of the button when no browser is found.
const QString cookies_entry = QStringLiteral("Cookies File\u2026");
// The blank in the name checks that the path arrives whole.
const QString cookies_file = QStringLiteral("/home/someone/my cookies.txt");

// A browser as the search finds it, by yt-dlp's name.
BrowserProfile browser(const QString& name)
{
    BrowserProfile profile{.browser = name, .display_name = name, .profile_path = QString()};
    // Makes "Chrome" of "chrome". The name must not be empty, as its first character is read
    // without a check.
    profile.display_name[0] = profile.display_name.at(0).toUpper();
    // One browser with a profile path and the others without, so that both kinds pass through the
    // offer.
    if (name == QLatin1String("firefox"))
        profile.profile_path = QStringLiteral("/home/someone/.mozilla/firefox/abc.default-release");
    return profile;
}

QList<BrowserProfile> browsers(const QStringList& names)
{
    QList<BrowserProfile> profiles;
    for (const QString& name : names)
        profiles << browser(name);
    return profiles;
}

SignIn browser_sign_in(const QString& name)
{
    return SignIn{.kind = SignIn::Kind::Browser, .browser = browser(name)};
}

SignIn file_sign_in(const QString& file)
{
    return SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = file};
}

// No menu and an empty menu both give an empty list; button_follows_the_browsers() tells them
// apart by counting the menus.
QStringList menu_entries(const QToolButton& button)
{
    QStringList entries;
    if (button.menu()) {
        for (QAction* action : button.menu()->actions()) {
            // A separator has no text worth comparing, so the menu may have one or not.
            if (!action->isSeparator())
                entries << action->text();
        }
    }
    return entries;
}

} // namespace

void TestSignInOffer::button_follows_the_browsers_data()
{
    // What was offered before, and what now.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QToolButton::ToolButtonPopupMode>("mode");
    QTest::addColumn<QStringList>("entries");

    const QString browser_text = QStringLiteral("Use Browser Sign-in");
    const QString firefox_text = QStringLiteral("Use Firefox Sign-in");
    // With nothing but the cookies file to offer there is no menu. DelayedPopup is what a
    // QToolButton starts with, so the mode has to go back to it after an earlier offer.
    QTest::newRow("none") << QStringList{} << QStringList{} << cookies_entry << QToolButton::DelayedPopup
                          << QStringList{};
    // In this mode the face acts at once and only the arrow beside it opens the menu, which
    // repeats the face's own entry before the cookies file.
    QTest::newRow("one") << QStringList{} << QStringList{"firefox"} << firefox_text << QToolButton::MenuButtonPopup
                         << QStringList{firefox_text, cookies_entry};
    // No single browser can stand for the face, so pressing it opens the menu, where the bare
    // names are enough.
    QTest::newRow("several") << QStringList{} << QStringList{"firefox", "chrome", "brave"} << browser_text
                             << QToolButton::InstantPopup << QStringList{"Firefox", "Chrome", "Brave", cookies_entry};
    // Going down to one browser must change the entries as well: "Chrome" becomes "Use Chrome
    // Sign-in".
    QTest::newRow("one after several")
        << QStringList{"firefox", "chrome"} << QStringList{"chrome"} << QStringLiteral("Use Chrome Sign-in")
        << QToolButton::MenuButtonPopup << QStringList{QStringLiteral("Use Chrome Sign-in"), cookies_entry};
    QTest::newRow("none after one") << QStringList{"firefox"} << QStringList{} << cookies_entry
                                    << QToolButton::DelayedPopup << QStringList{};
}

// The button says what it offers, to the eye and to a screen reader, and
// its menu holds every browser found and the cookies file; nothing is left
// of an earlier offer.
void TestSignInOffer::button_follows_the_browsers()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, found);
    QFETCH(QString, text);
    QFETCH(QToolButton::ToolButtonPopupMode, mode);
    QFETCH(QStringList, entries);

    // Declared before the offer and so destroyed after it; the window is the button's parent.
    QWidget window;
    SignInOffer offer(&window);
    // Fetched before any offer and used after the last, so an offer has to change this button, not
    // put a new one in its place.
    QToolButton* button = offer.button();
    QCOMPARE(button->objectName(), QStringLiteral("sign_in_button"));
    QCOMPARE(button->parentWidget(), &window);
    if (!before.isEmpty())
        offer.offer(browsers(before));
    offer.offer(browsers(found));

    QCOMPARE(button->text(), text);
    QCOMPARE(button->accessibleName(), text);
    QCOMPARE(button->popupMode(), mode);
    QCOMPARE(menu_entries(*button), entries);
    // Events are not processed between the offer and this count, so an old menu merely waiting to
    // be deleted would still be counted.
    QCOMPARE(button->findChildren<QMenu*>().size(), entries.isEmpty() ? 0 : 1);
    // A screen reader presses the face first, and opens the menu when there is one.
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
    QVERIFY(actions);
    // value(0) gives an empty string for an empty list, so a missing action fails the comparison
    // and does not stop the program.
    QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()), !entries.isEmpty());
}

void TestSignInOffer::chosen_carries_what_was_pressed_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("found");
    // "face" for the button itself, else the menu entry's text.
    QTest::addColumn<QString>("press");
    // What the cookies file dialog answers, if it is asked; empty: cancelled.
    QTest::addColumn<QString>("dialog_answer");
    QTest::addColumn<QList<SignIn>>("chosen");

    const QStringList none, firefox{"firefox"}, several{"firefox", "chrome"};
    const QString firefox_text = QStringLiteral("Use Firefox Sign-in");
    QTest::newRow("none: the face asks for a file")
        << none << none << "face" << cookies_file << QList<SignIn>{file_sign_in(cookies_file)};
    // The empty answer stands for a cancelled dialog, and the empty list for no signal at all.
    QTest::newRow("none: the file dialog cancelled") << none << none << "face" << QString() << QList<SignIn>{};
    QTest::newRow("one: the face") << none << firefox << "face" << cookies_file
                                   << QList<SignIn>{browser_sign_in("firefox")};
    QTest::newRow("one: its entry") << none << firefox << firefox_text << cookies_file
                                    << QList<SignIn>{browser_sign_in("firefox")};
    QTest::newRow("one: the cookies file") << none << firefox << cookies_entry << cookies_file
                                           << QList<SignIn>{file_sign_in(cookies_file)};
    QTest::newRow("several: the first") << none << several << "Firefox" << cookies_file
                                        << QList<SignIn>{browser_sign_in("firefox")};
    QTest::newRow("several: the second") << none << several << "Chrome" << cookies_file
                                         << QList<SignIn>{browser_sign_in("chrome")};
    QTest::newRow("several: the cookies file cancelled") << none << several << cookies_entry << QString()
                                                         << QList<SignIn>{};
    // The face opened a menu in the earlier offer and must now choose Chrome directly.
    QTest::newRow("one after several: the face") << several << QStringList{"chrome"} << "face" << cookies_file
                                                 << QList<SignIn>{browser_sign_in("chrome")};
    // Firefox was on the face before; pressing it now must ask for a file, not sign in with a
    // browser that is gone.
    QTest::newRow("none after one: the face") << firefox << none << "face" << cookies_file
                                              << QList<SignIn>{file_sign_in(cookies_file)};
}

// Pressing the button or an entry of its menu tells, once, the sign-in it
// stands for; the cookies file is the one the dialog answers, and a
// cancelled dialog chooses nothing.
void TestSignInOffer::chosen_carries_what_was_pressed()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, found);
    QFETCH(QString, press);
    QFETCH(QString, dialog_answer);
    QFETCH(QList<SignIn>, chosen);

    QWidget window;
    SignInOffer offer(&window);
    if (!before.isEmpty())
        offer.offer(browsers(before));
    offer.offer(browsers(found));
    // Set up after the offers, so it records only what the press brings about.
    QSignalSpy chosen_spy(&offer, &SignInOffer::chosen);

    // Answered in advance, whether it is asked or not: a dialog asked when
    // it should not be shows as a cookies file chosen.
    CookiesFileDialog::set_next_file(dialog_answer);
    QToolButton* button = offer.button();
    if (press == QLatin1String("face")) {
        // click() and trigger() call what is connected before they return, so the signal can be
        // read below without waiting.
        button->click();
    } else {
        QVERIFY(button->menu());
        const QList<QAction*> actions = button->menu()->actions();
        const auto entry = std::find_if(actions.cbegin(), actions.cend(),
                                        [&](QAction* action) { return action->text() == press; });
        // An entry that is missing fails here, before the end of the list would be dereferenced.
        QVERIFY(entry != actions.cend());
        (*entry)->trigger();
    }
    // Every emission is collected, so a press that told its choice twice would fail just like one
    // that told nothing.
    QList<SignIn> told;
    for (const QList<QVariant>& arguments : std::as_const(chosen_spy))
        told << arguments.at(0).value<SignIn>();
    QCOMPARE(told, chosen);
}

// Widgets and their menus need a full QApplication, unlike the other two test programs.
QTEST_MAIN(TestSignInOffer)
#include "tst_sign_in_offer.moc"
