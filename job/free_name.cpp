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

CandidateNames::CandidateNames(const QString& base_name)
    : base_name(base_name), parts(split_file_name(base_name))
{
}

QString CandidateNames::next()
{
    const int number = counter++;
    if (number == 0)
        return base_name;
    // Concatenation, not QString::arg: a title may itself contain "%1".
    return parts.stem + QStringLiteral(" (") + QString::number(number) + u')' + parts.extension;
}

bool file_name_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString free_file_name(const QString& folder, const QString& base_name)
{
    const QDir directory(folder);
    CandidateNames candidates(base_name);
    QString candidate = candidates.next();
    while (file_name_taken(directory.filePath(candidate)))
        candidate = candidates.next();
    return candidate;
}
