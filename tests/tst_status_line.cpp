// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_line.h"
#include "support/status_samples.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <QTextDocument>
#include <QVBoxLayout>


class TestStatusLine : public QObject {
    Q_OBJECT

private slots:
    void short_texts_look_like_the_plain_label_data();
    void short_texts_look_like_the_plain_label();
    void screen_reader_hears_the_shown_text_data();
    void screen_reader_hears_the_shown_text();
    void outside_markup_is_shown_and_heard_as_it_is_data();
    void outside_markup_is_shown_and_heard_as_it_is();
    void long_texts_fit_the_room_and_keep_their_end_data();
    void long_texts_fit_the_room_and_keep_their_end();
    void huge_texts_are_fitted_from_their_ends_data();
    void huge_texts_are_fitted_from_their_ends();
    void fitting_follows_width_and_font();
    void the_line_does_not_push_its_neighbours();
    void key_lines_stay_in_sight_data();
    void key_lines_stay_in_sight();
    void copy_gives_the_full_text_data();
    void copy_gives_the_full_text();
    void keyboard_select_all_and_copy();
};

namespace {

using namespace status_samples;

// The window's panel is 800 - 2 * 20 px wide, and the status line spans it.
constexpr int room = 150;

// What the window does to its status label besides the class's own set-up.
void dress_like_the_window(QLabel& label)
{
    label.setFont(window_font());
    label.setContentsMargins(0, 10, 0, 0);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    label.setPalette(palette);
}

// The status label as the window builds it today.
void set_up_plain_label(QLabel& label)
{
    dress_like_the_window(label);
    label.setAlignment(Qt::AlignCenter);
    label.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label.setWordWrap(true);
}

QStringList shown_lines(const QLabel& label)
{
    return label.text().split('\n');
}

QString accessible_text(QWidget* widget, QAccessible::Text which)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(which) : QStringLiteral("<no interface>");
}

// What a long text shows on a line the panel's width: its first line, a
// line of "…" alone, and its last lines, each within the width, filling the
// room so that one line more would not fit.
void verify_fitted_from_its_ends(const StatusLine& line, const QString& text)
{
    QVERIFY(line.is_fitted());
    QVERIFY(line.height() <= room);
    QVERIFY(line.heightForWidth(panel_width) <= room);
    const QStringList lines = shown_lines(line);
    const int ellipsis = int(lines.indexOf(QStringLiteral("\u2026")));
    QVERIFY2(ellipsis >= 1 && ellipsis < lines.size() - 1, qPrintable(line.text()));
    QVERIFY(text.startsWith(lines.first()));
    QVERIFY(lines.first().size() > 20);
    QVERIFY(!lines.last().isEmpty());
    QVERIFY(text.endsWith(lines.last()));
    const QFontMetrics metrics(line.font());
    for (const QString& shown : lines)
        QVERIFY2(metrics.horizontalAdvance(shown) <= panel_width, qPrintable(shown.left(80)));
    QLabel probe;
    set_up_plain_label(probe);
    probe.setTextFormat(Qt::PlainText); // tags in the text are text here
    probe.setText(line.text() + "\nx");
    QVERIFY(probe.heightForWidth(panel_width) > room);
}

// A status line the width of the panel, with the given room.
struct Fixture {
    QWidget panel;
    StatusLine* line;

    explicit Fixture(int height_limit = room)
        : line(new StatusLine(&panel))
    {
        dress_like_the_window(*line);
        line->set_height_limit(height_limit);
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(line);
        layout->addStretch(1);
        panel.resize(panel_width, 400);
    }
    void show()
    {
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            qFatal("panel not exposed");
    }
};

} // namespace

void TestStatusLine::short_texts_look_like_the_plain_label_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("completed") << "Download Completed.";
    QTest::newRow("fetching") << "Fetching video information...";
    QTest::newRow("progress") << "[download]  42.0% of   10.00MiB at    1.00MiB/s ETA 00:05";
    QTest::newRow("wrapping error")
        << "Error getting filename: ERROR: [generic] None: 'fake-address' is not a valid URL. Set "
           "--default-search \"ytsearch\" (or run  yt-dlp \"ytsearch:fake-address\" ) to search YouTube";
    QTest::newRow("two lines") << "Download Failed.\nERROR: unable to download video data: HTTP Error 404";
    QTest::newRow("four-line error")
        << "ERROR: [generic] Unable to download webpage: HTTP Error 503: Service Unavailable (caused by "
           "HTTPError 503: 'Service Unavailable'); please report this issue on https://127.0.0.1/issues "
           "with the complete output of yt-dlp -vU, confirming you are on the latest version, and that "
           "you have searched for similar issues before filing a new one; the server said: try again "
           "in a few minutes";
}

