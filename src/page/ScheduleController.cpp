/*
 * Holds one start time, mirrors it in the profile's settings and compares it with the clock on a
 * repeating timer. Both load and schedule set the time and then arm the wake timer, which does not
 * start the run itself: tick does that by emitting startRequested. Before it reports or starts
 * anything, tick drops the schedule through clear, so a due time is acted on once. The page takes
 * part through two optional checks and the signals.
 */
#include "page/ScheduleController.h"

#include "comfy/Connections.h"
#include "common/Clock.h"
#include "common/Timing.h"
#include "model/ProfileSettings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kTickMs = 1000;
constexpr int kMissedReportMs = 1500;
constexpr qint64 kWakeAheadMs = 60000;
// Keeps the wake time positive when the start is a minute away or less.
constexpr qint64 kMinWakeDueMs = 1000;

// The warning sign in front of the note; not translated.
QString warned(const QString &text)
{
    return QString(QChar(0x26A0)) + QLatin1Char(' ') + text;
}
} // namespace

ScheduleController::ScheduleController(const QString &profileId, QObject *parent)
    : QObject(parent)
    , m_profileId(profileId)
    , m_wake(new WakeTimer(this))
    , m_tick(new QTimer(this))
{
    m_tick->setInterval(Timing::ms(kTickMs));
    connect(m_tick, &QTimer::timeout, this, &ScheduleController::tick);
    m_tick->start();
}

ScheduleController::~ScheduleController()
{
    m_wake->cancel();
}

void ScheduleController::setRunBusyCheck(std::function<bool()> check)
{
    m_runBusy = std::move(check);
}

void ScheduleController::setComfyReadyCheck(std::function<bool()> check)
{
    m_comfyReady = std::move(check);
}

bool ScheduleController::comfyReadyForRun(const QStringList &chosenIds, const std::function<bool()> &isComfyConnected)
{
    if (!chosenIds.contains(Connections::kMainId))
        return true;
    return !isComfyConnected || isComfyConnected();
}

void ScheduleController::load()
{
    const QDateTime stored = ProfileSettings::schedule(m_profileId);
    if (!stored.isValid()) {
        Q_EMIT displayChanged();
        return;
    }
    if (stored <= Clock::now()) {
        // The key goes before the report, so the next launch does not report the same missed time
        // again. A time equal to now also counts as missed.
        ProfileSettings::clearSchedule(m_profileId);
        m_at = QDateTime();
        const QString when = timeText(stored);
        // Bound to this object: nothing is shown once the page is gone.
        QTimer::singleShot(Timing::ms(kMissedReportMs), this, [this, when] {
            Q_EMIT informationRequested(QCoreApplication::translate("ProfilePage", "Scheduled run missed"),
                                        QCoreApplication::translate("ProfilePage",
                                                                    "The run scheduled for %1 did not start, because "
                                                                    "Quorvantel was closed. Press Start to run it now.")
                                            .arg(when));
        });
        Q_EMIT displayChanged();
        return;
    }
    m_at = stored;
    // Reads m_at, so the time must be set first.
    armWake();
    Q_EMIT displayChanged();
}

bool ScheduleController::cancelByUser()
{
    if (!m_at.isValid())
        return false;
    clear();
    Q_EMIT logRequested(QCoreApplication::translate("ProfilePage", "Scheduled run cancelled."));
    return true;
}

bool ScheduleController::schedule(const QDateTime &chosen)
{
    // The cut to the minute comes before the comparison: at 14:30:20 a choice of 14:30:50 becomes
    // 14:30:00 and is refused, while 14:31:20 becomes 14:31:00 and is accepted.
    const QDateTime at = toMinute(chosen);
    if (!at.isValid() || at <= Clock::now()) {
        Q_EMIT informationRequested(QCoreApplication::translate("ProfilePage", "Schedule"),
                                    QCoreApplication::translate("ProfilePage", "Choose a time in the future."));
        return false;
    }
    m_at = at;
    ProfileSettings::setSchedule(m_profileId, m_at);
    armWake();
    Q_EMIT logRequested(QCoreApplication::translate("ProfilePage", "Run scheduled for %1.").arg(timeText(m_at)));
    Q_EMIT displayChanged();
    return true;
}

void ScheduleController::clear()
{
    // Nothing here depends on a start being scheduled, so calling it without one is harmless and
    // still emits displayChanged.
    m_wake->cancel();
    m_wakeDueMs = -1;
    m_at = QDateTime();
    ProfileSettings::clearSchedule(m_profileId);
    Q_EMIT displayChanged();
}

