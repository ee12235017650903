// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_line.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// The tooltip and the accessible description hold at most this much of
// each end of a text: room for the longest error a tool gives, and more
// than anyone reads there. Qt lays a tooltip out when it shows, with the UI
// waiting, at some 10 to 30 ms per KiB or per hundred lines on a busy
// two-core machine.
constexpr qsizetype readable_end_chars = 4096;
constexpr int readable_end_lines = 64;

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
    FittedText fitted = fit_status_text(whole, key_lines, font(), fitted_width, text_room());
    const QString shown = fitted.shown;
    shown_lines = std::move(fitted.lines);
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
        return unlimited_room;
    const QMargins margins = contentsMargins();
    return maximumHeight() - margins.top() - margins.bottom() - 2 * margin();
}

int StatusLine::full_position(int shown_position, bool is_end) const
{
    for (qsizetype i = 0; i < shown_lines.size(); ++i) {
        const ShownLine& piece = shown_lines.at(i);
        if (shown_position < piece.shown_start) {
            // Inside the "…" line: it stands for the hidden middle, from
            // the end of the line before it to the start of the line after.
            if (is_end || i == 0)
                return piece.full_start;
            const ShownLine& before = shown_lines.at(i - 1);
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
