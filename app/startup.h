// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

// Fusion with a dark palette and a green accent, set before any widget
// exists so that every colour the window does not name comes from it.
void apply_dark_green_theme(QApplication& application);

// Shows the "Error" box for the first missing tool and returns false, or
// returns true when all three are present.
bool check_required_files();
