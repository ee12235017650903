// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_fit.h"

#include <QFontMetrics>
#include <QRect>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <numeric>

namespace {

const QString ellipsis_line = QStringLiteral("\u2026");

// Qt lays out a paragraph in time that grows with the square of a run it
// finds no place to break, or of a line that never fills (zero-width
// characters), and a tool may print megabytes on one line. So no more than
// this many characters are laid out at once, and a visual line that has not
// ended by then ends there: no font the window uses gets that many
// characters into a line of its width.
constexpr qsizetype window_chars = 256;
// Of a longer text only what may be shown is laid out: its first lines,
// which lie within three windows, and the lines of this many characters at
// its end: some dozens of lines, more than the window's room takes.
constexpr qsizetype tail_chars = 3072;
// How many lines a text may take in a box with no height limit.
constexpr int lines_without_limit = 100;

// One key line and the visual lines laid out of it.
struct KeyLineLayout {
    KeyLine key;
    qsizetype end;
    QList<ShownLine> lines;
    bool complete; // `lines` are all the key line's visual lines
    int allotted = 0; // how many of `lines` are shown
};

// The fitting of one text into one box. Its ranges are of `whole`.
class StatusFitter {
public:
    StatusFitter(const QString& whole, const KeyLines& key_lines, const QFont& font, int width, int room)
        : whole(whole), key_lines(key_lines), font(font), metrics(font), width(width), room(room)
    {
    }

    // The ends of the text say the most when they hold the key lines whole:
    // they show what was being done too.
    FittedText fitted() const
    {
        FittedText ends = fitted_ends();
        if (key_lines.isEmpty() || ends.shown == whole || shows_key_lines(ends.lines))
            return ends;
        return fitted_key_lines();
    }

private:
    int text_height(const QString& text) const
    {
        return metrics.boundingRect(0, 0, width, unlimited_room, Qt::AlignLeft | Qt::TextWordWrap, text).height();
    }

    QList<ShownLine> visual_lines(qsizetype from, qsizetype to, qsizetype enough, bool& forced) const;
    QList<ShownLine> last_lines(qsizetype from, qsizetype enough, bool& forced, bool& reached_from) const;
    int room_lines() const;
    FittedText fitted_ends() const;
    FittedText fitted_key_lines() const;
    bool shows_key_lines(const QList<ShownLine>& lines) const;
    QString elided_line(qsizetype from, qsizetype end) const;
    FittedText head_and_tail(const QList<ShownLine>& lines, qsizetype gap, int count) const;

    const QString& whole;
    const KeyLines& key_lines;
    const QFont& font;
    const QFontMetrics metrics;
    const int width;
    const int room;
};

// The visual lines of whole[from, to), taking `to` for the end of a
// paragraph; stops once it has `enough`. Sets `forced` when a line ended
// only because a window did.
QList<ShownLine> StatusFitter::visual_lines(qsizetype from, qsizetype to, qsizetype enough, bool& forced) const
{
    QList<ShownLine> lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringView part = QStringView(whole).sliced(from, to - from);
    qsizetype paragraph_start = 0;
    for (;;) {
        qsizetype paragraph_end = part.indexOf(u'\n', paragraph_start);
        if (paragraph_end < 0)
            paragraph_end = part.size();
        qsizetype start = paragraph_start;
        do {
            qsizetype window_end = std::min(paragraph_end, start + window_chars);
            if (window_end < paragraph_end && character_boundary(part, window_end) > start)
                window_end = character_boundary(part, window_end);
            const QString window = part.sliced(start, window_end - start).toString();
            QTextLayout layout(window, font);
            layout.setTextOption(option);
            layout.beginLayout();
            QList<std::pair<int, int>> window_lines; // start and length of each line in the window
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                window_lines.append({line.textStart(), line.textLength()});
            }
            layout.endLayout();
            // Where the window ends before the paragraph does, its last line
            // may go on after it: the next window starts with that line.
            qsizetype kept = window_lines.size();
            if (window_end < paragraph_end) {
                if (window_lines.size() > 1)
                    --kept;
                else
                    forced = true;
            }
            for (qsizetype i = 0; i < kept; ++i) {
                int length = window_lines.at(i).second;
                // The space a line breaks at is not part of what it shows.
                while (length > 0 && window.at(window_lines.at(i).first + length - 1).isSpace())
                    --length;
                lines.append({0, int(from + start) + window_lines.at(i).first, length});
            }
            start = kept < window_lines.size() ? start + window_lines.at(kept).first : window_end;
        } while (start < paragraph_end && lines.size() < enough);
        if (paragraph_end == part.size() || lines.size() >= enough)
            return lines;
        paragraph_start = paragraph_end + 1;
    }
}

