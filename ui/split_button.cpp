// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/split_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>

namespace {

// Qt's own interface for a tool button names no "Press" once the button has
// a menu (both of its actions show the menu, inside the caller's request),
// and none at all in the mode where a click on the face opens the menu.
class SplitButtonAccessible : public QAccessibleWidget {
public:
    explicit SplitButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        return button()->menu() ? QAccessible::ButtonMenu : QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = button()->text().remove(u'&');
        return text;
    }

    // The menu, open or not, below the button in the tree a screen reader
    // walks: a menu is a window of its own, which the tree leaves out.
    int childCount() const override { return button()->menu() ? 1 : 0; }

    QAccessibleInterface* child(int index) const override
    {
        QMenu* menu = button()->menu();
        return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QMenu* menu = button()->menu();
        return menu && child && child->object() == menu ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.hasPopup = button()->menu() != nullptr;
        return state;
    }

    // The default action first: assistive tools take the first as the one
    // that activates the control.
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled()) {
            names << pressAction();
            if (button()->menu())
                names << showMenuAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        QToolButton* face = button();
        if (!face->isEnabled())
            return;
        if (action == pressAction())
            QMetaObject::invokeMethod(face, &QAbstractButton::click, Qt::QueuedConnection);
        else if (action == showMenuAction() && face->menu())
            QMetaObject::invokeMethod(face, &QToolButton::showMenu, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* split_button_accessible(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String(SplitButton::staticMetaObject.className()) && object && object->isWidgetType())
        return new SplitButtonAccessible(static_cast<SplitButton*>(object));
    return nullptr;
}

} // namespace

SplitButton::SplitButton(QWidget* parent)
    : QToolButton(parent)
{
    // Before the first button is asked for its interface, once.
    static const bool installed = [] {
        QAccessible::installFactory(split_button_accessible);
        return true;
    }();
    Q_UNUSED(installed);
}
