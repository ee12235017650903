// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Thin wrappers over the modal dialogs, so that tests can answer the next
// dialog without showing it.

#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

class MessageBox {
public:
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text);

    // The next box is not shown; it returns this answer at once.
    static void set_next_answer(QMessageBox::StandardButton answer);

    struct Shown {
        QString title;
        QString text;
    };
    // The last box answered through set_next_answer.
    static std::optional<Shown> last_answered();

private:
    static inline std::optional<QMessageBox::StandardButton> next_answer;
    static inline std::optional<Shown> answered;
};

class FolderDialog {
public:
    // The chosen folder, or an empty text when the user cancels.
    static QString choose_folder(QWidget* parent);

    // The next chooser is not shown; it returns this folder at once (an empty
    // text stands for cancelling).
    static void set_next_folder(const QString& folder);

private:
    static inline std::optional<QString> next_folder;
};

class CookiesFileDialog {
public:
    // The cookies file chosen, or an empty text when the user cancels.
    static QString choose_file(QWidget* parent);

    // The next chooser is not shown; it returns this file at once (an empty
    // text stands for cancelling).
    static void set_next_file(const QString& file);

private:
    static inline std::optional<QString> next_file;
};
