// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/command_lines.h"
#include "job/download_job.h"
#include "job/resource_path.h"
#if defined(QUARN_RELEASE_FIXTURE)
#include "support/release_fixture.h"
#endif
#include "support/scoped_environment.h"
#include "support/stand_in_tool.h"
#include "support/test_files.h"
#include "support/window_fixture.h"
#include "ui/dialogs.h"
#include "ui/quality_menu.h"
#include "ui/quarn_downloader_app.h"
#include "ui/status_line.h"
#include "update/release_source.h"
#include "update/tool_folder.h"
#include "update/tool_updater.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QMenu>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QDate>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <cmath>

#if defined(Q_OS_WIN)
#include <QStandardPaths>

#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#if defined(QUARN_RELEASE_FIXTURE)
Q_DECLARE_METATYPE(ServedFault)
#endif

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void starts_idle_with_its_fields();
    void widgets_carry_their_texts_and_fonts_data();
    void widgets_carry_their_texts_and_fonts();
    void colours_of_the_panels_and_labels();
    void bound_texts_follow_their_widgets();
    void display_states_data();
    void display_states();
    void unknown_state_changes_nothing();
    void download_button_switches_its_action();
    void open_folder_button_stands_in_row_six();
    void long_status_wraps_inside_the_panel();
    void long_error_is_fitted_into_the_panel();
    void screen_reader_hears_what_the_labels_show_data();
    void screen_reader_hears_what_the_labels_show();
    void quality_menu_shows_long_choices_shortened();
    void tab_walks_the_controls_in_reading_order();
    void focus_is_visible();
    void update_progress_data();
    void update_progress();
    void progress_display_changes_at_most_ten_times_a_second();
    void logo_and_icon_data();
    void logo_and_icon();
    void empty_url_starts_no_job();
    void job_through_the_window_shows_every_step();
    void next_job_speaks_in_the_colour_a_failure_left();
    void cancel_from_the_button();
    void stale_tool_failure_offers_the_update();
    void failure_keeps_its_reason_in_sight_data();
    void failure_keeps_its_reason_in_sight();
    void update_of_the_own_copy_is_run_next_data();
    void update_of_the_own_copy_is_run_next();
    void sign_in_offer_follows_the_browsers_found_data();
    void sign_in_offer_follows_the_browsers_found();
    void sign_in_menu_opens_after_the_action_returns_data();
    void sign_in_menu_opens_after_the_action_returns();
    void buttons_named_by_the_status_are_shown_data();
    void buttons_named_by_the_status_are_shown();
#if defined(QUARN_RELEASE_FIXTURE)
    void newer_ytdlp_is_named_after_a_failure_data();
    void newer_ytdlp_is_named_after_a_failure();
#endif
    void missing_runtime_offers_deno_which_the_next_job_uses();
    void kept_answers_spare_every_question();
    void closing_window_mid_job_is_safe();
    void cleanupTestCase();

private:
#if defined(QUARN_RELEASE_FIXTURE)
    std::unique_ptr<ReleaseFixture> newer_release;
#endif
};

namespace {

struct WindowState {
    QString status;
    QColor status_color;
    int progress_value;
    QString percentage;
    QString button_text;
    bool inputs_enabled;
    bool open_folder_visible;

    bool operator==(const WindowState&) const = default;
};

WindowState read_state(QuarnDownloaderApp& window)
{
    const bool inputs = child<QLineEdit>(window, "url_entry")->isEnabled();
    for (QWidget* input : {static_cast<QWidget*>(child<QComboBox>(window, "quality_menu")),
                           static_cast<QWidget*>(child<QPushButton>(window, "browse_button")),
                           static_cast<QWidget*>(child<QPushButton>(window, "clear_button"))}) {
        if (input->isEnabled() != inputs)
            qFatal("inputs out of step");
    }
    auto* status = child<QLabel>(window, "status_label");
    return {status->text(),
            status->palette().color(QPalette::WindowText),
            child<QProgressBar>(window, "progress_bar")->value(),
            child<QLabel>(window, "progress_percentage")->text(),
            child<QPushButton>(window, "download_button")->text(),
            inputs,
            child<QPushButton>(window, "open_folder_button")->isVisible()};
}

// The row of the panel's grid where `button` stands, in the row of offers
// laid out in it; -1 when it stands in none.
int panel_row_of(QuarnDownloaderApp& window, QWidget* button)
{
    auto* layout = qobject_cast<QGridLayout*>(child<QFrame>(window, "main_frame")->layout());
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() == button || (item->layout() && item->layout()->indexOf(button) >= 0)) {
            int row = -1, column = -1, row_span = 0, column_span = 0;
            layout->getItemPosition(index, &row, &column, &row_span, &column_span);
            return column == 0 && column_span == 1 ? row : -1;
        }
    }
    return -1;
}

double bar_fraction(QuarnDownloaderApp& window)
{
    auto* bar = child<QProgressBar>(window, "progress_bar");
    return double(bar->value()) / bar->maximum();
}

} // namespace

void TestMainWindow::starts_idle_with_its_fields()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QString("Quarn Downloader"));
    QCOMPARE(window.size(), QSize(800, 460));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.palette().color(QPalette::Window), QColor("#333333"));
    QCOMPARE(window.download_folder(), QDir::toNativeSeparators(QDir::homePath() + "/Videos"));
    QCOMPARE(window.selected_quality(), QString("1080p"));
    QCOMPARE(window.url(), QString());
    QCOMPARE(DownloadJob::running_workers(), 0);
    QCOMPARE(quality_options(), (QStringList{"1080p", "720p", "Best Quality MP4", "mp3"}));
    QCOMPARE(read_state(window), (WindowState{"", QColor("#000000"), 0, "0%", "Download", true, false}));

    auto* menu = child<QComboBox>(window, "quality_menu");
    QStringList offered;
    for (int i = 0; i < menu->count(); ++i)
        offered << menu->itemText(i);
    QCOMPARE(offered, quality_options());
    QVERIFY(child<QLineEdit>(window, "url_entry")->placeholderText().contains("/watch?v=..."));
}

void TestMainWindow::widgets_carry_their_texts_and_fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("title") << "title_label" << "Quarn Downloader" << 28 << true << false;
    QTest::newRow("hint") << "url_hint_label" << "Paste your URL below:" << 18 << false << true;
    QTest::newRow("entry") << "url_entry" << "" << 16 << false << false;
    QTest::newRow("menu") << "quality_menu" << "1080p" << 16 << true << false;
    QTest::newRow("browse") << "browse_button" << "Browse File Location" << 16 << true << false;
    QTest::newRow("download") << "download_button" << "Download" << 22 << true << false;
    QTest::newRow("clear") << "clear_button" << "Clear" << 16 << true << false;
    QTest::newRow("progress") << "progress_label" << "Progress" << 16 << true << false;
    QTest::newRow("percentage") << "progress_percentage" << "0%" << 16 << true << false;
    QTest::newRow("status") << "status_label" << "" << 16 << true << false;
    QTest::newRow("open folder") << "open_folder_button" << "Open Folder" << 16 << true << false;
}

void TestMainWindow::widgets_carry_their_texts_and_fonts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    ResourceDirectory resources;
    QuarnDownloaderApp window;
    QWidget* widget = window.findChild<QWidget*>(name);
    QVERIFY(widget);
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        shown = button->text();
    else if (auto* entry = qobject_cast<QLineEdit*>(widget))
        shown = entry->text();
    else if (auto* menu = qobject_cast<QComboBox*>(widget))
        shown = menu->currentText();
    QCOMPARE(shown, text);
    QCOMPARE(widget->font().family(), QString("Arial"));
    QCOMPARE(widget->font().pixelSize(), size);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->font().italic(), italic);
    if (qobject_cast<QPushButton*>(widget))
        QCOMPARE(widget->size(), QSize(200, 50));
    // Controls without text of their own are named; a label is heard as the
    // text it shows, so it carries no name that would stand in for it.
    if (qobject_cast<QLabel*>(widget))
        QVERIFY2(widget->accessibleName().isEmpty(), qPrintable(name));
    else
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(name));
}

void TestMainWindow::colours_of_the_panels_and_labels()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();

    // The rounded panel leaves the window's own background in its corners.
    QCOMPARE(shot.pixelColor(5, 5), QColor("#333333"));
    QCOMPARE(shot.pixelColor(25, 230), QColor("#f0f0f0"));
    QCOMPARE(shot.pixelColor(21, 21), QColor("#333333")); // outside the 25 px corner

    QCOMPARE(child<QLabel>(window, "url_hint_label")->palette().color(QPalette::WindowText), QColor("#333333"));
    QCOMPARE(child<QLabel>(window, "title_label")->palette().color(QPalette::WindowText), QColor("#000000"));

    auto* bar = child<QProgressBar>(window, "progress_bar");
    QCOMPARE(bar->height(), 15);
    window.update_progress(50.0);
    const QImage progress = bar->grab().toImage();
    QCOMPARE(progress.pixelColor(progress.width() / 4, 7), QColor("#EE9022"));
    QCOMPARE(progress.pixelColor(progress.width() * 3 / 4, 7), QColor("#d0d0d0"));

    auto* menu = child<QComboBox>(window, "quality_menu");
    QCOMPARE(menu->size(), QSize(150, 40));
    const QImage menu_shot = menu->grab().toImage();
    QCOMPARE(menu_shot.pixelColor(menu_shot.width() / 2, 4), QColor("#3d3d3d"));
    QCOMPARE(child<QLineEdit>(window, "url_entry")->height(), 40);
}

