// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program finds its companion files (the three tools, the icon and the
// logo) by bare name in its resource directory: the directory it was started
// from. Nothing is cached, so a change of working directory is seen at once.
QString resource_path(const QString& relative_path);

// The resource directory itself, with forward slashes.
QString resource_directory();

// The tools every download needs, in the order in which a missing one is
// reported. The same names are used to run them.
const QStringList& required_files();

// The first required file that is absent from the resource directory. A
// directory bearing the name counts as present: only existence is checked.
std::optional<QString> first_missing_file();

// The tool that does the downloading.
QString downloader_tool_name();
