// SPDX-License-Identifier: GPL-3.0-or-later
// What the user reads when a job ends: every outcome's status text, colour,
// notification lines and button, from the facts the job reported.

#include "ui/outcome_view.h"

#include <QDir>
#include <QSet>
#include <QTest>

#include <tuple>

// Feeds hand-built job and update outcomes to outcome_view() and compares the wording, colour, key
// lines and buttons it returns with literal expected values. Each test is a pair of slots: the
// _data slot fills a table, and Qt Test then runs its partner once per row. The helpers in the two
// unnamed namespaces build the failures, so a row spells out just the facts it varies. Two of the
// tests also search the status for buttons it tells the user to press and require each one found
// to be among those offered. The expected texts are exact, so a changed word, line order or button
// order fails the row that holds it.
Q_DECLARE_METATYPE(OutcomeOffer)

// The buttons offered, left to right.
using Offers = QList<OutcomeOffer>;

class TestOutcomeView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds a table by name: the slot that fills it must be called exactly like its test
    // with _data added, and both must stay private slots. Renaming one of a pair leaves the test
    // without its rows, and QFETCH then has nothing to fetch.
    void words_of_each_outcome_data();
    void words_of_each_outcome();
    void announcement_is_titled_and_short_data();
    void announcement_is_titled_and_short();
    void hints_and_their_buttons_data();
    void hints_and_their_buttons();
    void failure_names_what_stays_in_sight_data();
    void failure_names_what_stays_in_sight();
    void words_of_refused_updates_data();
    void words_of_refused_updates();
};

namespace {

// The hint expected whenever stale_tool_version is 2023.03.04, so rows that use this text must
// pass that same version. It holds no line break, which lets the hints test treat one line of
// status as one hint.
const QString stale_line =
    "yt-dlp 2023.03.04 is more than 90 days old. Sites change often: update yt-dlp, then try again.";

// Builds the failed outcome the other helpers start from. An empty stale means the tool is not
// old, so no stale hint or update button is expected. The output path is always set, because a
// failure with no reason falls back to the file name, "Talk (1).mp4", in its notification.
JobOutcome failure(FailureKind kind, const QString& reason, const QString& stale = QString())
{
    JobOutcome outcome = JobOutcome::failed(kind, reason);
    outcome.stale_tool_version = stale;
    outcome.output_path = "/home/u/Videos/Talk (1).mp4";
    return outcome;
}

// A single line, well under the notification's length limit, so the rows built on it expect the
// same text in the status and in the detail.
const QString unavailable = "ERROR: [youtube] abc: Requested format is not available. Use --list-formats";

// A query that failed after yt-dlp complained about YouTube's challenges.
JobOutcome runtime_failure(RuntimeTrouble trouble, std::optional<JsRuntime> runtime, const QString& stale = QString())
{
    // Passing std::nullopt as the runtime means none was found; a JsRuntime gives the name, path
    // and version that the hint quotes. The reason stays the same in all of these rows, so the
    // difference in wording and buttons comes from the trouble, the runtime and the stale version.
    JobOutcome outcome = failure(FailureKind::QueryFailed, unavailable, stale);
    outcome.runtime_trouble = trouble;
    outcome.js_runtime = std::move(runtime);
    return outcome;
}

const QString no_runtime_line =
    "YouTube needs a JavaScript runtime, and none was found. Press Get Deno to get one, then try again.";
// Expected in place of no_runtime_line when a YouTube sign-in is asked for, no runtime is known
// and yt-dlp made no complaint about it. With a complaint, no_runtime_line stands alone and this
// line is left out.
const QString deno_first_line =
    "A sign-in alone does not bring YouTube's formats back without a JavaScript runtime: press Get Deno first.";

// The buttons a text tells the user to press ("Press Get Deno", "press
// Update yt-dlp"), by the texts the buttons show.
QSet<OutcomeOffer> named_offers(const QString& text, const QList<BrowserProfile>& browsers)
{
    // The first three labels are written out here, while the sign-in label depends on how many
    // browsers there are and so is asked for. If one of the fixed button texts changes, change it
    // here as well: a label that matches nothing makes the search find no button, and the check
    // then passes without testing anything.
    const std::pair<OutcomeOffer, QString> buttons[] = {{OutcomeOffer::OpenFolder, "Open Folder"},
                                                        {OutcomeOffer::UpdateYtDlp, "Update yt-dlp"},
                                                        {OutcomeOffer::GetDeno, "Get Deno"},
                                                        {OutcomeOffer::SignIn, sign_in_offer_text(browsers)}};
    QSet<OutcomeOffer> named;
    for (const auto& [offer, label] : buttons) {
        // The word "press" has to come right before the label. "Press Get Deno to get one" names a
        // button, while the stale hint's "update yt-dlp, then try again" is plain advice and names
        // none. Ignoring case covers both the start and the middle of a sentence.
        if (text.contains("press " + label, Qt::CaseInsensitive))
            named.insert(offer);
    }
    return named;
}

} // namespace

