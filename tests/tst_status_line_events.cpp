// SPDX-License-Identifier: GPL-3.0-or-later
// The accessibility events of the status line and of the announcer, recorded
// where Qt passes them on: with its AT-SPI bridge running (see
// support/with_accessibility_bus.sh). What Orca makes of them is
// tst_orca's business.

#include "ui/announcer.h"
#include "ui/quarn_downloader_app.h"
#include "ui/status_line.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

class TestStatusLineEvents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void text_changes_send_name_changed_without_alert();
    void announce_sends_an_alert();
    void fitted_text_changes_the_description();
    void a_named_label_is_not_heard_changing();
    void announcer_shows_a_notification_named_by_the_text();
    void texts_of_one_turn_are_announced_once();
    void announcing_changes_nothing_on_screen_nor_the_focus();
    void the_window_raises_outcomes_not_progress();

private:
    QWidget window;
    StatusLine* line = nullptr;
    // The program's window keeps what its tools answered here, not in the user's cache.
    QTemporaryDir cache_home;
};

namespace {

struct Recorded {
    QAccessible::Event type;
    QObject* object;
};
std::vector<Recorded> recorded_events;

void record_event(QAccessibleEvent* event)
{
    recorded_events.push_back({event->type(), event->object()});
}

int count_events(QAccessible::Event type, QObject* object)
{
    return int(std::count_if(recorded_events.begin(), recorded_events.end(),
                             [&](const Recorded& r) { return r.type == type && r.object == object; }));
}

QString sixty_line_error()
{
    QStringList lines;
    for (int i = 1; i < 60; ++i)
        lines << QString("WARNING: [youtube] retry %1: HTTP Error 503: Service Unavailable while fetching "
                         "https://127.0.0.1/watch?v=abc&part=%1")
                     .arg(i);
    lines << "ERROR: [youtube] abc: Video unavailable";
    return lines.join('\n');
}

} // namespace

void TestStatusLineEvents::initTestCase()
{
    QVERIFY(cache_home.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_home.path()));
    line = new StatusLine(&window);
    line->set_height_limit(150);
    window.resize(760, 200);
    line->resize(760, 150);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "Qt's accessibility bridge did not start", 10000);
    QAccessible::installUpdateHandler(record_event);
}

void TestStatusLineEvents::init()
{
    line->set_full_text(QString());
    recorded_events.clear();
}

void TestStatusLineEvents::cleanupTestCase()
{
    QAccessible::installUpdateHandler(nullptr);
}

void TestStatusLineEvents::text_changes_send_name_changed_without_alert()
{
    line->set_full_text("Fetching video information...");
    QCOMPARE(count_events(QAccessible::NameChanged, line), 1);
    line->set_full_text("Fetching video information...");
    QCOMPARE(count_events(QAccessible::NameChanged, line), 1);
    for (int percent = 1; percent <= 20; ++percent)
        line->set_full_text(QString("[download]  %1.0% of 10.00MiB").arg(percent));
    QCOMPARE(count_events(QAccessible::NameChanged, line), 21);
    QCOMPARE(count_events(QAccessible::Alert, line), 0);
    QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name),
             QString("[download]  20.0% of 10.00MiB"));
}

void TestStatusLineEvents::announce_sends_an_alert()
{
    line->set_full_text("Download Completed.");
    QCOMPARE(count_events(QAccessible::Alert, line), 0);
    line->announce();
    QCOMPARE(count_events(QAccessible::Alert, line), 1);
    QCOMPARE(count_events(QAccessible::NameChanged, line), 1);
}

void TestStatusLineEvents::fitted_text_changes_the_description()
{
    line->set_full_text(sixty_line_error());
    QVERIFY(line->is_fitted());
    QCOMPARE(count_events(QAccessible::DescriptionChanged, line), 1);
    QCOMPARE(count_events(QAccessible::NameChanged, line), 1);
    QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Description), sixty_line_error());

    line->set_full_text("Download Failed.");
    QCOMPARE(count_events(QAccessible::DescriptionChanged, line), 2);
    QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Description), QString());
}

void TestStatusLineEvents::a_named_label_is_not_heard_changing()
{
    // Why the status line carries no accessible name: a name hides the text
    // from a screen reader, and QLabel then reports no change of it at all.
    QLabel named(&window);
    named.setAccessibleName("Status");
    recorded_events.clear();
    named.setText("Download Failed.");
    QCOMPARE(count_events(QAccessible::NameChanged, &named), 0);
    QCOMPARE(QAccessible::queryAccessibleInterface(&named)->text(QAccessible::Name), QString("Status"));
}