// The last visual lines of whole[from, end): whole paragraphs, from the
// last one back, until there are `enough`. Sets `reached_from` when they
// go back to `from`.
QList<ShownLine> StatusFitter::last_lines(qsizetype from, qsizetype enough, bool& forced, bool& reached_from) const
{
    QList<ShownLine> lines;
    qsizetype paragraph_end = whole.size();
    for (;;) {
        const qsizetype line_break = QStringView(whole).sliced(from, paragraph_end - from).lastIndexOf(u'\n');
        const qsizetype paragraph_start = line_break < 0 ? from : from + line_break + 1;
        lines = visual_lines(paragraph_start, paragraph_end, unlimited_room, forced) + lines;
        reached_from = line_break < 0;
        if (reached_from || lines.size() >= enough)
            return lines;
        paragraph_end = from + line_break;
    }
}

// `count` of `lines` as one text: all of them if they are no more and none
// of the text is left out between them, else the first one or two, the
// ellipsis line and the last ones. The text between lines[gap - 1] and
// lines[gap] was never laid out; gap is -1 when `lines` cover the whole text.
FittedText StatusFitter::head_and_tail(const QList<ShownLine>& lines, qsizetype gap, int count) const
{
    FittedText fitted;
    QString& shown = fitted.shown;
    const auto add_line = [&](const ShownLine& line) {
        if (!shown.isEmpty() || !fitted.lines.isEmpty())
            shown += u'\n';
        fitted.lines.append({int(shown.size()), line.full_start, line.length});
        shown += whole.mid(line.full_start, line.length);
    };
    if (gap < 0 && count >= lines.size()) {
        for (const ShownLine& line : lines)
            add_line(line);
        return fitted;
    }
    // The beginning says what was being done; the end, where the tool puts
    // it, says why it failed.
    int head = count >= 6 ? 2 : (count >= 3 ? 1 : 0);
    if (gap >= 0)
        head = std::min(head, int(gap));
    for (int i = 0; i < head; ++i)
        add_line(lines.at(i));
    shown += (head > 0 ? QStringLiteral("\n") : QString()) + ellipsis_line;
    qsizetype first_tail = lines.size() - std::max(count - 1 - head, 1);
    if (gap >= 0)
        first_tail = std::max(first_tail, gap);
    for (qsizetype i = first_tail; i < lines.size(); ++i)
        add_line(lines.at(i));
    return fitted;
}

// How many lines of the font fit into the room; lines_without_limit when
// the box has no height limit.
int StatusFitter::room_lines() const
{
    const auto height_of = [&](int count) { return text_height(QStringList(count, ellipsis_line).join(u'\n')); };
    int lines = room >= unlimited_room ? lines_without_limit : 1;
    while (lines < lines_without_limit && height_of(lines + 1) <= room)
        ++lines;
    return lines;
}

// Whether `lines` show every key line whole: then nothing the key lines
// would show is left out, and the ends show more besides.
bool StatusFitter::shows_key_lines(const QList<ShownLine>& lines) const
{
    // Lines break at white space, which no shown line holds; a gap of more
    // is text left out.
    constexpr qsizetype widest_break = 16;
    for (const KeyLine& key : key_lines) {
        const qsizetype end = std::min(whole.size(), key.start + key.length);
        qsizetype at = key.start;
        for (const ShownLine& line : lines) {
            if (at >= end)
                break;
            if (line.full_start + line.length <= at)
                continue;
            if (line.full_start > at) {
                const qsizetype gap = line.full_start - at;
                if (gap > widest_break || !QStringView(whole).sliced(at, gap).trimmed().isEmpty())
                    break;
            }
            at = line.full_start + line.length;
        }
        if (at < end)
            return false;
    }
    return true;
}

