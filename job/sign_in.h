// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When a site wants a signed-in browser: yt-dlp reads the cookies of a
// browser's profile (--cookies-from-browser) or of a cookies file (--cookies)
// and sends them with its requests. We hand it either by reference only: the
// browser's name and profile folder, or the path of a private copy of the
// user's cookies file (yt-dlp writes its cookie jar back into the file it is
// given, and the user's file must stay as it was). No cookie ever passes
// through this program's memory, its command lines or its messages.
//
//   The worker notes from yt-dlp's ERROR lines whether the site asked for a
//   sign-in (sign_in_request) and whether reading the cookies went wrong
//   (cookie_trouble); when a sign-in was asked for, it also looks for the
//   browsers that have a profile here (browsers_with_profiles), so the
//   window can offer them. The window keeps the user's choice, a SignIn,
//   for as long as it is open and hands it to every job after.

#include "job/private_temp_file.h"
#include "job/tool_output.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>

// A browser with a profile on this machine, as yt-dlp is to be told of it.
struct BrowserProfile {
    QString browser; // yt-dlp's name: "firefox", "chrome", "chromium", "brave", "edge", "vivaldi", "opera"
    QString display_name; // "Firefox"
    // The profile folder to name to yt-dlp; empty where yt-dlp finds the
    // profile by itself (the browser's usual place).
    QString profile_path;

    bool operator==(const BrowserProfile&) const = default;
};

// Where to look. Firefox in its own place, Snap's and Flatpak's; the
// Chromium family in ~/.config and Flatpak's (and Snap's Chromium). On
// Windows only Firefox (in `app_data`): the Chromium family's cookies are
// locked while the browser runs and encrypted in a way yt-dlp cannot read.
struct BrowserSearch {
    QString home;
    QString config_home; // $XDG_CONFIG_HOME; empty: ~/.config
    QString app_data;    // Windows: %APPDATA%
};

BrowserSearch browser_search_for_user();

// The browsers that have a profile with cookies, Firefox first, then
// Chrome, Chromium, Brave, Edge, Vivaldi, Opera; one entry per browser (its
// default profile). Reads a few small files: call it off the UI thread.
QList<BrowserProfile> browsers_with_profiles(const BrowserSearch& where);

// The sign-in the user chose for this window.
struct SignIn {
    enum class Kind { Browser, CookiesFile };
    Kind kind = Kind::Browser;
    BrowserProfile browser{};
    QString cookies_file{}; // the user's own file; yt-dlp only ever sees a copy

    // "Firefox's sign-in", "the cookies file talk-cookies.txt".
    QString description() const;
    bool operator==(const SignIn&) const = default;
};

// What to put in front of yt-dlp's arguments: "--cookies-from-browser
// NAME[:PROFILE]", or "--cookies COPY" with `cookies_copy` the private copy
// of the cookies file. yt-dlp would take a "::" in PROFILE for the start of
// a container's name: such a profile is named by a link to it in a private
// folder of ours (private_runtime_directory("profiles")), made here.
QStringList sign_in_arguments(const SignIn& sign_in, const QString& cookies_copy = QString());

// A private copy of the user's cookies file (a PrivateTempFile of its own
// kind), for yt-dlp to read and write back into, removed with the object:
// the user's file stays as it was. Only a regular file of a bounded size is
// lent: a FIFO or a device would never end. A file that is plainly not a
// cookies file (is_plainly_not_cookies_file) is refused before any tool runs.
class CookiesCopy {
public:
    static constexpr qint64 largest_file = 64LL * 1024 * 1024;
    static const PrivateFileKind kind;

    explicit CookiesCopy(const QString& cookies_file);

    // Why there is no copy; empty when it was made.
    QString problem() const { return trouble; }
    QString path() const { return copy.path(); }
    // What the tool that reads and writes it is handed to keep it; -1 for none.
    qintptr hold_handle() const { return copy.hold_handle(); }
    // What the tool's output must never show of it.
    const CookieSecrets& secrets() const { return held_secrets; }

    // Removes the copies of processes that are no longer running.
    static void remove_leftovers();
    // Where the copies are kept.
    static QString directory();

private:
    PrivateTempFile copy;
    QString trouble;
    CookieSecrets held_secrets;
};

// What a line of yt-dlp's output says about signing in.
enum class SignInRequest {
    None,
    BotCheck, // "Sign in to confirm you're not a bot"
    AgeCheck, // "Sign in to confirm your age"
    Other,    // another ERROR that names --cookies-from-browser or --cookies
};
SignInRequest sign_in_request(QStringView line);

// What went wrong reading the cookies, in yt-dlp's words.
enum class CookieTrouble {
    None,
    DatabaseLocked,  // "Could not copy Chrome cookie database": Chrome runs (Windows)
    CannotDecrypt,   // "Failed to decrypt with DPAPI": Chrome/Edge on Windows
    NoSecretStorage, // "secretstorage not available": the keyring cannot be read
    ProfileNotFound, // "could not find firefox cookies database"
    NotCookiesFile,  // "... does not look like a Netscape format cookies file"
    NoCookies,       // the profile held no cookies, or none the site took
};
CookieTrouble cookie_trouble(QStringView line);

// Whether `url` is a YouTube address, where a sign-in alone does not help
// without a JavaScript runtime.
bool is_youtube_address(const QString& url);

Q_DECLARE_METATYPE(SignIn)
