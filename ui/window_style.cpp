// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_style.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

QFont arial(int pixel_size, bool bold, bool italic)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void set_text_color(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

int corner_radius(int radius, int height)
{
    return std::min(radius, height / 2);
}

QString button_style(QLatin1String hover_color)
{
    return QStringLiteral(
               "QPushButton { background-color: %3; color: %4; border: 2px solid %4;"
               " border-radius: %1px; }"
               "QPushButton:hover { background-color: %2; }"
               "QPushButton:focus { border: 3px solid %5; }"
               "QPushButton:disabled { color: %6; }")
        .arg(corner_radius(30, button_height))
        .arg(hover_color, field_color, text_color, focus_color, disabled_text_color);
}

QString tool_button_style(QLatin1String hover_color)
{
    QString style = button_style(hover_color);
    style.replace(QLatin1String("QPushButton"), QLatin1String("QToolButton"));
    return style
           + QStringLiteral("QToolButton[popupMode=\"1\"] { padding-right: 22px; }"
                            "QToolButton::menu-button { border: none; border-left: 1px solid %1; width: 22px;"
                            " margin: 12px 8px 12px 0px; }")
                 .arg(disabled_text_color);
}

QString quality_menu_style()
{
    return QStringLiteral("QComboBox { background-color: %3; color: %4; border: none;"
                          " border-radius: %1px; padding-left: 10px; }"
                          "QComboBox:hover { background-color: %2; }"
                          "QComboBox:focus { border: 2px solid %5; }"
                          "QComboBox:disabled { color: %6; }"
                          "QComboBox::drop-down { border: none; width: 28px; }"
                          "QComboBox::down-arrow { image: url(:/quarn/down-arrow.png); }"
                          "QComboBox QAbstractItemView { background-color: %3; color: %4;"
                          " border: none; outline: 0; }"
                          "QComboBox QAbstractItemView::item { min-height: 28px; padding-left: 8px; }"
                          "QComboBox QAbstractItemView::item:hover,"
                          " QComboBox QAbstractItemView::item:selected { background-color: %2; }")
        .arg(corner_radius(30, 40))
        .arg(orange_color, menu_color, field_color, focus_color, menu_disabled_text_color);
}

QString url_field_style()
{
    return QStringLiteral("QLineEdit { background-color: %2; color: %3; border: 2px solid %4;"
                          " border-radius: %1px; padding: 0 12px; }"
                          "QLineEdit:disabled { color: %5; }")
        .arg(corner_radius(30, 40))
        .arg(field_color, text_color, field_border_color, disabled_text_color);
}

QString progress_bar_style()
{
    return QStringLiteral("QProgressBar { background-color: %2; border: none; border-radius: %1px; }"
                          "QProgressBar::chunk { background-color: %3; border-radius: %1px; }")
        .arg(corner_radius(10, 15))
        .arg(trough_color, orange_color);
}