void ScheduleController::tick()
{
    // Also ends a tick that comes from a box's event loop after the schedule was dropped.
    if (!m_at.isValid())
        return;
    const QDateTime now = Clock::now();
    if (now < m_at)
        return;
    // Whole seconds, the fraction dropped: 90.9 seconds late still gives 90 and so still waits.
    const qint64 delay = m_at.secsTo(now);
    // Both this text and the delay are taken before clear() empties m_at.
    const QString when = timeText(m_at);
    const bool comfyReady = !m_comfyReady || m_comfyReady();

    // How late it is decides what happens. Up to 90 seconds, a missing ComfyUI keeps the schedule
    // and the next tick tries again. From 91 to 300 there is a single attempt: at 120 the run
    // starts if ComfyUI is ready, else it is dropped with a notice. From 301, as after a long
    // sleep, it is reported as missed whether ComfyUI is ready or not.
    if (delay <= kComfyWaitSecs) {
        if (!comfyReady)
            return; // the next tick asks again
        clear();
    } else {
        clear();
        if (delay > kMissedSecs) {
            Q_EMIT informationRequested(
                QCoreApplication::translate("ProfilePage", "Scheduled run missed"),
                QCoreApplication::translate(
                    "ProfilePage", "The run scheduled for %1 did not start in time. Press Start to run it now.")
                    .arg(when));
            return;
        }
    }
    // The schedule is already gone here, so a busy profile loses this start rather than having it
    // put off. This comes before the ComfyUI check, so a busy profile gets the log line and no
    // tray message.
    if (m_runBusy && m_runBusy()) {
        Q_EMIT logRequested(
            QCoreApplication::translate("ProfilePage", "The scheduled run did not start: a run is already going."));
        return;
    }
    // Reached with ComfyUI missing only when the delay is over 90 seconds, since the shorter
    // delays returned above.
    if (!comfyReady) {
        Q_EMIT logRequested(
            QCoreApplication::translate("ProfilePage", "The scheduled run did not start: ComfyUI is not connected."));
        Q_EMIT notifyRequested(QCoreApplication::translate("ProfilePage", "Scheduled run did not start"),
                               QCoreApplication::translate("ProfilePage", "ComfyUI is not connected."), true);
        return;
    }
    Q_EMIT logRequested(QCoreApplication::translate("ProfilePage", "Scheduled run starting."));
    Q_EMIT startRequested();
}

void ScheduleController::armWake()
{
    // The old timer and its due time go first, so a refused arming leaves -1 and not the time of
    // an earlier schedule.
    m_wake->cancel();
    m_wakeDueMs = -1;
    if (!m_at.isValid())
        return;
    const qint64 due = wakeDue(Clock::now().msecsTo(m_at));
    // Refused by the system: the start still happens while the PC is awake; the note says so.
    if (m_wake->arm(due) != WakeTimer::Kind::None)
        m_wakeDueMs = due;
}

ScheduleController::Display ScheduleController::display() const
{
    Display d;
    d.noteVisible = m_at.isValid();
    if (!d.noteVisible) {
        d.caption = QCoreApplication::translate("ProfilePage", "Schedule");
        return d;
    }
    d.caption = QCoreApplication::translate("ProfilePage", "Cancel schedule");
    // The note follows what was really armed: any kind other than Waking, None included, tells the
    // user to keep the PC awake.
    const QString note =
        m_wake->kind() == WakeTimer::Kind::Waking
            ? QCoreApplication::translate(
                "ProfilePage", "Starts at %1. Quorvantel must stay open and connected to ComfyUI, or the run "
                               "will not start. A sleeping PC is woken up.")
            : QCoreApplication::translate(
                "ProfilePage", "Starts at %1. Quorvantel must stay open and connected to ComfyUI, or the run "
                               "will not start. A sleeping PC is not woken up: keep this PC awake until then.");
    d.note = warned(note.arg(timeText(m_at)));
    return d;
}

bool ScheduleController::canWakeThisPc()
{
    // Asks what the system offers, as the dialog opens before anything is armed; display() looks
    // at the armed timer instead.
    return WakeTimer::available() == WakeTimer::Kind::Waking;
}

QString ScheduleController::dialogWarning(bool canWake)
{
    return warned(canWake ? QCoreApplication::translate(
                      "ProfilePage",
                      "Keep Quorvantel open and connected to ComfyUI. Otherwise the run will not start. If the PC is "
                      "asleep, Quorvantel wakes it a minute before (Windows must allow wake timers; a PC that is "
                      "switched off or hibernating cannot be woken).")
                          : QCoreApplication::translate("ProfilePage",
                                                        "Keep Quorvantel open and connected to ComfyUI. Otherwise the "
                                                        "run will not start. This PC cannot be woken from sleep for "
                                                        "the run: keep it awake until then."));
}

QDateTime ScheduleController::toMinute(const QDateTime &time)
{
    // An invalid time stays invalid, and schedule() then refuses it.
    if (!time.isValid())
        return {};
    QDateTime out = time;
    // Replaces the time of day alone, so the date stays as chosen; seconds and milliseconds
    // default to zero.
    out.setTime(QTime(time.time().hour(), time.time().minute()));
    return out;
}

qint64 ScheduleController::wakeDue(qint64 timeLeftMs)
{
    // With 600000 ms left the timer is due in 540000. With 30000 left the difference is -30000, so
    // the floor gives 1000.
    return std::max(timeLeftMs - kWakeAheadMs, kMinWakeDueMs);
}

QString ScheduleController::timeText(const QDateTime &time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}
