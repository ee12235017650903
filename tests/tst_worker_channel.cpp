// SPDX-License-Identifier: GPL-3.0-or-later
// The way back from a worker thread to its owner (job/worker_channel.h):
// order, wake-ups, room, closing, and an owner that goes mid-run.

#include "job/worker_channel.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Channel = WorkerChannel<int>;

// An owner that takes what its wake-up finds: everything, or one update
// only; it closes its channel when it goes, as every owner must.
class Owner : public QObject {
public:
    explicit Owner(std::size_t room = Channel::default_room)
        : channel(std::make_shared<Channel>(this, [this] { woken(); }, room))
    {
    }
    ~Owner() override { channel->close(); }

    std::shared_ptr<Channel> channel;
    std::vector<int> taken;
    int wake_ups = 0;
    bool take_all = true;

private:
    void woken()
    {
        ++wake_ups;
        do {
            const std::optional<int> update = channel->take();
            if (!update)
                return;
            taken.push_back(*update);
        } while (take_all);
    }
};

std::vector<int> count_up(int count)
{
    std::vector<int> numbers;
    for (int number = 0; number < count; ++number)
        numbers.push_back(number);
    return numbers;
}

// Everything the channel holds now, oldest first.
std::vector<int> take_rest(Channel& channel)
{
    std::vector<int> rest;
    while (const std::optional<int> update = channel.take())
        rest.push_back(*update);
    return rest;
}

void run_posted_calls()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestWorkerChannel : public QObject {
    Q_OBJECT

private slots:
    void keeps_the_order_posted_data();
    void keeps_the_order_posted();
    void wakes_the_owner_once_until_it_has_taken_everything();
    void drops_what_comes_after_close();
    void a_worker_waits_for_room_data();
    void a_worker_waits_for_room();
    void an_owner_may_go_mid_run();
};

void TestWorkerChannel::keeps_the_order_posted_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("count");

    QTest::newRow("one update") << 16 << 1;
    QTest::newRow("an owner that keeps up") << int(Channel::default_room) << 2000;
    // The worker waits for room again and again; nothing is lost or swapped.
    QTest::newRow("a worker far ahead") << 3 << 2000;
}

// From a worker thread to the owner's, in order, however the worker and the
// owner's drains interleave.
void TestWorkerChannel::keeps_the_order_posted()
{
    QFETCH(int, room);
    QFETCH(int, count);
    Owner owner(static_cast<std::size_t>(room));
    std::future<void> worker = std::async(std::launch::async, [channel = owner.channel, count] {
        for (int number = 0; number < count; ++number)
            channel->post(number, 10000);
    });
    QTRY_COMPARE_WITH_TIMEOUT(int(owner.taken.size()), count, 30000);
    QCOMPARE(worker.wait_for(10s), std::future_status::ready);
    QCOMPARE(owner.taken, count_up(count));
    QVERIFY(owner.wake_ups >= 1);
    QVERIFY(owner.wake_ups <= count);
}

