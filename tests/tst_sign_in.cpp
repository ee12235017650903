// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/private_files.h"
#include "job/sign_in.h"
#include "job/tool_output.h"
#include "job/tool_version.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the parts that let a download use a browser's sign-in or a cookies file: reading the
// trouble out of yt-dlp's output lines, finding browser profiles, building yt-dlp's arguments and
// lending it a copy of the user's cookies. Most tests are tables, where a _data() function fills
// the rows and the function of the same name runs once for each. Browser folders and cookies files
// are made in temporary folders, and initTestCase() moves the runtime folder to one as well. The
// copies and links are real files, so the tests also look at what is on disk.
Q_DECLARE_METATYPE(SignInRequest)
Q_DECLARE_METATYPE(CookieTrouble)

class TestSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sign_in_requests_data();
    void sign_in_requests();
    void cookie_troubles_data();
    void cookie_troubles();
    void browsers_found_data();
    void browsers_found();
    void arguments_name_the_sign_in_by_reference_data();
    void arguments_name_the_sign_in_by_reference();
    void profile_with_double_colons_is_named_by_a_private_link();
    void newer_releases_data();
    void newer_releases();
    void youtube_addresses_data();
    void youtube_addresses();
    void cookies_copy_holds_a_file_within_the_bound_data();
    void cookies_copy_holds_a_file_within_the_bound();
    void cookies_copy_refuses_what_is_plainly_not_cookies_data();
    void cookies_copy_refuses_what_is_plainly_not_cookies();

private:
    // Lives as long as the test object, so the folder named in XDG_RUNTIME_DIR exists for every
    // test.
    QTemporaryDir runtime;
};

void TestSignIn::initTestCase()
{
    QVERIFY(runtime.isValid());
    // Has to happen before the first test that makes a cookies copy or a link, so that neither is
    // put in the user's own runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
}

// Only lines that begin with ERROR: are expected to ask for a sign-in; the same words in a warning
// or a file name give None.
void TestSignIn::sign_in_requests_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<SignInRequest>("request");
    // This tail names both options, which alone is enough for Other. Rows that add it to the bot
    // message therefore also check that the more exact reason wins.
    const QString see = " Use --cookies-from-browser or --cookies for the authentication. See  https://github.com/"
                        "yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to manually pass cookies.";
    QTest::newRow("bot, straight apostrophe")
        << "ERROR: [youtube] abc: Sign in to confirm you're not a bot." + see << SignInRequest::BotCheck;
    // The same message with U+2019 for the apostrophe; both spellings must be recognised.
    QTest::newRow("bot, curly apostrophe")
        << QString::fromUtf8("ERROR: [youtube] abc: Sign in to confirm you\u2019re not a bot.") + see
        << SignInRequest::BotCheck;
    // No option is named here, so the words about the age have to be enough.
    QTest::newRow("age") << "ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for "
                            "some users."
                         << SignInRequest::AgeCheck;
    // Nothing but the options in the tail tells that a sign-in would help, so the answer is the
    // general one.
    QTest::newRow("members only") << "ERROR: [youtube] abc: Join this channel to get access to members-only "
                                     "content." + see
                                  << SignInRequest::Other;
    QTest::newRow("another site, --cookies alone")
        << "ERROR: [vimeo] 123: This video is private. Use --cookies to pass your login" << SignInRequest::Other;
    // --cookies-jar-x starts with --cookies but is a longer word, so a plain search for the text
    // would wrongly answer Other.
    QTest::newRow("an option that only begins like one")
        << "ERROR: unknown option --cookies-jar-x given" << SignInRequest::None;
    // Word for word the first row, apart from the prefix.
    QTest::newRow("a warning is no failure")
        << "WARNING: [youtube] Sign in to confirm you're not a bot." + see << SignInRequest::None;
    QTest::newRow("a title that quotes it")
        << "[download] Destination: Sign in to confirm your age - a song.mp4" << SignInRequest::None;
    QTest::newRow("any other error") << "ERROR: [generic] Unable to download webpage: HTTP Error 404"
                                     << SignInRequest::None;
}

void TestSignIn::sign_in_requests()
{
    QFETCH(QString, line);
    QFETCH(SignInRequest, request);
    QCOMPARE(sign_in_request(line), request);
}

