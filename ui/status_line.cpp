#include "ui/status_line.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

const QString ellipsis_line = QStringLiteral("\u2026");
constexpr int unlimited = INT_MAX / 4;

// Qt lays out a paragraph in time that grows with the square of a run it
// finds no place to break, or of a line that never fills (zero-width
// characters), and a tool may print megabytes on one line. So the line lays
// out no more than this many characters at once, and a visual line that has
// not ended by then ends there: no font the window uses gets that many
// characters into a line of its width.
constexpr qsizetype window_chars = 256;
// Of a longer text only what may be shown is laid out: its first lines,
// which lie within three windows, and the lines of this many characters at
// its end: some dozens of lines, more than the window's room takes.
constexpr qsizetype tail_chars = 3072;
// The most lines a text is shown in when the line has no height limit.
constexpr int most_lines = 100;

// The tooltip and the accessible description hold at most this much of
// each end of a text: room for the longest error a tool gives, and more
// than anyone reads there. Qt lays a tooltip out when it shows, with the UI
// waiting, at some 10 to 30 ms per KiB or per hundred lines on a busy
// two-core machine.
constexpr qsizetype readable_end_chars = 4096;
constexpr int readable_end_lines = 64;

// `at`, moved back by one where it would split a surrogate pair.
qsizetype character_boundary(QStringView text, qsizetype at)
{
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
        return at - 1;
    return at;
}

} // namespace

StatusLine::StatusLine(QWidget* parent)
    : QLabel(parent)
{
    // Texts from outside are shown as they are: never as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Long texts must not widen the fixed window; they wrap instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // QLabel's own Copy would copy the shown text, "…" and all; these copy
    // the full text behind it.
    copy = new QAction(tr("&Copy"), this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &StatusLine::copy_to_clipboard);
    select_all = new QAction(tr("Select &All"), this);
    select_all->setShortcut(QKeySequence::SelectAll);
    select_all->setShortcutContext(Qt::WidgetShortcut);
    connect(select_all, &QAction::triggered, this, [this] { setSelection(0, int(text().size())); });
    addActions({copy, select_all});
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void StatusLine::set_full_text(const QString& text, const KeyLines& key_lines)
{
    whole = text;
    this->key_lines = key_lines;
    readable = readable_excerpt(text);
    refit();
}

QString StatusLine::readable_excerpt(const QString& text)
{
    // The head ends at readable_end_chars or at the line break that ends
    // its readable_end_lines-th line, whichever comes first; the tail
    // starts as far from the end.
    qsizetype head_end = 0;
    for (int lines = 0; head_end < std::min(text.size(), readable_end_chars); ++head_end) {
        if (text.at(head_end) == u'\n' && ++lines == readable_end_lines)
            break;
    }
    qsizetype tail_start = text.size();
    for (int lines = 0; tail_start > std::max(text.size() - readable_end_chars, head_end); --tail_start) {
        if (text.at(tail_start - 1) == u'\n' && ++lines == readable_end_lines)
            break;
    }
    head_end = character_boundary(text, head_end);
    tail_start = character_boundary(text, tail_start);
    if (tail_start <= head_end)
        return text;
    return text.left(head_end) + tr("\n[\u2026 %1 characters left out \u2026]\n").arg(tail_start - head_end)
           + text.mid(tail_start);
}

void StatusLine::set_height_limit(int height)
{
    setMaximumHeight(height);
    refit();
}

void StatusLine::announce()
{
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void StatusLine::refit()
{
    fitted_width = text_width();
    QList<Piece> pieces;
    const QString shown = fitted_text(fitted_width, text_room(), pieces);
    shown_pieces = pieces;
    if (shown != text())
        holds_text = true; // as QLabel itself counts a label as holding text
    // QLabel sends NameChanged itself when the shown text changes, as long as
    // no accessible name hides the text.
    setText(shown);

    // Only a shortened line needs the full text beside it; otherwise a screen
    // reader would read the same sentence twice, as name and description.
    const QString extra = is_fitted() ? readable : QString();
    if (accessibleDescription() != extra)
        setAccessibleDescription(extra);
    const QString tip = extra.isEmpty() ? QString() : Qt::convertFromPlainText(extra, Qt::WhiteSpaceNormal);
    if (toolTip() != tip)
        setToolTip(tip);
}

int StatusLine::text_width() const
{
    return std::max(contentsRect().width() - 2 * margin(), 1);
}

int StatusLine::text_room() const
{
    if (maximumHeight() >= QWIDGETSIZE_MAX)
        return unlimited;
    const QMargins margins = contentsMargins();
    return maximumHeight() - margins.top() - margins.bottom() - 2 * margin();
}

int StatusLine::plain_text_height(const QString& text, int width) const
{
    return fontMetrics().boundingRect(0, 0, width, unlimited, Qt::AlignLeft | Qt::TextWordWrap, text).height();
}

// The visual lines of whole[from, to) at `width`, taking `to` for the end
// of a paragraph; stops once it has `enough`. Sets `forced` when a line
// ended only because a window did.
QList<StatusLine::Piece> StatusLine::visual_lines(qsizetype from, qsizetype to, int width, qsizetype enough,
                                                  bool& forced) const
{
    QList<Piece> lines;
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
            QTextLayout layout(window, font(), const_cast<StatusLine*>(this));
            layout.setTextOption(option);
            layout.beginLayout();
            QList<std::pair<int, int>> laid; // start and length of each line in the window
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                laid.append({line.textStart(), line.textLength()});
            }
            layout.endLayout();
            // Where the window ends before the paragraph does, its last line
            // may go on after it: the next window starts with that line.
            qsizetype kept = laid.size();
            if (window_end < paragraph_end) {
                if (laid.size() > 1)
                    --kept;
                else
                    forced = true;
            }
            for (qsizetype i = 0; i < kept; ++i) {
                int length = laid.at(i).second;
                // The space a line breaks at is not part of what it shows.
                while (length > 0 && window.at(laid.at(i).first + length - 1).isSpace())
                    --length;
                lines.append({0, int(from + start) + laid.at(i).first, length});
            }
            start = kept < laid.size() ? start + laid.at(kept).first : window_end;
        } while (start < paragraph_end && lines.size() < enough);
        if (paragraph_end == part.size() || lines.size() >= enough)
            return lines;
        paragraph_start = paragraph_end + 1;
    }
}