void TestOutcomeView::words_of_each_outcome_data()
{
    QTest::addColumn<JobOutcome>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<Offers>("offers");

    const QColor red("red");
    const QString failed = "Download Failed.";
    // The detail of a finished job is the file name alone, without its folder: "/v/Talk (1).mp4"
    // becomes "Talk (1).mp4".
    QTest::newRow("completed") << JobOutcome{.state = JobState::Completed, .output_path = "/v/Talk (1).mp4"}
                               << "Download Completed." << QColor("#00a000") << "Download Completed."
                               << "Talk (1).mp4" << Offers{OutcomeOffer::OpenFolder};
    QTest::newRow("canceled") << JobOutcome{.state = JobState::Canceled} << "Download Canceled." << QColor("blue")
                              << "Download Canceled." << "" << Offers{};
    // With no reason the status is the bare headline, with no empty second line, and the file name
    // takes the reason's place in the detail.
    QTest::newRow("run failed, no reason") << failure(FailureKind::DownloadFailed, "") << failed << red << failed
                                           << "Talk (1).mp4" << Offers{};
    QTest::newRow("run failed with its error")
        << failure(FailureKind::DownloadFailed, "ERROR: unable to write data") << "Download Failed.\nERROR: unable to write data"
        << red << failed << "ERROR: unable to write data" << Offers{};
    QTest::newRow("run failed, stale tool")
        << failure(FailureKind::DownloadFailed, "ERROR: 403", "2023.03.04") << "Download Failed.\nERROR: 403\n" + stale_line
        << red << failed << "ERROR: 403" << Offers{OutcomeOffer::UpdateYtDlp};
    // The status keeps both lines of the reason, but the detail stops at the first line break, so
    // it shows the warning and not the error. The stale hint is never part of the detail; in the
    // notification it shows up just as the update button.
    QTest::newRow("query failed, two lines")
        << failure(FailureKind::QueryFailed, "WARNING: odd\nERROR: refused", "2023.03.04")
        << "Error getting filename: WARNING: odd\nERROR: refused\n" + stale_line << red << failed
        << "Error getting filename: WARNING: odd" << Offers{OutcomeOffer::UpdateYtDlp};
    QTest::newRow("no file name") << failure(FailureKind::NoFileName, "")
                                  << "An error occurred: yt-dlp gave no file name" << red << failed
                                  << "An error occurred: yt-dlp gave no file name" << Offers{};
    QTest::newRow("not started") << failure(FailureKind::ToolNotStarted, "Permission denied")
                                 << "An error occurred: Permission denied" << red << failed
                                 << "An error occurred: Permission denied" << Offers{};
    QTest::newRow("unexpected") << failure(FailureKind::Unexpected, "std::bad_alloc")
                                << "An error occurred: std::bad_alloc" << red << failed
                                << "An error occurred: std::bad_alloc" << Offers{};
#if defined(Q_OS_WIN)
    const QString missing = "Error: Required file not found. Make sure yt-dlp.exe, ffmpeg.exe, and ffprobe.exe are "
                            "in the same directory.";
#else
    // The tools by the names they have here.
    const QString missing = "Error: Required file not found. Make sure yt-dlp, ffmpeg, and ffprobe are in the same "
                            "directory.";
#endif
    // A failed query puts its headline and the start of the reason on one line, where a failed
    // download gives "Download Failed." a line of its own. The hints test counts on this
    // difference when it skips the failure's lines.
    const QString query_failed = "Error getting filename: " + unavailable;
    const QString query_detail = query_failed;
    QTest::newRow("no runtime") << runtime_failure(RuntimeTrouble::NoRuntime, std::nullopt)
                                << query_failed + "\n" + no_runtime_line << red << failed << query_detail
                                << Offers{OutcomeOffer::GetDeno};
    // Getting nothing but images while no runtime is known is worded and offered exactly like an
    // outright complaint that there is none.
    QTest::newRow("only images, no runtime") << runtime_failure(RuntimeTrouble::OnlyImages, std::nullopt)
                                             << query_failed + "\n" + no_runtime_line << red << failed
                                             << query_detail << Offers{OutcomeOffer::GetDeno};
    // Text and buttons are ordered separately. The runtime's line comes before the stale one in
    // the status, yet the update button stands to the left of Get Deno.
    QTest::newRow("no runtime, stale yt-dlp")
        << runtime_failure(RuntimeTrouble::NoRuntime, std::nullopt, "2023.03.04")
        << query_failed + "\n" + no_runtime_line + "\n" + stale_line << red << failed << query_detail
        << (Offers{OutcomeOffer::UpdateYtDlp, OutcomeOffer::GetDeno});
    // Get Deno is offered because the runtime that failed is another one. In the next row deno
    // itself failed, so the sentence is the same but there is no button, as getting deno again is
    // not the advice. The path goes through toNativeSeparators because the status shows it with
    // the platform's own separators.
    QTest::newRow("node did not solve")
        << runtime_failure(RuntimeTrouble::SolvingFailed, JsRuntime{"node", "/usr/local/bin/node", "22.1.0"})
        << query_failed + "\nYouTube's challenges were not solved with node 22.1.0 ("
               + QDir::toNativeSeparators("/usr/local/bin/node") + "): it may "
                          "be too old or broken."
        << red << failed << query_detail << Offers{OutcomeOffer::GetDeno};
    QTest::newRow("deno did not solve")
        << runtime_failure(RuntimeTrouble::SolvingFailed, JsRuntime{"deno", "/h/.deno/bin/deno", "2.5.0"})
        << query_failed + "\nYouTube's challenges were not solved with deno 2.5.0 ("
               + QDir::toNativeSeparators("/h/.deno/bin/deno") + "): it may "
                          "be too old or broken."
        << red << failed << query_detail << Offers{};
    // Here the runtime is not to blame, so the remedy is a new yt-dlp even though
    // stale_tool_version is empty. The hint gives the runtime's name and version but leaves out
    // its path.
    QTest::newRow("solver scripts missing")
        << runtime_failure(RuntimeTrouble::SolverScriptsMissing, JsRuntime{"deno", "/h/.deno/bin/deno", "2.5.0"})
        << query_failed + "\nThis yt-dlp lacks the scripts that solve YouTube's challenges with deno 2.5.0. "
                          "Press Update yt-dlp to get one that has them."
        << red << failed << query_detail << Offers{OutcomeOffer::UpdateYtDlp};
    // The reason is 7 + 5000 = 5007 characters. The status must carry all of them, while the
    // detail is cut to 300: the first 299 and an ellipsis.
    const QString huge_reason = "ERROR: " + QString(5000, u'x');
    QTest::newRow("huge reason: the notification gets its start")
        << failure(FailureKind::DownloadFailed, huge_reason) << "Download Failed.\n" + huge_reason << red << failed
        << huge_reason.left(299) + QString(u'\u2026') << Offers{};
    QTest::newRow("tool missing") << failure(FailureKind::ToolMissing, "") << missing << red << failed << missing
                                  << Offers{};
}

