// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/resource_path.h"
#include "app/startup.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

// Checks what happens before the main window matters: that the required tools are present, and
// that the theme is applied. The file checks build temporary folders, make one the working
// directory and call the startup functions, which look there. A missing file shows up both as a
// false result and as a recorded message box. The working directory belongs to the whole process,
// so it is put back after each test.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void missing_tool_is_reported_data();
    void missing_tool_is_reported();
    void tools_are_looked_for_in_the_working_directory();
    void theme_is_dark_with_green_accent();
};

namespace {

QString message_for(const QString& name)
{
    return "Required file not found: " + name + "\nPlease make sure all files are in the same folder as the executable.";
}

} // namespace

void TestStartup::cleanup()
{
    // Runs after each data row too; by then the row's QTemporaryDir is gone, so the next row must
    // not start inside it.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
}

void TestStartup::missing_tool_is_reported_data()
{
    // The rows rely on the order of this list: yt-dlp, ffmpeg, ffprobe. With only names[1]
    // present, both others are missing and names[0] is reported, as the first gap in that order.
    const QStringList names = required_files();
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("reported"); // empty: nothing missing
    QTest::newRow("all present") << names << QStringList() << "";
    QTest::newRow("yt-dlp and ffprobe missing") << QStringList{names[1]} << QStringList() << names[0];
    QTest::newRow("only ffprobe missing") << QStringList{names[0], names[1]} << QStringList() << names[2];
    QTest::newRow("only ffmpeg missing") << QStringList{names[0], names[2]} << QStringList() << names[1];
    QTest::newRow("nothing there") << QStringList() << QStringList() << names[0];
    // Presence is judged by name alone: a folder called names[1] fills the gap between the two
    // files, so nothing is reported.
    QTest::newRow("folder bearing a tool's name") << QStringList{names[0], names[2]} << QStringList{names[1]} << "";
}

void TestStartup::missing_tool_is_reported()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, reported);

    QTemporaryDir resources;
    for (const QString& name : files) {
        // An empty file is enough, as neither content nor execute permission is looked at.
        QFile file(resources.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    for (const QString& name : folders)
        QVERIFY(QDir(resources.path()).mkdir(name));
    QDir::setCurrent(resources.path());

    // Set before the check, because the box is answered while the check runs.
    MessageBox::set_next_answer(QMessageBox::Ok);
    const bool passed = check_required_files();

    QCOMPARE(passed, reported.isEmpty());
    if (reported.isEmpty()) {
        QVERIFY(!MessageBox::last_answered());
    } else {
        QVERIFY(MessageBox::last_answered());
        QCOMPARE(MessageBox::last_answered()->title, QString("Error"));
        QCOMPARE(MessageBox::last_answered()->text, message_for(reported));
    }
}

void TestStartup::tools_are_looked_for_in_the_working_directory()
{
    QTemporaryDir with_tools;
    QTemporaryDir elsewhere;
    for (const QString& name : required_files()) {
        QFile file(with_tools.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir::setCurrent(with_tools.path());
    // Passing here and failing after the next change of folder shows that the working directory is
    // read anew on each call.
    QVERIFY(!first_missing_file());

    QDir::setCurrent(elsewhere.path());
    MessageBox::set_next_answer(QMessageBox::Ok);
    QVERIFY(!check_required_files());
    QCOMPARE(MessageBox::last_answered()->text, message_for(required_files().first()));
}

void TestStartup::theme_is_dark_with_green_accent()
{
    apply_dark_green_theme(*qApp);
    QCOMPARE(QApplication::style()->name(), QString("fusion"));
    const QPalette palette = QApplication::palette();
    // Lightness runs from 0 to 255, so the gap between 80 and 180 keeps text readable on the
    // window.
    QVERIFY(palette.color(QPalette::Window).lightness() < 80);
    QVERIFY(palette.color(QPalette::WindowText).lightness() > 180);
    const QColor highlight = palette.color(QPalette::Highlight);
    QVERIFY(highlight.green() > highlight.red() && highlight.green() > highlight.blue());
    QVERIFY(palette.color(QPalette::Disabled, QPalette::Text) != palette.color(QPalette::Active, QPalette::Text));
}

// With Qt Widgets this creates a QApplication, which the message box, style and palette need.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
