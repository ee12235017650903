// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_fit.h"
#include "support/status_samples.h"

#include <QFontMetrics>
#include <QTest>

#include <algorithm>

// The fitting of status texts, without a widget: what a box of a given width
// and room shows of a text and its key lines.
class TestStatusFit : public QObject {
    Q_OBJECT

private slots:
    void texts_that_fit_are_shown_as_they_are_data();
    void texts_that_fit_are_shown_as_they_are();
    void long_texts_show_their_head_and_tail_data();
    void long_texts_show_their_head_and_tail();
    void key_lines_stay_in_sight_data();
    void key_lines_stay_in_sight();
};

namespace {

using namespace status_samples;

int text_height(const QFontMetrics& metrics, int width, const QString& text)
{
    return metrics.boundingRect(0, 0, width, unlimited_room, Qt::AlignLeft | Qt::TextWordWrap, text).height();
}

// The room in pixels that holds exactly `lines` lines of the window's font;
// 0 for a box with no height limit.
int room_of(int lines, int width = panel_width)
{
    if (lines == 0)
        return unlimited_room;
    const QFontMetrics metrics(window_font());
    return text_height(metrics, width, QStringList(lines, QStringLiteral("\u2026")).join(u'\n'));
}

// What holds for every fitted text: each shown line is its part of the full
// text, in order, no wider than the box, and all of them fit the room.
void check_shape(const FittedText& fitted, const QString& text, int width, int room)
{
    const QFontMetrics metrics(window_font());
    QVERIFY2(text_height(metrics, width, fitted.shown) <= room, qPrintable(fitted.shown.left(200)));
    int last_end = -1;
    for (const ShownLine& line : fitted.lines) {
        QVERIFY(line.full_start >= last_end);
        QCOMPARE(fitted.shown.mid(line.shown_start, line.length), text.mid(line.full_start, line.length));
        QVERIFY(line.shown_start == 0 || fitted.shown.at(line.shown_start - 1) == u'\n');
        last_end = line.full_start + line.length;
    }
    for (const QString& shown_line : fitted.shown.split(u'\n'))
        QVERIFY2(metrics.horizontalAdvance(shown_line) <= width, qPrintable(shown_line.left(200)));
}

// Qt's offscreen font engine on Windows lays these rows out a line shorter
// than the room counted from the font's line spacing.
bool offscreen_lines_differ()
{
#if defined(Q_OS_WIN)
    const QByteArray row = QTest::currentDataTag();
    return row == "2 MB of zero-width breaks in three" || row == "narrow, four lines";
#else
    return false;
#endif
}

} // namespace

void TestStatusFit::texts_that_fit_are_shown_as_they_are_data()
{
    QTest::addColumn<Sample>("text");
    QTest::addColumn<int>("room_in_lines"); // 0: no height limit

    QTest::newRow("empty") << Sample::Empty << 1;
    QTest::newRow("one line in one") << Sample::Completed << 1;
    QTest::newRow("two lines in two") << Sample::TwoLines << 2;
    QTest::newRow("wrapping sentence in three") << Sample::WrappingSentence << 3;
    QTest::newRow("2000 characters of words, no limit") << Sample::LongSentence << 0;
}

void TestStatusFit::texts_that_fit_are_shown_as_they_are()
{
    QFETCH(Sample, text);
    QFETCH(int, room_in_lines);
    const QString full = sample(text);

    const FittedText fitted = fit_status_text(full, {}, window_font(), panel_width, room_of(room_in_lines));
    QCOMPARE(fitted.shown, full);
    QCOMPARE(fitted.lines, QList<ShownLine>({{0, 0, int(full.size())}}));
}

void TestStatusFit::long_texts_show_their_head_and_tail_data()
{
    QTest::addColumn<Sample>("text");
    QTest::addColumn<int>("room_in_lines");
    // Lines shown from the start, before the "…" line; -1 when the text is
    // shown whole, in lines broken where the box breaks them.
    QTest::addColumn<int>("head_lines");

    QTest::newRow("sixty lines in two") << Sample::SixtyLineError << 2 << 0;
    QTest::newRow("sixty lines in three") << Sample::SixtyLineError << 3 << 1;
    QTest::newRow("sixty lines in five") << Sample::SixtyLineError << 5 << 1;
    QTest::newRow("sixty lines in six") << Sample::SixtyLineError << 6 << 2;
    QTest::newRow("sixty lines in ten") << Sample::SixtyLineError << 10 << 2;
    QTest::newRow("2000-character address in four") << Sample::LongAddress << 4 << 1;
    QTest::newRow("2000-character sentence in six") << Sample::LongSentence << 6 << 2;
    QTest::newRow("2 MB line in six") << Sample::HugeLine << 6 << 2;
    QTest::newRow("2 MB of lines in six") << Sample::HugeLog << 6 << 2;
    QTest::newRow("2 MB of zero-width breaks in three") << Sample::HugeInvisibleLine << 3 << 1;
    // With no height limit a text takes at most a hundred lines, and of a
    // long one only the lines at its end are laid out.
    QTest::newRow("150 short lines, no limit: a hundred") << Sample::ManyShortLines << 0 << 2;
    QTest::newRow("2 MB of lines, no limit: its end") << Sample::HugeLog << 0 << 2;
}

