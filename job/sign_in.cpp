// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/sign_in.h"

#include "job/private_files.h"
#include "job/sign_in_p.h"
#include "job/tool_output.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

// A Firefox profile folder with cookies under `root` (a folder holding
// profiles.ini): the one Firefox starts with, else any with cookies.
QString firefox_profile(const QString& root)
{
    const QString ini = QDir(root).filePath(QStringLiteral("profiles.ini"));
    // With no profiles.ini the result is an empty string, which browsers_with_profiles takes as no
    // profile in this place.
    if (!QFileInfo(ini).isFile())
        return QString();
    QSettings profiles(ini, QSettings::IniFormat);
    QStringList candidates;
    // Firefox 67 and later start with the profile its install section names.
    for (const QString& group : profiles.childGroups()) {
        // Install sections go in first because the loop at the end returns the first candidate
        // that holds cookies, so order is preference.
        if (group.startsWith(QLatin1String("Install")))
            candidates << profiles.value(group + QStringLiteral("/Default")).toString();
    }
    QStringList others;
    for (const QString& group : profiles.childGroups()) {
        if (!group.startsWith(QLatin1String("Profile")))
            continue;
        const QString path = profiles.value(group + QStringLiteral("/Path")).toString();
        // A section without IsRelative counts as relative, hence the default of 1.
        const bool relative = profiles.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0;
        // An absolute path is turned into one relative to root, so that all candidates are joined
        // to root the same way below. With root /home/u/.mozilla/firefox, /data/ff becomes
        // ../../../../data/ff, and cleanPath folds the joined path back to /data/ff.
        const QString full = relative ? path : QDir(root).relativeFilePath(path);
        // A missing Default key reads as 0, so only a section that says 1 ranks ahead of the
        // others.
        if (profiles.value(group + QStringLiteral("/Default")).toInt() == 1)
            candidates << full;
        else
            others << full;
    }
    candidates << others;
    for (const QString& candidate : std::as_const(candidates)) {
        // A missing Default or Path key leaves an empty string here, which would resolve to root
        // itself rather than to a profile.
        if (candidate.isEmpty())
            continue;
        const QString folder = QDir::cleanPath(QDir(root).filePath(candidate));
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("cookies.sqlite"))).isFile())
            return folder;
    }
    return QString();
}

// The default profile of a browser of the Chromium family under its
// configuration folder, if it holds cookies.
QString chromium_profile(const QString& config)
{
    const QString folder = QDir(config).filePath(QStringLiteral("Default"));
    // The cookie database may lie in either place, but the profile folder is returned for both,
    // since that is what yt-dlp is given.
    for (const char* cookies : {"Cookies", "Network/Cookies"}) {
        if (QFileInfo(QDir(folder).filePath(QLatin1String(cookies))).isFile())
            return folder;
    }
    return QString();
}

bool is_warning_or_error(QStringView line)
{
    return line.startsWith(u"ERROR:") || line.startsWith(u"WARNING:");
}

// An option named as an option: "--cookies" followed by a blank, a comma, a
// point or the end, so that "--cookies-from-browser" counts once as itself.
bool names_option(QStringView line, QStringView option)
{
    // In "Use --cookies-from-browser or --cookies", a search for "--cookies" first hits at 4; the
    // character at 13 is '-', so the search goes on and the second hit, at the line's end, counts.
    for (qsizetype at = line.indexOf(option); at >= 0; at = line.indexOf(option, at + 1)) {
        const qsizetype after = at + option.size();
        // The end of the line is tested first, as at(after) would otherwise read past it.
        if (after == line.size() || !(line.at(after).isLetterOrNumber() || line.at(after) == u'-'))
            return true;
    }
    return false;
}

