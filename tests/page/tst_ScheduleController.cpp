/*
 * Checks a ScheduleController against a clock that most cases move by hand. They schedule a time,
 * advance Clock and call tick() themselves; a Recorder turns the signals into text lines that are
 * compared as a list. The stored time is looked up in the settings under schedule/ and the profile
 * id, and the armed wake is read through wakeKind() and wakeDueMs(). Clock, Timing, the settings
 * and the availability in WakeTimer are shared by all cases, so init() and cleanup() reset them
 * around each one.
 */
#include "support/TestMain.h"

#include "common/Clock.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"
#include "page/ScheduleController.h"

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

// Both enums are column types below. addColumn and QFETCH need them known to the meta-type system,
// and the macro has to stand outside a namespace and before that use.
Q_DECLARE_METATYPE(WakeTimer::Availability)
Q_DECLARE_METATYPE(WakeTimer::Kind)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kId = s("5d1e6c1a-0000-4000-8000-0000000000aa");

// Same scope as the application: what the next start of the application finds.
QSettings &raw()
{
    // QSettings objects of the same names in one process share their data, so what the controller
    // writes or removes shows here without a sync.
    static QSettings settings(s("Quorvantel"), s("Quorvantel"));
    return settings;
}

QString shortTime(const QDateTime &t)
{
    return QLocale().toString(t, QLocale::ShortFormat);
}

// 0x26A0 is the Unicode warning sign; the expected texts have it and a space in front.
QString warned(const QString &text)
{
    return QString(QChar(0x26A0)) + QLatin1Char(' ') + text;
}

// Moves the clock forward to the given second of a minute, on the whole second.
void moveToSecond(int second)
{
    // Works in milliseconds since the full minute. At 12:00:50.250 a move to second 30 gives 30000
    // - 50250 = -20250, so a minute is added and the clock advances 39750 ms to 12:01:30.000.
    // Without the addition it would go backwards. The second has to be from 0 to 59; if the clock
    // stands exactly on it, the step is 0.
    const QDateTime now = Clock::now();
    const qint64 intoMinute = qint64(now.time().second()) * 1000 + now.time().msec();
    qint64 step = qint64(second) * 1000 - intoMinute;
    if (step < 0)
        step += 60000;
    Clock::advance(step);
}

// Every report of the controller, in order, as one line each.
struct Recorder
{
    // The lambdas capture this and have no receiver object that would end them, so a Recorder must
    // stay where it was made, and the controller must report nothing after it is gone. Signals
    // sent before its construction are not in the list; cases use this to leave out the line about
    // scheduling.
    explicit Recorder(ScheduleController &c)
    {
        QObject::connect(&c, &ScheduleController::logRequested, [this](const QString &t) { events << s("log: ") + t; });
        QObject::connect(&c, &ScheduleController::notifyRequested,
                         [this](const QString &title, const QString &text, bool urgent) {
                             events << s("notify: ") + title + s(" | ") + text + (urgent ? s(" | urgent") : QString());
                         });
        QObject::connect(
            &c, &ScheduleController::informationRequested,
            [this](const QString &title, const QString &text) { events << s("box: ") + title + s(" | ") + text; });
        QObject::connect(&c, &ScheduleController::startRequested, [this] { events << s("start"); });
    }
    QStringList events;
};
} // namespace

