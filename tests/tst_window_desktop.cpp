// SPDX-License-Identifier: GPL-3.0-or-later
// The window among other windows: a desktop notification when a job ends out
// of sight, and links dropped on it. Runs on a session bus of its own, with
// a stand-in notification service where a test starts one.

#include "support/notification_service_fixture.h"
#include "support/window_fixture.h"
#include "ui/link_drop.h"
#include "ui/quarn_downloader_app.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

// Runs a QuarnDownloaderApp window and checks what passes between it and the desktop: the calls a
// notification service records, and drag events sent to the URL field. Each test gets a fresh
// window that init() has made active; start() enters an address and clicks the download button,
// and look_elsewhere() moves the focus to a second widget so that a job ends out of sight. Tests
// with a service start it before the job, so that no call is missed. cleanup() waits for the
// workers before it destroys the window and its directory.
class TestWindowDesktop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void job_ending_out_of_sight_is_notified_data();
    void job_ending_out_of_sight_is_notified();
    void no_notification_while_the_window_is_active();
    void no_notification_for_a_cancel();
    void no_service_changes_nothing();
    void clicking_the_notification_brings_the_window_back();
    void closing_mid_download_is_notified_data();
    void closing_mid_download_is_notified();
    void dropped_link_becomes_the_url_data();
    void dropped_link_becomes_the_url();
    void drops_are_refused_while_busy();

private:
    void start(const QString& url);
    void look_elsewhere();
    // Delivers a drag over the window and its drop, as Qt would; returns
    // whether the window took the drag.
    bool drop(const QMimeData& data);

    // Members are destroyed in reverse order, so the directory outlives the window that downloads
    // into it, as in cleanup().
    std::unique_ptr<ResourceDirectory> resources;
    std::unique_ptr<QuarnDownloaderApp> window;
    // Null unless the test called look_elsewhere().
    std::unique_ptr<QWidget> elsewhere;
};

void TestWindowDesktop::init()
{
    resources = std::make_unique<ResourceDirectory>();
    window = std::make_unique<QuarnDownloaderApp>();
    window->set_download_folder(resources->target_folder());
    window->show();
    window->activateWindow();
    // Activation arrives through the event loop. Without this wait a quick job could end before
    // the window is active, and the test for an active window would check the wrong case.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestWindowDesktop::cleanup()
{
    // Workers may still be using the directory, so they have to end before it is given up.
    QVERIFY(wait_for_workers());
    elsewhere.reset();
    window.reset();
    resources.reset();
}

void TestWindowDesktop::start(const QString& url)
{
    window->set_url(url);
    // Doesn't wait for the job. While a job runs, a click on this same button cancels it, so tests
    // call start() only when idle.
    QTest::mouseClick(child<QPushButton>(*window, "download_button"), Qt::LeftButton);
}

void TestWindowDesktop::look_elsewhere()
{
    elsewhere = std::make_unique<QWidget>();
    elsewhere->show();
    elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere.get()));
    // The notification tests depend on this state, so it is checked and not just assumed from the
    // other widget being active.
    QVERIFY(!window->isActiveWindow());
}

void TestWindowDesktop::job_ending_out_of_sight_is_notified_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    // The body is the bare file name on success and the reason on failure; each row expects the
    // exact text.
    QTest::newRow("completed") << "fake://name/Clip.mp4" << "Download Completed." << "Clip.mp4";
    QTest::newRow("run failed with a reason")
        << "fake://error-lines/2" << "Download Failed." << "ERROR: failure number 2";
    QTest::newRow("query failed") << "fake://fail-query" << "Download Failed."
                                  << "Error getting filename: WARNING: something odd";
}