// The prefix counts for less here than for sign_in_request(): a warning and a [Cookies] line are
// troubles too, while a [download] line is not.
void TestSignIn::cookie_troubles_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<CookieTrouble>("trouble");
    QTest::newRow("Chrome locked") << "ERROR: Could not copy Chrome cookie database. See  https://github.com/yt-dlp/"
                                      "yt-dlp/issues/7271  for more info"
                                   << CookieTrouble::DatabaseLocked;
    QTest::newRow("DPAPI") << "ERROR: Failed to decrypt with DPAPI. See  https://github.com/yt-dlp/yt-dlp/issues/"
                              "10927  for more info"
                           << CookieTrouble::CannotDecrypt;
    // A warning, and still reported.
    QTest::newRow("no secretstorage") << "WARNING: secretstorage not available No module named 'secretstorage'"
                                      << CookieTrouble::NoSecretStorage;
    QTest::newRow("no Firefox profile") << "ERROR: could not find firefox cookies database in /home/u/.mozilla/firefox"
                                        << CookieTrouble::ProfileNotFound;
    // The path is in quotes here and bare in the row above, and the browser differs; neither may
    // matter.
    QTest::newRow("no Chrome profile") << "ERROR: could not find chrome cookies database in \"/home/u/.config\""
                                       << CookieTrouble::ProfileNotFound;
    QTest::newRow("not a cookies file") << "ERROR: '/tmp/c.txt' does not look like a Netscape format cookies file"
                                        << CookieTrouble::NotCookiesFile;
    // The number decides: 0 cookies is a trouble, while 12 in the next row is none.
    QTest::newRow("no cookies") << "[Cookies] Extracted 0 cookies from firefox" << CookieTrouble::NoCookies;
    QTest::newRow("some cookies") << "[Cookies] Extracted 12 cookies from firefox" << CookieTrouble::None;
    // Holds the words of the first row, but as a file name after [download].
    QTest::newRow("a title that quotes it") << "[download] Could not copy Chrome cookie database.mp4"
                                            << CookieTrouble::None;
}

void TestSignIn::cookie_troubles()
{
    QFETCH(QString, line);
    QFETCH(CookieTrouble, trouble);
    QCOMPARE(cookie_trouble(line), trouble);
}

namespace {

// A Firefox profile folder under `root`, named in profiles.ini.
void make_firefox(const QString& root, const QString& profile, bool with_cookies = true,
                  const QString& extra_ini = QString())
{
    // A failed check in this helper returns to browsers_found(), which goes on; the missing folder
    // then shows in the comparison of its lists as well.
    QVERIFY(QDir().mkpath(QDir(root).filePath(profile)));
    // Path is relative to the folder of profiles.ini, as IsRelative=1 says. extra_ini comes after
    // the blank line, so it can add whole sections of its own.
    QVERIFY(write_file(QDir(root).filePath("profiles.ini"),
                       ("[Profile0]\nName=default\nIsRelative=1\nPath=" + profile + "\nDefault=1\n\n" + extra_ini)
                           .toUtf8()));
    // Only the opening words of a database: the search has to find the file, not read cookies from
    // it.
    if (with_cookies)
        QVERIFY(write_file(QDir(root).filePath(profile + "/cookies.sqlite"), "SQLite format 3"));
}

void make_chromium(const QString& config)
{
    // The cookies lie in Network inside the profile folder Default, yet the path expected for a
    // browser ends at Default.
    QVERIFY(QDir().mkpath(config + "/Default/Network"));
    QVERIFY(write_file(config + "/Default/Network/Cookies", "SQLite format 3"));
}

} // namespace

