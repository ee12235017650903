// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/quality_menu.h"
#include "ui/window_style.h"

#include <QAccessible>
#include <QListView>
#include <QTest>

#include <memory>

class TestQualityMenu : public QObject {
    Q_OBJECT

private slots:
    void elide_at_word_data();
    void elide_at_word();
    void face_shortens_only_what_does_not_fit_data();
    void face_shortens_only_what_does_not_fit();
    void list_and_screen_reader_keep_the_full_entry();
};

namespace {

const QStringList qualities{"1080p", "720p", "Best Quality MP4", "mp3"};

QFont window_font()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

// The menu as the window sets it up, style sheet included.
void set_up_like_the_window(QComboBox& menu, const QStringList& items)
{
    menu.addItems(items);
    menu.setFont(window_font());
    menu.setFixedSize(150, 40);
    menu.setView(new QListView(&menu));
    menu.setStyleSheet(quality_menu_style());
    menu.setAccessibleName(QStringLiteral("Quality"));
    // Faces are compared as they look without the keyboard focus, which a
    // menu shown on its own would take.
    menu.setFocusPolicy(Qt::NoFocus);
}

// The room the style sheet leaves for the closed menu's text.
int label_room(QComboBox& menu)
{
    QStyleOptionComboBox option;
    option.initFrom(&menu);
    option.editable = false;
    option.subControls = QStyle::SC_All;
    return menu.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &menu).width()
           - 2;
}

} // namespace

void TestQualityMenu::elide_at_word_data()
{
    const QFontMetrics metrics(window_font());
    const auto width = [&](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << "Best Quality MP4" << width("Best Quality MP4") << "Best Quality MP4";
    QTest::newRow("two words fit") << "Best Quality MP4" << width("Best Quality…") << "Best Quality…";
    QTest::newRow("one pixel short of two words") << "Best Quality MP4" << width("Best Quality…") - 1 << "Best…";
    // Without a word that fits, letters are left out as Qt elides them.
    QTest::newRow("no whole word fits") << "Best Quality MP4" << width("Bes…")
                                        << metrics.elidedText("Best Quality MP4", Qt::ElideRight, width("Bes…"));
    QTest::newRow("one long word") << "Unavailable" << width("Unavai…")
                                   << metrics.elidedText("Unavailable", Qt::ElideRight, width("Unavai…"));
}

void TestQualityMenu::elide_at_word()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, shown);
    QCOMPARE(QualityMenu::elide_at_word(text, QFontMetrics(window_font()), width), shown);
}

void TestQualityMenu::face_shortens_only_what_does_not_fit_data()
{
    QTest::addColumn<QString>("entry");
    for (const QString& quality : qualities)
        QTest::newRow(qPrintable(quality)) << quality;
}

void TestQualityMenu::face_shortens_only_what_does_not_fit()
{
    QFETCH(QString, entry);
    QualityMenu menu;
    set_up_like_the_window(menu, qualities);
    menu.setCurrentText(entry);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.size(), QSize(150, 40));
    QCOMPARE(menu.currentText(), entry);

    const QFontMetrics metrics(menu.font());
    const int room = label_room(menu);
    const QString shown = menu.shown_text();
    if (metrics.horizontalAdvance(entry) <= room) {
        QCOMPARE(shown, entry);
    } else {
        // Whole words and "…", as many words as fit.
        QVERIFY2(shown.endsWith(u'\u2026'), qPrintable(shown));
        const QString kept = shown.chopped(1);
        QVERIFY(entry.startsWith(kept + ' '));
        QVERIFY(metrics.horizontalAdvance(shown) <= room);
        const qsizetype next_space = entry.indexOf(' ', kept.size() + 1);
        const QString one_more = next_space < 0 ? entry : entry.left(next_space) + u'\u2026';
        QVERIFY(metrics.horizontalAdvance(one_more) > room);
    }

    // The face is painted exactly as a plain menu whose entry is the shown text.
    QComboBox reference;
    set_up_like_the_window(reference, {shown});
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    const QImage face = menu.grab().toImage();
    QCOMPARE(face, reference.grab().toImage());
    if (shown != entry) {
        QComboBox cut_off;
        set_up_like_the_window(cut_off, {entry});
        cut_off.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cut_off));
        QVERIFY(face != cut_off.grab().toImage());
    }
}

void TestQualityMenu::list_and_screen_reader_keep_the_full_entry()
{
    QualityMenu menu;
    set_up_like_the_window(menu, qualities);
    menu.setCurrentText("Best Quality MP4");
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QVERIFY(menu.shown_text() != menu.currentText());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&menu);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Value), QString("Best Quality MP4"));
#ifdef Q_OS_UNIX
    // On Linux Qt gives a combo box its text as its name (the label comes
    // through relations), so the name is the full entry too.
    QCOMPARE(iface->text(QAccessible::Name), QString("Best Quality MP4"));
#else
    QCOMPARE(iface->text(QAccessible::Name), QString("Quality"));
#endif

    menu.showPopup();
    QAbstractItemView* list = menu.view();
    QTRY_VERIFY(list->isVisible());
    for (int row = 0; row < menu.count(); ++row) {
        const QModelIndex index = menu.model()->index(row, 0);
        QCOMPARE(index.data().toString(), qualities.at(row));
        // Wide enough for the whole entry, so the list does not elide it.
        QVERIFY2(list->visualRect(index).width() >= list->sizeHintForIndex(index).width(),
                 qPrintable(qualities.at(row)));
    }
    menu.hidePopup();
}

QTEST_MAIN(TestQualityMenu)
#include "tst_quality_menu.moc"