void TestWindowDesktop::job_ending_out_of_sight_is_notified()
{
    QFETCH(QString, url);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    FakeNotificationService service;
    QVERIFY(service.start());
    start(url);
    look_elsewhere();
    QTRY_COMPARE(service.notify_calls().size(), 1);
    const QJsonObject shown = service.notify_calls().first();
    QCOMPARE(shown["summary"].toString(), summary);
    QCOMPARE(shown["body"].toString(), body);
    QCOMPARE(shown["app_name"].toString(), QString("Quarn Downloader"));
    QVERIFY(wait_for_workers());
    // QTRY_COMPARE stopped at the first call. This pause gives a second one time to arrive, so the
    // count below proves there was exactly one.
    QTest::qWait(100);
    QCOMPARE(service.notify_calls().size(), 1);
}

void TestWindowDesktop::closing_mid_download_is_notified_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("notified");
    QTest::newRow("mid-download") << "downloading" << true;
    QTest::newRow("after the download completed") << "completed" << false;
    QTest::newRow("after a cancel") << "canceled" << false;
}

// Closing the window mid-download leaves the download to finish without
// the program; the desktop says so, and where the file goes, before the
// program is gone. A window with nothing running says nothing.
void TestWindowDesktop::closing_mid_download_is_notified()
{
    QFETCH(QString, when);
    QFETCH(bool, notified);
    FakeNotificationService service;
    QVERIFY(service.start());
    // The slow write ends only once "release" exists. Made beforehand, it lets this row complete;
    // the other rows stay mid-download until the file is made further down.
    if (when == "completed")
        resources->touch("release");
    start("fake://slow-write/Clip.mp4");
    if (when == "completed") {
        QTRY_COMPARE(status(*window), QString("Download Completed."));
    } else {
        // A "[download]" status shows that the transfer itself has begun, so the close or cancel
        // below doesn't hit an earlier stage.
        QTRY_VERIFY(status(*window).startsWith("[download]"));
        if (when == "canceled") {
            QTest::mouseClick(child<QPushButton>(*window, "download_button"), Qt::LeftButton);
            QTRY_COMPARE(status(*window), QString("Download Canceled."));
        }
    }
    window->close();
    if (notified) {
        QTRY_COMPARE(service.notify_calls().size(), 1);
        const QJsonObject shown = service.notify_calls().first();
        QCOMPARE(shown["summary"].toString(), QString("The download goes on"));
        const QString file = QDir::toNativeSeparators(QDir(resources->target_folder()).filePath("Clip.mp4"));
        QCOMPARE(shown["body"].toString(),
                 QString("Quarn Downloader has closed, but the download goes on and is saved as %1.").arg(file));
    }
    // The program ends with its window; the download goes on alone.
    window.reset();
    // Released only after the window is destroyed, so in the mid-download row the file can be
    // finished only without it.
    resources->touch("release");
    QVERIFY(wait_for_workers());
    QTest::qWait(100);
    // Still one call in the mid-download row: the end of the download adds no second notification
    // to the one made on closing.
    QCOMPARE(service.notify_calls().size(), notified ? 1 : 0);
    // The file exists in the "downloading" and "completed" rows; only "canceled" leaves none.
    QCOMPARE(QFile::exists(QDir(resources->target_folder()).filePath("Clip.mp4")), when != "canceled");
}

void TestWindowDesktop::no_notification_while_the_window_is_active()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    start("fake://name/Clip.mp4");
    QTRY_COMPARE(status(*window), QString("Download Completed."));
    QVERIFY(wait_for_workers());
    // Polling for zero calls would pass at once, so the test waits a fixed time after the workers
    // end before it counts.
    QTest::qWait(200);
    QCOMPARE(service.notify_calls().size(), 0);
}

void TestWindowDesktop::no_notification_for_a_cancel()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    start("fake://hang");
    QTRY_VERIFY(status(*window).startsWith("[download]   5.0%"));
    // With the window inactive, as where other endings are notified, the silence can only come
    // from the cancel.
    look_elsewhere();
    QTest::mouseClick(child<QPushButton>(*window, "download_button"), Qt::LeftButton);
    QTRY_COMPARE(status(*window), QString("Download Canceled."));
    QVERIFY(wait_for_workers());
    QTest::qWait(200);
    QCOMPARE(service.notify_calls().size(), 0);
}