void TestMainWindow::bound_texts_follow_their_widgets()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    auto* entry = child<QLineEdit>(window, "url_entry");
    auto* menu = child<QComboBox>(window, "quality_menu");

    window.set_url("https://example.test/a");
    QCOMPARE(entry->text(), QString("https://example.test/a"));
    entry->clear();
    QTest::keyClicks(entry, "typed");
    QCOMPARE(window.url(), QString("typed"));

    window.set_selected_quality("mp3");
    QCOMPARE(menu->currentText(), QString("mp3"));
    menu->setCurrentIndex(1);
    QCOMPARE(window.selected_quality(), QString("720p"));
}

void TestMainWindow::display_states_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("resets_progress");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("inputs_enabled");
    QTest::addColumn<bool>("open_folder");
    const QColor earlier("#123456");
    QTest::newRow("downloading") << "downloading" << "Fetching video information..." << earlier << true << "Cancel"
                                 << false << false;
    QTest::newRow("completed") << "completed" << "Download Completed." << QColor("#00a000") << false << "Download"
                               << true << true;
    QTest::newRow("failed") << "failed" << "Download Failed." << QColor("red") << false << "Download" << true
                            << false;
    QTest::newRow("canceled") << "canceled" << "Download Canceled." << QColor("blue") << false << "Download"
                              << true << false;
}

void TestMainWindow::display_states()
{
    QFETCH(QString, state);
    QFETCH(QString, status);
    QFETCH(QColor, color);
    QFETCH(bool, resets_progress);
    QFETCH(QString, button);
    QFETCH(bool, inputs_enabled);
    QFETCH(bool, open_folder);

    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Start from a window that shows the traces of a finished job, busy so
    // that every state has something to change.
    window.set_ui_state("completed");
    window.set_ui_state("downloading");
    window.set_status("left over", "#123456");
    window.update_progress(55.5);
    // The display follows the bar's values within a tenth of a second.
    QTRY_COMPARE(child<QProgressBar>(window, "progress_bar")->value(), 5550);

    window.set_ui_state(state);

    const WindowState expected{status, color, resets_progress ? 0 : 5550, resets_progress ? "0%" : "55%",
                               button, inputs_enabled, open_folder};
    QCOMPARE(read_state(window), expected);
    QCOMPARE(child<QPushButton>(window, "download_button")->isEnabled(), true);
}

void TestMainWindow::unknown_state_changes_nothing()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    for (const char* before : {"completed", "downloading"}) {
        window.set_ui_state(before);
        window.update_progress(12.5);
        const WindowState state = read_state(window);
        window.set_ui_state("cancelled");
        window.set_ui_state("");
        window.set_ui_state("Completed");
        QCOMPARE(read_state(window), state);
    }
}

void TestMainWindow::download_button_switches_its_action()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    auto* button = child<QPushButton>(window, "download_button");
    auto* status = child<QLabel>(window, "status_label");

    // Idle, the button starts a job: with no URL that is the red message.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(status->text(), QString("Please enter a valid URL."));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor("red"));

    // Busy, the same button cancels; with no download running that does nothing.
    window.set_ui_state("downloading");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(status->text(), QString("Fetching video information..."));
    QCOMPARE(button->text(), QString("Cancel"));

    for (const char* state : {"completed", "failed", "canceled"}) {
        window.set_ui_state("downloading");
        window.set_ui_state(state);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(status->text(), QString("Please enter a valid URL."));
    }
}

void TestMainWindow::open_folder_button_stands_in_row_six()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    auto* open_folder = child<QPushButton>(window, "open_folder_button");
    auto* status = child<QLabel>(window, "status_label");
    QCOMPARE(panel_row_of(window, open_folder), -1);

    window.set_ui_state("completed");
    QTRY_VERIFY(open_folder->isVisible());
    QCOMPARE(panel_row_of(window, open_folder), 6);
    QTRY_VERIFY(open_folder->geometry().top() >= status->geometry().bottom() + 20);
    QVERIFY(qAbs(open_folder->geometry().center().x() - child<QFrame>(window, "main_frame")->width() / 2) <= 1);
    // 20 of the panel's free space below it, too.
    QVERIFY(open_folder->geometry().bottom() + 20 < child<QFrame>(window, "main_frame")->height());

    window.set_ui_state("failed");
    QCOMPARE(panel_row_of(window, open_folder), -1);
    QVERIFY(!open_folder->isVisible());
}

void TestMainWindow::long_status_wraps_inside_the_panel()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* status = child<QLabel>(window, "status_label");
    auto* panel = child<QFrame>(window, "main_frame");
    window.set_status("short", "red");
    QTRY_VERIFY(status->height() > 0);
    const int one_line = status->height();

    const QString error = "Error getting filename: ERROR: [generic] None: 'fake-address' is not a valid URL. "
                          "Set --default-search \"ytsearch\" (or run  yt-dlp \"ytsearch:fake-address\" ) to "
                          "search YouTube";
    window.set_status(error);
    QTRY_VERIFY(status->height() > one_line);
    QVERIFY(panel->rect().contains(status->geometry()));
    const QFontMetrics metrics(status->font());
    QVERIFY(metrics.boundingRect(status->contentsRect(), Qt::TextWordWrap | Qt::AlignCenter, error).width()
            <= status->contentsRect().width());
}

void TestMainWindow::long_error_is_fitted_into_the_panel()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* status = child<QLabel>(window, "status_label");
    auto* panel = child<QFrame>(window, "main_frame");
    QStringList lines{"Error getting filename: WARNING: [generic] Falling back on generic information extractor"};
    for (int i = 2; i < 60; ++i)
        lines << QString("WARNING: [generic] retry %1 of 60: HTTP Error 503: Service Unavailable").arg(i);
    lines << "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found";
    const QString error = lines.join('\n');
    QList<QSize> buttons;
    for (const char* name : {"browse_button", "download_button", "clear_button"})
        buttons << child<QPushButton>(window, name)->size();

    window.set_status(error, "red");
    QTRY_VERIFY(status->height() > 40);
    QCOMPARE(window.size(), QSize(800, 460));
    QVERIFY(panel->rect().contains(status->geometry()));
    QVERIFY(status->geometry().bottom() < panel->height() - 5);
    for (const char* name : {"browse_button", "download_button", "clear_button"})
        QCOMPARE(child<QPushButton>(window, name)->size(), buttons.takeFirst());
    QVERIFY2(status->text().startsWith("Error getting filename: "), qPrintable(status->text()));
    QVERIFY2(status->text().endsWith("HTTP Error 404: Not Found"), qPrintable(status->text()));
    QVERIFY(status->text().contains(u'\u2026'));
    QCOMPARE(status->toolTip(), Qt::convertFromPlainText(error, Qt::WhiteSpaceNormal));
    QCOMPARE(status->accessibleDescription(), error);
    QVERIFY(status->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(status->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

void TestMainWindow::screen_reader_hears_what_the_labels_show_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "Download Completed.";
    QTest::newRow("two lines") << "Download location selected:\n/home/u/Videos";
    QTest::newRow("failure reason") << "Error getting filename: ERROR: 'x' is not a valid URL";
    QTest::newRow("markup") << "[download] Destination: The <img src=x> tag, <b>bold</b> <i>it</i> &amp; more.mp4";
    QTest::newRow("long line") << QString("[download] Destination: ") + QString("very long title ").repeated(40);
}

void TestMainWindow::screen_reader_hears_what_the_labels_show()
{
    QFETCH(QString, text);
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* status = child<QLabel>(window, "status_label");
    window.set_status(text);
    QCOMPARE(status->textFormat(), Qt::PlainText);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(status);
    QCOMPARE(heard->text(QAccessible::Name), status->text());
    if (status->text() != text) // fitted: the whole text is its description
        QCOMPARE(heard->text(QAccessible::Description), text);
    else
        QCOMPARE(status->text(), text);

    auto* percentage = child<QLabel>(window, "progress_percentage");
    QCOMPARE(QAccessible::queryAccessibleInterface(percentage)->text(QAccessible::Name), QString("0%"));
    window.update_progress(42.7);
    QCOMPARE(QAccessible::queryAccessibleInterface(percentage)->text(QAccessible::Name), QString("42%"));
}

void TestMainWindow::quality_menu_shows_long_choices_shortened()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    auto* menu = child<QualityMenu>(window, "quality_menu");
    window.set_selected_quality("Best Quality MP4");
    QCOMPARE(menu->size(), QSize(150, 40));
    QCOMPARE(menu->shown_text(), QString("Best Quality\u2026"));
    QCOMPARE(window.selected_quality(), QString("Best Quality MP4"));
    QCOMPARE(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Value), QString("Best Quality MP4"));
    window.set_selected_quality("1080p");
    QCOMPARE(menu->shown_text(), QString("1080p"));
}