// The first post after the owner found the channel empty wakes it, and no
// other: an owner that left updates waiting is not woken again until it has
// taken them all.
void TestWorkerChannel::wakes_the_owner_once_until_it_has_taken_everything()
{
    Owner owner;
    Channel& channel = *owner.channel;
    run_posted_calls();
    QCOMPARE(owner.wake_ups, 0);

    channel.post(1);
    channel.post(2);
    channel.post(3);
    run_posted_calls();
    QCOMPARE(owner.wake_ups, 1);
    QCOMPARE(owner.taken, (std::vector<int>{1, 2, 3}));

    run_posted_calls();
    QCOMPARE(owner.wake_ups, 1);
    channel.post(4);
    channel.post(5);
    run_posted_calls();
    QCOMPARE(owner.wake_ups, 2);
    QCOMPARE(owner.taken, (std::vector<int>{1, 2, 3, 4, 5}));

    // Woken, it takes one and leaves one: a later post does not wake it.
    owner.take_all = false;
    channel.post(6);
    channel.post(7);
    run_posted_calls();
    QCOMPARE(owner.wake_ups, 3);
    channel.post(8);
    run_posted_calls();
    QCOMPARE(owner.wake_ups, 3);
    QCOMPARE(owner.taken, (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // Once it has found the channel empty, the next post wakes it again.
    QCOMPARE(take_rest(channel), (std::vector<int>{7, 8}));
    channel.post(9);
    run_posted_calls();
    QCOMPARE(owner.wake_ups, 4);
    QCOMPARE(owner.taken.back(), 9);
}

void TestWorkerChannel::drops_what_comes_after_close()
{
    Owner owner;
    Channel& channel = *owner.channel;
    // Waiting when it closes: dropped with it.
    channel.post(1);
    channel.close();
    run_posted_calls();
    QCOMPARE(owner.taken, std::vector<int>());
    QCOMPARE(take_rest(channel), std::vector<int>());

    // Posted after: neither kept nor a wake-up.
    const int wake_ups = owner.wake_ups;
    channel.post(2);
    channel.post(3);
    run_posted_calls();
    QCOMPARE(owner.wake_ups, wake_ups);
    QCOMPARE(owner.taken, std::vector<int>());
    QCOMPARE(take_rest(channel), std::vector<int>());
}

void TestWorkerChannel::a_worker_waits_for_room_data()
{
    QTest::addColumn<QString>("then");      // what ends the wait
    QTest::addColumn<int>("timeout_ms");    // the post's
    QTest::addColumn<bool>("kept");         // the waiting post ends up in the channel

    QTest::newRow("the owner takes one") << "take" << 60000 << true;
    QTest::newRow("the owner closes") << "close" << 60000 << false;
    // An owner that stalls only slows the worker down.
    QTest::newRow("the wait times out") << "nothing" << 400 << true;
}

// With `room` updates waiting, a post waits, until the owner takes one,
// closes, or the post's time is up.
void TestWorkerChannel::a_worker_waits_for_room()
{
    QFETCH(QString, then);
    QFETCH(int, timeout_ms);
    QFETCH(bool, kept);
    constexpr std::size_t room = 2;
    Owner owner(room);
    Channel& channel = *owner.channel;
    channel.post(1);
    channel.post(2);
    std::future<void> worker =
        std::async(std::launch::async, [channel = owner.channel, timeout_ms] { channel->post(3, timeout_ms); });
    QCOMPARE(worker.wait_for(150ms), std::future_status::timeout);

    std::vector<int> taken;
    if (then == "take")
        taken.push_back(*channel.take());
    else if (then == "close")
        channel.close();
    QCOMPARE(worker.wait_for(10s), std::future_status::ready);
    for (const int update : take_rest(channel))
        taken.push_back(update);
    if (!kept)
        QCOMPARE(taken, std::vector<int>());
    else
        QCOMPARE(taken, (std::vector<int>{1, 2, 3}));
}

// The owner goes while a wake-up is queued for it and its worker waits for
// room: the worker goes on at once (every post after the close returns
// without waiting) and the wake-up never reaches the gone owner.
void TestWorkerChannel::an_owner_may_go_mid_run()
{
    struct Watch {
        std::atomic<bool> owner_gone{false};
        std::atomic<int> late_wake_ups{0};
    };
    const auto watch = std::make_shared<Watch>();
    class GoingOwner : public QObject {
    public:
        explicit GoingOwner(std::shared_ptr<Watch> watch)
            : channel(std::make_shared<Channel>(
                  this,
                  [this, watch] {
                      if (watch->owner_gone.load()) {
                          ++watch->late_wake_ups;
                          return;
                      }
                      while (channel->take()) {
                      }
                  },
                  4))
            , watch(std::move(watch))
        {
        }
        ~GoingOwner() override
        {
            channel->close();
            watch->owner_gone.store(true);
        }
        std::shared_ptr<Channel> channel;
        std::shared_ptr<Watch> watch;
    };

    auto owner = std::make_unique<GoingOwner>(watch);
    constexpr int count = 1000000;
    std::atomic<int> posted{0};
    // A post that waited for room in vain takes its whole second: after the
    // close, the posts left would take days.
    std::future<void> worker = std::async(std::launch::async, [channel = owner->channel, &posted] {
        for (int number = 0; number < count; ++number) {
            channel->post(number, 1000);
            ++posted;
        }
    });
    QTRY_VERIFY(posted.load() > 100);
    // With no event handled, the worker fills the room, the first of those
    // updates having queued a wake-up, and waits.
    QThread::msleep(100);
    QVERIFY(posted.load() < count);
    owner.reset();
    QCOMPARE(worker.wait_for(30s), std::future_status::ready);
    QCOMPARE(posted.load(), count);
    QCoreApplication::processEvents();
    run_posted_calls();
    QCOMPARE(watch->late_wake_ups.load(), 0);
}

QTEST_GUILESS_MAIN(TestWorkerChannel)
#include "tst_worker_channel.moc"