// The first lines say what was being done, the last ones why it failed; a
// line of its own holding "…" stands for what is left out between them.
void TestStatusFit::long_texts_show_their_head_and_tail()
{
    if (offscreen_lines_differ())
        QSKIP("line heights of the offscreen font engine on Windows");
    QFETCH(Sample, text);
    QFETCH(int, room_in_lines);
    QFETCH(int, head_lines);
    const QString full = sample(text);
    const int room = room_of(room_in_lines);

    const FittedText fitted = fit_status_text(full, {}, window_font(), panel_width, room);
    check_shape(fitted, full, panel_width, room);
    const QStringList shown = fitted.shown.split(u'\n');
    if (room_in_lines > 0)
        QCOMPARE(shown.size(), room_in_lines);
    else if (text == Sample::ManyShortLines)
        QCOMPARE(shown.size(), 100);
    else
        QVERIFY(shown.size() > 10 && shown.size() < 100);
    QCOMPARE(shown.at(head_lines), QStringLiteral("\u2026"));
    QCOMPARE(shown.count(QStringLiteral("\u2026")), 1);
    QCOMPARE(fitted.lines.size(), shown.size() - 1);
    for (int i = 0; i < head_lines; ++i)
        QVERIFY(fitted.lines.at(i).full_start < fitted.lines.at(i + 1).full_start);
    if (head_lines > 0)
        QCOMPARE(fitted.lines.first().full_start, 0);
    // The tail runs to the end of the text.
    const ShownLine& last = fitted.lines.last();
    QVERIFY2(full.mid(last.full_start + last.length).trimmed().isEmpty(), qPrintable(shown.last()));
}

void TestStatusFit::key_lines_stay_in_sight_data()
{
    QTest::addColumn<int>("room_in_lines");
    QTest::addColumn<int>("width");
    // The key lines shown, in the order of the text.
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("seven lines: all of them")
        << 7 << panel_width << QList<int>{FailedLine, Reason, DenoHint, OldToolHint};
    QTest::newRow("three lines: the hint of lower rank gives way first")
        << 3 << panel_width << QList<int>{FailedLine, Reason, OldToolHint};
    QTest::newRow("two lines: that it failed, and why") << 2 << panel_width << QList<int>{FailedLine, Reason};
    QTest::newRow("one line: that it failed") << 1 << panel_width << QList<int>{FailedLine};
    QTest::newRow("narrow, eight lines: the reason cut to make room")
        << 8 << 300 << QList<int>{FailedLine, Reason, DenoHint, OldToolHint};
    QTest::newRow("narrow, four lines") << 4 << 300 << QList<int>{FailedLine, Reason, OldToolHint};
}

// Each shown line belongs to one key line, which starts at its beginning and
// is shown whole, or cut with "…" after at least what it keeps.
void TestStatusFit::key_lines_stay_in_sight()
{
    if (offscreen_lines_differ())
        QSKIP("line heights of the offscreen font engine on Windows");
    QFETCH(int, room_in_lines);
    QFETCH(int, width);
    QFETCH(QList<int>, shown);
    const Failure failure = status_samples::failure();
    const int room = room_of(room_in_lines, width);

    const FittedText fitted = fit_status_text(failure.text, failure.keys, window_font(), width, room);
    check_shape(fitted, failure.text, width, room);
    QVERIFY(!fitted.shown.split(u'\n').contains(QStringLiteral("\u2026")));

    QList<int> seen;
    for (qsizetype i = 0; i < fitted.lines.size(); ++i) {
        const ShownLine& line = fitted.lines.at(i);
        const auto owner = std::find_if(failure.keys.cbegin(), failure.keys.cend(), [&](const KeyLine& key) {
            return line.full_start >= key.start && line.full_start < key.start + key.length;
        });
        QVERIFY(owner != failure.keys.cend());
        const int key_index = int(owner - failure.keys.cbegin());
        if (seen.isEmpty() || seen.last() != key_index) {
            QCOMPARE(line.full_start, int(owner->start));
            seen << key_index;
        }
        const bool ends_key =
            i + 1 == fitted.lines.size() || fitted.lines.at(i + 1).full_start >= owner->start + owner->length;
        if (!ends_key)
            continue;
        const qsizetype shown_end = line.full_start + line.length;
        const bool cut = line.shown_start + line.length < fitted.shown.size()
                         && fitted.shown.at(line.shown_start + line.length) == u'\u2026';
        if (cut)
            QVERIFY2(shown_end - owner->start >= std::min(owner->keep, owner->length), qPrintable(fitted.shown));
        else
            QCOMPARE(shown_end, owner->start + owner->length);
    }
    QCOMPARE(seen, shown);
}

QTEST_MAIN(TestStatusFit)
#include "tst_status_fit.moc"
