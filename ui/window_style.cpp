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
               "QPushButton:disabled { color: #8c8c8c; }")
        .arg(corner_radius(30, button_height))
        .arg(hover_color);
}
