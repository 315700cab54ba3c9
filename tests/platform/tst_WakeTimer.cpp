/*
 * Arms real timers and asks the kernel what became of them, through the text Linux keeps under
 * /proc/self. Each test takes a snapshot of the open descriptors, lets WakeTimer work, and
 * compares a second snapshot with the first, so a leaked or wrongly set timer shows even if the
 * class reports success. The forced availability is shared by the whole process, so it is set
 * before a timer is armed and put back to System after each test.
 */
#include "support/TestMain.h"

#include "platform/WakeTimer.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>

#include <poll.h>
#include <unistd.h>

// QFETCH and addColumn() carry these enums in a QVariant, which needs them declared as metatypes.
// The macro specialises a Qt template, so it stays outside the unnamed namespace below.
Q_DECLARE_METATYPE(WakeTimer::Availability)
Q_DECLARE_METATYPE(WakeTimer::Kind)

namespace {
constexpr int kRealtime = 0;      // CLOCK_REALTIME
constexpr int kRealtimeAlarm = 8; // CLOCK_REALTIME_ALARM

// What the kernel says of one timer descriptor of this process.
struct TimerInfo
{
    // Minus one means that the kernel's text had no such line. A plain 0 would pass the tests for
    // "nothing unread" without anything having been read.
    int clockId = -1;
    qint64 ticks = -1;       // expirations not read yet
    qint64 secondsLeft = -1; // of the expiry
};

int descriptorCount()
{
    // QDir::System is needed because many descriptors link to something that is no file on disk,
    // such as "anon_inode:[timerfd]", and QDir counts such a broken link as a system entry.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The timer descriptors open now, by number.
QMap<int, TimerInfo> timers()
{
    QMap<int, TimerInfo> out;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    const QStringList names = dir.entryList(QDir::Files | QDir::System);
    for (const QString &name : names) {
        const QByteArray link = QFile::encodeName(dir.filePath(name));
        char target[64] = {};
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        // readlink() writes no closing zero, so the length comes from n. The wanted text has 20
        // characters; a longer target cut at 63 bytes cannot equal it. A descriptor closed since
        // the listing gives -1 and is passed over.
        if (n <= 0 || QByteArray(target, int(n)) != "anon_inode:[timerfd]")
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + name);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(info.readAll());
        TimerInfo t;
        const auto clock = QRegularExpression(QStringLiteral("clockid:\\s*(\\d+)")).match(text);
        const auto ticks = QRegularExpression(QStringLiteral("ticks:\\s*(\\d+)")).match(text);
        // The kernel prints the time left as (seconds, nanoseconds) and only the seconds are kept,
        // so an hour armed a moment ago reads as 3599.
        const auto value = QRegularExpression(QStringLiteral("it_value:\\s*\\((\\d+),")).match(text);
        if (clock.hasMatch())
            t.clockId = clock.captured(1).toInt();
        if (ticks.hasMatch())
            t.ticks = ticks.captured(1).toLongLong();
        if (value.hasMatch())
            t.secondsLeft = value.captured(1).toLongLong();
        out.insert(name.toInt(), t);
    }
    return out;
}

// The timers that are open now and were not before.
QMap<int, TimerInfo> newTimers(const QMap<int, TimerInfo> &before)
{
    // Timers are told apart by descriptor number alone. Numbers are reused after a close, so the
    // timers in `before` have to stay open until this call.
    QMap<int, TimerInfo> now = timers();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        now.remove(it.key());
    return now;
}

bool readable(int fd)
{
    // The timeout of 0 makes poll() answer at once. A timer descriptor is readable as long as an
    // expiry has not been read.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int clockOf(WakeTimer::Kind kind)
{
    // None would fall to the plain clock as well; armed() returns before it gets here with None.
    return kind == WakeTimer::Kind::Waking ? kRealtimeAlarm : kRealtime;
}
} // namespace

class TestWakeTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { WakeTimer::setAvailabilityForTests(WakeTimer::Availability::System); }

    // The "system" row takes its expected kind from available() itself, so it proves that arm()
    // and available() agree, whichever kind this machine gives.
    void armed_data()
    {
        QTest::addColumn<WakeTimer::Availability>("availability");
        QTest::addColumn<WakeTimer::Kind>("expected");
        // A machine without the wake-alarm capability gives the plain timer here too.
        QTest::newRow("system") << WakeTimer::Availability::System << WakeTimer::available();
        QTest::newRow("no wake alarm") << WakeTimer::Availability::NoWakeAlarm << WakeTimer::Kind::AwakeOnly;
        QTest::newRow("no timer") << WakeTimer::Availability::NoTimer << WakeTimer::Kind::None;
    }

    // What arm() reports is what the kernel holds: the clock of the descriptor and its expiry.
    void armed()
    {
        QFETCH(WakeTimer::Availability, availability);
        QFETCH(WakeTimer::Kind, expected);
        WakeTimer::setAvailabilityForTests(availability);
        QCOMPARE(WakeTimer::available(), expected);

        // Taken before the timer is built, so that a descriptor opened by the constructor would
        // count as new too.
        const QMap<int, TimerInfo> before = timers();
        WakeTimer timer;
        QCOMPARE(timer.kind(), WakeTimer::Kind::None);
        QCOMPARE(timer.arm(3600 * 1000), expected);
        QCOMPARE(timer.kind(), expected);

        const QMap<int, TimerInfo> added = newTimers(before);
        if (expected == WakeTimer::Kind::None) {
            QVERIFY(added.isEmpty());
            return;
        }
        QCOMPARE(added.size(), 1);
        const TimerInfo info = added.first();
        QCOMPARE(info.clockId, clockOf(expected));
        QCOMPARE(info.ticks, qint64(0));
        // The upper bound is strict because the fraction is cut off. The lower one leaves a slow
        // machine 100 seconds.
        QVERIFY2(info.secondsLeft > 3500 && info.secondsLeft < 3600, qPrintable(QString::number(info.secondsLeft)));

        timer.cancel();
        QCOMPARE(timer.kind(), WakeTimer::Kind::None);
        QVERIFY(newTimers(before).isEmpty());
    }