// The scheduled start of a profile: choosing and refusing a time, the stored key, the wake due
// time, the check every second with its limits, the start after a closed application, and the
// texts the page shows. Time stands still unless a case moves it (see init).
class TestScheduleController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Runs before each case and each data row. Some cases leave a stored time behind and
        // others expect that there is none, so the settings are reset first.
        AppSettings::instance().resetForTests();
        Clock::reset();
        // A real second becomes a microsecond: the clock only moves when a case advances it,
        // and the controller's own timers stay quiet.
        Timing::setScale(1e6);
    }
    void cleanup()
    {
        // Runs after a failed case too, so a changed time scale or wake availability does not
        // reach the next one.
        Timing::setScale(1.0);
        Clock::reset();
        WakeTimer::setAvailabilityForTests(WakeTimer::Availability::System);
    }

    void chosenTimeToTheMinute()
    {
        ScheduleController c(kId);
        Recorder r(c);
        // Tomorrow is in the future at whatever time the test runs. The seconds are cut, not
        // rounded: 14:30:45.123 becomes 14:30 in scheduledAt(), in the settings and in the log.
        const QDateTime chosen(Clock::now().date().addDays(1), QTime(14, 30, 45, 123));
        const QDateTime stored(chosen.date(), QTime(14, 30));
        QVERIFY(c.schedule(chosen));
        QCOMPARE(c.scheduledAt(), stored);
        QCOMPARE(raw().value(s("schedule/") + kId).toDateTime(), stored);
        QCOMPARE(raw().value(s("schedule/") + kId).toDateTime().time().msec(), 0);
        QCOMPARE(r.events, QStringList{s("log: Run scheduled for ") + shortTime(stored) + s(".")});
    }

    // A time whose minute has begun already (the dialog stood open past it) is not in the future.
    void refusedTime_data()
    {
        QTest::addColumn<int>("nowSecond");
        QTest::addColumn<int>("minutesAhead"); // of the minute now
        QTest::addColumn<int>("chosenSecond");
        // At second 30 a choice of second 45 is still 15 seconds ahead, but cut to the minute it
        // lies 30 seconds back and is refused. In the next row the cut time equals now, which is
        // not in the future either. A chosen second of -1 stands for an invalid time.
        QTest::newRow("this minute, later second") << 30 << 0 << 45;
        QTest::newRow("exactly now") << 0 << 0 << 0;
        QTest::newRow("a minute ago") << 10 << -1 << 10;
        QTest::newRow("invalid") << 10 << 0 << -1;
    }
    void refusedTime()
    {
        QFETCH(int, nowSecond);
        QFETCH(int, minutesAhead);
        QFETCH(int, chosenSecond);
        moveToSecond(nowSecond);
        ScheduleController c(kId);
        Recorder r(c);
        QDateTime chosen;
        if (chosenSecond >= 0)
            chosen = ScheduleController::toMinute(Clock::now()).addSecs(minutesAhead * 60 + chosenSecond);
        QVERIFY(!c.schedule(chosen));
        QCOMPARE(r.events, QStringList{s("box: Schedule | Choose a time in the future.")});
        QVERIFY(!c.isScheduled());
        // A refusal must leave nothing that could start later: no stored time and no wake timer.
        QVERIFY(!raw().contains(s("schedule/") + kId));
        QCOMPARE(c.wakeKind(), WakeTimer::Kind::None);
    }

    // The PC is woken a minute before the start, and never sooner than a second from now.
    void wakeDueTime_data()
    {
        QTest::addColumn<int>("nowSecond");
        QTest::addColumn<int>("minutesAhead"); // the start, counted from the minute now
        QTest::addColumn<qint64>("dueMs");
        // The wake is due 60 s before the start, but at least 1 s from now. With 70 s to go that
        // is 10 s, and with 61 s it is exactly the lower limit. With 30 s the difference is -30 s,
        // so the limit applies. An hour gives 3600 - 60 = 3540 s.
        QTest::newRow("70 s ahead") << 50 << 2 << qint64(10000);
        QTest::newRow("30 s ahead") << 30 << 1 << qint64(1000);
        QTest::newRow("61 s ahead") << 59 << 2 << qint64(1000);
        QTest::newRow("an hour ahead") << 0 << 60 << qint64(3540000);
    }
    void wakeDueTime()
    {
        QFETCH(int, nowSecond);
        QFETCH(int, minutesAhead);
        QFETCH(qint64, dueMs);
        moveToSecond(nowSecond);
        ScheduleController c(kId);
        QVERIFY(c.schedule(ScheduleController::toMinute(Clock::now()).addSecs(minutesAhead * 60)));
        // Compared to the millisecond, which works because the clock does not move between
        // schedule() and this line.
        QCOMPARE(c.wakeDueMs(), dueMs);
        // Compared with what this machine offers, so the case also holds where no wake alarm
        // exists.
        QCOMPARE(c.wakeKind(), WakeTimer::available());
        QCOMPARE(ScheduleController::wakeDue(Clock::now().msecsTo(c.scheduledAt())), dueMs);
    }

    void cancelledByTheButton()
    {
        ScheduleController c(kId);
        Recorder r(c);
        // With nothing scheduled the call returns false, before as well as after a real cancel.
        // The last check shows that the repeated call adds no log line.
        QVERIFY(!c.cancelByUser());
        QVERIFY(c.schedule(Clock::now().addDays(1)));
        QVERIFY(c.display().noteVisible);
        QCOMPARE(c.display().caption, s("Cancel schedule"));
        r.events.clear();

        QSignalSpy shown(&c, &ScheduleController::displayChanged);
        QVERIFY(c.cancelByUser());
        QCOMPARE(r.events, QStringList{s("log: Scheduled run cancelled.")});
        QVERIFY(!raw().contains(s("schedule/") + kId));
        QCOMPARE(c.wakeKind(), WakeTimer::Kind::None);
        QCOMPARE(c.wakeDueMs(), qint64(-1));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(c.display().caption, s("Schedule"));
        QVERIFY(!c.display().noteVisible);
        QVERIFY(c.display().note.isEmpty());
        QVERIFY(!c.cancelByUser());
        QCOMPARE(r.events.size(), 1);
    }

    // The note promises a wake only when a wake alarm is armed.
    void noteSaysWhetherThePcIsWoken_data()
    {
        QTest::addColumn<WakeTimer::Availability>("availability");
        QTest::addColumn<WakeTimer::Kind>("kind");
        // The first row takes what the machine has, so it can end in either note. The second keeps
        // a timer that cannot wake the PC but still has a due time; the third has no timer and no
        // due time.
        QTest::newRow("system") << WakeTimer::Availability::System << WakeTimer::available();
        QTest::newRow("no wake alarm") << WakeTimer::Availability::NoWakeAlarm << WakeTimer::Kind::AwakeOnly;
        QTest::newRow("no timer") << WakeTimer::Availability::NoTimer << WakeTimer::Kind::None;
    }
    void noteSaysWhetherThePcIsWoken()
    {
        QFETCH(WakeTimer::Availability, availability);
        QFETCH(WakeTimer::Kind, kind);
        WakeTimer::setAvailabilityForTests(availability);
        ScheduleController c(kId);
        const QDateTime at = ScheduleController::toMinute(Clock::now().addDays(1));
        QVERIFY(c.schedule(at));
        QCOMPARE(c.wakeKind(), kind);
        QCOMPARE(c.wakeDueMs() > 0, kind != WakeTimer::Kind::None);
        QCOMPARE(ScheduleController::canWakeThisPc(), kind == WakeTimer::Kind::Waking);

        const QString start = s("Starts at ") + shortTime(at)
                              + s(". Quorvantel must stay open and connected to ComfyUI, or the run will not start. ");
        const ScheduleController::Display d = c.display();
        QCOMPARE(d.caption, s("Cancel schedule"));
        QVERIFY(d.noteVisible);
        if (kind == WakeTimer::Kind::Waking)
            QCOMPARE(d.note, warned(start + s("A sleeping PC is woken up.")));
        else
            QCOMPARE(d.note, warned(start + s("A sleeping PC is not woken up: keep this PC awake until then.")));
    }

    void dialogWarning()
    {
        QCOMPARE(ScheduleController::dialogWarning(true),
                 warned(s("Keep Quorvantel open and connected to ComfyUI. Otherwise the run will not start. If the PC "
                          "is asleep, Quorvantel wakes it a minute before (Windows must allow wake timers; a PC that "
                          "is switched off or hibernating cannot be woken).")));
        QCOMPARE(ScheduleController::dialogWarning(false),
                 warned(s("Keep Quorvantel open and connected to ComfyUI. Otherwise the run will not start. This PC "
                          "cannot be woken from sleep for the run: keep it awake until then.")));
    }

    // One tick some seconds after the scheduled time, with ComfyUI ready or not and the profile
    // busy or not: what is reported, and whether the schedule stands.
    void dueTick_data()
    {
        QTest::addColumn<int>("late"); // seconds after the time
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("stillScheduled");
        // The rows show the order of the checks. A tick before the time does nothing. More than
        // 300 s late is missed, whatever else holds. Up to 90 s late and not ready waits, even if
        // the profile is busy. After that, busy comes before not connected, and with neither the
        // run starts. So 120 s late, busy and not ready reports busy, while the same at 0 s still
        // waits.
        const QStringList none;
        const QStringList start{s("log: Scheduled run starting."), s("start")};
        const QStringList busy{s("log: The scheduled run did not start: a run is already going.")};
        const QStringList notConnected{s("log: The scheduled run did not start: ComfyUI is not connected."),
                                       s("notify: Scheduled run did not start | ComfyUI is not connected. | urgent")};
        const QStringList missed{s("box: Scheduled run missed | The run scheduled for %1 did not start in time. "
                                   "Press Start to run it now.")};

        QTest::newRow("a second early") << -1 << true << false << none << true;
        QTest::newRow("on time") << 0 << true << false << start << false;
        QTest::newRow("on time, ComfyUI not ready") << 0 << false << false << none << true;
        QTest::newRow("45 s late, not ready") << 45 << false << false << none << true;
        QTest::newRow("90 s late, not ready") << 90 << false << false << none << true;
        QTest::newRow("91 s late, not ready") << 91 << false << false << notConnected << false;
        QTest::newRow("2 min late") << 120 << true << false << start << false;
        QTest::newRow("2 min late, not ready") << 120 << false << false << notConnected << false;
        QTest::newRow("300 s late") << 300 << true << false << start << false;
        QTest::newRow("301 s late") << 301 << true << false << missed << false;
        QTest::newRow("6 min late, not ready") << 360 << false << false << missed << false;
        QTest::newRow("6 min late, busy") << 360 << true << true << missed << false;
        QTest::newRow("on time, busy") << 0 << true << true << busy << false;
        QTest::newRow("on time, busy, not ready") << 0 << false << true << none << true;
        QTest::newRow("2 min late, busy") << 120 << true << true << busy << false;
        QTest::newRow("2 min late, busy, not ready") << 120 << false << true << busy << false;
    }
    void dueTick()
    {
        QFETCH(int, late);
        QFETCH(bool, ready);
        QFETCH(bool, busy);
        QFETCH(QStringList, events);
        QFETCH(bool, stillScheduled);
        ScheduleController c(kId);
        c.setComfyReadyCheck([ready] { return ready; });
        c.setRunBusyCheck([busy] { return busy; });
        const QDateTime at = ScheduleController::toMinute(Clock::now()).addSecs(120);
        QVERIFY(c.schedule(at));
        // Made after schedule(), so the line about scheduling is not among the events.
        Recorder r(c);
        Clock::advance(Clock::now().msecsTo(at) + qint64(late) * 1000);

        c.tick();
        for (QString &e : events)
            e.replace(s("%1"), shortTime(at));
        QCOMPARE(r.events, events);
        QCOMPARE(c.isScheduled(), stillScheduled);
        QCOMPARE(raw().contains(s("schedule/") + kId), stillScheduled);
        // The wake timer goes with the schedule. On a machine without a timer none is expected in
        // either state.
        QCOMPARE(c.wakeKind() != WakeTimer::Kind::None,
                 stillScheduled && WakeTimer::available() != WakeTimer::Kind::None);
        QCOMPARE(c.display().noteVisible, stillScheduled);
        // Nothing is reported twice.
        c.tick();
        QCOMPARE(r.events, events);
    }

    // Due while ComfyUI is not there: every tick waits, until it comes or the 90 seconds are over.
    void waitsForComfyUi_data()
    {
        QTest::addColumn<int>("readyAt"); // seconds after the time; -1: never
        QTest::addColumn<QStringList>("events");
        QTest::newRow("ready 45 s later") << 45 << QStringList{s("log: Scheduled run starting."), s("start")};
        QTest::newRow("never ready")
            << -1
            << QStringList{s("log: The scheduled run did not start: ComfyUI is not connected."),
                           s("notify: Scheduled run did not start | ComfyUI is not connected. | urgent")};
    }
    void waitsForComfyUi()
    {
        QFETCH(int, readyAt);
        QFETCH(QStringList, events);
        ScheduleController c(kId);
        bool ready = false;
        c.setComfyReadyCheck([&ready] { return ready; });
        const QDateTime at = ScheduleController::toMinute(Clock::now()).addSecs(120);
        QVERIFY(c.schedule(at));
        Recorder r(c);
        Clock::advance(Clock::now().msecsTo(at));
        // One tick a second, beginning at the scheduled time. The loop ends with the schedule; its
        // limit of 100 lies past 91, the second at which a profile without ComfyUI gives up, since
        // at 90 it still waits.
        for (int second = 0; second <= 100 && c.isScheduled(); ++second) {
            ready = readyAt >= 0 && second >= readyAt;
            c.tick();
            // While the controller waits, no event may appear. Once the schedule is gone, the
            // second has to be exactly the expected one, 45 in the first row.
            if (c.isScheduled())
                QVERIFY2(r.events.isEmpty(), qPrintable(r.events.join(s("; "))));
            else
                QCOMPARE(second, readyAt >= 0 ? readyAt : 91);
            Clock::advance(1000);
        }
        QCOMPARE(r.events, events);
    }

    // A profile that does not run on this PC starts while this PC's ComfyUI is disconnected.
    void comfyReadyForRun_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<int>("connected"); // -1: no check installed
        QTest::addColumn<bool>("ready");
        // Only the exact id "main" asks for this PC's connection; the other ids and an empty list
        // are ready at once. "Main" with a capital counts as another id, so that row is ready
        // while this PC is down.
        QTest::newRow("other PC only, this PC down") << QStringList{s("c1")} << 0 << true;
        QTest::newRow("two other PCs, this PC down") << QStringList{s("c1"), s("c2")} << 0 << true;
        QTest::newRow("no PC chosen, this PC down") << QStringList{} << 0 << true;
        QTest::newRow("this PC, down") << QStringList{s("main")} << 0 << false;
        QTest::newRow("this PC and another, down") << QStringList{s("c1"), s("main")} << 0 << false;
        QTest::newRow("this PC, connected") << QStringList{s("main")} << 1 << true;
        QTest::newRow("this PC, no check") << QStringList{s("main")} << -1 << true;
        QTest::newRow("id in other case") << QStringList{s("Main")} << 0 << true;
    }
    void comfyReadyForRun()
    {
        QFETCH(QStringList, chosen);
        QFETCH(int, connected);
        QFETCH(bool, ready);
        std::function<bool()> isComfyConnected;
        if (connected >= 0)
            isComfyConnected = [connected] { return connected == 1; };
        QCOMPARE(ScheduleController::comfyReadyForRun(chosen, isComfyConnected), ready);

        // Wired as the page wires it: the start is not held back, or waits.
        ScheduleController c(kId);
        c.setComfyReadyCheck(
            [chosen, isComfyConnected] { return ScheduleController::comfyReadyForRun(chosen, isComfyConnected); });
        const QDateTime at = ScheduleController::toMinute(Clock::now()).addSecs(120);
        QVERIFY(c.schedule(at));
        Recorder r(c);
        Clock::advance(Clock::now().msecsTo(at));
        c.tick();
        QCOMPARE(r.events.contains(s("start")), ready);
        QCOMPARE(c.isScheduled(), !ready);
    }

    // The check runs by itself, every second of the scaled clock.
    void startsByItself()
    {
        // At this scale 100 seconds of the clock pass in one real second. The start lies 60 to 120
        // s ahead, depending on the current second, so it comes after about 0.6 to 1.2 real
        // seconds, well within the wait of 20. No tick() is called here.
        Timing::setScale(0.01);
        ScheduleController c(kId);
        QSignalSpy started(&c, &ScheduleController::startRequested);
        QVERIFY(c.schedule(ScheduleController::toMinute(Clock::now()).addSecs(120)));
        QVERIFY(started.wait(20000));
        QVERIFY(!c.isScheduled());
        QVERIFY(!raw().contains(s("schedule/") + kId));
    }

    // The application was closed at the time: the key goes at once, the box follows.
    void missedWhileClosed()
    {
        Timing::setScale(0.01);
        // Two minutes late would still start in dueTick(), but a time that load() finds in the
        // past counts as missed and is not started.
        const QDateTime stored = ScheduleController::toMinute(Clock::now()).addSecs(-120);
        ProfileSettings::setSchedule(kId, stored);
        ScheduleController c(kId);
        Recorder r(c);
        QSignalSpy shown(&c, &ScheduleController::displayChanged);
        QSignalSpy box(&c, &ScheduleController::informationRequested);
        c.load();
        // The stored time is gone before the box is shown, so an application closed in between
        // does not report it again. The box comes later through the event loop, which is why there
        // is no event yet right after load().
        QVERIFY(!raw().contains(s("schedule/") + kId));
        QVERIFY(!c.isScheduled());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(c.display().caption, s("Schedule"));
        QVERIFY(!c.display().noteVisible);
        QVERIFY(r.events.isEmpty());

        QVERIFY(box.wait(10000));
        QCOMPARE(r.events,
                 QStringList{s("box: Scheduled run missed | The run scheduled for ") + shortTime(stored)
                             + s(" did not start, because Quorvantel was closed. Press Start to run it now.")});
    }

    void loadedFutureTime()
    {
        const QDateTime stored = ScheduleController::toMinute(Clock::now()).addSecs(3600);
        ProfileSettings::setSchedule(kId, stored);
        ScheduleController c(kId);
        Recorder r(c);
        QSignalSpy shown(&c, &ScheduleController::displayChanged);
        c.load();
        QCOMPARE(c.scheduledAt(), stored);
        QCOMPARE(c.wakeKind(), WakeTimer::available());
        // The start is between 3540 and 3600 s away, since stored counts from the full minute, and
        // the wake is due 60 s earlier. Loading arms it as schedule() does, but without a log
        // line.
        QCOMPARE(c.wakeDueMs(), Clock::now().msecsTo(stored) - 60000);
        QCOMPARE(shown.size(), 1);
        QVERIFY(c.display().noteVisible);
        QVERIFY(r.events.isEmpty());
        QVERIFY(raw().contains(s("schedule/") + kId));
    }

    // Nothing stored, or something that is no time: nothing scheduled, nothing reported.
    void loadedNothing_data()
    {
        QTest::addColumn<QVariant>("stored");
        // An invalid QVariant means that the case writes no key at all. The text and the number
        // are stored but give no valid time, and load() has to treat them like a missing key.
        QTest::newRow("no key") << QVariant();
        QTest::newRow("text") << QVariant(s("tomorrow at noon"));
        QTest::newRow("number") << QVariant(42);
    }
    void loadedNothing()
    {
        QFETCH(QVariant, stored);
        if (stored.isValid())
            raw().setValue(s("schedule/") + kId, stored);
        ScheduleController c(kId);
        QSignalSpy shown(&c, &ScheduleController::displayChanged);
        QSignalSpy box(&c, &ScheduleController::informationRequested);
        c.load();
        QVERIFY(!c.isScheduled());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(c.display().caption, s("Schedule"));
        QCOMPARE(c.wakeKind(), WakeTimer::Kind::None);
        QVERIFY(box.isEmpty());
    }

    // A page that goes keeps the stored time for the next start of the application.
    void destructionKeepsTheKey()
    {
        const QDateTime at = ScheduleController::toMinute(Clock::now()).addSecs(3600);
        {
            // The inner scope ends the first controller before the second one loads, so the time
            // can come from the settings alone.
            ScheduleController c(kId);
            QVERIFY(c.schedule(at));
        }
        QCOMPARE(ProfileSettings::schedule(kId), at);
        ScheduleController again(kId);
        again.load();
        QCOMPARE(again.scheduledAt(), at);
    }

    // A start through the start road drops the schedule; dropping twice is harmless.
    void clearedByTheStartRoad()
    {
        ScheduleController c(kId);
        Recorder r(c);
        QVERIFY(c.schedule(Clock::now().addDays(1)));
        r.events.clear();
        // Unlike cancelByUser(), clear() writes no log line. The second call finds nothing
        // scheduled and changes nothing.
        c.clear();
        c.clear();
        QVERIFY(!c.isScheduled());
        QVERIFY(!raw().contains(s("schedule/") + kId));
        QCOMPARE(c.wakeKind(), WakeTimer::Kind::None);
        QVERIFY(r.events.isEmpty());
    }
};

QV_TEST_GUILESS_MAIN(TestScheduleController)
#include "tst_ScheduleController.moc"