void TestStatusLine::short_texts_look_like_the_plain_label()
{
    QFETCH(QString, text);
    QLabel plain;
    set_up_plain_label(plain);
    StatusLine line;
    dress_like_the_window(line);
    line.set_height_limit(room);
    if (!text.isNull()) {
        plain.setText(text);
        line.set_full_text(text);
    }

    QCOMPARE(line.hasHeightForWidth(), plain.hasHeightForWidth());
    QCOMPARE(line.heightForWidth(panel_width), plain.heightForWidth(panel_width));
    QCOMPARE(line.sizeHint(), plain.sizeHint());
    QCOMPARE(line.minimumSizeHint(), plain.minimumSizeHint());

    const int height = std::max(plain.heightForWidth(panel_width), plain.sizeHint().height());
    plain.resize(panel_width, height);
    line.resize(panel_width, height);
    QCOMPARE(line.text(), text);
    QVERIFY(!line.is_fitted());
    const QImage expected = plain.grab().toImage();
    QCOMPARE(line.grab().toImage(), expected);
}

void TestStatusLine::screen_reader_hears_the_shown_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("short") << "Download Completed." << false;
    QTest::newRow("long one-line") << "Downloading https://127.0.0.1/watch?v=abc into /home/user/Videos with "
                                      "the chosen quality, this may take a while on a slow connection"
                                   << false;
    QTest::newRow("multi-line") << "first line\nsecond line\nthird line" << false;
    QTest::newRow("reason") << "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found" << false;
    QTest::newRow("sixty lines") << sample(Sample::SixtyLineError) << true;
    QTest::newRow("2000 characters") << sample(Sample::LongAddress) << true;
}

void TestStatusLine::screen_reader_hears_the_shown_text()
{
    QFETCH(QString, text);
    QFETCH(bool, fitted);
    Fixture fixture;
    fixture.show();
    StatusLine* line = fixture.line;
    line->set_full_text(text);

    QCOMPARE(line->is_fitted(), fitted);
    QCOMPARE(line->full_text(), text);
    QVERIFY(line->accessibleName().isEmpty());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(line);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    QCOMPARE(iface->text(QAccessible::Name), line->text());
    QCOMPARE(iface->text(QAccessible::Description), fitted ? text : QString());
    if (!fitted)
        QCOMPARE(line->text(), text);
}

void TestStatusLine::outside_markup_is_shown_and_heard_as_it_is_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bold") << "<b>x</b>";
    QTest::newRow("italic title") << "Downloading <i>My Title</i> now";
    QTest::newRow("image") << "<img src=\"file:///etc/hostname\"> ERROR";
    QTest::newRow("entity") << "Tom &amp; Jerry &lt;live&gt;";
    QTest::newRow("comparison") << "a < b && c > d";
}

