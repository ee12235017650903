#include "job/free_name.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

FileNameParts split_file_name(const QString& name)
{
    const qsizetype last_point = name.lastIndexOf(u'.');
    const bool only_leading_points =
        std::all_of(name.cbegin(), name.cbegin() + std::max<qsizetype>(last_point, 0),
                    [](QChar c) { return c == u'.'; });
    if (last_point < 0 || only_leading_points)
        return {name, QString()};
    return {name.left(last_point), name.mid(last_point)};
}

namespace {

// A dangling link counts as taken too: the tool would write through it.
bool name_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString free_file_name(const QString& folder, const QString& base_name)
{
    const QDir directory(folder);
    const FileNameParts parts = split_file_name(base_name);
    QString candidate = base_name;
    // Concatenation, not QString::arg: a title may itself contain "%1".
    for (int counter = 1; name_taken(directory.filePath(candidate)); ++counter)
        candidate = parts.stem + QStringLiteral(" (") + QString::number(counter) + u')' + parts.extension;
    return candidate;
}