// The last visual lines of whole[from, end): whole paragraphs, from the
// last one back, until there are `enough`. Sets `reached_from` when they
// go back to `from`.
QList<StatusLine::Piece> StatusLine::last_lines(qsizetype from, qsizetype enough, int width, bool& forced,
                                                bool& reached_from) const
{
    QList<Piece> lines;
    qsizetype paragraph_end = whole.size();
    for (;;) {
        const qsizetype line_break = QStringView(whole).sliced(from, paragraph_end - from).lastIndexOf(u'\n');
        const qsizetype paragraph_start = line_break < 0 ? from : from + line_break + 1;
        lines = visual_lines(paragraph_start, paragraph_end, width, unlimited, forced) + lines;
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
QString StatusLine::head_and_tail(const QList<Piece>& lines, qsizetype gap, int count, QList<Piece>& pieces) const
{
    pieces.clear();
    QString shown;
    const auto add_line = [&](const Piece& line) {
        if (!shown.isEmpty() || !pieces.isEmpty())
            shown += u'\n';
        pieces.append({int(shown.size()), line.full_start, line.length});
        shown += whole.mid(line.full_start, line.length);
    };
    if (gap < 0 && count >= lines.size()) {
        for (const Piece& line : lines)
            add_line(line);
        return shown;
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
    return shown;
}

// How many lines of the font fit into `room`; most_lines when the line has no
// height limit.
int StatusLine::room_lines(int width, int room) const
{
    const auto line_height = [&](int count) {
        return plain_text_height(QStringList(count, ellipsis_line).join(u'\n'), width);
    };
    int lines = room >= unlimited ? most_lines : 1;
    while (lines < most_lines && line_height(lines + 1) <= room)
        ++lines;
    return lines;
}

QString StatusLine::fitted_text(int width, int room, QList<Piece>& pieces) const
{
    // The ends of the text say the most when they hold the key lines whole:
    // they show what was being done too.
    const QString shown = fitted_ends(width, room, pieces);
    if (key_lines.isEmpty() || shown == whole || shows_key_lines(pieces))
        return shown;
    return fitted_key_lines(width, room, pieces);
}

// Whether `pieces` show every key line whole: then nothing the key lines
// would show is left out, and the ends show more besides.
bool StatusLine::shows_key_lines(const QList<Piece>& pieces) const
{
    // Lines break at white space, which no piece holds; a gap of more is
    // text left out.
    constexpr qsizetype widest_break = 16;
    for (const KeyLine& key : key_lines) {
        const qsizetype end = std::min(whole.size(), key.start + key.length);
        qsizetype at = key.start;
        for (const Piece& piece : pieces) {
            if (at >= end)
                break;
            if (piece.full_start + piece.length <= at)
                continue;
            if (piece.full_start > at) {
                const qsizetype gap = piece.full_start - at;
                if (gap > widest_break || !QStringView(whole).sliced(at, gap).trimmed().isEmpty())
                    break;
            }
            at = piece.full_start + piece.length;
        }
        if (at < end)
            return false;
    }
    return true;
}

// whole[from, end) as one line of `width` that ends in "…": the text cut
// where the ellipsis still fits. At most a window of it is measured.
QString StatusLine::elided_line(qsizetype from, qsizetype end, int width) const
{
    qsizetype to = std::min(end, from + window_chars);
    if (to < end)
        to = std::max(from, character_boundary(whole, to));
    QString text = whole.mid(from, to - from);
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text + ellipsis_line) <= width)
        return text + ellipsis_line;
    text = metrics.elidedText(text, Qt::ElideRight, width);
    if (!text.endsWith(ellipsis_line))
        text += ellipsis_line; // QFontMetrics gives up on a room this small
    return text;
}

// The key lines, each given as many visual lines as the room allows: first
// enough to show what it keeps, in order of importance, then up to two for
// each, then the rest to the most important ones. A line given fewer lines
// than it takes ends in "…".
QString StatusLine::fitted_key_lines(int width, int room, QList<Piece>& pieces) const
{
    const int room_count = room_lines(width, room);
    struct Laid {
        KeyLine key;
        qsizetype end;
        QList<Piece> lines;
        bool complete; // `lines` are all the key line's visual lines
        int given = 0;
    };
    QList<Laid> laid;
    for (const KeyLine& key : key_lines) {
        const qsizetype start = std::clamp<qsizetype>(key.start, 0, whole.size());
        const qsizetype end = std::clamp<qsizetype>(start + key.length, start, whole.size());
        if (end == start)
            continue;
        // The first windows of the line are laid out, at most as many lines
        // as could be shown.
        const qsizetype to = std::min(end, start + 3 * window_chars);
        bool forced = false;
        const QList<Piece> lines = visual_lines(start, to, width, room_count + 1, forced);
        if (lines.isEmpty())
            continue;
        laid.append({{start, end - start, key.keep, key.rank}, end, lines,
                     to == end && lines.size() <= room_count && !forced});
    }
    if (laid.isEmpty())
        return fitted_ends(width, room, pieces);

    // How many characters `count` visual lines of a key line show.
    const auto shown_chars = [&](const Laid& line, int count) -> qsizetype {
        if (line.complete && count >= line.lines.size())
            return line.key.length;
        const Piece& last = line.lines.at(std::min<qsizetype>(count, line.lines.size()) - 1);
        return last.full_start - line.key.start + elided_line(last.full_start, line.end, width).size() - 1;
    };
    const auto natural = [&](const Laid& line) { return int(line.lines.size()); };

    QList<qsizetype> by_rank(laid.size());
    std::iota(by_rank.begin(), by_rank.end(), 0);
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](qsizetype a, qsizetype b) { return laid.at(a).key.rank < laid.at(b).key.rank; });
    int left = room_count;
    for (const qsizetype i : std::as_const(by_rank)) {
        Laid& line = laid[i];
        const qsizetype keep = std::min(line.key.keep, line.key.length);
        int needed = 1;
        while (needed < natural(line) && shown_chars(line, needed) < keep)
            ++needed;
        line.given = std::min(needed, left);
        left -= line.given;
    }
    for (const int most : {2, int(unlimited)}) {
        for (const qsizetype i : std::as_const(by_rank)) {
            Laid& line = laid[i];
            if (line.given == 0)
                continue;
            const int more = std::min({natural(line), most, line.given + left}) - line.given;
            if (more > 0) {
                line.given += more;
                left -= more;
            }
        }
    }

    for (;;) {
        pieces.clear();
        QString shown;
        for (const Laid& line : std::as_const(laid)) {
            for (int j = 0; j < line.given; ++j) {
                if (!shown.isEmpty())
                    shown += u'\n';
                const Piece& piece = line.lines.at(j);
                const bool cut = j == line.given - 1 && !(line.complete && line.given >= natural(line));
                if (cut) {
                    const QString elided = elided_line(piece.full_start, line.end, width);
                    pieces.append({int(shown.size()), piece.full_start, int(elided.size()) - 1});
                    shown += elided;
                } else {
                    pieces.append({int(shown.size()), piece.full_start, piece.length});
                    shown += whole.mid(piece.full_start, piece.length);
                }
            }
        }
        // Taken line by line, the room holds them; should the font's
        // leading say otherwise, the least important line gives way.
        if (plain_text_height(shown, width) <= room)
            return shown;
        const auto least = std::find_if(by_rank.crbegin(), by_rank.crend(),
                                         [&](qsizetype i) { return laid.at(i).given > 0; });
        if (least == by_rank.crend() || (laid.at(*least).given == 1 && pieces.size() == 1))
            return shown;
        --laid[*least].given;
    }
}

