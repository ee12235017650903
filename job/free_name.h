// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QDir;

struct FileNameParts {
    QString stem;
    QString extension; // with its leading point, or empty
};

// The extension runs from the last point to the end; a name without a point,
// or whose only points lead it (".profile"), has none.
FileNameParts split_file_name(const QString& name);

// What a file system takes as a file name, as data, so that the Windows
// rules can be run against a real folder on Linux as well. The query's name
// is made acceptable (acceptable_file_name) before the walk for a free name
// starts, and every name the walk produces is acceptable too.
struct FileNameRules {
    // "Talk.mp4" and "talk.mp4" are one name: either on disk takes both,
    // and a reservation of one holds the other.
    bool case_insensitive = false;
    // A name whose part before its first point (trailing spaces aside) is
    // one of these, in any case, opens a device instead of a file.
    QStringList reserved_stems;
    // Never in a name; each is replaced by "_".
    QString refused_characters;
    // Windows drops a trailing point or space when it opens a file, and
    // yt-dlp turns trailing white space of any kind into "#", so the file
    // written would not be the one we checked.
    bool no_trailing_dot_or_space = false;
    // The longest path, in UTF-16 units and counting the terminating NUL as
    // MAX_PATH does; 0 for no limit.
    int max_path = 0;
    // The longest single name in UTF-16 units; 0 for no limit.
    int max_name = 0;
    // Kept free after the final name so that the files the tool writes on
    // the way, which add to it, fit under max_path as well.
    int tool_suffix_room = 0;

    static FileNameRules windows();
    // Today's Linux: case-sensitive, only "/" and NUL refused, no length rule.
    static FileNameRules posix();
    // windows() on Windows, posix() elsewhere.
    static FileNameRules native();
};

// Whether the system would refuse `name` as it stands, or write another
// file than the one named: a refused character, a reserved stem, a trailing
// point or space, or an empty name. Length is not judged here.
bool file_name_refused(const QString& name, const FileNameRules& rules);

// How long a name in folder may be, counter included, so that the whole
// path and what the tool adds to it stay under rules.max_path; -1 when the
// rules set no limit. Never less than 1, even for a folder so deep that no
// name fits: the tool then fails with the system's own reason.
int longest_file_name(const QString& folder, const FileNameRules& rules);

// base_name as the system takes it in folder: refused characters replaced
// by "_", trailing points and spaces dropped, "_" after a reserved stem
// ("nul.mp4" becomes "nul_.mp4"), and the stem shortened, never the
// extension, so that the path leaves room for the tool's additions and for
// a counter up to " (99)". An acceptable name is returned as it is.
QString acceptable_file_name(const QString& folder, const QString& base_name,
                             const FileNameRules& rules = FileNameRules::native());

// The names a download may take, in the order they are tried: base_name
// itself, then "stem (1)extension", "stem (2)extension", ... Stem and
// extension always come from base_name, so "Clip.webm" goes on to
// "Clip (2).webm", never "Clip (1) (1).webm". Every chooser of a name walks
// this one sequence, so they all agree on what comes next.
//
// With a longest name (longest_file_name), a numbered name that would be
// longer has its stem shortened further; an acceptable base_name keeps room
// for counters up to 99, so that happens only beyond them.
class CandidateNames {
public:
    explicit CandidateNames(const QString& base_name, int longest_name = -1);

    // base_name on the first call, then the numbered names in turn.
    QString next();

private:
    QString base_name;
    FileNameParts parts;
    int longest_name;
    int counter = 0;
};

// Something at path already: a file, a folder, or a dangling link, which
// the tool would write through. A leftover "path.part" does not count: the
// tool continues it when the same name is tried again.
bool file_name_taken(const QString& path);

// The same for name in folder, under rules: with case_insensitive rules an
// entry that differs from name only in case takes it too, whatever the file
// system in use does.
bool file_name_taken(const QDir& folder, const QString& name, const FileNameRules& rules);

// The first candidate of acceptable_file_name(folder, base_name) with
// nothing at folder/candidate.
QString free_file_name(const QString& folder, const QString& base_name,
                       const FileNameRules& rules = FileNameRules::native());