// yt-dlp reads BROWSER:PROFILE::CONTAINER and splits at the first "::",
// with no way to quote it: a profile folder whose path holds "::" is named
// to it by a symbolic link in a private folder of ours, whose path has none.
// The link is named after the folder, so every job reuses the same one.
QString profile_path_for_ytdlp(const QString& profile)
{
    const QLatin1String container_separator("::");
    if (!profile.contains(container_separator))
        return profile;
    const FolderCheck links = check_own_folder(private_runtime_directory(QStringLiteral("profiles")));
    // A link inside a folder whose own path holds "::" would be split just the same, so the
    // profile's path is returned as it stands.
    if (!links.usable() || links.folder.contains(container_separator))
        return profile;
    // Cleaned so that two spellings of one folder hash to the same name, and so that it can be
    // compared with the link target read back below.
    const QString target = QDir::cleanPath(profile);
    // The first 32 hex digits are 128 bits of the hash, and hex digits can add no colon to the
    // path.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(target), QCryptographicHash::Sha256).toHex().left(32));
    const QString link = QDir(links.folder).filePath(name);
    // A link that already leads to the folder is left alone, as another job may be using it.
    // Anything else under that name is removed first, because QFile::link does not overwrite.
    if (QFileInfo(link).symLinkTarget() != target) {
        QFile::remove(link);
        QFile::link(target, link); // another job may have just made the same one
    }
    // The link is read back instead of trusting the result of QFile::link, which also fails when
    // another job made the same link first; that case still counts as success.
    return QFileInfo(link).symLinkTarget() == target ? link : profile;
}

} // namespace

BrowserSearch browser_search_for_user()
{
    BrowserSearch where;
    where.home = QDir::homePath();
    where.config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is dropped, as it would depend on the working directory; an empty
    // config_home then means ~/.config.
    if (!QDir::isAbsolutePath(where.config_home))
        where.config_home.clear();
    where.app_data = qEnvironmentVariable("APPDATA");
    return where;
}

QList<BrowserProfile> browsers_with_profiles(const BrowserSearch& where)
{
    QList<BrowserProfile> found;
    if (where.home.isEmpty() && where.app_data.isEmpty())
        return found;
    for (const Browser& browser : browsers_to_look_for(where)) {
        // Firefox lists its profiles in profiles.ini, while the others are looked up by their
        // Default folder.
        const bool firefox = QLatin1String(browser.name) == QLatin1String("firefox");
        for (const Place& place : browser.places) {
            const QString profile = firefox ? firefox_profile(place.folder) : chromium_profile(place.folder);
            if (profile.isEmpty())
                continue;
            // The path stays empty for a usual place, so sign_in_arguments passes the bare browser
            // name and yt-dlp finds the profile itself.
            found.append({QString::fromLatin1(browser.name), QString::fromLatin1(browser.display_name),
                          place.usual ? QString() : profile});
            // The first place with cookies wins, which keeps it to one entry per browser and makes
            // the order of places matter.
            break;
        }
    }
    return found;
}

QString SignIn::description() const
{
    if (kind == Kind::CookiesFile)
        return QStringLiteral("the cookies file %1").arg(QFileInfo(cookies_file).fileName());
    return QStringLiteral("%1's sign-in").arg(browser.display_name);
}

const PrivateFileKind CookiesCopy::kind{QStringLiteral("cookies"), QStringLiteral(".txt")};

// Each failure leaves its reason in trouble and ends the work, so an empty problem() means the
// copy was written. The secrets are collected only in that case.
CookiesCopy::CookiesCopy(const QString& cookies_file)
    : copy(kind)
{
    const auto too_large = [] { return QStringLiteral("it is larger than %1 MB").arg(largest_file / (1024 * 1024)); };
    if (!copy.folder().usable()) {
        trouble = QStringLiteral("no private folder to copy it to: ") + copy.folder().message();
        return;
    }
    const QFileInfo info(cookies_file);
    // Tested before opening, since opening a FIFO can block until something writes to it. A
    // missing file passes on purpose: open() then fails and its error text becomes the reason.
    if (info.exists() && !info.isFile()) {
        trouble = QStringLiteral("it is not a regular file");
        return;
    }
    if (info.size() > largest_file) {
        trouble = too_large();
        return;
    }
    QFile source(cookies_file);
    if (!source.open(QIODevice::ReadOnly)) {
        trouble = source.errorString();
        return;
    }
    // Read to the bound and no further, whatever the file grew to.
    const QByteArray content = source.read(largest_file + 1);
    // A read error comes first, as the content may then be cut short. One byte more than the limit
    // was asked for, so 67108864 bytes pass and 67108865 show that the file is too large.
    if (source.error() != QFileDevice::NoError)
        trouble = source.errorString();
    else if (content.size() > largest_file)
        trouble = too_large();
    else if (is_plainly_not_cookies_file(content))
        trouble = QStringLiteral("it is not a cookies file in Netscape format, where each cookie is a line of "
                                 "seven fields separated by tabs");
    else if (!copy.write(content))
        trouble = copy.problem();
    else
        held_secrets = cookie_secrets(content);
}

