// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the application icon in the sizes desktops look for in the hicolor
// theme, scaled from the one logo we keep, so the sizes never drift apart
// from it. Built and run at build time; not installed.
//
//     quarn_icon_sizes LOGO OUTPUT_DIR SIZE...
// writes OUTPUT_DIR/SIZExSIZE/apps/quarn-downloader.png for each SIZE.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s LOGO OUTPUT_DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QImage logo(QString::fromLocal8Bit(argv[1]));
    if (logo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        bool is_number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&is_number);
        if (!is_number || size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", argv[i]);
            return 2;
        }
        const QString name = QStringLiteral("%1x%1").arg(size);
        const QString path = output.filePath(name + QStringLiteral("/apps/quarn-downloader.png"));
        // A 16-bit source would stay 16-bit; icon caches and some panels
        // expect plain 8-bit RGBA.
        const QImage scaled = logo.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Theme icons are square: a logo of another shape sits centred.
        QImage icon(size, size, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter(&icon).drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
        if (!output.mkpath(name + QStringLiteral("/apps")) || !icon.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
