#pragma once

#include <QString>

struct FileNameParts {
    QString stem;
    QString extension; // with its leading point, or empty
};

// The extension runs from the last point to the end; a name without a point,
// or whose only points lead it (".profile"), has none.
FileNameParts split_file_name(const QString& name);

// base_name if nothing exists at folder/base_name, otherwise the first free
// "stem (n)extension" with n counting from 1. Stem and extension always come
// from base_name, so "Clip.webm" goes on to "Clip (2).webm", never
// "Clip (1) (1).webm".
QString free_file_name(const QString& folder, const QString& base_name);
