// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stand-ins for the tools the program only asks a question (yt-dlp's
// --version, a JavaScript runtime's): a shell script on Linux; on Windows,
// which runs no script, a copy of tests/stand_in_tool with the same steps
// written as its recipe (see that file).

#include "support/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// The file a program named `path` is: with ".exe" on Windows.
inline QString program_file(const QString& path)
{
#if defined(Q_OS_WIN)
    return path + QStringLiteral(".exe");
#else
    return path;
#endif
}

// A stand-in at `program` (a program_file()): `script` run by /bin/sh on
// Linux, `recipe` on Windows, where the recipe is the program's name with
// ".recipe" for ".exe". Each placement is a new file, written now, as a
// script written anew would be.
inline bool place_stand_in(const QString& program, const QString& script, const QStringList& recipe)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(script);
    const QFileInfo info(program);
    QFile::remove(program);
    QFile copy(program);
    if (!QDir().mkpath(info.absolutePath()) || !QFile::copy(QStringLiteral(STAND_IN_TOOL_PATH), program)
        || !copy.open(QIODevice::ReadWrite)
        || !copy.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime))
        return false;
    return write_file(info.dir().filePath(info.completeBaseName() + QStringLiteral(".recipe")),
                      recipe.join(u'\n').toUtf8() + '\n');
#else
    Q_UNUSED(recipe);
    return write_file(program, "#!/bin/sh\n" + script.toUtf8(),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeUser);
#endif
}

// The recipe's lines that print `text`, a line at a time.
inline QStringList say_lines(const QString& text)
{
    QStringList steps;
    for (const QString& line : text.split(u'\n'))
        steps << QStringLiteral("say ") + line;
    return steps;
}
