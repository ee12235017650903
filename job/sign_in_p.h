// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each system's own file gives sign_in.cpp: sign_in_posix.cpp or
// sign_in_win.cpp, the build picks one.

#include "job/sign_in.h"

#include <QList>
#include <QString>

// A folder where a browser may keep its profiles.
struct Place {
    QString folder;
    bool usual; // yt-dlp looks there by itself
};

struct Browser {
    const char* name;
    const char* display_name;
    QList<Place> places;
};

// The browsers yt-dlp can read cookies from on this system, and where each
// keeps its profiles, in the order they are offered.
QList<Browser> browsers_to_look_for(const BrowserSearch& where);