void TestMainWindow::tab_walks_the_controls_in_reading_order()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto walk = [&] {
        QStringList order;
        child<QLineEdit>(window, "url_entry")->setFocus();
        for (int step = 0; step < 7; ++step) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return order;
    };
    QCOMPARE(walk(), (QStringList{"url_entry", "quality_menu", "browse_button", "download_button", "clear_button",
                                  "url_entry", "quality_menu"}));
    window.set_ui_state("completed");
    QCOMPARE(walk(), (QStringList{"url_entry", "quality_menu", "browse_button", "download_button", "clear_button",
                                  "open_folder_button", "url_entry"}));
}

void TestMainWindow::focus_is_visible()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const char* name : {"quality_menu", "browse_button", "download_button", "clear_button"}) {
        QWidget* control = child<QWidget>(window, name);
        child<QLineEdit>(window, "url_entry")->setFocus();
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        QVERIFY2(control->grab().toImage() != unfocused, name);
    }
}

void TestMainWindow::update_progress_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("label");
    QTest::newRow("42.7") << 42.7 << 0.427 << "42%";
    QTest::newRow("99.99") << 99.99 << 0.9999 << "99%";
    QTest::newRow("0.0") << 0.0 << 0.0 << "0%";
    QTest::newRow("100.0") << 100.0 << 1.0 << "100%";
    QTest::newRow("0.5") << 0.5 << 0.005 << "0%";
}

void TestMainWindow::update_progress()
{
    QFETCH(double, progress);
    QFETCH(double, fraction);
    QFETCH(QString, label);
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    window.set_status("unchanged", "blue");
    window.update_progress(progress);
    QCOMPARE(bar_fraction(window), fraction);
    QCOMPARE(child<QLabel>(window, "progress_percentage")->text(), label);
    QCOMPARE(child<QLabel>(window, "status_label")->palette().color(QPalette::WindowText), QColor("blue"));
}

// A tool prints its percentage many times a second; a screen reader queues
// an event for each change of the bar. The display follows at most every
// tenth of a second, and ends on the last value.
void TestMainWindow::progress_display_changes_at_most_ten_times_a_second()
{
    ResourceDirectory resources;
    QuarnDownloaderApp window;
    auto* bar = child<QProgressBar>(window, "progress_bar");
    auto* percentage = child<QLabel>(window, "progress_percentage");
    QElapsedTimer clock;
    QList<qint64> changes;
    connect(bar, &QProgressBar::valueChanged, bar, [&] { changes << clock.elapsed(); });
    QStringList labels;
    clock.start();
    double value = 0.0;
    int given = 0;
    while (clock.elapsed() < 800) {
        value += 0.05;
        window.update_progress(value);
        ++given;
        QTest::qWait(1);
    }
    QTRY_COMPARE(bar->value(), int(std::lround(value * 100)));
    QCOMPARE(percentage->text(), QString::number(int(value)) + '%');
    QVERIFY2(changes.size() >= 4 && changes.size() < given / 4, qPrintable(QString::number(changes.size())));
    for (qsizetype i = 1; i < changes.size(); ++i)
        QVERIFY2(changes.at(i) - changes.at(i - 1) >= 95, qPrintable(QString::number(changes.at(i) - changes.at(i - 1))));

    // A reset shows 0 at once, and nothing given before it comes after.
    window.update_progress(55.0);
    window.update_progress(56.0);
    QTest::mouseClick(child<QPushButton>(window, "clear_button"), Qt::LeftButton);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(percentage->text(), QString("0%"));
    QTest::qWait(250);
    QCOMPARE(bar->value(), 0);
}

