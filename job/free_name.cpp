// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/free_name.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

// Room kept in an acceptable base name for the counters of CandidateNames,
// so that "stem (1).ext" to "stem (99).ext" keep the base name's stem.
constexpr int counter_room = 5; // " (99)"

// The part before the first point, without the spaces that Windows ignores
// at its end: "nul .tar.gz" opens NUL.
QStringView device_part(const QString& name)
{
    QStringView part = QStringView(name).left(name.indexOf(u'.'));
    while (part.endsWith(u' '))
        part.chop(1);
    return part;
}

bool has_reserved_stem(const QString& name, const FileNameRules& rules)
{
    const QStringView part = device_part(name);
    return std::any_of(rules.reserved_stems.cbegin(), rules.reserved_stems.cend(), [part](const QString& stem) {
        return part.compare(stem, Qt::CaseInsensitive) == 0;
    });
}

// Windows drops trailing points and spaces; yt-dlp, for its part, turns
// any trailing white space (Python's \s) or point of a path part into "#".
// Either way the file would not be the one we chose, so white space of
// every kind counts.
bool ends_badly(const QString& name)
{
    return !name.isEmpty() && (name.back() == u'.' || name.back().isSpace());
}

// The first `length` UTF-16 units of text or fewer, never ending inside a
// character as a reader sees it: not between the halves of a surrogate
// pair, nor between a letter and its accent or the parts of an emoji.
QString cut_at_character(const QString& text, qsizetype length)
{
    if (length >= text.size())
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(length);
    if (!characters.isAtBoundary())
        characters.toPreviousBoundary();
    return text.left(std::max<qsizetype>(characters.position(), 0));
}

// name, its stem shortened until the whole is no longer than longest and
// still acceptable. The extension is kept; if even a stem of one character
// does not fit, the path is too long for any name and the tool will say so.
QString shortened(const QString& name, int longest, const FileNameRules& rules)
{
    if (name.size() <= longest)
        return name;
    const FileNameParts parts = split_file_name(name);
    QString stem = cut_at_character(parts.stem, std::max<qsizetype>(longest - parts.extension.size(), 1));
    // A cut may leave a trailing space, a reserved stem ("CONCERT" cut to
    // "CON") or a stem of points only, which would turn the extension into
    // part of the stem; cutting further ends each of them.
    auto unfit = [&](const QString& candidate) {
        return file_name_refused(candidate, rules) || split_file_name(candidate).extension != parts.extension;
    };
    while (stem.size() > 1 && unfit(stem + parts.extension))
        stem = cut_at_character(stem, stem.size() - 1);
    if (stem.isEmpty() || unfit(stem + parts.extension))
        stem = QStringLiteral("_");
    return stem + parts.extension;
}

} // namespace

FileNameRules FileNameRules::windows()
{
    FileNameRules rules;
    rules.case_insensitive = true;
    // The device names of Microsoft's "Naming Files, Paths, and Namespaces",
    // the superscript digits included, and the console's two, which some
    // Windows versions open as devices too.
    rules.reserved_stems = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const QString& port : {QStringLiteral("COM"), QStringLiteral("LPT")}) {
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            rules.reserved_stems << port + QChar(digit);
        for (const char16_t superscript : {u'\u00b9', u'\u00b2', u'\u00b3'})
            rules.reserved_stems << port + QChar(superscript);
    }
    rules.refused_characters = QStringLiteral("<>:\"/\\|?*");
    for (char16_t control = 0; control < 32; ++control)
        rules.refused_characters += QChar(control);
    rules.no_trailing_dot_or_space = true;
    // MAX_PATH, which counts the terminating NUL. Python, and so yt-dlp,
    // reaches past it only where long paths are switched on for the whole
    // system; ffmpeg, Explorer and most players do not reach past it at all.
    rules.max_path = 260;
    rules.max_name = 255; // NTFS, exFAT and FAT's long names
    // While it works, yt-dlp writes beside the final "stem.mp4" such names
    // as "stem.f137.mp4.part", "stem.f137.mp4.ytdl", "stem.temp.mp4" and,
    // for a download in fragments, "stem.fhls-1080p.webm.part-Frag12345",
    // 27 units longer than the final name; 40 leaves room for longer
    // format ids. The counters of CandidateNames have room of their own.
    rules.tool_suffix_room = 40;
    return rules;
}