void TestOutcomeView::words_of_each_outcome()
{
    QFETCH(JobOutcome, outcome);
    QFETCH(QString, status);
    QFETCH(QColor, color);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    QFETCH(Offers, offers);

    const OutcomeView view = outcome_view(outcome);
    QCOMPARE(view.status, status);
    QCOMPARE(view.color, color);
    QCOMPARE(view.title, title);
    QCOMPARE(view.detail, detail);
    QCOMPARE(view.offers, offers);
    // Takes the offered buttons away from those the status names; anything left is a button the
    // user is told to press but cannot see. It works one way only: an offered button that the text
    // does not mention is fine, as with Open Folder after a finished job. The status is printed on
    // failure, since the set alone would not show which sentence was wrong.
    QVERIFY2(named_offers(view.status, outcome.browsers).subtract(QSet(offers.cbegin(), offers.cend())).isEmpty(),
             qPrintable(view.status));
}

void TestOutcomeView::announcement_is_titled_and_short_data()
{
    QTest::addColumn<JobOutcome>("outcome");
    QTest::addColumn<QString>("announcement");
    // The status and the title are the same text here, and it must be announced once, not twice.
    QTest::newRow("completed") << JobOutcome{.state = JobState::Completed} << "Download Completed.";
    QTest::newRow("run failed: the status starts with the title")
        << failure(FailureKind::DownloadFailed, "ERROR: x") << "Download Failed.\nERROR: x";
    QTest::newRow("query failed: the title goes first")
        << failure(FailureKind::QueryFailed, "ERROR: y", "2023.03.04")
        << "Download Failed.\nError getting filename: ERROR: y\n" + stale_line;
    // Fifty-nine warnings and the closing error make sixty lines of reason. The announcement keeps
    // the first, an ellipsis on its own line and the last, so the error that ended the job is
    // still heard. The stale hint follows whole, as it is not part of the shortened reason.
    QStringList warnings;
    for (int i = 1; i <= 59; ++i)
        warnings << QString("WARNING: retry %1").arg(i);
    QTest::newRow("sixty lines: the first and the last ones")
        << failure(FailureKind::QueryFailed, warnings.join("\n") + "\nERROR: 404", "2023.03.04")
        << "Download Failed.\nError getting filename: WARNING: retry 1\n\u2026\nERROR: 404\n" + stale_line;
    // The line is 7 + 10000 + 3 = 10010 characters and is cut in the middle: 300 from the front
    // ("ERROR: " and 293 of x), an ellipsis, then 300 from the back (297 of x and "end"). The
    // headline above it does not count towards these lengths.
    QTest::newRow("a huge line: its ends")
        << failure(FailureKind::DownloadFailed, "ERROR: " + QString(10000, u'x') + "end")
        << "Download Failed.\nERROR: " + QString(293, u'x') + "\u2026" + QString(297, u'x') + "end";
}

