// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "job/resource_path.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

// Sets up the application before its window exists: one function gives it its colours, the other
// stops the start when a needed file is missing. run() applies the theme first, so the error box
// of the check can take its colours from the palette too.
void apply_dark_green_theme(QApplication& application)
{
    // Fusion draws its controls from the palette, which some native styles partly ignore. The
    // application takes ownership of the style.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QColor window(0x24, 0x24, 0x24);
    const QColor base(0x1d, 0x1e, 0x1e);
    const QColor button(0x3d, 0x3d, 0x3d);
    const QColor text(0xdc, 0xe4, 0xee);
    const QColor disabled_text(0x8c, 0x8c, 0x8c);
    const QColor green(0x2f, 0xa5, 0x72);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, button);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, disabled_text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, green);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, green);
    // setColor without a group writes the active, inactive and disabled groups alike, so this must
    // follow the lines above or they would overwrite the grey.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled_text);
    application.setPalette(palette);
}

bool check_required_files()
{
    const std::optional<QString> missing = first_missing_file();
    if (!missing)
        return true;
    // No parent, since run() creates the window only after this check passes.
    MessageBox::critical(nullptr, QStringLiteral("Error"),
                         QStringLiteral("Required file not found: ") + *missing
                             + QStringLiteral("\nPlease make sure all files are in the same folder as the executable."));
    return false;
}
