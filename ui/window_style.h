// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's look: fonts, text colours and the rounded button style, kept
// in one place so that every widget is dressed alike.

#include <QColor>
#include <QFont>
#include <QLatin1String>
#include <QString>

class QWidget;

// The window's colours, each named once.
inline constexpr QLatin1String main_bg_color("#333333"); // the window around the panel
inline constexpr QLatin1String frame_bg_color("#f0f0f0"); // the rounded panel
inline constexpr QLatin1String orange_color("#EE9022"); // the bar, and the hover of the menu and Download
inline constexpr QLatin1String text_color("#000000");
inline constexpr QLatin1String hint_text_color = main_bg_color;
inline constexpr QLatin1String field_color("#ffffff"); // the URL field and the buttons
inline constexpr QLatin1String field_border_color("#4a4a4a");
inline constexpr QLatin1String disabled_text_color("#8c8c8c");
inline constexpr QLatin1String menu_color("#3d3d3d");
inline constexpr QLatin1String menu_disabled_text_color("#9a9a9a");
inline constexpr QLatin1String focus_color("#2fa572"); // the theme's green, on whatever has focus
inline constexpr QLatin1String quiet_hover_color("#e0e0e0"); // the hover of the secondary buttons
inline constexpr QLatin1String cancel_hover_color("#EE2222");
inline constexpr QLatin1String trough_color("#d0d0d0"); // the bar's empty part
inline constexpr QLatin1String success_color("#00a000");
inline constexpr QLatin1String failure_color("red");
inline constexpr QLatin1String canceled_color("blue");

constexpr int button_width = 200;
constexpr int button_height = 50;

QFont arial(int pixel_size, bool bold = false, bool italic = false);

// The URL field's and the progress bar's styles.
QString url_field_style();
QString progress_bar_style();

// Sets the colour a widget draws its text in.
void set_text_color(QWidget* widget, const QColor& color);

// A rounded corner can be at most half as high as its widget.
int corner_radius(int radius, int height);

// The style shared by all five buttons, with the colour they take under the
// mouse. A focused control wears the theme's green, so a keyboard user sees
// where they are on the dark window.
QString button_style(QLatin1String hover_color);

// The button style for a tool button with a menu (the sign-in): the same
// rounded button, with the menu's arrow in a part of its own at the right.
QString tool_button_style(QLatin1String hover_color);

// The quality menu's style: dark, rounded, orange under the mouse, for the
// menu and the entries of its drop-down list alike.
QString quality_menu_style();
