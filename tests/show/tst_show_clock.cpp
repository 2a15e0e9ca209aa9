// The show's clocks: the manual one the tests move on, and the steady one the program runs on.

#include "ShowClock.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;
using tallivo::ManualShowClock;

// Drives alarms handed out by a clock and checks when, in what order and on which thread their
// callbacks run. With the manual clock, time moves only through advance() and advanceUntil(), so
// the expected wake-ups are exact numbers. The steady clock cannot be moved by a test, so its
// wake-ups are awaited through the event loop instead. An alarm is created for an owner object,
// then armed with setAt() at an absolute time in milliseconds on its clock. The tests keep the
// returned pointer for as long as they use the alarm.
class TestShowClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wakesInOrder_data();
    void wakesInOrder();
    void aWakeSetsTheNextWithinOneAdvance();
    void wakesOnTheOwnersThread();
    void neverWakesAGoneOwner();
    void steadyClockWakes();
};

void TestShowClock::wakesInOrder_data()
{
    // Three alarms, a, b and c; each action in turn: "a=30" sets a for 30 ms, "a-" cancels
    // it, "+50" moves the clock on 50 ms. The wake-ups, "a@30", with the clock as each saw it.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("woken");
    QTest::addColumn<qint64>("nextWake"); // still set at the end; -1: none

    QTest::newRow("earliest first, each at its time")
        << QStringList{u"b=40"_s, u"a=10"_s, u"c=25"_s, u"+100"_s}
        << QStringList{u"a@10"_s, u"c@25"_s, u"b@40"_s} << qint64(-1);
    // Ties go by the order of the setAt() calls, not by name or creation: the alarms are created
    // a, b, c, but c is set first and so wakes first.
    QTest::newRow("due together, in the order set")
        << QStringList{u"c=20"_s, u"a=20"_s, u"b=20"_s, u"+20"_s}
        << QStringList{u"c@20"_s, u"a@20"_s, u"b@20"_s} << qint64(-1);
    QTest::newRow("not yet due") << QStringList{u"a=50"_s, u"+49"_s} << QStringList{} << qint64(50);
    QTest::newRow("due at the end of an advance")
        << QStringList{u"a=50"_s, u"+49"_s, u"+1"_s} << QStringList{u"a@50"_s} << qint64(-1);
    QTest::newRow("set again, the later time only")
        << QStringList{u"a=10"_s, u"a=30"_s, u"+100"_s} << QStringList{u"a@30"_s} << qint64(-1);
    QTest::newRow("set again, sooner")
        << QStringList{u"a=30"_s, u"a=10"_s, u"+100"_s} << QStringList{u"a@10"_s} << qint64(-1);
    QTest::newRow("cancelled") << QStringList{u"a=10"_s, u"b=20"_s, u"a-"_s, u"+100"_s}
                               << QStringList{u"b@20"_s} << qint64(-1);
    QTest::newRow("woken once") << QStringList{u"a=10"_s, u"+100"_s, u"+100"_s}
                                << QStringList{u"a@10"_s} << qint64(-1);
    // The clock already reads 100 when a is set for 40, so the wake-up must see 100, not 40. The
    // advance by 0 moves no time but still delivers what is due.
    QTest::newRow("set for a time past, at once and never back in time")
        << QStringList{u"+100"_s, u"a=40"_s, u"+0"_s} << QStringList{u"a@100"_s} << qint64(-1);
}

void TestShowClock::wakesInOrder()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, woken);
    QFETCH(qint64, nextWake);

    ManualShowClock clock;
    QObject owner;
    QStringList seen;
    std::map<QString, std::unique_ptr<tallivo::ShowAlarm>> alarms;
    // The name is captured by value because the callback outlives the loop's list of names; the
    // clock and the list of wake-ups outlive the alarms, so references do for them.
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s})
        alarms[name] =
            clock.alarm(&owner, [&, name] { seen << u"%1@%2"_s.arg(name).arg(clock.nowMs()); });
    // Summed apart from the clock: an advance must cover its whole distance even when the last
    // wake-up inside it came earlier.
    qint64 moved = 0;
    for (const QString &action : std::as_const(actions)) {
        if (action.startsWith(u'+')) {
            clock.advance(action.mid(1).toLongLong());
            moved += action.mid(1).toLongLong();
            QCOMPARE(clock.nowMs(), moved);
        } else if (action.endsWith(u'-')) {
            alarms.at(action.left(1))->cancel();
        } else {
            alarms.at(action.left(1))->setAt(action.mid(2).toLongLong());
        }
    }
    QCOMPARE(seen, woken);
    QCOMPARE(clock.nextWakeMs().value_or(-1), nextWake);
}