void TestSignIn::browsers_found_data()
{
    QTest::addColumn<QString>("layout");
    // What is found: "name" where yt-dlp finds it itself, "name:path" (under
    // the home folder) where it must be told.
    QTest::addColumn<QStringList>("found");
    // An empty layout splits into no parts, so the home folder stays empty.
    QTest::newRow("none") << "" << QStringList{};
#if defined(Q_OS_WIN)
    QTest::newRow("Firefox") << "win-firefox" << QStringList{"firefox"};
#else
    QTest::newRow("Firefox") << "firefox" << QStringList{"firefox"};
    // The path goes down to the profile folder abc.default, not just to the folder that holds
    // profiles.ini.
    QTest::newRow("Firefox of Snap") << "firefox-snap"
                                     << QStringList{"firefox:snap/firefox/common/.mozilla/firefox/abc.default"};
    QTest::newRow("Firefox of Flatpak")
        << "firefox-flatpak" << QStringList{"firefox:.var/app/org.mozilla.firefox/.mozilla/firefox/abc.default"};
    // profiles.ini and the profile folder are there, but cookies.sqlite is not, so there is
    // nothing to offer.
    QTest::newRow("Firefox without cookies") << "firefox-empty" << QStringList{};
    // Found through the profile of the install section, although the one marked as default has no
    // cookies.
    QTest::newRow("Firefox: the install's own profile first") << "firefox-install"
                                                              << QStringList{"firefox"};
    QTest::newRow("Chrome") << "chrome" << QStringList{"chrome"};
    QTest::newRow("Chromium of Snap") << "chromium-snap"
                                      << QStringList{"chromium:snap/chromium/common/chromium/Default"};
    // The layout names brave first and Firefox last, but the answer is expected as Firefox,
    // Chrome, Brave: the order belongs to the search, not to the layout.
    QTest::newRow("several, in order") << "brave,chrome,firefox-flatpak"
                                       << QStringList{"firefox:.var/app/org.mozilla.firefox/.mozilla/firefox/"
                                                      "abc.default",
                                                      "chrome", "brave"};
#endif
}

void TestSignIn::browsers_found()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, found);
    QTemporaryDir home;
    const QDir dir(home.path());
    // A name that matches no branch below makes nothing, so a misspelt layout shows only as a
    // browser missing from the result.
    for (const QString& place : layout.split(',', Qt::SkipEmptyParts)) {
        if (place == "firefox")
            make_firefox(dir.filePath(".mozilla/firefox"), "abc.default");
        else if (place == "firefox-snap")
            make_firefox(dir.filePath("snap/firefox/common/.mozilla/firefox"), "abc.default");
        else if (place == "firefox-flatpak")
            make_firefox(dir.filePath(".var/app/org.mozilla.firefox/.mozilla/firefox"), "abc.default");
        else if (place == "firefox-empty")
            make_firefox(dir.filePath(".mozilla/firefox"), "abc.default", false);
        else if (place == "firefox-install") {
            // The profile marked Default=1 has no cookies; the install's does.
            make_firefox(dir.filePath(".mozilla/firefox"), "old.default", false,
                         "[Profile1]\nName=new\nIsRelative=1\nPath=new.default-release\n\n"
                         "[Install4F96D1932A9F858E]\nDefault=new.default-release\n");
            // make_firefox() makes the folder of its own profile only; the second one, named in
            // extra_ini, has to be made here.
            QVERIFY(QDir().mkpath(dir.filePath(".mozilla/firefox/new.default-release")));
            // One letter is no database, and the profile must be found all the same: that the file
            // is there is enough.
            QVERIFY(write_file(dir.filePath(".mozilla/firefox/new.default-release/cookies.sqlite"), "x"));
        } else if (place == "win-firefox")
            make_firefox(dir.filePath("AppData/Roaming/Mozilla/Firefox"), "Profiles/abc.default");
        else if (place == "chrome")
            make_chromium(dir.filePath(".config/google-chrome"));
        else if (place == "chromium-snap")
            make_chromium(dir.filePath("snap/chromium/common/chromium"));
        else if (place == "brave")
            make_chromium(dir.filePath(".config/BraveSoftware/Brave-Browser"));
    }
    // Both folders lie under the temporary home, which holds nothing but the layout of this row.
    const BrowserSearch where{home.path(), QString(), dir.filePath("AppData/Roaming")};
    QStringList seen;
    for (const BrowserProfile& browser : browsers_with_profiles(where)) {
        QVERIFY(!browser.display_name.isEmpty());
        // The temporary folder has a new name on each run, so the path is cut to the part below
        // it: <home>/snap/chromium/common/chromium/Default becomes
        // snap/chromium/common/chromium/Default.
        seen << (browser.profile_path.isEmpty() ? browser.browser
                                                : browser.browser + ':' + dir.relativeFilePath(browser.profile_path));
        // The argument yt-dlp gets names the browser and the folder, no more.
        const QStringList arguments = sign_in_arguments(SignIn{.kind = SignIn::Kind::Browser, .browser = browser});
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(arguments.first(), QString("--cookies-from-browser"));
        // Here the path stays absolute, as yt-dlp will be given it.
        QCOMPARE(arguments.last(), browser.profile_path.isEmpty() ? browser.browser
                                                                  : browser.browser + ':' + browser.profile_path);
    }
    // Compares the order too, and fails on a browser found twice.
    QCOMPARE(seen, found);
}