// A Windows icon file of square pictures of those sides, each stored as a
// PNG, as icon files hold their larger pictures.
static QByteArray icon_file(const QList<int>& sides)
{
    QList<QByteArray> pictures;
    for (const int side : sides) {
        QImage picture(side, side, QImage::Format_ARGB32);
        picture.fill(Qt::darkGreen);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        pictures << buffer.data();
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(sides.size()); // reserved, type icon, count
    quint32 offset = 6 + 16 * sides.size();
    for (qsizetype i = 0; i < sides.size(); ++i) {
        const quint8 side = sides[i] >= 256 ? 0 : quint8(sides[i]); // 0 stands for 256
        out << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(pictures[i].size()) << offset;
        offset += pictures[i].size();
    }
    for (const QByteArray& picture : pictures)
        out.writeRawData(picture.constData(), int(picture.size()));
    return file;
}

void TestMainWindow::logo_and_icon_data()
{
    QTest::addColumn<QString>("logo_source"); // empty: no logo file
    QTest::addColumn<QString>("icon_source");
    QTest::addColumn<bool>("has_logo");
    QTest::addColumn<bool>("has_icon");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<int>>("icon_sizes"); // the window icon's pictures, by width
    const QString resources = QUARN_RESOURCES_DIR;
    // The shipped icon file also holds a 256-pixel picture, which a
    // window's icon goes without.
    QTest::newRow("both present") << resources + "/logo.png" << resources + "/quarn.ico" << true << true << ""
                                  << QList<int>{16, 32, 48, 64};
    QTest::newRow("none") << "" << "" << false << false << "" << QList<int>{};
    QTest::newRow("logo is not a PNG") << resources + "/../CMakeLists.txt" << resources + "/quarn.ico" << false
                                       << true << "Logo load error: " << QList<int>{16, 32, 48, 64};
    QTest::newRow("icon is not an icon") << resources + "/logo.png" << resources + "/../CMakeLists.txt" << true
                                         << false << "Warning: Could not load quarn.ico as iconbitmap\n"
                                         << QList<int>{};
    // Larger pictures only: the smallest of them is the icon.
    QTest::newRow("icon of large pictures only") << "" << "ico:256,128" << false << true << "" << QList<int>{128};
    QTest::newRow("icon of one small picture") << "" << "ico:24" << false << true << "" << QList<int>{24};
    QTest::newRow("a PNG as the icon file") << "" << resources + "/logo.png" << false << true << ""
                                            << QList<int>{QImage(resources + "/logo.png").width()};
}

void TestMainWindow::logo_and_icon()
{
    QFETCH(QString, logo_source);
    QFETCH(QString, icon_source);
    QFETCH(bool, has_logo);
    QFETCH(bool, has_icon);
    QFETCH(QString, output);
    QFETCH(QList<int>, icon_sizes);

    ResourceDirectory resources;
    if (!logo_source.isEmpty())
        QVERIFY(QFile::copy(logo_source, resources.file("logo.png")));
    if (icon_source.startsWith("ico:")) {
        QList<int> sides;
        for (const QString& side : icon_source.mid(4).split(','))
            sides << side.toInt();
        QVERIFY(write_file(resources.file("quarn.ico"), icon_file(sides)));
    } else if (!icon_source.isEmpty()) {
        QVERIFY(QFile::copy(icon_source, resources.file("quarn.ico")));
    }

    std::unique_ptr<QuarnDownloaderApp> window;
    const QString written = capture_stdout([&] { window = std::make_unique<QuarnDownloaderApp>(); });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    if (output.endsWith('\n'))
        QCOMPARE(written, output);
    else if (output.isEmpty())
        QCOMPARE(written, QString());
    else
        QVERIFY2(written.startsWith(output) && written.count('\n') == 1 && written.size() > output.size() + 1,
                 qPrintable(written));

    QCOMPARE(window->has_logo(), has_logo);
    QCOMPARE(!window->windowIcon().isNull(), has_icon);
    QList<int> widths;
    for (const QSize& size : window->windowIcon().availableSizes())
        widths << size.width();
    std::sort(widths.begin(), widths.end());
    QCOMPARE(widths, icon_sizes);
    auto* logo = window->findChild<QLabel*>("logo_label");
    auto* title = child<QLabel>(*window, "title_label");
    auto* header = child<QFrame>(*window, "header_frame");
    QCOMPARE(logo != nullptr, has_logo);
    if (has_logo) {
        QCOMPARE(logo->size(), QSize(40, 40));
        QCOMPARE(logo->pixmap().size(), QSize(40, 40));
        QCOMPARE(logo->text(), QString());
        QCOMPARE(QAccessible::queryAccessibleInterface(logo)->text(QAccessible::Name),
                 QString("Quarn Downloader logo"));
        QVERIFY(logo->geometry().right() + 10 <= title->geometry().left());
    }
    // The heading, logo or not, stands centred in the panel.
    const int header_centre = header->mapTo(window.get(), header->rect().center()).x();
    QVERIFY(qAbs(header_centre - window->width() / 2) <= 2);
}

namespace {

// A window on a resource directory with the fake tool, downloading into its
// target folder.
struct WindowWithFakeTool {
    WindowWithFakeTool()
    {
        window->set_download_folder(resources.target_folder());
        window->show();
    }
    void start(const QString& url, const QString& quality = "1080p")
    {
        window->set_url(url);
        window->set_selected_quality(quality);
        QTest::mouseClick(button(), Qt::LeftButton);
    }
    QPushButton* button() const { return child<QPushButton>(*window, "download_button"); }
    QStringList statuses() const
    {
        QStringList all;
        for (const QList<QVariant>& call : spy)
            all << call.at(0).toString();
        return all;
    }

    ResourceDirectory resources;
    std::unique_ptr<QuarnDownloaderApp> window = std::make_unique<QuarnDownloaderApp>();
    QSignalSpy spy{window.get(), &QuarnDownloaderApp::status_changed};
};

} // namespace

void TestMainWindow::empty_url_starts_no_job()
{
    WindowWithFakeTool fixture;
    fixture.start("");
    QCOMPARE(status(*fixture.window), QString("Please enter a valid URL."));
    QCOMPARE(status_color(*fixture.window), QColor("red"));
    QCOMPARE(fixture.button()->text(), QString("Download"));
    QCOMPARE(DownloadJob::running_workers(), 0);
}

void TestMainWindow::job_through_the_window_shows_every_step()
{
    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    auto* bar = child<QProgressBar>(window, "progress_bar");
    window.update_progress(80.0);
    QSignalSpy progress(bar, &QProgressBar::valueChanged);

    fixture.start("fake://name/Clip.mp4", "720p");
    QCOMPARE(status(window), QString("Fetching video information..."));
    QCOMPARE(fixture.button()->text(), QString("Cancel"));
    QVERIFY(!child<QLineEdit>(window, "url_entry")->isEnabled());
    QTRY_COMPARE(status(window), QString("Download Completed."));

    QCOMPARE(status_color(window), QColor("#00a000"));
    QVERIFY(child<QPushButton>(window, "open_folder_button")->isVisible());
    const QString output = QDir::toNativeSeparators(fixture.resources.target_folder() + "/Clip.mp4");
    // The job's steps, then the tool's lines in the order it printed them,
    // as many as came a tenth of a second apart, then the outcome.
    const QStringList tool_lines{"[info] Clip.mp4: Downloading 1 format(s): 0", "[download] Destination: " + output,
                                 "[download]   0.0% of 1.00KiB at  1.00KiB/s ETA 00:01",
                                 "[download]  42.7% of 1.00KiB at  1.00KiB/s ETA 00:01",
                                 "[download] 100% of 1.00KiB in 00:00:01"};
    const QStringList shown = fixture.statuses();
    QCOMPARE(shown.mid(0, 2), (QStringList{"Fetching video information...", "Determining filename..."}));
    QCOMPARE(shown.last(), QString("Download Completed."));
    qsizetype next = 0;
    for (const QString& line : shown.mid(2, shown.size() - 3)) {
        next = tool_lines.indexOf(line, next);
        QVERIFY2(next >= 0, qPrintable(shown.join('|')));
        ++next;
    }
    // The last percentage shows within a tenth of a second.
    QTRY_COMPARE(child<QLabel>(window, "progress_percentage")->text(), QString("42%"));
    QList<int> values;
    for (const QList<QVariant>& call : progress)
        values << call.at(0).toInt();
    QCOMPARE(values, (QList<int>{0, 4270})); // reset, 0.0 (no change), 42.7; "100%" is no progress line
    QVERIFY(QFile::exists(output));
    QVERIFY(wait_for_workers());
}

void TestMainWindow::next_job_speaks_in_the_colour_a_failure_left()
{
    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    fixture.start("fake://fail-query");
    const QString failure = "Error getting filename: WARNING: something odd\n"
                            "ERROR: [generic] Unable to download webpage: refused";
    QTRY_COMPARE(status(window), failure);
    QCOMPARE(fixture.button()->text(), QString("Download"));
    QCOMPARE(status_color(window), QColor("red"));
    // The failure is shown once, with its reason, never first as a bare summary.
    QCOMPARE(fixture.statuses().mid(fixture.statuses().indexOf("Determining filename...")),
             (QStringList{"Determining filename...", failure}));
    QVERIFY(child<QLineEdit>(window, "url_entry")->isEnabled());

    fixture.start("fake://name/next.mp4");
    QCOMPARE(status(window), QString("Fetching video information..."));
    QCOMPARE(status_color(window), QColor("red"));
    QTRY_COMPARE(status(window), QString("Download Completed."));
    QVERIFY(wait_for_workers());
}

void TestMainWindow::cancel_from_the_button()
{
    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    fixture.start("fake://term-chatter");
    QTRY_VERIFY(status(window).startsWith("[download]   5.0%"));

    QTest::mouseClick(fixture.button(), Qt::LeftButton);
    QTRY_COMPARE(status(window), QString("Download Canceled."));
    QCOMPARE(status_color(window), QColor("blue"));
    QCOMPARE(fixture.button()->text(), QString("Download"));
    QVERIFY(child<QLineEdit>(window, "url_entry")->isEnabled());
    QVERIFY(wait_for_workers());
    QTest::qWait(50);
    QCOMPARE(fixture.statuses().last(), QString("Download Canceled."));
    QCOMPARE(fixture.statuses().count("Download Canceled."), 1);

    // A new job right after is not disturbed by the old one.
    fixture.start("fake://name/second.mp4");
    QTRY_COMPARE(status(window), QString("Download Completed."));
    QVERIFY(wait_for_workers());
    QCOMPARE(fixture.statuses().count("Download Failed."), 0);
}

void TestMainWindow::stale_tool_failure_offers_the_update()
{
    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    QVERIFY(write_file(fixture.resources.file("version.txt"), "2023.03.04\n"));
    // Nothing listens on port 1: the update ends at once, unreachable.
    window.set_release_source(ReleaseSource{QUrl("https://127.0.0.1:1"), {}, {}, {}});
    fixture.start("fake://fail-query");
    QTRY_VERIFY2(status(window).endsWith("update yt-dlp, then try again."), qPrintable(status(window)));
    auto* update = child<QPushButton>(window, "update_ytdlp_button");
    QVERIFY(update->isVisible());
    QVERIFY(!child<QPushButton>(window, "open_folder_button")->isVisible());
    QCOMPARE(update->accessibleName(), QString("Update yt-dlp"));
    QCOMPARE(update->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // Where Open Folder stands after a success: row six, centred, below
    // the status line.
    QCOMPARE(panel_row_of(window, update), 6);
    QTRY_VERIFY(update->geometry().top() >= child<QLabel>(window, "status_label")->geometry().bottom() + 20);
    QCOMPARE(update->size(), child<QPushButton>(window, "open_folder_button")->size());

    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(status(window), QString("Updating yt-dlp\u2026"));
    QCOMPARE(fixture.button()->text(), QString("Cancel"));
    QVERIFY(!update->isVisible());
    QVERIFY(!child<QLineEdit>(window, "url_entry")->isEnabled());
    // Windows tries a refused connection again for a few seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(status(window).startsWith("GitHub could not be reached: "), qPrintable(status(window)),
                              30000);
    QCOMPARE(status_color(window), QColor("red"));
    QCOMPARE(fixture.button()->text(), QString("Download"));
    QVERIFY(update->isVisible()); // to try again
    QVERIFY(child<QLineEdit>(window, "url_entry")->isEnabled());
    QTRY_COMPARE(ToolUpdater::running_workers(), 0);

    window.set_ui_state("completed");
    QVERIFY(!update->isVisible());
}

void TestMainWindow::failure_keeps_its_reason_in_sight_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("javascript");
    // The visible first words of the failure, and the buttons under it,
    // left to right.
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("buttons");

    QStringList stale_button, deno_button;
#if defined(QUARN_YTDLP_UPDATES)
    stale_button << "update_ytdlp_button";
#endif
#if defined(QUARN_DENO_UPDATES)
    deno_button << "get_deno_button";
#endif
    for (const QString run : {"query", "download"}) {
        const QString words = run == "query" ? "Error getting filename: " : "Download Failed.";
        for (const QString shape : {"word", "long", "lines", "huge"}) {
            const QString row = run + '-' + shape;
            QTest::addRow("%s, no hint", qPrintable(row)) << run << shape << false << false << words << QStringList();
            QTest::addRow("%s, stale", qPrintable(row)) << run << shape << true << false << words << stale_button;
            QTest::addRow("%s, no runtime", qPrintable(row)) << run << shape << false << true << words << deno_button;
            QTest::addRow("%s, stale and no runtime", qPrintable(row))
                << run << shape << true << true << words << stale_button + deno_button;
        }
    }
}