QString StatusLine::fitted_ends(int width, int room, QList<Piece>& pieces) const
{
    const qsizetype size = whole.size();
    const auto fits_as_it_is = [&] {
        const QRect box = fontMetrics().boundingRect(0, 0, width, unlimited, Qt::AlignLeft | Qt::TextWordWrap, whole);
        return box.height() <= room && box.width() <= width;
    };
    if (size <= window_chars && fits_as_it_is()) {
        pieces = {{0, 0, int(size)}};
        return whole;
    }

    // The label cannot show it as it is, or it is too long to measure whole:
    // lay out the lines that may be shown in lines that fit the width
    // (breaking words too long for a line), keep the lines that fit the
    // room, and join them with explicit line breaks.
    const int room_lines = this->room_lines(width, room);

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
    QList<Piece> lines = last_lines(tail_start, room_lines + 1, width, forced, reached_start);
    // The text between lines[gap - 1] and lines[gap] was not laid out; -1
    // when `lines` are all the text's lines.
    qsizetype gap = -1;
    if (tail_start == 0 && reached_start) {
        if (size > window_chars && !forced && lines.size() <= room_lines && fits_as_it_is()) {
            pieces = {{0, 0, int(size)}};
            return whole;
        }
    } else {
        QList<Piece> head = visual_lines(0, std::min(size, 3 * window_chars), width, 3, forced);
        const qsizetype head_end = head.size() > 2 ? head.at(2).full_start : size;
        head.resize(std::min<qsizetype>(head.size(), 2));
        while (!lines.isEmpty() && lines.first().full_start < head_end)
            lines.removeFirst();
        if (lines.isEmpty() || lines.first().full_start != head_end)
            gap = head.size();
        lines = head + lines;
    }

    // A left-out middle takes a line of its own, the ellipsis line.
    int count = std::min(room_lines, int(lines.size()) + (gap >= 0 ? 1 : 0));
    for (;; --count) {
        const QString shown = head_and_tail(lines, gap, count, pieces);
        if (count <= 1 || plain_text_height(shown, width) <= room)
            return shown;
    }
}