void TestSignIn::arguments_name_the_sign_in_by_reference_data()
{
    QTest::addColumn<SignIn>("sign_in");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("description");
    // No kind is set: the expected arguments show that a SignIn is a browser's by default. With an
    // empty path the browser's name stands alone, without a colon.
    QTest::newRow("Firefox") << SignIn{.browser = {"firefox", "Firefox", ""}} << ""
                             << QStringList{"--cookies-from-browser", "firefox"} << "Firefox's sign-in";
    QTest::newRow("Chromium of Flatpak")
        << SignIn{.browser = {"chromium", "Chromium", "/h/.var/app/org.chromium.Chromium/config/chromium/Default"}}
        << "" << QStringList{"--cookies-from-browser", "chromium:/h/.var/app/org.chromium.Chromium/config/chromium/Default"}
        << "Chromium's sign-in";
    // The copy goes to yt-dlp, never the user's own file.
    QTest::newRow("cookies file") << SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = "/h/Mine/c.txt"}
                                  << "/run/user/1/quarn-downloader/cookies/12-abc.txt"
                                  << QStringList{"--cookies", "/run/user/1/quarn-downloader/cookies/12-abc.txt"}
                                  << "the cookies file c.txt";
    // With no copy there are no arguments at all; falling back to /h/Mine/c.txt would hand yt-dlp
    // the user's own file.
    QTest::newRow("cookies file without its copy")
        << SignIn{.kind = SignIn::Kind::CookiesFile, .cookies_file = "/h/Mine/c.txt"} << "" << QStringList{}
        << "the cookies file c.txt";
}

void TestSignIn::arguments_name_the_sign_in_by_reference()
{
    QFETCH(SignIn, sign_in);
    QFETCH(QString, copy);
    QFETCH(QStringList, arguments);
    QFETCH(QString, description);
    QCOMPARE(sign_in_arguments(sign_in, copy), arguments);
    // The description gives the file's name without its folder: /h/Mine/c.txt is shown as c.txt.
    QCOMPARE(sign_in.description(), description);
}

// yt-dlp splits BROWSER:PROFILE::CONTAINER at the first "::", with no way
// to quote it: the profile it is told of holds none, and is the same folder.
void TestSignIn::profile_with_double_colons_is_named_by_a_private_link()
{
#if defined(Q_OS_WIN)
    QSKIP("a Windows folder name holds no colon");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both profiles have the last name x.default and a "::" further up. Links named after the last
    // part alone would clash, which the comparison of the first two names below would catch.
    const QString first = dir.filePath("a::b/snap/firefox/common/.mozilla/firefox/x.default");
    const QString second = dir.filePath("c::d/x.default");
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));

    QStringList named;
    // The first profile comes round again to see that it gets the same link, not a new one each
    // time.
    for (const QString& profile : {first, second, first}) {
        const QStringList arguments = sign_in_arguments(SignIn{.browser = {"firefox", "Firefox", profile}});
        QCOMPARE(arguments.size(), 2);
        QVERIFY(arguments.last().startsWith("firefox:"));
        const QString given = arguments.last().mid(QString("firefox:").size());
        // The slash matters as well: yt-dlp takes a value with a path separator as a folder, and
        // one without as the name of a profile.
        QVERIFY2(!given.contains("::") && given.contains('/'), qPrintable(given));
        // Resolves the link. An unresolved path would give an empty string, which cannot equal the
        // result for a folder made above.
        QCOMPARE(QFileInfo(given).canonicalFilePath(), QFileInfo(profile).canonicalFilePath());
        // The folder around the link has to pass the check for a private folder, and is not to be
        // created by that check.
        QVERIFY(check_own_folder(QFileInfo(given).path(), MissingFolder::Leave).usable());
        named << given;
    }
    QVERIFY(named.at(0) != named.at(1));
    // Using a profile repeatedly must not pile up links.
    QCOMPARE(named.at(2), named.at(0));
}

