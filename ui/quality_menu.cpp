// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/quality_menu.h"

#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStylePainter>

QualityMenu::QualityMenu(QWidget* parent)
    : QComboBox(parent)
{
}

// Drops words from the end until the rest fits with the ellipsis: "Best Quality MP4" is tried
// whole, then as "Best Quality…", then as "Best…".
QString QualityMenu::elide_at_word(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    // Going back one space at a time makes the first fit the longest. Stopping at 0 also keeps end
    // - 1 from reaching -1, which would search from the last character again.
    for (qsizetype end = text.lastIndexOf(u' '); end > 0; end = text.lastIndexOf(u' ', end - 1)) {
        const QString shortened = text.left(end).trimmed() + ellipsis;
        if (metrics.horizontalAdvance(shortened) <= width)
            return shortened;
    }
    // Not even the first word fits, or there is no space to cut at.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

int QualityMenu::label_width() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style is asked because the room beside the arrow depends on it.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style sheet style draws the label one pixel in from either side of
    // the edit field.
    return field.width() - 2;
}

QString QualityMenu::shown_text() const
{
    return elide_at_word(currentText(), fontMetrics(), label_width());
}

void QualityMenu::paintEvent(QPaintEvent*)
{
    // QComboBox::paintEvent, with the label shortened to fit.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    // Shortened last, so that a placeholder is fitted too, and only in the option: currentText()
    // stays whole.
    option.currentText = elide_at_word(option.currentText, fontMetrics(), label_width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
