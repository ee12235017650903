#pragma once

#include <QString>

struct FileNameParts {
    QString stem;
    QString extension; // with its leading point, or empty
};

// The extension runs from the last point to the end; a name without a point,
// or whose only points lead it (".profile"), has none.
FileNameParts split_file_name(const QString& name);

// The names a download may take, in the order they are tried: base_name
// itself, then "stem (1)extension", "stem (2)extension", ... Stem and
// extension always come from base_name, so "Clip.webm" goes on to
// "Clip (2).webm", never "Clip (1) (1).webm". Every chooser of a name walks
// this one sequence, so they all agree on what comes next.
class CandidateNames {
public:
    explicit CandidateNames(const QString& base_name);

    // base_name on the first call, then the numbered names in turn.
    QString next();

private:
    QString base_name;
    FileNameParts parts;
    int counter = 0;
};

// Something at path already: a file, a folder, or a dangling link, which
// the tool would write through. A leftover "path.part" does not count: the
// tool continues it when the same name is tried again.
bool file_name_taken(const QString& path);

// The first candidate of base_name with nothing at folder/candidate.
QString free_file_name(const QString& folder, const QString& base_name);