// whole[from, end) as one line of the width that ends in "…": the text cut
// where the ellipsis still fits. At most a window of it is measured.
QString StatusFitter::elided_line(qsizetype from, qsizetype end) const
{
    qsizetype to = std::min(end, from + window_chars);
    if (to < end)
        to = std::max(from, character_boundary(whole, to));
    QString text = whole.mid(from, to - from);
    if (metrics.horizontalAdvance(text + ellipsis_line) <= width)
        return text + ellipsis_line;
    text = metrics.elidedText(text, Qt::ElideRight, width);
    if (!text.endsWith(ellipsis_line))
        text += ellipsis_line; // QFontMetrics gives up on a room this small
    return text;
}

// The key lines, each allotted as many visual lines as the room allows:
// first enough to show what it keeps, in order of importance, then up to two
// for each, then the rest to the most important ones. A key line allotted
// fewer lines than it takes ends in "…".
FittedText StatusFitter::fitted_key_lines() const
{
    const int room_count = room_lines();
    QList<KeyLineLayout> layouts;
    for (const KeyLine& key : key_lines) {
        const qsizetype start = std::clamp<qsizetype>(key.start, 0, whole.size());
        const qsizetype end = std::clamp<qsizetype>(start + key.length, start, whole.size());
        if (end == start)
            continue;
        // The first windows of the line are laid out, at most as many lines
        // as could be shown.
        const qsizetype to = std::min(end, start + 3 * window_chars);
        bool forced = false;
        const QList<ShownLine> lines = visual_lines(start, to, room_count + 1, forced);
        if (lines.isEmpty())
            continue;
        layouts.append({{start, end - start, key.keep, key.rank}, end, lines,
                        to == end && lines.size() <= room_count && !forced});
    }
    if (layouts.isEmpty())
        return fitted_ends();

    // How many characters `count` visual lines of a key line show.
    const auto shown_chars = [&](const KeyLineLayout& layout, int count) -> qsizetype {
        if (layout.complete && count >= layout.lines.size())
            return layout.key.length;
        const ShownLine& last = layout.lines.at(std::min<qsizetype>(count, layout.lines.size()) - 1);
        return last.full_start - layout.key.start + elided_line(last.full_start, layout.end).size() - 1;
    };
    const auto laid_out_count = [&](const KeyLineLayout& layout) { return int(layout.lines.size()); };

    QList<qsizetype> by_rank(layouts.size());
    std::iota(by_rank.begin(), by_rank.end(), 0);
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](qsizetype a, qsizetype b) { return layouts.at(a).key.rank < layouts.at(b).key.rank; });
    int left = room_count;
    for (const qsizetype i : std::as_const(by_rank)) {
        KeyLineLayout& layout = layouts[i];
        const qsizetype keep = std::min(layout.key.keep, layout.key.length);
        int needed = 1;
        while (needed < laid_out_count(layout) && shown_chars(layout, needed) < keep)
            ++needed;
        layout.allotted = std::min(needed, left);
        left -= layout.allotted;
    }
    for (const int allotment_cap : {2, unlimited_room}) {
        for (const qsizetype i : std::as_const(by_rank)) {
            KeyLineLayout& layout = layouts[i];
            if (layout.allotted == 0)
                continue;
            const int more =
                std::min({laid_out_count(layout), allotment_cap, layout.allotted + left}) - layout.allotted;
            if (more > 0) {
                layout.allotted += more;
                left -= more;
            }
        }
    }

    for (;;) {
        FittedText fitted;
        QString& shown = fitted.shown;
        for (const KeyLineLayout& layout : std::as_const(layouts)) {
            for (int j = 0; j < layout.allotted; ++j) {
                if (!shown.isEmpty())
                    shown += u'\n';
                const ShownLine& line = layout.lines.at(j);
                const bool cut =
                    j == layout.allotted - 1 && !(layout.complete && layout.allotted >= laid_out_count(layout));
                if (cut) {
                    const QString elided = elided_line(line.full_start, layout.end);
                    fitted.lines.append({int(shown.size()), line.full_start, int(elided.size()) - 1});
                    shown += elided;
                } else {
                    fitted.lines.append({int(shown.size()), line.full_start, line.length});
                    shown += whole.mid(line.full_start, line.length);
                }
            }
        }
        // Taken line by line, the room holds them; should the font's
        // leading say otherwise, the least important line gives way.
        if (text_height(shown) <= room)
            return fitted;
        const auto least = std::find_if(by_rank.crbegin(), by_rank.crend(),
                                         [&](qsizetype i) { return layouts.at(i).allotted > 0; });
        if (least == by_rank.crend() || (layouts.at(*least).allotted == 1 && fitted.lines.size() == 1))
            return fitted;
        --layouts[*least].allotted;
    }
}