void CookiesCopy::remove_leftovers()
{
    PrivateTempFile::remove_leftovers(kind);
}

QString CookiesCopy::directory()
{
    return kind.directory();
}

QStringList sign_in_arguments(const SignIn& sign_in, const QString& cookies_copy)
{
    // Without a copy no option is given at all, rather than --cookies with an empty path.
    if (sign_in.kind == SignIn::Kind::CookiesFile)
        return cookies_copy.isEmpty() ? QStringList() : QStringList{QStringLiteral("--cookies"), cookies_copy};
    if (sign_in.browser.browser.isEmpty())
        return {};
    QString browser = sign_in.browser.browser;
    // A Snap Firefox gives firefox:/home/u/snap/firefox/common/.mozilla/firefox/x.default, for
    // example; a path holding "::" is swapped for its link first.
    if (!sign_in.browser.profile_path.isEmpty())
        browser += u':' + profile_path_for_ytdlp(sign_in.browser.profile_path);
    return {QStringLiteral("--cookies-from-browser"), browser};
}

SignInRequest sign_in_request(QStringView line)
{
    if (!line.startsWith(u"ERROR:"))
        return SignInRequest::None;
    // The apostrophe may be straight or curly.
    const qsizetype sign_in = line.indexOf(u"Sign in to confirm you");
    // The second part is searched for only after the first, which skips the apostrophe between
    // them. This test and the age test precede the option test, so a message that also names a
    // cookie option keeps its specific answer.
    if (sign_in >= 0 && line.indexOf(u"not a bot", sign_in) >= 0)
        return SignInRequest::BotCheck;
    if (line.contains(u"Sign in to confirm your age"))
        return SignInRequest::AgeCheck;
    if (names_option(line, u"--cookies-from-browser") || names_option(line, u"--cookies"))
        return SignInRequest::Other;
    return SignInRequest::None;
}

CookieTrouble cookie_trouble(QStringView line)
{
    // yt-dlp says how many cookies it read; none is worth telling.
    if (line.contains(u"Extracted 0 cookies from"))
        return CookieTrouble::NoCookies;
    // Comes after the count of cookies, which is matched whatever the line starts with; the
    // phrases below count only in a warning or an error.
    if (!is_warning_or_error(line))
        return CookieTrouble::None;
    if (line.contains(u"Could not copy Chrome cookie database", Qt::CaseInsensitive))
        return CookieTrouble::DatabaseLocked;
    if (line.contains(u"Failed to decrypt with DPAPI", Qt::CaseInsensitive))
        return CookieTrouble::CannotDecrypt;
    if (line.contains(u"secretstorage not available", Qt::CaseInsensitive))
        return CookieTrouble::NoSecretStorage;
    const qsizetype could_not_find = line.indexOf(u"could not find", 0, Qt::CaseInsensitive);
    // Matched in two parts because the browser's name stands between them.
    if (could_not_find >= 0 && line.indexOf(u"cookies database", could_not_find, Qt::CaseInsensitive) >= 0)
        return CookieTrouble::ProfileNotFound;
    if (line.contains(u"Netscape format cookies file", Qt::CaseInsensitive))
        return CookieTrouble::NotCookiesFile;
    return CookieTrouble::None;
}

bool is_youtube_address(const QString& url)
{
    // fromUserInput supplies a scheme when none was typed, so youtube.com/watch still yields a
    // host. Input that gives no host matches no domain.
    const QString host = QUrl::fromUserInput(url.trimmed()).host().toLower();
    for (const QLatin1String domain : {QLatin1String("youtube.com"), QLatin1String("youtu.be"),
                                       QLatin1String("youtube-nocookie.com")}) {
        if (host == domain || host.endsWith(u'.' + domain))
            return true;
    }
    return false;
}