    // Arming again replaces the timer: one descriptor, the new expiry, and none left afterwards.
    void rearmKeepsOneDescriptor_data()
    {
        QTest::addColumn<WakeTimer::Availability>("availability");
        QTest::newRow("system") << WakeTimer::Availability::System;
        QTest::newRow("no wake alarm") << WakeTimer::Availability::NoWakeAlarm;
    }
    void rearmKeepsOneDescriptor()
    {
        QFETCH(WakeTimer::Availability, availability);
        WakeTimer::setAvailabilityForTests(availability);
        // The plain count also catches descriptors that are not timers, which newTimers() would
        // not show.
        const int descriptorsBefore = descriptorCount();
        const QMap<int, TimerInfo> before = timers();
        {
            WakeTimer timer;
            for (int hours = 1; hours <= 5; ++hours) {
                // Each round asks for one hour more, so a kept old expiry is found: round 2 wants
                // more than 7100 seconds, and the timer of round 1 has at most 3600.
                QVERIFY(timer.arm(qint64(hours) * 3600 * 1000) != WakeTimer::Kind::None);
                const QMap<int, TimerInfo> added = newTimers(before);
                QCOMPARE(added.size(), 1);
                QVERIFY(added.first().secondsLeft > hours * 3600 - 100);
                QCOMPARE(descriptorCount(), descriptorsBefore + 1);
            }
            timer.cancel();
            QCOMPARE(descriptorCount(), descriptorsBefore);
            // Armed once more so that the destructor has an open descriptor to close at the end of
            // the block.
            QVERIFY(timer.arm(60 * 1000) != WakeTimer::Kind::None);
            QCOMPARE(descriptorCount(), descriptorsBefore + 1);
        }
        // The destructor cancels.
        QCOMPARE(descriptorCount(), descriptorsBefore);
        QVERIFY(newTimers(before).isEmpty());
    }

    // Asking what is possible must leave no descriptor behind, with either clock. NoTimer is left
    // out, as its answer is None.
    void availableOpensNothing()
    {
        const int descriptorsBefore = descriptorCount();
        for (auto a : {WakeTimer::Availability::System, WakeTimer::Availability::NoWakeAlarm}) {
            WakeTimer::setAvailabilityForTests(a);
            QVERIFY(WakeTimer::available() != WakeTimer::Kind::None);
        }
        QCOMPARE(descriptorCount(), descriptorsBefore);
    }

    // A due time of zero or less still fires (a zero expiry would disarm the timer), and the
    // expiry is read so that the descriptor does not stay readable.
    void firesAndIsDrained_data()
    {
        QTest::addColumn<WakeTimer::Availability>("availability");
        QTest::addColumn<qint64>("dueMs");
        QTest::newRow("system, 1 ms") << WakeTimer::Availability::System << qint64(1);
        QTest::newRow("system, 0 ms") << WakeTimer::Availability::System << qint64(0);
        QTest::newRow("no wake alarm, 0 ms") << WakeTimer::Availability::NoWakeAlarm << qint64(0);
        QTest::newRow("no wake alarm, -5 ms") << WakeTimer::Availability::NoWakeAlarm << qint64(-5);
    }
    void firesAndIsDrained()
    {
        QFETCH(WakeTimer::Availability, availability);
        QFETCH(qint64, dueMs);
        WakeTimer::setAvailabilityForTests(availability);
        const QMap<int, TimerInfo> before = timers();
        WakeTimer timer;
        QSignalSpy fired(&timer, &WakeTimer::fired);
        const WakeTimer::Kind kind = timer.arm(dueMs);
        QVERIFY(kind != WakeTimer::Kind::None);
        // wait() counts only signals that come after it was called, so a timer that fired inside
        // arm() would fail here.
        QVERIFY(fired.wait(5000));
        QCOMPARE(fired.size(), 1);

        const QMap<int, TimerInfo> added = newTimers(before);
        QCOMPARE(added.size(), 1);
        // Reading the descriptor sets its count back to 0. Left unread, it would stay readable and
        // wake the event loop again and again.
        QCOMPARE(added.first().ticks, qint64(0));
        QVERIFY(!readable(added.firstKey()));
        // A timer that has fired keeps its kind and its descriptor until it is cancelled.
        QCOMPARE(timer.kind(), kind);

        // Cancelling after the shot closes the descriptor.
        timer.cancel();
        QVERIFY(newTimers(before).isEmpty());
    }

    // cancel() has to accept a timer that was never armed, and a second call in a row.
    void cancelWithoutTimer()
    {
        WakeTimer timer;
        timer.cancel();
        timer.cancel();
        QCOMPARE(timer.kind(), WakeTimer::Kind::None);
    }
};

QV_TEST_GUILESS_MAIN(TestWakeTimer)
#include "tst_WakeTimer.moc"