void TestOutcomeView::announcement_is_titled_and_short()
{
    QFETCH(JobOutcome, outcome);
    QFETCH(QString, announcement);
    QCOMPARE(outcome_view(outcome).announcement, announcement);
}

namespace {

// Builds a failed YouTube query with a working deno, so that by default the sign-in is the one
// thing to give a hint about. Rows that want a runtime hint as well must take js_runtime away or
// set runtime_trouble. The last argument is the sign-in the job already used; leaving it empty
// means the job ran without one.
JobOutcome sign_in_failure(SignInRequest request, QList<BrowserProfile> browsers = {},
                           CookieTrouble trouble = CookieTrouble::None, std::optional<SignIn> used = std::nullopt)
{
    JobOutcome outcome = failure(FailureKind::QueryFailed, "ERROR: [youtube] abc: Sign in to confirm");
    outcome.sign_in_request = request;
    outcome.browsers = std::move(browsers);
    outcome.cookie_trouble = trouble;
    outcome.sign_in = std::move(used);
    outcome.js_runtime = JsRuntime{"deno", "/h/.deno/bin/deno", "2.6.0"};
    outcome.youtube = true;
    return outcome;
}

const BrowserProfile firefox{"firefox", "Firefox", ""};
const BrowserProfile chrome{"chrome", "Chrome", ""};
const SignIn with_firefox{.browser = firefox};
const SignIn with_chrome{.browser = chrome};
// The path has a folder and a space in it on purpose of the expected text: the hint must name the
// file as "yt cookies.txt", without the folder.
const SignIn with_file{.kind = SignIn::Kind::CookiesFile, .cookies_file = "/h/Downloads/yt cookies.txt"};

} // namespace

