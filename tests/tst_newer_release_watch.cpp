// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/newer_release_watch.h"

#include "job/job_outcome.h"
#include "update/release_source.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

class TestNewerReleaseWatch : public QObject {
    Q_OBJECT

private slots:
    void asks_after_a_failure_a_newer_ytdlp_may_mend_data();
    void asks_after_a_failure_a_newer_ytdlp_may_mend();
    void asks_once_an_interval_data();
    void asks_once_an_interval();
    void tag_learned_is_told_again_data();
    void tag_learned_is_told_again();
    void asking_ends_with_stop_or_the_watch_data();
    void asking_ends_with_stop_or_the_watch();
};

namespace {

// Stands in for the network: notes each question, and answers it when the
// test says, as long as the watch still holds it.
class Questions {
public:
    NewerReleaseWatch::Ask ask()
    {
        return [this](const ReleaseSource& source, std::function<void(const QString&)> answer) {
            auto held = std::make_unique<QObject>();
            asked.append({source.base, std::move(answer), held.get()});
            return held;
        };
    }

    qsizetype count() const { return asked.size(); }
    QUrl asked_of(qsizetype question) const { return asked.at(question).base; }
    bool held(qsizetype question) const { return !asked.at(question).held.isNull(); }

    void answer(qsizetype question, const QString& tag) const
    {
        const Question& asked_question = asked.at(question);
        if (!asked_question.held.isNull())
            asked_question.answer(tag);
    }

private:
    struct Question {
        QUrl base;
        std::function<void(const QString&)> answer;
        QPointer<QObject> held;
    };
    QList<Question> asked;
};

ReleaseSource source()
{
    ReleaseSource source;
    source.base = QUrl(QStringLiteral("https://127.0.0.1:4443"));
    return source;
}

JobOutcome download_failed()
{
    return JobOutcome::failed(FailureKind::DownloadFailed, QStringLiteral("ERROR: HTTP Error 403: Forbidden"));
}

QStringList told(const QSignalSpy& spy)
{
    QStringList tags;
    for (const QList<QVariant>& arguments : spy)
        tags << arguments.at(0).toString();
    return tags;
}

} // namespace

void TestNewerReleaseWatch::asks_after_a_failure_a_newer_ytdlp_may_mend_data()
{
    QTest::addColumn<JobOutcome>("outcome");
    QTest::addColumn<bool>("asks");
    QTest::newRow("the download failed") << download_failed() << true;
    QTest::newRow("the query failed")
        << JobOutcome::failed(FailureKind::QueryFailed, QStringLiteral("ERROR: Unsupported URL")) << true;
    QTest::newRow("no file name") << JobOutcome::failed(FailureKind::NoFileName) << true;
    QTest::newRow("something unexpected")
        << JobOutcome::failed(FailureKind::Unexpected, QStringLiteral("bad_alloc")) << true;
    QTest::newRow("completed") << JobOutcome{.state = JobState::Completed} << false;
    QTest::newRow("canceled") << JobOutcome{.state = JobState::Canceled} << false;
    QTest::newRow("yt-dlp missing") << JobOutcome::failed(FailureKind::ToolMissing) << false;
    QTest::newRow("yt-dlp not started")
        << JobOutcome::failed(FailureKind::ToolNotStarted, QStringLiteral("Permission denied")) << false;
    QTest::newRow("cookies unreadable")
        << JobOutcome::failed(FailureKind::CookiesUnreadable, QStringLiteral("No such file")) << false;
    QTest::newRow("an address refused as none")
        << JobOutcome::failed(FailureKind::QueryFailed,
                              QStringLiteral("ERROR: 'watch' is not a valid URL. Set --default-search "
                                             "\"ytsearch\" (or run  yt-dlp \"ytsearch:watch\" ) to search YouTube"))
        << false;
}

// A newer yt-dlp is asked for after a failure it may mend, of the source
// given; never after a success, a cancel, or a failure no yt-dlp changes.
void TestNewerReleaseWatch::asks_after_a_failure_a_newer_ytdlp_may_mend()
{
    QFETCH(JobOutcome, outcome);
    QFETCH(bool, asks);
    Questions questions;
    NewerReleaseWatch watch(questions.ask(), 1h);
    QSignalSpy told_spy(&watch, &NewerReleaseWatch::newest_release);

    watch.job_ended(outcome, source());
    QCOMPARE(questions.count(), asks ? 1 : 0);
    if (asks)
        QCOMPARE(questions.asked_of(0), source().base);
    QCOMPARE(told_spy.count(), 0);

    // A failure that does not ask leaves the next one free to.
    watch.job_ended(download_failed(), source());
    QCOMPARE(questions.count(), 1);
}