void TestStatusLineEvents::announcer_shows_a_notification_named_by_the_text()
{
    Announcer announcer(line, &window);
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(&announcer);
    QCOMPARE(notification->role(), QAccessible::Notification);
    QVERIFY(notification->state().invisible);
    QCOMPARE(notification->parent(), QAccessible::queryAccessibleInterface(&window));

    announcer.announce("Download Completed.");
    QTRY_COMPARE(count_events(QAccessible::ObjectShow, &announcer), 1);
    QCOMPARE(notification->text(QAccessible::Name), QString("Download Completed."));
    QVERIFY(!notification->state().invisible);
    QVERIFY(!notification->state().focusable);

    // The same outcome twice is heard twice.
    announcer.announce("Download Completed.");
    QTRY_COMPARE(count_events(QAccessible::ObjectShow, &announcer), 2);
    QCOMPARE(count_events(QAccessible::ObjectHide, &announcer), 1);
    // The status line itself raises nothing; it only shows.
    QCOMPARE(count_events(QAccessible::Alert, line), 0);
}

void TestStatusLineEvents::texts_of_one_turn_are_announced_once()
{
    Announcer announcer(line, &window);
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(&announcer);
    announcer.announce("Download Failed.");
    announcer.announce("Download Failed.\nERROR: unable to write data");
    QCOMPARE(count_events(QAccessible::ObjectShow, &announcer), 0);
    QTRY_COMPARE(count_events(QAccessible::ObjectShow, &announcer), 1);
    QCoreApplication::processEvents();
    QCOMPARE(count_events(QAccessible::ObjectShow, &announcer), 1);
    QCOMPARE(notification->text(QAccessible::Name), QString("Download Failed.\nERROR: unable to write data"));

    // A hint that comes later is heard with all that came before it.
    const QString with_hint("Download Failed.\nERROR: unable to write data\nyt-dlp 2023.03.04 is more than 90 "
                            "days old. Sites change often: update yt-dlp, then try again.");
    announcer.announce(with_hint);
    QTRY_COMPARE(count_events(QAccessible::ObjectShow, &announcer), 2);
    QCOMPARE(notification->text(QAccessible::Name), with_hint);
}

void TestStatusLineEvents::announcing_changes_nothing_on_screen_nor_the_focus()
{
    QuarnDownloaderApp app;
    app.show();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto* announcer = app.findChild<Announcer*>("announcer");
    QVERIFY(announcer);
    QVERIFY(!announcer->isVisible());
    QWidget* focused = QApplication::focusWidget();
    QCOMPARE(focused, app.findChild<QLineEdit*>("url_entry"));
    app.set_status("Download Completed.");
    QCoreApplication::processEvents();
    // From the X server, as a person would see it.
    const auto screenshot = [&] { return app.screen()->grabWindow(app.winId()).toImage(); };
    const QImage before = screenshot();

    announcer->announce("Download Completed.");
    QTRY_VERIFY(announcer->isVisible());
    QCOMPARE(count_events(QAccessible::ObjectShow, announcer), 1);
    // Whatever the showing made Qt paint is on the screen by now.
    QCoreApplication::processEvents();
    QCOMPARE(screenshot(), before);
    QCOMPARE(QApplication::focusWidget(), focused);
}

void TestStatusLineEvents::the_window_raises_outcomes_not_progress()
{
    QuarnDownloaderApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    auto* status = app.findChild<QLabel*>("status_label");
    auto* percentage = app.findChild<QLabel*>("progress_percentage");
    auto* announcer = app.findChild<Announcer*>("announcer");
    QVERIFY(announcer);
    const auto announced = [&] { return QAccessible::queryAccessibleInterface(announcer)->text(QAccessible::Name); };
    recorded_events.clear();

    app.set_ui_state("downloading");
    app.set_status("[download]  42.7% of 10.00MiB");
    app.update_progress(42.7);
    QCOMPARE(count_events(QAccessible::NameChanged, status), 2);
    QTRY_COMPARE(count_events(QAccessible::NameChanged, percentage), 1);
    app.update_progress(43.0);
    // The display follows within a tenth of a second.
    QTRY_COMPARE(count_events(QAccessible::NameChanged, percentage), 2);
    QCOMPARE(QAccessible::queryAccessibleInterface(percentage)->text(QAccessible::Name), QString("43%"));
    QCoreApplication::processEvents();
    QCOMPARE(count_events(QAccessible::ObjectShow, announcer), 0);

    app.set_ui_state("failed");
    app.set_status("Download Failed.\nERROR: unable to write data", "red");
    QTRY_COMPARE(count_events(QAccessible::ObjectShow, announcer), 1);
    QCOMPARE(announced(), QString("Download Failed.\nERROR: unable to write data"));
    // Read on its own, the status line says what it shows.
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
             QString("Download Failed.\nERROR: unable to write data"));
    int outcomes = 1;
    for (const char* outcome : {"completed", "canceled"}) {
        app.set_ui_state("downloading");
        app.set_ui_state(outcome);
        ++outcomes;
        QTRY_COMPARE(count_events(QAccessible::ObjectShow, announcer), outcomes);
        QCOMPARE(announced(), status->text());
    }
    QCOMPARE(announced(), QString("Download Canceled."));
    // Where AT-SPI speaks, the announcer does what the status line's Alert
    // did and no screen reader passed on.
    QCOMPARE(count_events(QAccessible::Alert, status), 0);
}

QTEST_MAIN(TestStatusLineEvents)
#include "tst_status_line_events.moc"