// Every hint that applies is said, in the order of the text; each button a
// hint calls for is offered, once, side by side in this order: a stale
// yt-dlp's update, Get Deno, the sign-in, a newer yt-dlp's update.
void TestOutcomeView::hints_and_their_buttons_data()
{
    QTest::addColumn<JobOutcome>("outcome");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<Offers>("offers");

    const QString bot = "YouTube wants a signed-in browser to tell you from a bot.";
    // The first three rows go through the button's three labels: no browser gives Cookies File…,
    // one browser is named as in Use Firefox Sign-in, and two give Use Browser Sign-in. They also
    // go through the three kinds of request, each with its own opening sentence.
    QTest::newRow("bot check, no browser: a cookies file")
        << sign_in_failure(SignInRequest::BotCheck)
        << QStringList{bot + " Press Cookies File\u2026 to choose a cookies file exported from one."}
        << Offers{OutcomeOffer::SignIn};
    QTest::newRow("age check, Firefox") << sign_in_failure(SignInRequest::AgeCheck, {firefox})
                                        << QStringList{"The video is age-restricted: the site wants a signed-in "
                                                       "browser to confirm your age. Press Use Firefox Sign-in to "
                                                       "download with it."}
                                        << Offers{OutcomeOffer::SignIn};
    QTest::newRow("members only, two browsers")
        << sign_in_failure(SignInRequest::Other, {firefox, chrome})
        << QStringList{"The site wants a signed-in browser for this video. Press Use Browser Sign-in to choose a "
                       "browser or a cookies file."}
        << Offers{OutcomeOffer::SignIn};
    // No sign-in was asked for here, but trouble with the cookies is enough to give a hint and to
    // offer the sign-in button, so that the user can pick another source.
    QTest::newRow("Chrome locked") << sign_in_failure(SignInRequest::None, {chrome}, CookieTrouble::DatabaseLocked,
                                                      with_chrome)
                                   << QStringList{"Chrome keeps its cookies locked while it runs: close Chrome, then "
                                                  "try again."}
                                   << Offers{OutcomeOffer::SignIn};
    QTest::newRow("DPAPI") << sign_in_failure(SignInRequest::None, {chrome}, CookieTrouble::CannotDecrypt, with_chrome)
                           << QStringList{"yt-dlp cannot read Chrome's cookies on Windows: use Firefox's sign-in or a "
                                          "cookies file instead."}
                           << Offers{OutcomeOffer::SignIn};
    // Both a bot check and cookie trouble are set, and just one hint is expected. The cookie
    // trouble explains why the sign-in did not work, so it replaces the general request to sign
    // in.
    QTest::newRow("no secretstorage")
        << sign_in_failure(SignInRequest::BotCheck, {chrome}, CookieTrouble::NoSecretStorage, with_chrome)
        << QStringList{"yt-dlp cannot open the keyring that guards Chrome's cookies: install python3-secretstorage "
                       "(sudo apt install python3-secretstorage), then try again."}
        << Offers{OutcomeOffer::SignIn};
    QTest::newRow("no Firefox profile")
        << sign_in_failure(SignInRequest::None, {}, CookieTrouble::ProfileNotFound, with_firefox)
        << QStringList{"yt-dlp found no cookies in Firefox's profile: sign in to the site there, or choose a cookies "
                       "file."}
        << Offers{OutcomeOffer::SignIn};
    QTest::newRow("not a cookies file")
        << sign_in_failure(SignInRequest::None, {}, CookieTrouble::NotCookiesFile, with_file)
        << QStringList{"yt cookies.txt is not a cookies file in Netscape format: export one from a signed-in browser "
                       "(a cookies.txt), then choose it."}
        << Offers{OutcomeOffer::SignIn};
    // A sign-in was used and the site asked again, so the text says that Firefox's sign-in holds
    // nothing for it instead of suggesting the same button once more.
    QTest::newRow("signed in, still asked")
        << sign_in_failure(SignInRequest::BotCheck, {firefox}, CookieTrouble::NoCookies, with_firefox)
        << QStringList{"The site still wants a sign-in: Firefox's sign-in holds none for it. Sign in to the site in "
                       "the browser (or export a new cookies file), then try again."}
        << Offers{OutcomeOffer::SignIn};

    // From here on the rows combine hints. Each starts from a helper or a copy of an earlier
    // outcome and changes a field or two, so a change to no_runtime also reaches elsewhere,
    // complained and all_three, which are copied from it.
    JobOutcome stale = sign_in_failure(SignInRequest::BotCheck, {firefox});
    stale.stale_tool_version = "2023.03.04";
    QTest::newRow("stale yt-dlp before the sign-in")
        << stale << QStringList{bot + " Press Use Firefox Sign-in to download with it.", stale_line}
        << (Offers{OutcomeOffer::UpdateYtDlp, OutcomeOffer::SignIn});
    JobOutcome no_runtime = sign_in_failure(SignInRequest::BotCheck, {firefox});
    no_runtime.js_runtime.reset();
    QTest::newRow("YouTube without a runtime: Get Deno first")
        << no_runtime
        << QStringList{deno_first_line,
                       bot + " Press Use Firefox Sign-in to download with it."}
        << (Offers{OutcomeOffer::GetDeno, OutcomeOffer::SignIn});
    // The same outcome with youtube turned off loses both the Deno line and its button: a missing
    // runtime matters by itself only on YouTube.
    JobOutcome elsewhere = no_runtime;
    elsewhere.youtube = false;
    QTest::newRow("another site needs no runtime")
        << elsewhere << QStringList{bot + " Press Use Firefox Sign-in to download with it."} << Offers{OutcomeOffer::SignIn};
    JobOutcome complained = no_runtime;
    complained.runtime_trouble = RuntimeTrouble::NoRuntime;
    QTest::newRow("a runtime complaint says it once")
        << complained << QStringList{no_runtime_line, bot + " Press Use Firefox Sign-in to download with it."}
        << (Offers{OutcomeOffer::GetDeno, OutcomeOffer::SignIn});
    // The version is a newer release that is known to be out, not a sign that the one in use is
    // old. Its update button therefore goes to the right of the sign-in, whereas a stale yt-dlp's
    // goes to the left.
    JobOutcome newer = sign_in_failure(SignInRequest::BotCheck, {firefox});
    newer.newer_ytdlp = "2026.12.10";
    const QString newer_line = "A newer yt-dlp (2026.12.10) is out; sites change often: press Update yt-dlp, then "
                               "try again.";
    QTest::newRow("sign-in before a newer yt-dlp")
        << newer << QStringList{bot + " Press Use Firefox Sign-in to download with it.", newer_line}
        << (Offers{OutcomeOffer::SignIn, OutcomeOffer::UpdateYtDlp});
    // The clearest case of the two orders: the text says Deno, sign-in, stale, while the buttons
    // read Update yt-dlp, Get Deno, Sign-in.
    JobOutcome all_three = no_runtime;
    all_three.stale_tool_version = "2023.03.04";
    QTest::newRow("stale, no runtime and the sign-in: three buttons")
        << all_three
        << QStringList{deno_first_line,
                       bot + " Press Use Firefox Sign-in to download with it.", stale_line}
        << (Offers{OutcomeOffer::UpdateYtDlp, OutcomeOffer::GetDeno, OutcomeOffer::SignIn});
    // The runtime's line calls for no button; the sign-in's still does.
    JobOutcome deno_failed = sign_in_failure(SignInRequest::BotCheck, {firefox});
    deno_failed.runtime_trouble = RuntimeTrouble::SolvingFailed;
    QTest::newRow("a deno that failed beside the sign-in")
        << deno_failed
        << QStringList{"YouTube's challenges were not solved with deno 2.6.0 ("
                           + QDir::toNativeSeparators("/h/.deno/bin/deno") + "): it may be too old or broken.",
                       bot + " Press Use Firefox Sign-in to download with it."}
        << Offers{OutcomeOffer::SignIn};
    JobOutcome only_newer = failure(FailureKind::DownloadFailed, "ERROR: HTTP Error 403: Forbidden");
    only_newer.newer_ytdlp = "2026.12.10";
    QTest::newRow("a newer yt-dlp alone") << only_newer << QStringList{newer_line} << Offers{OutcomeOffer::UpdateYtDlp};
}

