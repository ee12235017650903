// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QMimeData;

// The first link among what is being dragged: the first address of a
// text/uri-list (a browser's address bar, a link), else the first word of
// plain text, trimmed. Empty when there is none.
QString first_dropped_link(const QMimeData& data);