void TestStatusLine::outside_markup_is_shown_and_heard_as_it_is()
{
    QFETCH(QString, text);
    Fixture fixture;
    fixture.show();
    StatusLine* line = fixture.line;
    line->set_full_text(text);
    QCOMPARE(line->textFormat(), Qt::PlainText);
    QCOMPARE(line->text(), text);
    QCOMPARE(accessible_text(line, QAccessible::Name), text);

    // Drawn as the same characters in plain text would be, and not as the
    // markup a label in the automatic format makes of them.
    QLabel plain;
    set_up_plain_label(plain);
    plain.setTextFormat(Qt::PlainText);
    plain.setText(text);
    plain.resize(line->size());
    const QImage shown = line->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    if (Qt::mightBeRichText(text)) {
        QLabel rich;
        set_up_plain_label(rich);
        rich.setText(text);
        rich.resize(line->size());
        QVERIFY(shown != rich.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

void TestStatusLine::long_texts_fit_the_room_and_keep_their_end_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("sixty-line error") << sample(Sample::SixtyLineError);
    QTest::newRow("2000-character address") << sample(Sample::LongAddress);
    QTest::newRow("2000-character sentence") << sample(Sample::LongSentence);
}

void TestStatusLine::long_texts_fit_the_room_and_keep_their_end()
{
    QFETCH(QString, text);
    Fixture fixture;
    fixture.show();
    StatusLine* line = fixture.line;
    line->set_full_text(text);
    QTRY_COMPARE(line->width(), panel_width);

    verify_fitted_from_its_ends(*line, text);
    if (QTest::currentTestFailed())
        return;

    QTextDocument tooltip;
    tooltip.setHtml(line->toolTip());
    QCOMPARE(tooltip.toPlainText(), text);
    QCOMPARE(line->accessibleDescription(), text);
    QCOMPARE(accessible_text(line, QAccessible::Description), text);
}

void TestStatusLine::huge_texts_are_fitted_from_their_ends_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("2 MB line") << sample(Sample::HugeLine);
    QTest::newRow("2 MB of lines") << sample(Sample::HugeLog);
    QTest::newRow("2 MB of zero-width breaks") << sample(Sample::HugeInvisibleLine);
}

void TestStatusLine::huge_texts_are_fitted_from_their_ends()
{
    QFETCH(QString, text);
    Fixture fixture;
    fixture.show();
    StatusLine* line = fixture.line;
    line->set_full_text(text);
    QTRY_COMPARE(line->width(), panel_width);

    // Shown as a long text of any length is: its first line, the ellipsis
    // line and its last lines, filling the room and never more.
    verify_fitted_from_its_ends(*line, text);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(line->full_text(), text);
    QVERIFY(line->sizeHint().height() <= room);
    QVERIFY(line->text().size() < 4096);

    // The tooltip and the description hold both ends, with the cut marked,
    // and no megabytes.
    const QString description = line->accessibleDescription();
    QVERIFY(description.size() <= 16 * 1024);
    QVERIFY(description.startsWith(text.left(1000)));
    QVERIFY(description.endsWith(text.right(1000)));
    QVERIFY(description.contains(QStringLiteral("characters left out")));
    QCOMPARE(accessible_text(line, QAccessible::Description), description);
    QTextDocument tooltip;
    tooltip.setHtml(line->toolTip());
    QCOMPARE(tooltip.toPlainText(), description);

    // Narrower, the line fits the text again, still from its ends.
    const QFontMetrics metrics(line->font());
    fixture.panel.resize(400, 400);
    QTRY_COMPARE(line->width(), 400);
    for (const QString& shown : shown_lines(*line))
        QVERIFY2(metrics.horizontalAdvance(shown) <= 400, qPrintable(shown.left(80)));
    QVERIFY(line->heightForWidth(400) <= room);
    QVERIFY(text.startsWith(shown_lines(*line).first()));
    QVERIFY(text.endsWith(shown_lines(*line).last()));
}

void TestStatusLine::fitting_follows_width_and_font()
{
    Fixture fixture;
    fixture.show();
    StatusLine* line = fixture.line;
    const QString error = sample(Sample::SixtyLineError);
    line->set_full_text(error);
    QTRY_COMPARE(line->width(), panel_width);
    const QString wide = line->text();

    fixture.panel.resize(400, 400);
    QTRY_COMPARE(line->width(), 400);
    QVERIFY(line->text() != wide);
    const QFontMetrics metrics(line->font());
    for (const QString& shown : shown_lines(*line))
        QVERIFY2(metrics.horizontalAdvance(shown) <= 400, qPrintable(shown));
    QVERIFY(line->heightForWidth(400) <= room);
    QVERIFY(error.endsWith(shown_lines(*line).last()));

    const qsizetype lines_before = shown_lines(*line).size();
    QFont smaller = line->font();
    smaller.setPixelSize(11);
    line->setFont(smaller);
    QVERIFY(shown_lines(*line).size() > lines_before);
    QVERIFY(line->heightForWidth(400) <= room);

    line->set_full_text("Download Completed.");
    QCOMPARE(line->text(), QString("Download Completed."));
    QVERIFY(line->toolTip().isEmpty());
    QVERIFY(line->accessibleDescription().isEmpty());
}

void TestStatusLine::the_line_does_not_push_its_neighbours()
{
    // A panel of fixed height, as the window's, with a widget above the
    // line and one below it.
    QWidget panel;
    panel.setFixedSize(panel_width, 300);
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* above = new QPushButton("above", &panel);
    above->setFixedHeight(100);
    auto* line = new StatusLine(&panel);
    dress_like_the_window(*line);
    line->set_height_limit(room);
    auto* below = new QPushButton("below", &panel);
    below->setFixedHeight(40);
    layout->addWidget(above);
    layout->addWidget(line);
    layout->addWidget(below);
    layout->addStretch(1);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    line->set_full_text(sample(Sample::SixtyLineError));
    QTRY_VERIFY(line->height() > 100);
    QVERIFY(line->height() <= room);
    QCOMPARE(above->geometry(), QRect(0, 0, panel_width, 100));
    QCOMPARE(below->geometry().top(), line->geometry().bottom() + 1);
    QVERIFY(below->geometry().bottom() < panel.height());
}

void TestStatusLine::key_lines_stay_in_sight_data()
{
    // The room in lines of the line's font (the window's 66 pixels are
    // three lines of its 12-pixel Arial); the platform's fonts decide the
    // pixels.
    QTest::addColumn<int>("room_in_lines");
    // The key lines shown, by the start of their text, in order.
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("seven lines: all of them") << 7
                                              << QStringList{"Error getting filename:", "ERROR: [youtube]",
                                                             "YouTube needs", "yt-dlp 2023.03.04"};
    QTest::newRow("three lines: the hint of higher rank")
        << 3 << QStringList{"Error getting filename:", "ERROR: [youtube]", "yt-dlp 2023.03.04"};
    QTest::newRow("two lines: that it failed, and why") << 2
                                                        << QStringList{"Error getting filename:", "ERROR: [youtube]"};
    QTest::newRow("one line: that it failed") << 1 << QStringList{"Error getting filename:"};
}

// A failure's key lines, picked out of sixty lines by rank, each cut with
// "…" when it is given fewer lines than it takes, never cut below what it
// keeps.
void TestStatusLine::key_lines_stay_in_sight()
{
    QFETCH(int, room_in_lines);
    QFETCH(QStringList, shown);
    const int height_limit = [&] {
        StatusLine probe;
        dress_like_the_window(probe);
        const QMargins margins = probe.contentsMargins();
        // As the line measures its text: the font engine decides what the
        // last line adds to the others' spacing.
        const QString lines_of_text = QStringList(room_in_lines, QStringLiteral("Ag")).join(u'\n');
        const QRect box = QFontMetrics(probe.font()).boundingRect(0, 0, panel_width, 10000,
                                                                  Qt::AlignLeft | Qt::TextWordWrap, lines_of_text);
        return margins.top() + margins.bottom() + box.height() + 2;
    }();

    const Failure failure = status_samples::failure();
    const QStringList& lines = failure.lines;
    const QString& text = failure.text;
    const KeyLines& keys = failure.keys;

    Fixture fixture(height_limit);
    fixture.show();
    StatusLine* line = fixture.line;
    line->set_full_text(text, keys);
    QTRY_COMPARE(line->width(), panel_width);
    QVERIFY(line->is_fitted());

    // Each shown line belongs to one key line: whole, or cut with "…" after
    // at least what it keeps.
    const QFontMetrics metrics(line->font());
    QStringList seen;
    QString current, current_key;
    const auto close_key = [&] {
        if (current_key.isEmpty())
            return;
        const KeyLine& of = keys.at(lines.indexOf(current_key) == 0 ? 0 : lines.indexOf(current_key) - 58);
        if (current.endsWith(u'\u2026')) {
            current.chop(1);
            QVERIFY2(current.size() >= std::min(of.keep, of.length), qPrintable(current));
        } else {
            QCOMPARE(current, current_key);
        }
        seen << current_key;
    };
    for (const QString& shown_line : shown_lines(*line)) {
        QVERIFY2(metrics.horizontalAdvance(shown_line) <= panel_width, qPrintable(shown_line));
        QVERIFY(shown_line != QString(u'\u2026'));
        // A line that goes on from the one above continues its key line:
        // wrapped at a space, or after a hyphen ("--cookies-from-browser"),
        // as the font's widths have it.
        bool continued = false;
        for (const QString& joined : {current + ' ' + shown_line, current + shown_line}) {
            const QString joined_text = joined.endsWith(u'\u2026') ? joined.chopped(1) : joined;
            if (!current_key.isEmpty() && !current.endsWith(u'\u2026') && current_key.startsWith(joined_text)) {
                current = joined;
                continued = true;
                break;
            }
        }
        if (continued)
            continue;
        close_key();
        const auto owner = std::find_if(lines.cbegin(), lines.cend(), [&](const QString& whole_line) {
            return whole_line.startsWith(shown_line.endsWith(u'\u2026') ? shown_line.chopped(1) : shown_line);
        });
        QVERIFY2(owner != lines.cend(), qPrintable(shown_line));
        current_key = *owner;
        current = shown_line;
    }
    close_key();
    QCOMPARE(seen.size(), shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        QVERIFY2(seen.at(i).startsWith(shown.at(i)), qPrintable(seen.join('|')));
    QVERIFY(line->heightForWidth(panel_width) <= height_limit);

    // Copy still gives the whole text, and a selection of a shown key line
    // its own characters.
    QCOMPARE(line->text_to_copy(), text);
    const QStringList shown_now = shown_lines(*line);
    const int second = int(shown_now.first().size()) + 1;
    if (shown_now.size() > 1) {
        line->setSelection(second, 6);
        QCOMPARE(line->text_to_copy(), text.mid(text.indexOf(shown_now.at(1).left(6)), 6));
    }
}

void TestStatusLine::copy_gives_the_full_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start"); // -1: no selection
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");
    const QString error = sample(Sample::SixtyLineError);
    const QString last_line = error.mid(error.lastIndexOf('\n') + 1);
    QTest::newRow("nothing selected, fitted") << error << -1 << 0 << error;
    QTest::newRow("nothing selected, short") << "Download Failed." << -1 << 0 << "Download Failed.";
    QTest::newRow("everything shown") << error << 0 << -1 << error;
    QTest::newRow("a word of the first line") << error << 6 << 7 << error.mid(6, 7);
    // From the 16th character to the end of "ERROR:" of the last line: the
    // hidden middle is copied too.
    QTest::newRow("across the ellipsis") << error << 15 << -2 << error.left(error.size() - last_line.size() + 6).mid(15);
    QTest::newRow("part of a short text") << "Tom &amp; Jerry" << 4 << 5 << "&amp;";
    // Copying is cheap: Copy gives all of a huge text too, the one way to
    // read what the tooltip leaves out.
    const QString huge = sample(Sample::HugeLine);
    QTest::newRow("nothing selected, 2 MB line") << huge << -1 << 0 << huge;
    QTest::newRow("everything shown, 2 MB line") << huge << 0 << -1 << huge;
    const QString log = sample(Sample::HugeLog);
    const QString last_log_line = log.mid(log.lastIndexOf('\n') + 1);
    QTest::newRow("across the ellipsis, 2 MB of lines")
        << log << 15 << -2 << log.left(log.size() - last_log_line.size() + 6).mid(15);
}

void TestStatusLine::copy_gives_the_full_text()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, copied);
    Fixture fixture;
    fixture.show();
    StatusLine* line = fixture.line;
    line->set_full_text(text);
    QTRY_COMPARE(line->width(), panel_width);

    QCOMPARE(line->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QCOMPARE(line->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(line->actions().contains(line->copy_action()));
    QVERIFY(line->actions().contains(line->select_all_action()));

    if (length == -1)
        length = int(line->text().size());
    if (length == -2) // up to the end of "ERROR:" on the last shown line
        length = int(line->text().lastIndexOf('\n')) + 1 + 6 - start;
    if (start >= 0)
        line->setSelection(start, length);
    QGuiApplication::clipboard()->clear();
    line->copy_action()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestStatusLine::keyboard_select_all_and_copy()
{
    Fixture fixture;
    fixture.show();
    fixture.panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.panel));
    StatusLine* line = fixture.line;
    const QString error = sample(Sample::SixtyLineError);
    line->set_full_text(error);
    line->setFocus();
    QTRY_VERIFY(line->hasFocus());

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(line->selectedText().size(), line->text().size());
    QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), error);

    // A drag along the first shown line selects part of it, and Copy
    // copies that part.
    line->setSelection(0, 0);
    const int y = line->contentsRect().top() + 8;
    QTest::mousePress(line, Qt::LeftButton, {}, QPoint(2, y));
    QTest::mouseMove(line, QPoint(line->width() / 2, y));
    QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(line->width() / 2, y));
    QVERIFY(line->hasSelectedText());
    const QString selected = line->selectedText();
    QVERIFY(!selected.contains(QChar::ParagraphSeparator));
    QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), error.mid(line->selectionStart(), selected.size()));
}

QTEST_MAIN(TestStatusLine)
#include "tst_status_line.moc"