void TestOutcomeView::hints_and_their_buttons()
{
    QFETCH(JobOutcome, outcome);
    QFETCH(QStringList, hints);
    QFETCH(Offers, offers);
    const OutcomeView view = outcome_view(outcome);
    // The failure and its reason, then the hints.
    const qsizetype failure_lines = outcome.failure == FailureKind::QueryFailed ? 1 : 2;
    // Drops the failure's own lines and compares all the rest, so an extra or repeated hint fails
    // too. The count holds because these rows have a one-line reason: one line for a failed query,
    // two for a failed download. A row with a longer reason would leave part of it among the
    // hints.
    QCOMPARE(view.status.split('\n').mid(failure_lines), hints);
    QCOMPARE(view.offers, offers);
    QVERIFY2(named_offers(view.status, outcome.browsers).subtract(QSet(offers.cbegin(), offers.cend())).isEmpty(),
             qPrintable(view.status));
    // The cookies themselves are never in what the window says.
    QVERIFY(!view.status.contains("cookies.sqlite"));
}

// A key line as the text it spans, what of it is kept and its rank.
using ShownKey = std::tuple<QString, qsizetype, int>;

void TestOutcomeView::failure_names_what_stays_in_sight_data()
{
    QTest::addColumn<JobOutcome>("outcome");
    QTest::addColumn<QList<ShownKey>>("keys");

    const QString retry = "WARNING: [generic] retry: HTTP Error 503: Service Unavailable";
    // The headline is kept whole, all 16 characters, and the error line may keep up to 60. That
    // number is a limit and is not lowered to fit: this error has just 27 characters. Both have
    // rank 0, the rank of the failure itself.
    QTest::newRow("run failed with its error")
        << failure(FailureKind::DownloadFailed, "ERROR: unable to write data")
        << QList<ShownKey>{{"Download Failed.", 16, 0}, {"ERROR: unable to write data", 60, 0}};
    QTest::newRow("run failed, no reason") << failure(FailureKind::DownloadFailed, "")
                                           << QList<ShownKey>{{"Download Failed.", 16, 0}};
    // The error shares its line with the headline, so there is one key whose limit is the 24
    // characters of "Error getting filename: " plus 60. What yt-dlp printed after the ERROR line
    // is not a key.
    QTest::newRow("query failed at once")
        << failure(FailureKind::QueryFailed, "ERROR: refused\nsomething after")
        << QList<ShownKey>{{"Error getting filename: ERROR: refused", 24 + 60, 0}};
    // The first line is a mere warning, so only its 24-character headline is kept and the ERROR
    // line becomes a key of its own. Without any ERROR line, as in the next row, the first line
    // gets the full 24 + 60 again.
    QTest::newRow("query failed after a warning, stale tool")
        << failure(FailureKind::QueryFailed, "WARNING: odd\nERROR: refused", "2023.03.04")
        << QList<ShownKey>{{"Error getting filename: WARNING: odd", 24, 0}, {"ERROR: refused", 60, 0}, {stale_line, 0, 1}};
    QTest::newRow("query failed without an ERROR line")
        << failure(FailureKind::QueryFailed, "Traceback (most recent call last):\n  File x")
        << QList<ShownKey>{{"Error getting filename: Traceback (most recent call last):", 24 + 60, 0}};
    // Megabytes of warnings: the error is found at the end.
    QStringList warnings(3000, retry);
    // Each warning is 61 characters and a line break, so about 186,000 characters come before the
    // error. None of the repeated warnings after the first may turn up as a key.
    QTest::newRow("error after 180 KB of warnings")
        << failure(FailureKind::QueryFailed, warnings.join('\n') + "\nERROR: [generic] gave up")
        << QList<ShownKey>{{"Error getting filename: " + retry, 24, 0}, {"ERROR: [generic] gave up", 60, 0}};
    // A lower rank matters more: the stale hint has 1 and the runtime's has 2. The keys are still
    // listed in the order of the text, so rank 2 comes before rank 1 here.
    QTest::newRow("no runtime, stale: the stale hint outranks")
        << runtime_failure(RuntimeTrouble::NoRuntime, std::nullopt, "2023.03.04")
        << QList<ShownKey>{{"Error getting filename: " + unavailable, 24 + 60, 0},
                           {no_runtime_line, 0, 2},
                           {stale_line, 0, 1}};
    QTest::newRow("not started") << failure(FailureKind::ToolNotStarted, "Permission denied")
                                 << QList<ShownKey>{{"An error occurred: Permission denied", 19 + 60, 0}};
}

