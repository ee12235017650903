// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each system keeps the gpgv the update trusts: gpgv_location_posix.cpp
// or gpgv_location_win.cpp, the build picks one.

#include <QString>

// The gpgv to run; empty when there is none. Never one from a relative
// PATH entry: a gpgv there that says yes would vouch for any file.
QString gpgv_location();