// A tag is a date of three numbers, with a fourth for a nightly. Whatever does not fit this, on
// either side, must give false.
void TestSignIn::newer_releases_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("in_use");
    QTest::addColumn<bool>("newer");
    QTest::newRow("a day later") << "2026.08.15" << "2026.08.14" << true;
    QTest::newRow("the same") << "2026.08.14" << "2026.08.14" << false;
    QTest::newRow("older") << "2026.07.01" << "2026.08.14" << false;
    // The dates are equal, so the extra fourth number decides, and having one counts as later than
    // having none.
    QTest::newRow("nightly of the same day is newer") << "2026.08.14.232512" << "2026.08.14" << true;
    // 15 against 14 decides before the fourth number is looked at.
    QTest::newRow("release after a nightly") << "2026.08.15" << "2026.08.14.232512" << true;
    QTest::newRow("nightly before the release in use") << "2026.08.13.010101" << "2026.08.14" << false;
    // The year has to decide first: by month and day alone, 01.02 would come before 03.04.
    QTest::newRow("years apart") << "2026.01.02" << "2023.03.04" << true;
    // Without a version to compare with, no release may be called newer.
    QTest::newRow("unknown version in use") << "2026.08.15" << "" << false;
    QTest::newRow("not a dated tag") << "v2.6.0" << "2026.08.14" << false;
    // The part before the line break would be newer, 15 against 14, so the whole tag has to be
    // checked, not just its beginning.
    QTest::newRow("a tag with a line break") << "2026.08.15\n1" << "2026.08.14" << false;
}

void TestSignIn::newer_releases()
{
    QFETCH(QString, tag);
    QFETCH(QString, in_use);
    QFETCH(bool, newer);
    QCOMPARE(is_newer_release(tag, in_use), newer);
}

void TestSignIn::youtube_addresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("youtube");
    QTest::newRow("watch") << "https://www.youtube.com/watch?v=abc" << true;
    QTest::newRow("short") << "https://youtu.be/abc" << true;
    QTest::newRow("music") << "https://music.youtube.com/watch?v=abc" << true;
    QTest::newRow("without scheme") << "youtube.com/watch?v=abc" << true;
    // The host ends in the letters youtube.com, so a match has to begin at the start of the host
    // or after a dot.
    QTest::newRow("look-alike") << "https://notyoutube.com/watch?v=abc" << false;
    // The name is in the path, and only the host counts.
    QTest::newRow("in the path") << "https://example.com/youtube.com" << false;
    QTest::newRow("loopback") << "http://127.0.0.1:8000/v.mp4" << false;
}

void TestSignIn::youtube_addresses()
{
    QFETCH(QString, url);
    QFETCH(bool, youtube);
    QCOMPARE(is_youtube_address(url), youtube);
}

void TestSignIn::cookies_copy_holds_a_file_within_the_bound_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("problem");
    // A size here must be at least 55, the length of the header and cookie line that the test
    // writes; a smaller one would cut into the cookie. At 100, 45 bytes are added.
    QTest::newRow("a small file") << qint64(100) << QString();
    // The size follows the constant, but the message spells out 64 MB, so a new bound means a new
    // text here.
    QTest::newRow("one byte over the bound") << CookiesCopy::largest_file + 1 << "it is larger than 64 MB";
}

void TestSignIn::cookies_copy_holds_a_file_within_the_bound()
{
    QFETCH(qint64, size);
    QFETCH(QString, problem);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QFile mine(home.filePath("cookies.txt"));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    // The bytes that make up the size lengthen the value of the one cookie.
    QVERIFY(mine.write("# Netscape HTTP Cookie File\n.a.com\tTRUE\t/\tFALSE\t0\tSID\tv") > 0 && mine.resize(size));
    // Writes out what is still buffered, so that the copy is made from the complete file.
    mine.close();

    // Kept outside the block, to look for the file once the copy object is gone.
    QString path;
    {
        // The file lives only as long as this object; the end of the block must delete it.
        const CookiesCopy copy(mine.fileName());
        QCOMPARE(copy.problem(), problem);
        path = copy.path();
        // Exactly one of the two is set: a path when the copy was made, a problem when it was not.
        QCOMPARE(path.isEmpty(), !problem.isEmpty());
        if (problem.isEmpty())
            QCOMPARE(read_file(path), read_file(mine.fileName()));
    }
    // A refused file never had a path, so there is nothing to look for.
    QVERIFY(path.isEmpty() || !QFile::exists(path));
    // Nothing of this process is left (on Windows, other programs' copies may lie there).
    const QString ours = QString::number(QCoreApplication::applicationPid()) + "-*";
    // The names begin with the process id and a dash: for process 12 the pattern is 12-*, which
    // leaves out files of process 123.
    QCOMPARE(QDir(CookiesCopy::directory()).entryList({ours}, QDir::Files), QStringList());
}