void TestOutcomeView::failure_names_what_stays_in_sight()
{
    QFETCH(JobOutcome, outcome);
    QFETCH(QList<ShownKey>, keys);

    const OutcomeView view = outcome_view(outcome);
    QList<ShownKey> shown;
    for (const KeyLine& key : view.key_lines) {
        // Checks the range before cutting the text out, because mid() quietly shortens a span that
        // runs past the end and the comparison would then show a puzzling text instead of a bad
        // position.
        QVERIFY(key.start >= 0 && key.start + key.length <= view.status.size());
        shown.append({view.status.mid(key.start, key.length), key.keep, key.rank});
    }
    QCOMPARE(shown, keys);
}

void TestOutcomeView::words_of_refused_updates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Offers>("offers");

    using Kind = UpdateOutcome::Kind;
    // The detail means something different for each kind: the reason for an unsafe folder, the
    // version in use for an older release, and the start error for gpgv. An empty detail is
    // meaningful as well and selects another sentence, as the rows without a version and without
    // gpgv show.
    QTest::newRow("a tools folder that others could change")
        << int(Kind::UnsafeFolder) << int(OwnTool::YtDlp) << "/d/quarn-downloader/tools is a symbolic link"
        << "The tools folder is not safe to use: /d/quarn-downloader/tools is a symbolic link. Others could change "
           "what runs from it, so nothing was installed or run from it."
        << Offers{OutcomeOffer::UpdateYtDlp};
    QTest::newRow("an older yt-dlp offered as the newest")
        << int(Kind::OlderRelease) << int(OwnTool::YtDlp) << "2025.01.16"
        << "The release offered as the newest, yt-dlp 2025.01.15, is older than the yt-dlp in use (2025.01.16) "
           "\u2014 nothing was installed."
        << Offers{OutcomeOffer::UpdateYtDlp};
    QTest::newRow("a yt-dlp offered as the newest, the one in use saying no version")
        << int(Kind::OlderRelease) << int(OwnTool::YtDlp) << QString()
        << "The release offered as the newest, yt-dlp 2025.01.15, cannot be told newer than the yt-dlp in use, which "
           "does not say its version \u2014 nothing was installed."
        << Offers{OutcomeOffer::UpdateYtDlp};
    // The button follows the tool that was refused, so Deno gets Get Deno where yt-dlp gets Update
    // yt-dlp. The offered version is shown as it was given, with its leading v.
    QTest::newRow("an older deno offered as the newest")
        << int(Kind::OlderRelease) << int(OwnTool::Deno) << "2.6.0"
        << "The release offered as the newest, Deno v2.5.0, is older than the Deno in use (2.6.0) \u2014 nothing was "
           "installed."
        << Offers{OutcomeOffer::GetDeno};
    // No gpgv at all, and one there that would not start: what to do about
    // each differs, so the words do too.
    QTest::newRow("no gpgv")
        << int(Kind::NoVerifier) << int(OwnTool::YtDlp) << QString()
        << "gpgv, which checks yt-dlp's signature, is not installed \u2014 nothing was installed." << Offers{};
    QTest::newRow("a gpgv that does not start")
        << int(Kind::NoVerifier) << int(OwnTool::YtDlp) << "Process failed to start: Exec format error"
        << "gpgv, which checks yt-dlp's signature, could not be run (Process failed to start: Exec format error) "
           "\u2014 nothing was installed."
        << Offers{};
}

