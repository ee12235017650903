// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"

#include <QFileDialog>

// Returns an answer stored beforehand, or opens the real modal dialog when there is none; the
// answers sit in static slots shared program-wide, and using one empties its slot, so it serves a
// single dialog.
QMessageBox::StandardButton MessageBox::critical(QWidget* parent, const QString& title, const QString& text)
{
    if (next_answer) {
        answered = Shown{title, text};
        return std::exchange(next_answer, std::nullopt).value();
    }
    return QMessageBox::critical(parent, title, text);
}

void MessageBox::set_next_answer(QMessageBox::StandardButton answer)
{
    next_answer = answer;
    // Until the new answer is used, last_answered() must not report an earlier box.
    answered.reset();
}

std::optional<MessageBox::Shown> MessageBox::last_answered()
{
    return answered;
}

QString FolderDialog::choose_folder(QWidget* parent)
{
    // Tests whether a folder was set, not its text: a set empty one still skips the chooser.
    if (next_folder)
        return std::exchange(next_folder, std::nullopt).value();
    return QFileDialog::getExistingDirectory(parent);
}

void FolderDialog::set_next_folder(const QString& folder)
{
    next_folder = folder;
}

QString CookiesFileDialog::choose_file(QWidget* parent)
{
    if (next_file)
        return std::exchange(next_file, std::nullopt).value();
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Cookies File"), QString(),
                                        QStringLiteral("Cookies files (*.txt);;All files (*)"));
}

void CookiesFileDialog::set_next_file(const QString& file)
{
    next_file = file;
}
