// What the user reads when a job ends: every outcome's status text, colour,
// notification lines and button, from the facts the job reported.

#include "ui/outcome_view.h"

#include <QTest>

Q_DECLARE_METATYPE(OutcomeOffer)

class TestOutcomeView : public QObject {
    Q_OBJECT

private slots:
    void words_of_each_outcome_data();
    void words_of_each_outcome();
};

namespace {

const QString stale_line =
    "yt-dlp 2023.03.04 is more than 90 days old. Sites change often: update yt-dlp, then try again.";

JobOutcome failure(FailureKind kind, const QString& reason, const QString& stale = QString())
{
    JobOutcome outcome = JobOutcome::failed(kind, reason);
    outcome.stale_tool_version = stale;
    outcome.output_path = "/home/u/Videos/Talk (1).mp4";
    return outcome;
}

} // namespace

void TestOutcomeView::words_of_each_outcome_data()
{
    QTest::addColumn<JobOutcome>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<OutcomeOffer>("offer");

    const QColor red("red");
    const QString failed = "Download Failed.";
    QTest::newRow("completed") << JobOutcome{.state = JobState::Completed, .output_path = "/v/Talk (1).mp4"}
                               << "Download Completed." << QColor("#00a000") << "Download Completed."
                               << "Talk (1).mp4" << OutcomeOffer::OpenFolder;
    QTest::newRow("canceled") << JobOutcome{.state = JobState::Canceled} << "Download Canceled." << QColor("blue")
                              << "Download Canceled." << "" << OutcomeOffer::None;
    QTest::newRow("run failed, no reason") << failure(FailureKind::DownloadFailed, "") << failed << red << failed
                                           << "Talk (1).mp4" << OutcomeOffer::None;
    QTest::newRow("run failed with its error")
        << failure(FailureKind::DownloadFailed, "ERROR: unable to write data") << "Download Failed.\nERROR: unable to write data"
        << red << failed << "ERROR: unable to write data" << OutcomeOffer::None;
    QTest::newRow("run failed, stale tool")
        << failure(FailureKind::DownloadFailed, "ERROR: 403", "2023.03.04") << "Download Failed.\nERROR: 403\n" + stale_line
        << red << failed << "ERROR: 403" << OutcomeOffer::None;
    QTest::newRow("query failed, two lines")
        << failure(FailureKind::QueryFailed, "WARNING: odd\nERROR: refused", "2023.03.04")
        << "Error getting filename: WARNING: odd\nERROR: refused\n" + stale_line << red << failed
        << "Error getting filename: WARNING: odd" << OutcomeOffer::None;
    QTest::newRow("no file name") << failure(FailureKind::NoFileName, "")
                                  << "An error occurred: yt-dlp gave no file name" << red << failed
                                  << "An error occurred: yt-dlp gave no file name" << OutcomeOffer::None;
    QTest::newRow("not started") << failure(FailureKind::ToolNotStarted, "Permission denied")
                                 << "An error occurred: Permission denied" << red << failed
                                 << "An error occurred: Permission denied" << OutcomeOffer::None;
    QTest::newRow("unexpected") << failure(FailureKind::Unexpected, "std::bad_alloc")
                                << "An error occurred: std::bad_alloc" << red << failed
                                << "An error occurred: std::bad_alloc" << OutcomeOffer::None;
    const QString missing = "Error: Required file not found. Make sure yt-dlp.exe, ffmpeg.exe, and ffprobe.exe are "
                            "in the same directory.";
    QTest::newRow("tool missing") << failure(FailureKind::ToolMissing, "") << missing << red << failed << missing
                                  << OutcomeOffer::None;
}

void TestOutcomeView::words_of_each_outcome()
{
    QFETCH(JobOutcome, outcome);
    QFETCH(QString, status);
    QFETCH(QColor, color);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    QFETCH(OutcomeOffer, offer);

    const OutcomeView view = outcome_view(outcome);
    QCOMPARE(view.status, status);
    QCOMPARE(view.color, color);
    QCOMPARE(view.title, title);
    QCOMPARE(view.detail, detail);
    QCOMPARE(view.offer, offer);
}

QTEST_APPLESS_MAIN(TestOutcomeView)
#include "tst_outcome_view.moc"