// As the runner does at each step's end: the wake-up sets the next one, which falls within
// the same advance.
void TestShowClock::aWakeSetsTheNextWithinOneAdvance()
{
    ManualShowClock clock;
    QObject owner;
    QList<qint64> seen;
    std::unique_ptr<tallivo::ShowAlarm> alarm;
    // The callback reaches its own alarm through a reference to the pointer, which is still empty
    // while the lambda is built and filled by this assignment before anything can wake.
    alarm = clock.alarm(&owner, [&] {
        seen << clock.nowMs();
        alarm->setAt(clock.nowMs() + 60);
    });
    alarm->setAt(60);
    // Wakes at 60, 120 and 180; the last one sets 240, beyond this advance, so it stays pending.
    clock.advance(200);
    QCOMPARE(seen, (QList<qint64>{60, 120, 180}));
    QCOMPARE(clock.nextWakeMs(), std::optional<qint64>(240));

    seen.clear();
    // Goes on from 200: the second wake-up, at 300, satisfies the condition, and the clock stops
    // there instead of running on to 1200.
    QVERIFY(clock.advanceUntil([&] { return seen.size() == 2; }, 1000));
    QCOMPARE(seen, (QList<qint64>{240, 300}));
    QCOMPARE(clock.nowMs(), 300);
    // Never done: the whole time given goes by.
    QVERIFY(!clock.advanceUntil([] { return false; }, 100));
    QCOMPARE(clock.nowMs(), 400);
}

void TestShowClock::wakesOnTheOwnersThread()
{
    QThread thread;
    thread.start();
    // Without a parent, since Qt does not move an object that has one to another thread.
    auto *owner = new QObject;
    owner->moveToThread(&thread);
    ManualShowClock clock;
    QThread *wokenOn = nullptr;
    auto alarm = clock.alarm(owner, [&] { wokenOn = QThread::currentThread(); });
    alarm->setAt(10);
    clock.advance(10);
    // Done by the time the advance returns.
    QCOMPARE(wokenOn, &thread);
    alarm.reset();
    // The owner is deleted on its own thread, which needs that thread's event loop still running,
    // so quit() comes after.
    QMetaObject::invokeMethod(
        owner, [owner] { delete owner; }, Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(10000));
}

void TestShowClock::neverWakesAGoneOwner()
{
    ManualShowClock clock;
    auto owner = std::make_unique<QObject>();
    int woken = 0;
    auto alarm = clock.alarm(owner.get(), [&] { ++woken; });
    alarm->setAt(10);
    owner.reset();
    clock.advance(100);
    QCOMPARE(woken, 0);

    auto &steady = tallivo::steadyShowClock();
    owner = std::make_unique<QObject>();
    auto steadyAlarm = steady.alarm(owner.get(), [&] { ++woken; });
    // Due immediately, so a wake-up may already be on its way when the owner is destroyed;
    // processing events gives it the chance to show up.
    steadyAlarm->setAt(steady.nowMs());
    owner.reset();
    QCoreApplication::processEvents();
    // Setting and cancelling must also be harmless on an alarm whose owner is gone.
    steadyAlarm->setAt(steady.nowMs());
    steadyAlarm->cancel();
    QCOMPARE(woken, 0);
}

void TestShowClock::steadyClockWakes()
{
    auto &clock = tallivo::steadyShowClock();
    QObject owner;
    int woken = 0;
    auto alarm = clock.alarm(&owner, [&] { ++woken; });
    // A time already past: at once, from the event loop.
    const qint64 before = clock.nowMs();
    alarm->setAt(before - 1000);
    QCOMPARE(woken, 0);
    QTRY_COMPARE(woken, 1);
    QVERIFY(clock.nowMs() >= before);
    // Due now but cancelled before the event loop runs again, so the count stays at 1.
    alarm->setAt(clock.nowMs());
    alarm->cancel();
    QCoreApplication::processEvents();
    QCOMPARE(woken, 1);
}

// Supplies a QCoreApplication without a GUI, whose event loop the steady clock's wake-ups need.
QTEST_GUILESS_MAIN(TestShowClock)
#include "tst_show_clock.moc"
