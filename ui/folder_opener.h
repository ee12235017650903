// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Shows `folder` in the system's file manager: xdg-open on Linux and the
// other Unix desktops, the shell on Windows, open on macOS. The opener is
// started and left to itself: some file managers only return once their
// window closes, and the window must not wait for that.
//
// Each system's way is its own file (folder_opener_xdg.cpp,
// folder_opener_win.cpp, folder_opener_mac.cpp), the build picks one.
// Returns why it could not be started, empty when it was (or when the
// system does not say).
QString open_in_file_manager(const QString& folder);