FittedText StatusFitter::fitted_ends() const
{
    const qsizetype size = whole.size();
    const auto fits_as_it_is = [&] {
        const QRect box = metrics.boundingRect(0, 0, width, unlimited_room, Qt::AlignLeft | Qt::TextWordWrap, whole);
        return box.height() <= room && box.width() <= width;
    };
    const FittedText as_it_is{whole, {{0, 0, int(size)}}};
    if (size <= window_chars && fits_as_it_is())
        return as_it_is;

    // The box cannot show it as it is, or it is too long to measure whole:
    // lay out the lines that may be shown in lines that fit the width
    // (breaking words too long for a line), keep the lines that fit the
    // room, and join them with explicit line breaks.
    const int room_count = room_lines();

    // The tail of a long text starts after a line break if one comes early
    // in it, so that its lines break where the whole text's do; else where
    // it is cut, behind the ellipsis line.
    qsizetype tail_start = 0;
    if (size > tail_chars) {
        tail_start = character_boundary(whole, size - tail_chars);
        const qsizetype line_break = QStringView(whole).sliced(tail_start, tail_chars / 2).indexOf(u'\n');
        if (line_break >= 0)
            tail_start += line_break + 1;
    }
    bool forced = false; // a line longer than a window: never shown as it is
    bool reached_start = false;
    QList<ShownLine> lines = last_lines(tail_start, room_count + 1, forced, reached_start);
    // The text between lines[gap - 1] and lines[gap] was not laid out; -1
    // when `lines` are all the text's lines.
    qsizetype gap = -1;
    if (tail_start == 0 && reached_start) {
        if (size > window_chars && !forced && lines.size() <= room_count && fits_as_it_is())
            return as_it_is;
    } else {
        QList<ShownLine> head = visual_lines(0, std::min(size, 3 * window_chars), 3, forced);
        const qsizetype head_end = head.size() > 2 ? head.at(2).full_start : size;
        head.resize(std::min<qsizetype>(head.size(), 2));
        while (!lines.isEmpty() && lines.first().full_start < head_end)
            lines.removeFirst();
        if (lines.isEmpty() || lines.first().full_start != head_end)
            gap = head.size();
        lines = head + lines;
    }

    // A left-out middle takes a line of its own, the ellipsis line.
    int count = std::min(room_count, int(lines.size()) + (gap >= 0 ? 1 : 0));
    for (;; --count) {
        FittedText fitted = head_and_tail(lines, gap, count);
        if (count <= 1 || text_height(fitted.shown) <= room)
            return fitted;
    }
}

} // namespace

qsizetype character_boundary(QStringView text, qsizetype at)
{
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
        return at - 1;
    return at;
}

FittedText fit_status_text(const QString& text, const KeyLines& key_lines, const QFont& font, int width, int room)
{
    return StatusFitter(text, key_lines, font, width, room).fitted();
}