// What the eye sees of a failure: that it failed, the head of the tool's
// reason, and the hints, all drawn inside the line's room above the button.
void TestMainWindow::failure_keeps_its_reason_in_sight()
{
    QFETCH(QString, run);
    QFETCH(QString, shape);
    QFETCH(bool, stale);
    QFETCH(bool, javascript);
    QFETCH(QString, words);
    QFETCH(QStringList, buttons);

    // No runtime anywhere: the hint is the missing one.
    QTemporaryDir home;
    const ScopedEnvironment home_variable("HOME", QFile::encodeName(home.path()));
    const ScopedEnvironment path_variable("PATH", QFile::encodeName(home.path()));

    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString version = stale ? "2023.03.04" : QDate::currentDate().toString("yyyy.MM.dd");
    QVERIFY(write_file(fixture.resources.file("version.txt"), version.toUtf8()));
    fixture.start("fake://fail/" + run + '-' + shape + (javascript ? "-js" : ""));
    QTRY_COMPARE(fixture.button()->text(), QString("Download"));
    QVERIFY(wait_for_workers());

    auto* status = child<StatusLine>(window, "status_label");
    const QString full = status->full_text();
    QVERIFY2(full.startsWith(words), qPrintable(full.left(200)));
    // The reason's head: the first of its lines yt-dlp began with ERROR.
    const qsizetype error_at = full.indexOf("ERROR:");
    QVERIFY(error_at > 0);
    const qsizetype error_end = full.indexOf('\n', error_at);
    const QString error_line = full.mid(error_at, (error_end < 0 ? full.size() : error_end) - error_at);
    QStringList hints;
    if (javascript)
        hints << "YouTube needs a JavaScript runtime";
    if (stale)
        hints << "yt-dlp 2023.03.04 is more than 90 days old.";

    // What is drawn: the shown text, line by line, each within the width.
    const QString shown = status->text();
    const QStringList lines = shown.split('\n');
    QVERIFY2(lines.first().startsWith(words), qPrintable(shown));
    // A line of "…" alone stands only for lines left out between others.
    QVERIFY2(lines.first() != QString(u'\u2026') && lines.last() != QString(u'\u2026'), qPrintable(shown));
    // Drawn as the label draws it, word-wrapped, it stays inside the line's
    // box, once the layout has given the box its size.
    const QFontMetrics metrics(status->font());
    const auto drawn_inside = [&] {
        const QRect room = status->contentsRect();
        const QRect drawn = metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignCenter, shown);
        return room.contains(drawn);
    };
    QTRY_VERIFY2(drawn_inside(), qPrintable(shown));
    // The error line, whole, or its head of 60 characters or more cut with
    // "…", over as many lines as it was given. Lines break at white space,
    // which the comparison passes over.
    const auto squeezed = [](const QString& text) {
        QString kept;
        for (const QChar c : text) {
            if (!c.isSpace())
                kept += c;
        }
        return kept;
    };
    const QString drawn = squeezed(shown);
    const QString error = squeezed(error_line.left(4096));
    const qsizetype head_at = drawn.indexOf(error.left(12));
    QVERIFY2(head_at >= 0, qPrintable(shown));
    qsizetype same = 0;
    while (head_at + same < drawn.size() && same < error.size() && drawn.at(head_at + same) == error.at(same))
        ++same;
    if (same < error.size()) {
        QVERIFY2(same >= squeezed(error_line.left(60)).size(), qPrintable(shown));
        QCOMPARE(drawn.mid(head_at + same, 1), QString(u'\u2026'));
    }
    // The hint that goes with the first button, whole or cut short, on a
    // line of its own; every hint when there is no button, and room for them.
    for (const QString& hint : std::as_const(hints)) {
        const bool must_show = buttons.isEmpty() || hint == hints.last();
        const bool shows = std::any_of(lines.cbegin(), lines.cend(),
                                       [&](const QString& line) { return line.startsWith(hint.left(20)); });
        QVERIFY2(shows || !must_show, qPrintable(shown));
    }

    // The line keeps to its room: below the progress display, above the
    // buttons offered, inside the panel.
    auto* panel = child<QFrame>(window, "main_frame");
    const QRect line_box = status->geometry();
    QVERIFY(line_box.top() >= child<QFrame>(window, "progress_frame")->geometry().bottom());
    QVERIFY(panel->rect().contains(line_box));
    QCOMPARE(window.size(), QSize(800, 460));
    for (const char* name : {"update_ytdlp_button", "get_deno_button", "open_folder_button"}) {
        auto* offer = window.findChild<QPushButton*>(name);
        if (!offer)
            continue;
        QCOMPARE(offer->isVisible(), buttons.contains(QLatin1String(name)));
        if (offer->isVisible()) {
            QVERIFY(offer->geometry().top() >= line_box.bottom());
            QVERIFY(panel->rect().contains(offer->geometry()));
            QCOMPARE(offer->size(), QSize(200, 50));
        }
    }
    // The whole text is still there for the screen reader and Copy.
    QCOMPARE(status->text_to_copy(), full);
}

void TestMainWindow::update_of_the_own_copy_is_run_next_data()
{
    QTest::addColumn<QString>("folder"); // the tools folder: private, 0777, link, other (another user's)
    QTest::addColumn<bool>("own_runs");

    QTest::newRow("the user's own, private") << "private" << true;
    QTest::newRow("the user's own, open to everyone: closed, then run") << "0777" << true;
    QTest::newRow("a link to a folder elsewhere: not run") << "link" << false;
    QTest::newRow("another user's: not run") << "other" << false;
}

namespace {

// A home of the test's own with a profile and its cookies for each browser
// named ("firefox", "chrome"), and a cookies file; the test's own home comes
// back when it goes.
struct HomeWithBrowsers {
    explicit HomeWithBrowsers(const QStringList& browsers)
    {
        const QDir dir(home.path());
        home_variable.set(QFile::encodeName(home.path()));
#if defined(Q_OS_WIN)
        app_data_variable.set(QDir::toNativeSeparators(dir.filePath("AppData/Roaming")).toUtf8());
        const QString firefox = dir.filePath("AppData/Roaming/Mozilla/Firefox");
#else
        const QString firefox = dir.filePath(".mozilla/firefox");
#endif
        if (browsers.contains("firefox")) {
            ok = ok && write_file(firefox + "/profiles.ini",
                                  "[Profile0]\nName=a\nIsRelative=1\nPath=a.default\nDefault=1\n");
            ok = ok && write_file(firefox + "/a.default/cookies.sqlite", "SQLite format 3");
        }
        if (browsers.contains("chrome"))
            ok = ok && write_file(dir.filePath(".config/google-chrome/Default/Cookies"), "SQLite format 3");
        ok = ok && write_file(cookies_file, "# Netscape HTTP Cookie File\n");
    }
    HomeWithBrowsers(const HomeWithBrowsers&) = delete;
    HomeWithBrowsers& operator=(const HomeWithBrowsers&) = delete;

    // In this order: the home goes after the variables that point into it
    // are put back.
    QTemporaryDir home;
    const ScopedEnvironment home_variable{"HOME"};
    const ScopedEnvironment app_data_variable{"APPDATA"};
    bool ok = home.isValid();
    const QString cookies_file = home.filePath("my cookies.txt");
};

} // namespace

void TestMainWindow::sign_in_offer_follows_the_browsers_found_data()
{
    QTest::addColumn<QStringList>("browsers");
    QTest::addColumn<QString>("button_text");
    // What the user presses: the button, or an entry of its menu.
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("in_use");
    QTest::newRow("none: a cookies file") << QStringList{} << "Cookies File\u2026"
                                          << "button" << "--cookies" << "the cookies file my cookies.txt";
    QTest::newRow("Firefox, on the button") << QStringList{"firefox"} << "Use Firefox Sign-in"
                                            << "button" << "--cookies-from-browser" << "Firefox's sign-in";
    QTest::newRow("Firefox, or a cookies file beside it")
        << QStringList{"firefox"} << "Use Firefox Sign-in" << "Cookies File\u2026" << "--cookies"
        << "the cookies file my cookies.txt";
    QTest::newRow("several: a menu") << QStringList{"firefox", "chrome"} << "Use Browser Sign-in"
                                     << "Chrome" << "--cookies-from-browser" << "Chrome's sign-in";
    // What a screen reader or voice control does: the button's action Press,
    // which clicks the face.
    QTest::newRow("Firefox, by a screen reader's Press") << QStringList{"firefox"} << "Use Firefox Sign-in"
                                                         << "Press" << "--cookies-from-browser" << "Firefox's sign-in";
    QTest::newRow("none, by a screen reader's Press") << QStringList{} << "Cookies File\u2026"
                                                      << "Press" << "--cookies" << "the cookies file my cookies.txt";
}

