// When a site wants a signed-in browser: the window offers the browsers
// that have a profile here (and a cookies file), keeps the one chosen for as
// long as it is open, and runs the same download again with it. And after a
// failure, whether a newer yt-dlp is out, asked in the background at most
// once an hour and added to the failure when it is.

#include "job/sign_in.h"
#include "job/tool_version.h"
#include "ui/dialogs.h"
#include "ui/quarn_downloader_app.h"
#include "update/latest_release.h"
#include "update/release_source.h"

#include <QMenu>
#include <QToolButton>

namespace {

// Asked again after this long, not sooner, however many downloads fail.
constexpr qint64 newer_release_interval_ms = 60 * 60 * 1000;

// What the download run's address was not: a yt-dlp that refused it as an
// address has nothing newer to offer.
bool refused_as_address(const JobOutcome& outcome)
{
    return outcome.reason.contains(QLatin1String("is not a valid URL"));
}

} // namespace

void QuarnDownloaderApp::offer_sign_in(const QList<BrowserProfile>& browsers)
{
    delete sign_in_button->menu();
    sign_in_button->setMenu(nullptr);
    sign_in_button->disconnect(this);
    const QString text = sign_in_offer_text(browsers);
    sign_in_button->setText(text);
    sign_in_button->setAccessibleName(text);

    const auto add_browser = [this](QMenu* menu, const BrowserProfile& browser, const QString& label) {
        QAction* action = menu->addAction(label);
        connect(action, &QAction::triggered, this, [this, browser] {
            sign_in_with(SignIn{.kind = SignIn::Kind::Browser, .browser = browser});
        });
    };
    if (browsers.isEmpty()) {
        sign_in_button->setPopupMode(QToolButton::DelayedPopup);
        sign_in_button->setStyleSheet(sign_in_button->styleSheet());
        connect(sign_in_button, &QToolButton::clicked, this, &QuarnDownloaderApp::choose_cookies_file);
        return;
    }
    auto* menu = new QMenu(sign_in_button);
    menu->setObjectName(QStringLiteral("sign_in_menu"));
    if (browsers.size() == 1) {
        // The browser on the button itself, the cookies file beside it.
        const BrowserProfile browser = browsers.first();
        connect(sign_in_button, &QToolButton::clicked, this, [this, browser] {
            sign_in_with(SignIn{.kind = SignIn::Kind::Browser, .browser = browser});
        });
        sign_in_button->setPopupMode(QToolButton::MenuButtonPopup);
        add_browser(menu, browser, text);
    } else {
        sign_in_button->setPopupMode(QToolButton::InstantPopup);
        for (const BrowserProfile& browser : browsers)
            add_browser(menu, browser, browser.display_name);
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Cookies File\u2026")), &QAction::triggered, this,
            &QuarnDownloaderApp::choose_cookies_file);
    sign_in_button->setMenu(menu);
    // The style tells the modes apart by the property: applied anew.
    sign_in_button->setStyleSheet(sign_in_button->styleSheet());
}

void QuarnDownloaderApp::choose_cookies_file()
{
    const QString file = CookiesFileDialog::choose_file(this);
    if (file.isEmpty())
        return;
    sign_in_with(SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = file});
}

// The same download again, with the sign-in chosen; it holds for every
// download after it until the window closes or Clear forgets it.
void QuarnDownloaderApp::sign_in_with(const SignIn& chosen)
{
    if (busy())
        return;
    sign_in = chosen;
    start_download_thread();
}

void QuarnDownloaderApp::look_for_newer_ytdlp(const JobOutcome& outcome)
{
    if (!release_source || outcome.state != JobState::Failed || outcome.failure == FailureKind::ToolMissing
        || outcome.failure == FailureKind::ToolNotStarted || outcome.failure == FailureKind::CookiesUnreadable
        || refused_as_address(outcome))
        return;
    if (newest_asked.isValid() && newest_asked.elapsed() < newer_release_interval_ms) {
        // Asked lately: what was learned then holds, and a check still under
        // way adds to this failure when it answers.
        if (!newest_ytdlp.isEmpty())
            newer_ytdlp_known(newest_ytdlp);
        return;
    }
    newest_asked.start();
    newer_check = std::make_unique<LatestReleaseCheck>(*release_source, QStringLiteral("yt-dlp/yt-dlp"));
    connect(newer_check.get(), &LatestReleaseCheck::answered, this, &QuarnDownloaderApp::newer_ytdlp_known);
    newer_check->start();
}

// Adds the newer release to the failure on show, if it is still on show and
// the release is newer than the yt-dlp that failed.
void QuarnDownloaderApp::newer_ytdlp_known(const QString& tag)
{
    newest_ytdlp = tag;
    if (!shown_failure || tag.isEmpty() || !is_newer_release(tag, shown_failure->tool_version)
        || shown_failure->newer_ytdlp == tag)
        return;
    JobOutcome failure = *shown_failure;
    failure.newer_ytdlp = tag;
    show_outcome(failure);
}
