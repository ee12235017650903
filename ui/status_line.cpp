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

#include <climits>

namespace {

const QString ellipsis_line = QStringLiteral("\u2026");
constexpr int unlimited = INT_MAX / 4;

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

void StatusLine::set_full_text(const QString& text)
{
    whole = text;
    refit();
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
    const QString extra = is_fitted() ? whole : QString();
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

QList<StatusLine::Piece> StatusLine::visual_lines(int width) const
{
    QList<Piece> lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int paragraph_start = 0;
    for (const QString& paragraph : whole.split(u'\n')) {
        QTextLayout layout(paragraph, font(), const_cast<StatusLine*>(this));
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            int length = line.textLength();
            // The space a line breaks at is not part of what it shows.
            while (length > 0 && paragraph.at(line.textStart() + length - 1).isSpace())
                --length;
            lines.append({0, paragraph_start + line.textStart(), length});
        }
        layout.endLayout();
        paragraph_start += int(paragraph.size()) + 1;
    }
    return lines;
}

// `count` of `lines` as one text: all of them if they are no more, else the
// first one or two, the ellipsis line and the last ones.
QString StatusLine::head_and_tail(const QList<Piece>& lines, int count, QList<Piece>& pieces) const
{
    pieces.clear();
    QString shown;
    const auto add_line = [&](const Piece& line) {
        if (!shown.isEmpty() || !pieces.isEmpty())
            shown += u'\n';
        pieces.append({int(shown.size()), line.full_start, line.length});
        shown += whole.mid(line.full_start, line.length);
    };
    if (count >= lines.size()) {
        for (const Piece& line : lines)
            add_line(line);
        return shown;
    }
    // The beginning says what was being done; the end, where the tool puts
    // it, says why it failed.
    const int head = count >= 6 ? 2 : (count >= 3 ? 1 : 0);
    for (int i = 0; i < head; ++i)
        add_line(lines.at(i));
    shown += (head > 0 ? QStringLiteral("\n") : QString()) + ellipsis_line;
    for (qsizetype i = lines.size() - std::max(count - 1 - head, 1); i < lines.size(); ++i)
        add_line(lines.at(i));
    return shown;
}

QString StatusLine::fitted_text(int width, int room, QList<Piece>& pieces) const
{
    const QRect whole_box = fontMetrics().boundingRect(0, 0, width, unlimited, Qt::AlignLeft | Qt::TextWordWrap, whole);
    if (whole_box.height() <= room && whole_box.width() <= width) {
        pieces = {{0, 0, int(whole.size())}};
        return whole;
    }

    // The label cannot show it as it is: lay it out in lines that fit the
    // width (breaking words too long for a line), keep the lines that fit
    // the room, and join them with explicit line breaks.
    const QList<Piece> lines = visual_lines(width);
    const auto line_height = [&](int count) {
        return plain_text_height(QStringList(count, ellipsis_line).join(u'\n'), width);
    };
    int count = 1;
    while (count < lines.size() && line_height(count + 1) <= room)
        ++count;

    for (;; --count) {
        const QString shown = head_and_tail(lines, count, pieces);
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
