// SPDX-License-Identifier: GPL-3.0-or-later
// One download job in a process of its own: another running copy of the
// program, as far as a download goes, for tests that need several at once.
//
//   job_runner URL QUALITY FOLDER TOOL_PATH
//
// Prints every line of every status text the job gives as they come, then
// the reason of a failure, if any, and last "state: NAME" for the state it
// ended in. Exits 0 once the job has completed, 1 when it ended otherwise, 2
// on a wrong call.

#include "job/download_job.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

void print_line(const QString& line)
{
    std::fputs(line.toLocal8Bit().append('\n').constData(), stdout);
    // Whoever reads us learns of each line as it happens.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        std::fputs("usage: job_runner URL QUALITY FOLDER TOOL_PATH\n", stderr);
        return 2;
    }
    DownloadJob job(JobInputs{arguments.at(1), arguments.at(2), arguments.at(3)}, arguments.at(4));
    int exit_code = 1;
    QObject::connect(&job, &DownloadJob::status_changed, &application, [](const QString& text) {
        for (const QString& line : text.split(u'\n'))
            print_line(line);
    });
    QObject::connect(&job, &DownloadJob::ended, &application, [&exit_code](const JobOutcome& outcome) {
        if (!outcome.reason.isEmpty())
            print_line(outcome.reason);
        print_line(QStringLiteral("state: ") + state_name(outcome.state));
        exit_code = outcome.state == JobState::Completed ? 0 : 1;
        QCoreApplication::quit();
    });
    job.start();
    application.exec();
    // The worker posts its last word just before it ends; let it end before
    // the process does.
    while (DownloadJob::running_workers() > 0)
        QThread::msleep(1);
    return exit_code;
}