// A site asked for a sign-in: the window offers what this machine has, runs
// the same download again with the one chosen, says which is in use, keeps
// it for the next downloads, and Clear goes back to none.
void TestMainWindow::sign_in_offer_follows_the_browsers_found()
{
    QFETCH(QStringList, browsers);
    QFETCH(QString, button_text);
    QFETCH(QString, press);
    QFETCH(QString, option);
    QFETCH(QString, in_use);

#if defined(Q_OS_WIN)
    if (browsers.contains("chrome"))
        QSKIP("only Firefox's sign-in is offered on Windows (job/sign_in.h)");
#endif
    const HomeWithBrowsers home(browsers);
    QVERIFY(home.ok);
    const QString cookies_file = home.cookies_file;

    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    fixture.start("fake://signin/bot");
    auto* sign_in = child<QToolButton>(window, "sign_in_button");
    QTRY_VERIFY(sign_in->isVisible());
    QCOMPARE(sign_in->text(), button_text);
    QCOMPARE(sign_in->accessibleName(), button_text);
    const QString failure = child<StatusLine>(window, "status_label")->full_text();
    QVERIFY2(failure.contains("YouTube wants a signed-in browser to tell you from a bot. Press " + button_text),
             qPrintable(failure));
    // Every browser found in the menu, and the cookies file in every case.
    QStringList entries;
    if (sign_in->menu()) {
        for (QAction* action : sign_in->menu()->actions()) {
            if (!action->isSeparator())
                entries << action->text();
        }
    }
    if (browsers.size() > 1)
        QCOMPARE(entries, (QStringList{"Firefox", "Chrome", "Cookies File\u2026"}));
    else if (browsers.size() == 1)
        QCOMPARE(entries, (QStringList{"Use Firefox Sign-in", "Cookies File\u2026"}));
    else
        QCOMPARE(entries, QStringList{});

    CookiesFileDialog::set_next_file(cookies_file);
    const qsizetype said_before = fixture.statuses().size();
    if (press == "button") {
        QTest::mouseClick(sign_in, Qt::LeftButton, {}, QPoint(20, sign_in->height() / 2));
    } else if (press == "Press") {
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(sign_in)->actionInterface();
        QVERIFY(actions);
        // The first action, which assistive tools take for the default.
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()),
                 sign_in->menu() != nullptr);
        actions->doAction(QAccessibleActionInterface::pressAction());
    } else {
        const QList<QAction*> actions = sign_in->menu()->actions();
        const auto entry = std::find_if(actions.cbegin(), actions.cend(),
                                        [&](QAction* action) { return action->text() == press; });
        QVERIFY(entry != actions.cend());
        (*entry)->trigger();
    }
    QTRY_COMPARE(status(window), QString("Download Completed."));
    QCOMPARE(fixture.statuses().at(said_before),
             "Fetching video information...\nUsing " + in_use + "; Clear stops using it.");
    QCOMPARE(read_lines(fixture.resources.file("query-args.txt")).value(0), option);
    QCOMPARE(read_lines(fixture.resources.file("download-args.txt")).value(0), option);
    // The cookies file the user chose is lent, never handed over.
    QVERIFY(!read_lines(fixture.resources.file("query-args.txt")).contains(cookies_file));
    QVERIFY(wait_for_workers());

    // It holds for the next download in this window, until Clear.
    fixture.start("fake://name/next.mp4");
    QTRY_COMPARE(status(window), QString("Download Completed."));
    QCOMPARE(read_lines(fixture.resources.file("query-args.txt")).value(0), option);
    QTest::mouseClick(child<QPushButton>(window, "clear_button"), Qt::LeftButton);
    QCOMPARE(status(window), QString("URL field cleared.\nNo sign-in is used any more."));
    fixture.start("fake://name/last.mp4");
    QTRY_COMPARE(status(window), QString("Download Completed."));
    QVERIFY(!read_lines(fixture.resources.file("query-args.txt")).join(' ').contains("--cookies"));
    QVERIFY(wait_for_workers());
}

void TestMainWindow::sign_in_menu_opens_after_the_action_returns_data()
{
    QTest::addColumn<QStringList>("browsers");
    QTest::addColumn<QString>("action");
    QTest::newRow("Firefox: ShowMenu") << QStringList{"firefox"} << QAccessibleActionInterface::showMenuAction();
    QTest::newRow("several: ShowMenu") << QStringList{"firefox", "chrome"}
                                       << QAccessibleActionInterface::showMenuAction();
    // A click on the face of the menu of several opens it, and so does Press.
    QTest::newRow("several: Press") << QStringList{"firefox", "chrome"} << QAccessibleActionInterface::pressAction();
}

// The sign-in's menu opens on a screen reader's action, once the action has
// returned: an open menu runs an event loop of its own until it closes, and
// the screen reader would wait for its answer all that time.
void TestMainWindow::sign_in_menu_opens_after_the_action_returns()
{
    QFETCH(QStringList, browsers);
    QFETCH(QString, action);
#if defined(Q_OS_WIN)
    if (browsers.contains("chrome"))
        QSKIP("only Firefox's sign-in is offered on Windows (job/sign_in.h)");
#endif
    const HomeWithBrowsers home(browsers);
    QVERIFY(home.ok);
    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    fixture.start("fake://signin/bot");
    auto* sign_in = child<QToolButton>(window, "sign_in_button");
    QTRY_VERIFY(sign_in->isVisible());
    QVERIFY(wait_for_workers());
    QMenu* menu = sign_in->menu();
    QVERIFY(menu);
    const QString failure = status(window);

    // The open menu is seen, and closed, from within its own loop.
    bool returned = false;
    bool seen_after_return = false;
    bool seen = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, menu, [&] {
        if (menu->isVisible()) {
            seen = true;
            seen_after_return = returned;
            menu->close();
        }
    });
    watch.start();
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(sign_in)->actionInterface();
    QVERIFY(actions && actions->actionNames().contains(action));
    actions->doAction(action);
    returned = true;
    QTRY_VERIFY(seen);
    QVERIFY(seen_after_return);
    QTRY_VERIFY(!menu->isVisible());
    // Nothing chosen, nothing run.
    QCOMPARE(status(window), failure);
    QCOMPARE(fixture.button()->text(), QString("Download"));
}

void TestMainWindow::buttons_named_by_the_status_are_shown_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("newer");
    // The buttons shown below the status line, left to right.
    QTest::addColumn<QStringList>("buttons");

    const QString youtube = "https://www.youtube.com/watch?v=fake:";
    const QString update = "update_ytdlp_button", deno = "get_deno_button", sign_in = "sign_in_button";
    QTest::newRow("completed") << "fake://name/done.mp4" << false << false << QStringList{"open_folder_button"};
    QTest::newRow("a failure with nothing to do") << "fake://fail/query-word" << false << false << QStringList{};
    QTest::newRow("sign-in") << "fake://signin/bot" << false << false << QStringList{sign_in};
    QTest::newRow("stale") << "fake://fail/query-word" << true << false << QStringList{update};
    QTest::newRow("stale, then the sign-in") << "fake://signin/bot" << true << false << QStringList{update, sign_in};
    QTest::newRow("no runtime on YouTube, then the sign-in")
        << youtube + "signin/bot" << false << false << QStringList{deno, sign_in};
    QTest::newRow("stale, then no runtime") << "fake://fail/query-word-js" << true << false << QStringList{update, deno};
    QTest::newRow("stale, no runtime on YouTube and the sign-in")
        << youtube + "signin/bot" << true << false << QStringList{update, deno, sign_in};
#if defined(QUARN_RELEASE_FIXTURE)
    QTest::newRow("the sign-in, then a newer yt-dlp")
        << "fake://signin/bot" << false << true << QStringList{sign_in, update};
    QTest::newRow("a newer yt-dlp") << "fake://fail/download-word" << false << true << QStringList{update};
#endif
}