int StatusLine::full_position(int shown_position, bool is_end) const
{
    for (qsizetype i = 0; i < shown_pieces.size(); ++i) {
        const Piece& piece = shown_pieces.at(i);
        if (shown_position < piece.shown_start) {
            // Inside the "…" line: it stands for the hidden middle, from
            // the end of the line before it to the start of the line after.
            if (is_end || i == 0)
                return piece.full_start;
            const Piece& before = shown_pieces.at(i - 1);
            return before.full_start + before.length;
        }
        if (shown_position <= piece.shown_start + piece.length)
            return piece.full_start + (shown_position - piece.shown_start);
    }
    return int(whole.size());
}

// Copy gives the whole text, however long, unlike the tooltip and the
// description: the user asked for it, handing it to the clipboard costs one
// copy of the characters, and it is the one way to read all of it.
QString StatusLine::text_to_copy() const
{
    const int start = selectionStart();
    const int end = start + int(selectedText().size());
    if (start < 0 || (start == 0 && end >= text().size()))
        return whole;
    const int full_start = full_position(start, false);
    return whole.mid(full_start, full_position(end, true) - full_start);
}

void StatusLine::copy_to_clipboard() const
{
    QGuiApplication::clipboard()->setText(text_to_copy());
}

QSize StatusLine::plain_size_for_width(int width) const
{
    // What QLabel computes for a plain text it draws itself (without its
    // text control), so the window's rows keep the heights they had.
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QMargins margins = contentsMargins();
    const QSize margin_size(margins.left() + margins.right(), margins.top() + margins.bottom());
    const int extra = 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    QRect box(0, 0, metrics.averageCharWidth(), metrics.lineSpacing());
    if (holds_text) {
        const int flags = (int(alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter))
                          | (wordWrap() ? int(Qt::TextWordWrap) : 0);
        const bool try_width = width < 0 && wordWrap();
        if (try_width)
            width = std::min(metrics.averageCharWidth() * 80, maximumWidth());
        else if (width < 0)
            width = 2000;
        width -= extra + margin_size.width();
        box = metrics.boundingRect(0, 0, width, 2000, flags, text());
        if (try_width && box.height() < 4 * metrics.lineSpacing() && box.width() > width / 2)
            box = metrics.boundingRect(0, 0, width / 2, 2000, flags, text());
        if (try_width && box.height() < 2 * metrics.lineSpacing() && box.width() > width / 4)
            box = metrics.boundingRect(0, 0, width / 4, 2000, flags, text());
    }
    return (box.size() + QSize(extra, extra) + margin_size).expandedTo(minimumSize());
}

QSize StatusLine::sizeHint() const
{
    ensurePolished();
    return plain_size_for_width(-1);
}

QSize StatusLine::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (!holds_text)
        return hint;
    return {plain_size_for_width(0).width(),
            std::min(plain_size_for_width(QWIDGETSIZE_MAX).height(), hint.height())};
}

int StatusLine::heightForWidth(int width) const
{
    if (!holds_text)
        return QWidget::heightForWidth(width);
    return plain_size_for_width(width).height();
}

void StatusLine::paintEvent(QPaintEvent* event)
{
    // While the user selects, QLabel's text control paints the selection and
    // the cursor.
    if (hasFocus() || hasSelectedText()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    if (!holds_text)
        return;
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, alignment()))
                      | (wordWrap() ? int(Qt::TextWordWrap) : 0)
                      | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, room, flags, option.palette, isEnabled(), text(), foregroundRole());
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (text_width() != fitted_width)
        refit();
}

void StatusLine::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        refit();
}