void TestWindowDesktop::no_service_changes_nothing()
{
    start("fake://name/Clip.mp4");
    look_elsewhere();
    QTRY_COMPARE(status(*window), QString("Download Completed."));
    QVERIFY(wait_for_workers());
    // Leaves time for a failed attempt to notify to show up; it must alter neither the status text
    // nor its colour.
    QTest::qWait(200);
    QCOMPARE(status(*window), QString("Download Completed."));
    QCOMPARE(status_color(*window), QColor("#00a000"));
}

void TestWindowDesktop::clicking_the_notification_brings_the_window_back()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    start("fake://name/Clip.mp4");
    look_elsewhere();
    // The click crosses the bus twice and another process before the window
    // is asked to come forward: under a sanitizer on a loaded machine that
    // takes longer than QTRY's usual five seconds.
    constexpr int across_the_bus_ms = 30000;
    QTRY_COMPARE_WITH_TIMEOUT(service.notify_calls().size(), 1, across_the_bus_ms);
    // The action names its notification by the id recorded with the call.
    QVERIFY(service.invoke_action(service.notify_calls().first()["id"].toInt()));
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), across_the_bus_ms);
}

void TestWindowDesktop::dropped_link_becomes_the_url_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("one link") << QList<QUrl>{QUrl("https://example.test/watch?v=1")} << ""
                              << "https://example.test/watch?v=1";
    QTest::newRow("first of several")
        << QList<QUrl>{QUrl("https://example.test/a"), QUrl("https://example.test/b")} << ""
        << "https://example.test/a";
    QTest::newRow("plain text, trimmed") << QList<QUrl>() << "  https://example.test/c \n" << "https://example.test/c";
    QTest::newRow("plain text, first of several")
        << QList<QUrl>() << "https://example.test/d\nhttps://example.test/e" << "https://example.test/d";
}

void TestWindowDesktop::dropped_link_becomes_the_url()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QString, url);
    // Earlier text shows that a drop replaces the field's content and isn't inserted into it.
    window->set_url("typed before");
    QMimeData data;
    // Only the format a row fills in is set, so the text rows carry no URL list to fall back on.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    // Checks the choice of link apart from the delivery, so a failure tells which of the two
    // broke.
    QCOMPARE(first_dropped_link(data), url);
    QVERIFY(drop(data));
    QCOMPARE(window->url(), url);
    QCOMPARE(child<QLineEdit>(*window, "url_entry")->text(), url);
}

void TestWindowDesktop::drops_are_refused_while_busy()
{
    QMimeData data;
    data.setText("https://example.test/new");
    QMimeData nothing;
    // Data without a link is refused even when idle.
    QVERIFY(!drop(nothing));

    start("fake://hang");
    QTRY_VERIFY(status(*window).startsWith("[download]   5.0%"));
    // The same data is refused here and taken after the cancel, so the running job alone makes the
    // difference.
    QVERIFY(!drop(data));
    QCOMPARE(window->url(), QString("fake://hang"));
    QTest::mouseClick(child<QPushButton>(*window, "download_button"), Qt::LeftButton);
    // The drop has to wait for this status; the click alone doesn't show that the job has ended.
    QTRY_COMPARE(status(*window), QString("Download Canceled."));
    QVERIFY(drop(data));
    QCOMPARE(window->url(), QString("https://example.test/new"));
}

bool TestWindowDesktop::drop(const QMimeData& data)
{
    // Over the URL field, which hands it on: the window takes it, in place of
    // the field's whole text.
    QWidget* target = child<QLineEdit>(*window, "url_entry");
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent synchronously: the event only points to the caller's data, which has to live until the
    // handler returns.
    QCoreApplication::sendEvent(target, &enter);
    // A refused drag gets no drop event, so the field stays untouched.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

QTEST_MAIN(TestWindowDesktop)
#include "tst_window_desktop.moc"