FileNameRules FileNameRules::posix()
{
    FileNameRules rules;
    rules.refused_characters = QStringLiteral("/") + QChar(u'\0');
    return rules;
}

FileNameRules FileNameRules::native()
{
#ifdef Q_OS_WIN
    return windows();
#else
    return posix();
#endif
}

bool file_name_refused(const QString& name, const FileNameRules& rules)
{
    if (name.isEmpty())
        return true;
    if (std::any_of(name.cbegin(), name.cend(), [&](QChar c) { return rules.refused_characters.contains(c); }))
        return true;
    if (rules.no_trailing_dot_or_space && ends_badly(name))
        return true;
    return has_reserved_stem(name, rules);
}

int longest_file_name(const QString& folder, const FileNameRules& rules)
{
    if (rules.max_path <= 0 && rules.max_name <= 0)
        return -1;
    int longest = rules.max_name > 0 ? rules.max_name : std::numeric_limits<int>::max();
    if (rules.max_path > 0) {
        // The folder as the tool is given it, with the separator before the
        // name: QDir adds none after a root such as "C:/".
        const qsizetype folder_part = QDir(folder).filePath(QStringLiteral("x")).size() - 1;
        const qsizetype path_room = rules.max_path - 1 - folder_part; // less the terminating NUL
        longest = int(std::min<qsizetype>(longest, path_room));
    }
    return std::max(longest - rules.tool_suffix_room, 1);
}

QString acceptable_file_name(const QString& folder, const QString& base_name, const FileNameRules& rules)
{
    QString name = base_name;
    for (QChar& c : name) {
        if (rules.refused_characters.contains(c))
            c = u'_';
    }
    if (rules.no_trailing_dot_or_space) {
        while (ends_badly(name))
            name.chop(1);
    }
    if (name.isEmpty())
        name = QStringLiteral("_"); // a title of points and spaces only
    if (has_reserved_stem(name, rules))
        name.insert(device_part(name).size(), u'_');
    const int longest = longest_file_name(folder, rules);
    if (longest > 0)
        name = shortened(name, std::max(longest - counter_room, 1), rules);
    return name;
}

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

CandidateNames::CandidateNames(const QString& base_name, int longest_name)
    : base_name(base_name), parts(split_file_name(base_name)), longest_name(longest_name)
{
}

QString CandidateNames::next()
{
    const int number = counter++;
    if (number == 0)
        return base_name;
    // Concatenation, not QString::arg: a title may itself contain "%1".
    const QString numbered = QStringLiteral(" (") + QString::number(number) + u')' + parts.extension;
    QString stem = parts.stem;
    // Past the counters an acceptable base name left room for. The cut
    // stem cannot make the name refused: the counter follows it, and the
    // part before the first point either is the base name's or takes in
    // the counter.
    if (longest_name > 0 && stem.size() + numbered.size() > longest_name)
        stem = cut_at_character(stem, std::max<qsizetype>(longest_name - numbered.size(), 1));
    return stem + numbered;
}

bool file_name_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool file_name_taken(const QDir& folder, const QString& name, const FileNameRules& rules)
{
    if (file_name_taken(folder.filePath(name)))
        return true;
    if (!rules.case_insensitive)
        return false;
    // On a case-insensitive file system the look above has already found
    // any spelling; this is for folders that are not (a case-sensitive
    // folder on Windows, the tests on Linux). System takes in dangling
    // links.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.cbegin(), entries.cend(), [&name](const QString& entry) {
        return entry.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QString free_file_name(const QString& folder, const QString& base_name, const FileNameRules& rules)
{
    const QDir directory(folder);
    CandidateNames candidates(acceptable_file_name(folder, base_name, rules), longest_file_name(folder, rules));
    QString candidate = candidates.next();
    while (file_name_taken(directory, candidate, rules))
        candidate = candidates.next();
    return candidate;
}
