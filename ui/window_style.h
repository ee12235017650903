#pragma once

// The window's look: fonts, text colours and the rounded button style, kept
// in one place so that every widget is dressed alike.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

constexpr int button_width = 200;
constexpr int button_height = 50;

QFont arial(int pixel_size, bool bold = false, bool italic = false);

// Sets the colour a widget draws its text in.
void set_text_color(QWidget* widget, const QColor& color);

// A rounded corner can be at most half as high as its widget.
int corner_radius(int radius, int height);

// The style shared by all five buttons, with the colour they take under the
// mouse. A focused control wears the theme's green, so a keyboard user sees
// where they are on the dark window.
QString button_style(const QString& hover_color);

// The quality menu's style: dark, rounded, `hover_color` under the mouse,
// for the menu and the entries of its drop-down list alike.
QString quality_menu_style(const QString& hover_color);