void TestNewerReleaseWatch::asks_once_an_interval_data()
{
    QTest::addColumn<int>("interval_ms");
    QTest::addColumn<int>("between_ms");
    QTest::addColumn<qsizetype>("questions");
    QTest::newRow("two failures in the hour") << 3600 * 1000 << 0 << qsizetype(1);
    QTest::newRow("the second after the interval") << 30 << 80 << qsizetype(2);
}

// However many downloads fail, the newest release is asked once an
// interval (an hour in the program).
void TestNewerReleaseWatch::asks_once_an_interval()
{
    QFETCH(int, interval_ms);
    QFETCH(int, between_ms);
    QFETCH(qsizetype, questions);
    Questions asked;
    NewerReleaseWatch watch(asked.ask(), std::chrono::milliseconds(interval_ms));

    watch.job_ended(download_failed(), source());
    asked.answer(0, QString());
    if (between_ms > 0)
        QTest::qWait(between_ms);
    watch.job_ended(download_failed(), source());
    watch.job_ended(download_failed(), source());
    QCOMPARE(asked.count(), questions);
}

void TestNewerReleaseWatch::tag_learned_is_told_again_data()
{
    QTest::addColumn<QString>("answer");
    // Whether the answer comes before the next failure, or after it.
    QTest::addColumn<bool>("answered_first");
    QTest::addColumn<JobOutcome>("next");
    QTest::addColumn<QStringList>("told");
    const QString tag = QStringLiteral("2026.12.10");
    QTest::newRow("learned, told again on the next failure")
        << tag << true << download_failed() << QStringList{tag, tag};
    QTest::newRow("learned, then a failure it cannot mend")
        << tag << true << JobOutcome::failed(FailureKind::ToolMissing) << QStringList{tag};
    QTest::newRow("learned, then a success") << tag << true << JobOutcome{} << QStringList{tag};
    QTest::newRow("nothing learned") << QString() << true << download_failed() << QStringList{};
    QTest::newRow("answered after the next failure") << tag << false << download_failed() << QStringList{tag};
}

// The tag is told when it is learned and after every failure in the hour
// it holds, without asking again; an answer that names none tells nothing.
void TestNewerReleaseWatch::tag_learned_is_told_again()
{
    QFETCH(QString, answer);
    QFETCH(bool, answered_first);
    QFETCH(JobOutcome, next);
    QFETCH(QStringList, told);
    Questions questions;
    NewerReleaseWatch watch(questions.ask(), 1h);
    QSignalSpy told_spy(&watch, &NewerReleaseWatch::newest_release);

    watch.job_ended(download_failed(), source());
    if (answered_first)
        questions.answer(0, answer);
    watch.job_ended(next, source());
    if (!answered_first)
        questions.answer(0, answer);
    QCOMPARE(::told(told_spy), told);
    QCOMPARE(questions.count(), 1);
}

void TestNewerReleaseWatch::asking_ends_with_stop_or_the_watch_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("stopped") << false;
    QTest::newRow("the watch destroyed") << true;
}

// A question still asked is ended at once by stop() (an update of yt-dlp is
// about to ask the network itself) or with the watch; stopping does not
// make the next failure in the hour ask again.
void TestNewerReleaseWatch::asking_ends_with_stop_or_the_watch()
{
    QFETCH(bool, destroyed);
    Questions questions;
    auto watch = std::make_unique<NewerReleaseWatch>(questions.ask(), 1h);
    QSignalSpy told_spy(watch.get(), &NewerReleaseWatch::newest_release);

    watch->job_ended(download_failed(), source());
    QVERIFY(questions.held(0));
    if (destroyed) {
        watch.reset();
        QVERIFY(!questions.held(0));
        return;
    }
    watch->stop();
    QVERIFY(!questions.held(0));
    questions.answer(0, QStringLiteral("2026.12.10"));
    watch->job_ended(download_failed(), source());
    QCOMPARE(questions.count(), 1);
    QCOMPARE(told_spy.count(), 0);
}

QTEST_GUILESS_MAIN(TestNewerReleaseWatch)
#include "tst_newer_release_watch.moc"