// A refusal says what was refused and why, in words a user can act on.
void TestOutcomeView::words_of_refused_updates()
{
    QFETCH(int, kind);
    QFETCH(int, tool);
    QFETCH(QString, detail);
    QFETCH(QString, status);
    QFETCH(Offers, offers);
    const bool deno = OwnTool(tool) == OwnTool::Deno;
    // The table holds kind and tool as plain numbers, so they are turned back into their enums
    // here. The offered version is fixed per tool and must match the one written in the expected
    // texts: v2.5.0 for Deno and 2025.01.15 for yt-dlp.
    const UpdateOutcome outcome{UpdateOutcome::Kind(kind), deno ? "v2.5.0" : "2025.01.15", detail};
    const OutcomeView view = outcome_view(outcome, OwnTool(tool), false);
    QCOMPARE(view.state, JobState::Failed);
    QCOMPARE(view.status, status);
    QCOMPARE(view.color, QColor("red"));
    QCOMPARE(view.title, deno ? QString("Deno was not updated.") : QString("yt-dlp was not updated."));
    QCOMPARE(view.offers, offers);
}

// Runs the tests without creating an application object, so code reached from here must not depend
// on one. The moc file is included below because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_APPLESS_MAIN(TestOutcomeView)
#include "tst_outcome_view.moc"
