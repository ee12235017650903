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

QString button_style(const QString& hover_color)
{
    return QStringLiteral(
               "QPushButton { background-color: #ffffff; color: #000000; border: 2px solid #000000;"
               " border-radius: %1px; }"
               "QPushButton:hover { background-color: %2; }"
               "QPushButton:focus { border: 3px solid #2fa572; }"
               "QPushButton:disabled { color: #8c8c8c; }")
        .arg(corner_radius(30, button_height))
        .arg(hover_color);
}

QString quality_menu_style(const QString& hover_color)
{
    return QStringLiteral("QComboBox { background-color: #3d3d3d; color: #ffffff; border: none;"
                          " border-radius: %1px; padding-left: 10px; }"
                          "QComboBox:hover { background-color: %2; }"
                          "QComboBox:focus { border: 2px solid #2fa572; }"
                          "QComboBox:disabled { color: #9a9a9a; }"
                          "QComboBox::drop-down { border: none; width: 28px; }"
                          "QComboBox::down-arrow { image: url(:/quarn/down-arrow.png); }"
                          "QComboBox QAbstractItemView { background-color: #3d3d3d; color: #ffffff;"
                          " border: none; outline: 0; }"
                          "QComboBox QAbstractItemView::item { min-height: 28px; padding-left: 8px; }"
                          "QComboBox QAbstractItemView::item:hover,"
                          " QComboBox QAbstractItemView::item:selected { background-color: %2; }")
        .arg(corner_radius(30, 40))
        .arg(hover_color);
}
