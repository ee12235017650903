// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of workers that are never joined (job/detached_workers.h):
// counts by kind, waiting with a time limit, and what the program waits for
// when it leaves.

#include "job/detached_workers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

WorkerKind left_running{AtExit::Leave};
WorkerKind waited_for{AtExit::Wait};

// Holds the workers that wait on it until it opens.
class Gate {
public:
    void open()
    {
        {
            const std::lock_guard guard(lock);
            is_open = true;
        }
        opened.notify_all();
    }
    void pass()
    {
        std::unique_lock guard(lock);
        opened.wait(guard, [this] { return is_open; });
    }

private:
    std::mutex lock;
    std::condition_variable opened;
    bool is_open = false;
};

// A worker of `kind` that ends once `gate` opens, or after `ms` when that
// is not negative.
void start_worker(WorkerKind& kind, const std::shared_ptr<Gate>& gate, int ms = -1)
{
    DetachedWorkers::start(kind, [gate, ms] {
        if (ms >= 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        else
            gate->pass();
    });
}

} // namespace

class TestDetachedWorkers : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void counts_each_kind_apart();
    void wait_gives_up_after_its_time();
    void before_exit_only_the_waited_for_are_waited_for_data();
    void before_exit_only_the_waited_for_are_waited_for();
    void a_worker_lets_go_of_what_it_held_before_it_counts_out();
    void a_worker_runs_on_a_thread_of_its_own_that_deletes_itself();

private:
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

void TestDetachedWorkers::cleanup()
{
    // No worker outlives its test.
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(DetachedWorkers::running(), 0, 10000);
    gate = std::make_shared<Gate>();
}

void TestDetachedWorkers::counts_each_kind_apart()
{
    QCOMPARE(DetachedWorkers::running(), 0);
    start_worker(left_running, gate);
    start_worker(left_running, gate);
    start_worker(waited_for, gate);
    QCOMPARE(DetachedWorkers::running(left_running), 2);
    QCOMPARE(DetachedWorkers::running(waited_for), 1);
    QCOMPARE(DetachedWorkers::running(), 3);

    gate->open();
    QVERIFY(DetachedWorkers::wait(left_running, 10000));
    QCOMPARE(DetachedWorkers::running(left_running), 0);
    QVERIFY(DetachedWorkers::wait(waited_for, 10000));
    QCOMPARE(DetachedWorkers::running(waited_for), 0);
    QCOMPARE(DetachedWorkers::running(), 0);
}

void TestDetachedWorkers::wait_gives_up_after_its_time()
{
    start_worker(waited_for, gate);
    // Waiting for another kind does not wait for this one.
    QVERIFY(DetachedWorkers::wait(left_running, 10000));

    QElapsedTimer waited;
    waited.start();
    QVERIFY(!DetachedWorkers::wait(waited_for, 200));
    QVERIFY2(waited.elapsed() >= 190, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(DetachedWorkers::running(waited_for), 1);

    gate->open();
    QVERIFY(DetachedWorkers::wait(waited_for, 10000));
}

void TestDetachedWorkers::before_exit_only_the_waited_for_are_waited_for_data()
{
    QTest::addColumn<int>("waited_for_ms"); // a waited-for worker ends after this; -1: none; -2: never
    QTest::addColumn<bool>("one_left_running"); // a worker that is not waited for never ends
    QTest::addColumn<int>("timeout_ms");
    QTest::addColumn<bool>("all_ended");

    QTest::newRow("none") << -1 << false << 5000 << true;
    QTest::newRow("a waited-for one ends in time") << 300 << false << 5000 << true;
    QTest::newRow("one left running, not waited for") << -1 << true << 5000 << false;
    QTest::newRow("a waited-for one ends, one left running") << 300 << true << 5000 << false;
    QTest::newRow("a waited-for one outlasts the time") << -2 << false << 200 << false;
}

// The waited-for workers are waited for up to the time given, and no
// longer; the others never: with one of them still running the answer comes
// as soon as the waited-for have ended.
void TestDetachedWorkers::before_exit_only_the_waited_for_are_waited_for()
{
    QFETCH(int, waited_for_ms);
    QFETCH(bool, one_left_running);
    QFETCH(int, timeout_ms);
    QFETCH(bool, all_ended);
    if (one_left_running)
        start_worker(left_running, gate);
    if (waited_for_ms != -1)
        start_worker(waited_for, gate, waited_for_ms >= 0 ? waited_for_ms : -1);

    QElapsedTimer waited;
    waited.start();
    QCOMPARE(DetachedWorkers::wait_before_exit(timeout_ms), all_ended);
    const qint64 elapsed = waited.elapsed();
    if (waited_for_ms >= 0) {
        QCOMPARE(DetachedWorkers::running(waited_for), 0);
        QVERIFY2(elapsed >= waited_for_ms - 10, qPrintable(QString::number(elapsed)));
    }
    if (waited_for_ms == -2) {
        QCOMPARE(DetachedWorkers::running(waited_for), 1);
        QVERIFY2(elapsed >= timeout_ms - 10, qPrintable(QString::number(elapsed)));
    } else {
        // Never the whole time for the one left running.
        QVERIFY2(elapsed < timeout_ms / 2, qPrintable(QString::number(elapsed)));
    }
    QCOMPARE(DetachedWorkers::running(left_running), one_left_running ? 1 : 0);
}

// Once its count is down, nothing of the worker is left for anyone to
// release: what its function held went on its own thread.
void TestDetachedWorkers::a_worker_lets_go_of_what_it_held_before_it_counts_out()
{
    const auto held = std::make_shared<int>(0);
    DetachedWorkers::start(waited_for, [held, gate = gate] { gate->pass(); });
    QCOMPARE(held.use_count(), 2);
    gate->open();
    QVERIFY(DetachedWorkers::wait(waited_for, 10000));
    QCOMPARE(held.use_count(), 1);
}

void TestDetachedWorkers::a_worker_runs_on_a_thread_of_its_own_that_deletes_itself()
{
    struct Seen {
        std::mutex lock;
        QThread* thread = nullptr;
        QPointer<QThread> alive;
    };
    const auto seen = std::make_shared<Seen>();
    DetachedWorkers::start(left_running, [seen] {
        const std::lock_guard guard(seen->lock);
        seen->thread = QThread::currentThread();
        seen->alive = QThread::currentThread();
    });
    QVERIFY(DetachedWorkers::wait(left_running, 10000));
    const std::lock_guard guard(seen->lock);
    QVERIFY(seen->thread != nullptr);
    QVERIFY(seen->thread != QThread::currentThread());
    QTRY_VERIFY(seen->alive.isNull());
}

QTEST_GUILESS_MAIN(TestDetachedWorkers)
#include "tst_detached_workers.moc"