// Every button the status line tells the user to press stands below it,
// and no other: side by side, the one that helps first on the left, inside
// the panel, each reached by Tab in that order and named by its text for a
// screen reader.
void TestMainWindow::buttons_named_by_the_status_are_shown()
{
    QFETCH(QString, url);
    QFETCH(bool, stale);
    QFETCH(bool, newer);
    QFETCH(QStringList, buttons);

    const QDate today = QDate::currentDate();
#if defined(QUARN_RELEASE_FIXTURE)
    // Made with the tools on the test's own PATH, once for every row.
    if (newer && !newer_release)
        newer_release = std::make_unique<ReleaseFixture>();
#else
    QVERIFY(!newer);
#endif
    // Firefox's sign-in, and no JavaScript runtime anywhere.
    const HomeWithBrowsers home({"firefox"});
    QVERIFY(home.ok);
    const ScopedEnvironment path_variable("PATH", QFile::encodeName(home.home.path()));

    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(write_file(fixture.resources.file("version.txt"),
                       (stale ? QString("2023.03.04") : today.toString("yyyy.MM.dd")).toUtf8()));
#if defined(QUARN_RELEASE_FIXTURE)
    if (newer) {
        QVERIFY(newer_release->ok());
        newer_release->server().clear_faults();
        newer_release->server().set_latest_tag(today.addYears(1).toString("yyyy.MM.dd"));
        window.set_release_source(newer_release->source());
    }
#endif
    fixture.start(url);
    QTRY_COMPARE(fixture.button()->text(), QString("Download"));
    QVERIFY(wait_for_workers());
    auto* status_line = child<StatusLine>(window, "status_label");
    if (newer)
        QTRY_VERIFY2(status_line->full_text().contains("A newer yt-dlp ("), qPrintable(status_line->full_text()));
    const QString said = status_line->full_text();

    // The buttons this build has; the others are never offered.
    QStringList expected;
    QList<QAbstractButton*> offers;
    for (const char* name : {"open_folder_button", "update_ytdlp_button", "get_deno_button", "sign_in_button"}) {
        if (auto* offer = window.findChild<QAbstractButton*>(name)) {
            offers << offer;
            if (buttons.contains(QLatin1String(name)))
                expected << QLatin1String(name);
        }
    }
    std::sort(expected.begin(), expected.end(),
              [&](const QString& a, const QString& b) { return buttons.indexOf(a) < buttons.indexOf(b); });
    QList<QAbstractButton*> shown;
    for (QAbstractButton* offer : std::as_const(offers)) {
        // Every button the text calls for by name is there to press (the
        // sign-in's has no text until it is first offered).
        if (!offer->text().isEmpty() && said.contains("press " + offer->text(), Qt::CaseInsensitive))
            QVERIFY2(offer->isVisible(), qPrintable(offer->objectName() + " is named but not shown: " + said));
        if (offer->isVisible())
            shown << offer;
    }
    std::sort(shown.begin(), shown.end(),
              [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    QStringList shown_names;
    for (QAbstractButton* offer : std::as_const(shown))
        shown_names << offer->objectName();
    QCOMPARE(shown_names, expected);

    // A row below the status line, centred, 20 apart, inside the panel of a
    // window that keeps its size.
    QCOMPARE(window.size(), QSize(800, 460));
    auto* panel = child<QFrame>(window, "main_frame");
    for (qsizetype at = 0; at < shown.size(); ++at) {
        QAbstractButton* offer = shown.at(at);
        QCOMPARE(panel_row_of(window, offer), 6);
        QCOMPARE(offer->size(), QSize(200, 50));
        QVERIFY(panel->rect().contains(offer->geometry()));
        QTRY_VERIFY(offer->geometry().top() >= status_line->geometry().bottom());
        QCOMPARE(offer->y(), shown.first()->y());
        if (at > 0)
            QCOMPARE(offer->x(), shown.at(at - 1)->geometry().right() + 1 + 20);
        // A screen reader names it by its text and can reach it.
        QCOMPARE(QAccessible::queryAccessibleInterface(offer)->text(QAccessible::Name), offer->text());
        QVERIFY(QAccessible::queryAccessibleInterface(offer)->state().focusable);
    }
    if (!shown.isEmpty()) {
        const int middle = (shown.first()->geometry().left() + shown.last()->geometry().right()) / 2;
        QVERIFY(qAbs(middle - panel->width() / 2) <= 1);
    }
    // Tab from Clear walks them left to right, then on to the address.
    child<QPushButton>(window, "clear_button")->setFocus();
    QStringList walked;
    for (qsizetype step = 0; step <= shown.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, shown_names + QStringList{"url_entry"});
}

#if defined(QUARN_RELEASE_FIXTURE)
void TestMainWindow::newer_ytdlp_is_named_after_a_failure_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<ServedFault>("fault");
    QTest::addColumn<bool>("named");
    QTest::newRow("newer") << "2026.12.10" << ServedFault{} << true;
    QTest::newRow("a nightly newer") << "2026.12.01.101010" << ServedFault{} << true;
    QTest::newRow("the same") << "2026.12.01" << ServedFault{} << false;
    QTest::newRow("older") << "2026.11.01" << ServedFault{} << false;
    QTest::newRow("refused") << "2026.12.10" << ServedFault{ServedFault::Kind::Status, 503} << false;
    QTest::newRow("not found") << "2026.12.10" << ServedFault{ServedFault::Kind::Status, 404} << false;
    // The redirect names the tag before its body stalls: that is all it takes.
    QTest::newRow("a body that stalls after the redirect")
        << "2026.12.10" << ServedFault{ServedFault::Kind::Stall} << true;
}

// After a failure the window asks, in the background, for yt-dlp's newest
// release; a newer one than the yt-dlp that failed is named under the
// failure, with the button to get it. Nothing is said when it is not newer
// or cannot be learned. Asked once however many downloads fail.
void TestMainWindow::newer_ytdlp_is_named_after_a_failure()
{
    QFETCH(QString, latest);
    QFETCH(ServedFault, fault);
    QFETCH(bool, named);
    // One release for every row: making it takes seconds.
    if (!newer_release)
        newer_release = std::make_unique<ReleaseFixture>();
    ReleaseFixture& release = *newer_release;
    QVERIFY(release.ok());
    release.server().set_latest_tag(latest);
    release.server().clear_faults();
    if (fault.kind != ServedFault::Kind::None)
        release.server().set_fault("latest", fault);
    const auto latest_asked = [&] {
        const QStringList requests = release.server().requests();
        return std::count_if(requests.cbegin(), requests.cend(),
                             [](const QString& path) { return path.endsWith("/releases/latest"); });
    };
    const qsizetype asked_before = latest_asked();

    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    window.set_release_source(release.source());
    QVERIFY(write_file(fixture.resources.file("version.txt"), "2026.12.01\n"));
    fixture.start("fake://fail/download-word");
    QTRY_COMPARE(fixture.button()->text(), QString("Download"));
    auto* status_line = child<StatusLine>(window, "status_label");
    const QString line = "A newer yt-dlp (" + latest + ") is out; sites change often: press Update yt-dlp, then "
                         "try again.";
    QTRY_COMPARE(latest_asked(), asked_before + 1);
    if (named) {
        QTRY_VERIFY2(status_line->full_text().endsWith('\n' + line), qPrintable(status_line->full_text()));
        QVERIFY(status_line->full_text().startsWith("Download Failed.\nERROR: Forbidden"));
#if defined(QUARN_YTDLP_UPDATES)
        QVERIFY(child<QPushButton>(window, "update_ytdlp_button")->isVisible());
#endif
    } else {
        // Answered, or left waiting: either way nothing comes of it.
        QTest::qWait(300);
        QCOMPARE(status_line->full_text(), QString("Download Failed.\nERROR: Forbidden"));
        QVERIFY(!child<QPushButton>(window, "update_ytdlp_button")->isVisible());
    }
    // The next failure in the hour asks nothing, and says the same.
    fixture.start("fake://fail/download-word");
    QTRY_COMPARE(fixture.button()->text(), QString("Download"));
    if (named)
        QTRY_VERIFY(status_line->full_text().endsWith('\n' + line));
    QTest::qWait(100);
    QCOMPARE(latest_asked(), asked_before + 1);
    QVERIFY(wait_for_workers());
    // Closing the window ends a check still waiting; it never holds it open.
    fixture.window.reset();
}
#endif

void TestMainWindow::update_of_the_own_copy_is_run_next()
{
    QFETCH(QString, folder);
    QFETCH(bool, own_runs);
#if defined(Q_OS_WIN)
    if (folder != "private")
        QSKIP("POSIX modes, links and owners: on Windows the tools folder is only looked for");
#else
    if (folder == "other" && ::geteuid() != 0)
        QSKIP("making a folder of another user needs root");
#endif
    WindowWithFakeTool fixture;
    // An update put a copy of its own in the tools folder: the next
    // download runs that one, not the one beside the program; unless the
    // folder is not the user's alone, where anyone could have put it.
    // On Windows in a folder of its own (tools/yt-dlp/yt-dlp.exe).
    const QString tools = own_tools_folder();
    QCOMPARE(own_ytdlp_path(), tools + '/' + ytdlp_relative_path());
#if defined(Q_OS_WIN)
    QCOMPARE(ytdlp_relative_path(), QString("yt-dlp/yt-dlp.exe"));
    const auto remove_tools = qScopeGuard([&] { QDir(tools).removeRecursively(); });
#else
    QCOMPARE(ytdlp_relative_path(), QString("yt-dlp"));
    QVERIFY(tools.startsWith(fixture.resources.path()));
#endif
    const QString made = folder == "link" ? fixture.resources.file("elsewhere") : tools;
    const QString copy = made + '/' + ytdlp_relative_path();
    QVERIFY(QDir().mkpath(QFileInfo(copy).path()) && QDir().mkpath(QFileInfo(tools).path()));
    QVERIFY(QFile::copy(QStringLiteral(FAKE_YTDLP_PATH), copy));
#if !defined(Q_OS_WIN)
    if (folder == "link")
        QVERIFY(QFile::link(made, tools));
    if (folder == "0777")
        QVERIFY(QFile::setPermissions(tools, QFileDevice::Permissions(0x7777)));
    if (folder == "other")
        QCOMPARE(::chown(QFile::encodeName(tools).constData(), 4242, 4242), 0);
#endif

    fixture.start("fake://name/own.mp4");
    QTRY_COMPARE(status(*fixture.window), QString("Download Completed."));
    // The fake tool writes what it was asked beside itself.
    QCOMPARE(QFile::exists(QFileInfo(copy).path() + "/download-args.txt"), own_runs);
    QCOMPARE(QFile::exists(fixture.resources.file("download-args.txt")), !own_runs);
    if (folder == "0777")
        QCOMPARE(QFileInfo(tools).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    QVERIFY(wait_for_workers());
}

void TestMainWindow::missing_runtime_offers_deno_which_the_next_job_uses()
{
#if !defined(QUARN_RELEASE_FIXTURE)
    QSKIP("no release fixture in this build: it makes its releases with Linux's openssl, gpg and python3");
#else
    ReleaseFixture release;
    QVERIFY(release.ok());
    QVERIFY(release.publish_deno("v2.6.0"));
    // A home and a PATH without any runtime, looked at once the window shows.
    QTemporaryDir home;
    const ScopedEnvironment home_variable("HOME", QFile::encodeName(home.path()));
    const ScopedEnvironment path_variable("PATH", QFile::encodeName(home.path()));

    WindowWithFakeTool fixture;
    QuarnDownloaderApp& window = *fixture.window;
    // A yt-dlp new enough to be told of a runtime, and not stale.
    QVERIFY(write_file(fixture.resources.file("version.txt"), QDate::currentDate().toString("yyyy.MM.dd").toUtf8()));
    window.set_release_source(release.source());
    fixture.start("fake://js-warning/no-runtime");
    QTRY_COMPARE(fixture.button()->text(), QString("Download"));
    QVERIFY2(fixture.statuses().last().endsWith("\nYouTube needs a JavaScript runtime, and none was found. Press Get "
                                                "Deno to get one, then try again."),
             qPrintable(fixture.statuses().last()));
    // Nothing to name: yt-dlp was told of no runtime.
    QVERIFY(!read_lines(fixture.resources.file("query-args.txt")).contains("--js-runtimes"));
    auto* get_deno = child<QPushButton>(window, "get_deno_button");
    QVERIFY(get_deno->isVisible());

    QTest::mouseClick(get_deno, Qt::LeftButton);
    QCOMPARE(status(window), QString("Getting Deno\u2026"));
    QCOMPARE(fixture.button()->text(), QString("Cancel"));
    QTRY_COMPARE_WITH_TIMEOUT(status(window), QString("Deno v2.6.0 is installed. Press Download to try again."),
                              60000);
    QCOMPARE(status_color(window), QColor("#00a000"));
    const QString deno = own_tool_path("deno");
    QVERIFY(QFileInfo(deno).isExecutable());

    // The next download hands yt-dlp the deno just installed.
    fixture.start("fake://name/next.mp4");
    QTRY_COMPARE(status(window), QString("Download Completed."));
    QCOMPARE(read_lines(fixture.resources.file("query-args.txt")).mid(0, 2),
             (QStringList{"--js-runtimes", "deno:" + deno}));
    QCOMPARE(read_lines(fixture.resources.file("download-args.txt")).mid(0, 2),
             (QStringList{"--js-runtimes", "deno:" + deno}));
    QVERIFY(wait_for_workers());
    QTRY_COMPARE(ToolUpdater::running_workers(), 0);
#endif
}

void TestMainWindow::kept_answers_spare_every_question()
{
    ResourceDirectory resources(ResourceDirectory::Tool::Missing);
    // yt-dlp and deno write down each question they are asked.
    const QString asked = resources.file("asked.txt");
    // The stand-in keeps its files beside the path it is started by: a copy
    // of it here, behind the script that notes the questions.
    const QString stand_in = program_file(resources.file("stand-in-yt-dlp"));
    QVERIFY(QFile::copy(FAKE_YTDLP_PATH, stand_in));
    QVERIFY(place_stand_in(resources.tool(), "echo \"yt-dlp $1\" >> '" + asked + "'\nexec '" + stand_in + "' \"$@\"\n",
                           {"mark-call yt-dlp " + asked, "exec " + stand_in}));
    // New enough to be told of a runtime.
    const QString today = QDate::currentDate().toString("yyyy.MM.dd");
    QVERIFY(write_file(resources.file("version.txt"), today.toUtf8()));
    QTemporaryDir home;
    const QString deno = program_file(home.filePath("bin/deno"));
    QVERIFY(place_stand_in(deno, "echo \"deno $1\" >> '" + asked + "'\necho 'deno 2.5.0 (stable)'\n",
                           {"mark-call deno " + asked, "say deno 2.5.0 (stable)"}));
    const ScopedEnvironment home_variable("HOME", QFile::encodeName(home.path()));
#if defined(Q_OS_WIN)
    // Where Windows finds the helper's DLLs too.
    const ScopedEnvironment path_variable(
        "PATH", QDir::toNativeSeparators(home.filePath("bin")).toUtf8() + ";" + qgetenv("PATH"));
#else
    const ScopedEnvironment path_variable("PATH", QFile::encodeName(home.filePath("bin")) + ":/usr/bin:/bin");
#endif

    // An earlier run of the program asked both questions and kept the answers.
    QProcess earlier;
    // As text: a Windows program ends its lines with CR LF.
    earlier.start(ASK_TOOLS_PATH, {"both", resources.tool(), own_tools_folder()}, QIODevice::ReadOnly | QIODevice::Text);
    QVERIFY(earlier.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(earlier.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             (QStringList{today, "deno 2.5.0 " + deno}));
    QStringList first_questions = read_lines(asked);
    first_questions.sort();
    QCOMPARE(first_questions, (QStringList{"deno --version", "yt-dlp --version"}));
    // Asked now, yt-dlp would name no version, and be told of no runtime.
    QVERIFY(QFile::remove(resources.file("version.txt")));

    QuarnDownloaderApp window;
    window.set_download_folder(resources.target_folder());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.set_url("fake://name/kept.mp4");
    QTest::mouseClick(child<QPushButton>(window, "download_button"), Qt::LeftButton);
    QTRY_COMPARE(status(window), QString("Download Completed."));
    QVERIFY(wait_for_workers());

    // The download runs alone were started: the version and the runtime
    // came from what was kept.
    const QStringList questions = read_lines(asked).mid(2);
    QCOMPARE(questions, (QStringList{"yt-dlp --js-runtimes", "yt-dlp --js-runtimes"}));
    QCOMPARE(read_lines(resources.file("query-args.txt")).mid(0, 2), (QStringList{"--js-runtimes", "deno:" + deno}));
}

void TestMainWindow::closing_window_mid_job_is_safe()
{
    WindowWithFakeTool fixture;
    fixture.start("fake://hang");
    QTRY_VERIFY(status(*fixture.window).startsWith("[download]   5.0%"));
    const QStringList pids = read_lines(fixture.resources.file("pids.txt"));
    QCOMPARE(pids.size(), 2);
    fixture.window.reset(); // the worker goes on with nobody to report to
    QTest::qWait(50);
#if defined(Q_OS_WIN)
    for (const QString& pid : pids) {
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid.toULong()))) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
#else
    ::kill(-pids[0].toInt(), SIGTERM);
#endif
    QVERIFY(wait_for_workers());
}

void TestMainWindow::initTestCase()
{
#if defined(Q_OS_WIN)
    // The program's own tools folder is in the user's local application
    // data on Windows, which no environment variable moves: Qt's test mode
    // puts it in a folder of its own for tests instead of the user's.
    QStandardPaths::setTestModeEnabled(true);
    QDir(own_tools_folder()).removeRecursively();
    // Drawn offscreen under Wine, Qt reads the fonts of a folder, where
    // Liberation Sans stands for Arial, as fontconfig has it on Linux; on
    // Windows itself Arial is there, and this is never used.
    QFont::insertSubstitution("Arial", "Liberation Sans");
#endif
}

void TestMainWindow::cleanupTestCase()
{
#if defined(QUARN_RELEASE_FIXTURE)
    newer_release.reset();
#endif
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
