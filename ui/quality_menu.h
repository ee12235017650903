// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The quality menu: a combo box of fixed size whose closed face shows the
// chosen entry shortened with "…" at a word boundary when it is wider than
// the room the style leaves for it ("Best Quality MP4" in 150 px), instead of
// cutting it off mid-letter. The drop-down list, currentText() and what a
// screen reader hears keep the full entry.

#include <QComboBox>
#include <QString>

class QFontMetrics;

class QualityMenu : public QComboBox {
    Q_OBJECT

public:
    explicit QualityMenu(QWidget* parent = nullptr);

    // The text the closed face paints for the current entry.
    QString shown_text() const;

    // `text` if it fits in `width`, else its longest run of whole words that
    // fits with "…" after it, else as many letters as fit with "…".
    static QString elide_at_word(const QString& text, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int label_width() const;
};
