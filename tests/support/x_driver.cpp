// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/x_driver.h"

#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <utility>

ToolRun run_tool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments,
                 int timeout_ms)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning)
        loop.exec();

    ToolRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart)
        run.exit_code = process.exitCode();
    run.out = process.readAllStandardOutput();
    return run;
}

XDriver::XDriver(std::function<QProcessEnvironment()> environment)
    : environment(std::move(environment))
{
}

ToolRun XDriver::run(const QString& program, const QStringList& arguments, int timeout_ms) const
{
    return run_tool(environment(), program, arguments, timeout_ms);
}

QString XDriver::visible_window(const QString& title) const
{
    const ToolRun search = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", u'^' + title + u'$'});
    return QString::fromLatin1(search.out).section(u'\n', 0, 0).trimmed();
}

void XDriver::focus(const QString& window) const
{
    QVERIFY(run(QStringLiteral("xdotool"), {"windowfocus", "--sync", window}).exit_code == 0);
}

void XDriver::click(const QString& window, QPoint at) const
{
    // One xdotool, so that the X server takes the move before the click, as
    // it takes one client's requests in order. (Its --sync waits for the
    // pointer to leave where it was, 15 s in vain when a click is where the
    // last one was, as Cancel is where Download was.)
    QVERIFY(run(QStringLiteral("xdotool"), {"mousemove", "--window", window, QString::number(at.x()),
                                            QString::number(at.y()), "click", "1"})
                .exit_code
            == 0);
}

void XDriver::type(const QString& text) const
{
    // One key every 20 ms, a fast typist's pace.
    QVERIFY(run(QStringLiteral("xdotool"), {"type", "--delay", "20", text}).exit_code == 0);
}

void XDriver::press(const QString& keys) const
{
    QVERIFY(run(QStringLiteral("xdotool"), {"key", keys}).exit_code == 0);
}

QImage XDriver::screenshot(const QString& window) const
{
    const ToolRun shot = run(QStringLiteral("import"), {"-window", window, "png:-"});
    return QImage::fromData(shot.out, "PNG");
}