void TestSignIn::cookies_copy_refuses_what_is_plainly_not_cookies_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("value"); // one that must never be shown
    // The seven fields with tabs between them that make a line a cookie; the last is the value to
    // be hidden.
    const QByteArray entry = ".example.com\tTRUE\t/\tTRUE\t1893456000\tSID\ts3cret-value\n";
    QTest::newRow("as a browser exports it")
        << "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n"
           "#HttpOnly_.example.com\tTRUE\t/\tTRUE\t0\tHSID\th0nly-value\n"
               + entry
        << false << "s3cret-value";
    // The line begins with #, like a comment, but is a cookie. Skipping every # line would refuse
    // this file.
    QTest::newRow("HttpOnly entries alone")
        << QByteArray("#HttpOnly_.example.com\tTRUE\t/\tTRUE\t0\tHSID\th0nly-value\n") << false << "h0nly-value";
    // The carriage return must not become part of the secret: "s3cret-value\r" would not be found
    // in the line that the test hides it from.
    QTest::newRow("CR LF line ends")
        << QByteArray("# Netscape HTTP Cookie File\r\n\r\n.example.com\tTRUE\t/\tTRUE\t0\tSID\ts3cret-value\r\n")
        << false << "s3cret-value";
    // One real cookie is enough to accept the file, whatever else it holds.
    QTest::newRow("a stray line among cookies") << "# Netscape HTTP Cookie File\nnot a cookie\n" + entry << false
                                                << "s3cret-value";
    // There is no cookie, but no stray line either, so this is an empty jar and not a wrong file.
    QTest::newRow("an empty jar") << QByteArray("# Netscape HTTP Cookie File\n\n") << false << "";
    QTest::newRow("an empty file") << QByteArray() << false << "";
    QTest::newRow("cookies as JSON")
        << QByteArray("[{\"domain\": \".example.com\", \"name\": \"SID\", \"value\": \"s3cret-value\"}]\n") << true
        << "";
    // A value really is in here, but refused rows end before anything is hidden, so the column
    // stays empty.
    QTest::newRow("a Cookie header") << QByteArray("SID=s3cret-value; HSID=h0nly-value\n") << true << "";
    // Copied first, because replace() changes the array in place and entry is const. Without tabs
    // the line no longer has seven fields.
    QTest::newRow("blanks where the tabs were")
        << "# Netscape HTTP Cookie File\n" + QByteArray(entry).replace('\t', "    ") << true << "";
    // The length is given because the bytes include zeros; without it the array would end at the
    // first one, after 8 bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20) << true << "";
}

// yt-dlp skips, one warning each, every line that is not a cookie: a file
// with none is refused at once, and real cookie files, however their lines
// end, are lent with their values hidden.
void TestSignIn::cookies_copy_refuses_what_is_plainly_not_cookies()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QFETCH(QString, value);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString mine = home.filePath("cookies.txt");
    QVERIFY(write_file(mine, content));

    const CookiesCopy copy(mine);
    // A refused file has no copy and no secrets, so the checks after this branch do not apply.
    if (refused) {
        QCOMPARE(copy.problem(), QString("it is not a cookies file in Netscape format, where each cookie is a line "
                                         "of seven fields separated by tabs"));
        QCOMPARE(copy.path(), QString());
        return;
    }
    QCOMPARE(copy.problem(), QString());
    // The copy is byte for byte the same: comments, stray lines and CR LF ends stay as they were.
    QCOMPARE(read_file(copy.path()), content);
    // With s3cret-value the line "[info] s3cret-value." has to become "[info] (hidden).", the text
    // around the value untouched. Rows without a cookie have nothing to hide.
    if (!value.isEmpty())
        QCOMPARE(without_cookie_data("[info] " + value + '.', copy.secrets()), QString("[info] (hidden)."));
}

// No application object is made: nothing here waits for events, and applicationPid() works without
// one.
QTEST_APPLESS_MAIN(TestSignIn)
#include "tst_sign_in.moc"
