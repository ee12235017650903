// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/sign_in_p.h"

#include <QDir>

// Builds a fixed list of browsers, each with its candidate folders, from the home and
// configuration folders it is given. Nothing is checked on disk here: browsers_with_profiles tries
// the folders in this order and stops at the first with cookies, so a usual place wins over Snap's
// or Flatpak's.
QList<Browser> browsers_to_look_for(const BrowserSearch& where)
{
    const QDir home(where.home);
    const QString config = where.config_home.isEmpty() ? home.filePath(QStringLiteral(".config")) : where.config_home;
    // Chrome's folder, for example, becomes .var/app/com.google.Chrome/config/google-chrome under
    // home. The false makes the caller name the profile's path to yt-dlp, which does not look
    // there by itself.
    const auto flatpak = [&](const char* app, const char* folder) {
        return Place{home.filePath(QStringLiteral(".var/app/%1/config/%2").arg(QLatin1String(app), QLatin1String(folder))),
                     false};
    };
    const auto in_config = [&](const char* folder) { return Place{QDir(config).filePath(QLatin1String(folder)), true}; };
    return {
        {"firefox",
         "Firefox",
         {{home.filePath(QStringLiteral(".mozilla/firefox")), true},
          {home.filePath(QStringLiteral("snap/firefox/common/.mozilla/firefox")), false},
          {home.filePath(QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox")), false}}},
        {"chrome", "Chrome", {in_config("google-chrome"), flatpak("com.google.Chrome", "google-chrome")}},
        {"chromium",
         "Chromium",
         {in_config("chromium"), flatpak("org.chromium.Chromium", "chromium"),
          {home.filePath(QStringLiteral("snap/chromium/common/chromium")), false}}},
        {"brave",
         "Brave",
         {in_config("BraveSoftware/Brave-Browser"), flatpak("com.brave.Browser", "BraveSoftware/Brave-Browser")}},
        {"edge", "Edge", {in_config("microsoft-edge"), flatpak("com.microsoft.Edge", "microsoft-edge")}},
        {"vivaldi", "Vivaldi", {in_config("vivaldi"), flatpak("com.vivaldi.Vivaldi", "vivaldi")}},
        {"opera", "Opera", {in_config("opera"), flatpak("com.opera.Opera", "opera")}},
    };
}
