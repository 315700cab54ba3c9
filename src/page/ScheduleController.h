#pragma once

#include "platform/WakeTimer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

// The scheduled start of one profile: the time, its key in the settings store, the timer that
// wakes the PC a minute before, the check every second that starts the run when it is due, and
// the texts of the Schedule button and its note. It holds no widgets: the page shows what it
// reports through its signals and answers its two questions (setRunBusyCheck, setComfyReadyCheck).
// Times are read from Clock, intervals from Timing. GUI thread only.
class ScheduleController : public QObject
{
    Q_OBJECT

public:
    // What the page shows: the caption of the Schedule button and the note beside the run buttons.
    struct Display
    {
        QString caption;
        QString note;
        bool noteVisible = false;
    };

    // Starts the check every second at once, for the whole life of the controller.
    explicit ScheduleController(const QString &profileId, QObject *parent = nullptr);
    // Cancels the wake timer; the stored time stays for the next start of the application.
    ~ScheduleController() override;

    // True while a run of the profile goes or waits for busy PCs; a due start is then dropped.
    // Empty: never busy.
    void setRunBusyCheck(std::function<bool()> check);
    // False while the run cannot start for want of ComfyUI: a due start waits up to 90 seconds for
    // it, then is dropped with a notice. Empty: always ready. The page installs
    //     [this] { return ScheduleController::comfyReadyForRun(ids of chosenConnections(), isComfyConnected); }
    // so that a profile that does not run on this PC never waits for this PC's ComfyUI.
    void setComfyReadyCheck(std::function<bool()> check);
    // True unless this PC is among `chosenIds` and `isComfyConnected` is installed and answers false.
    static bool comfyReadyForRun(const QStringList &chosenIds, const std::function<bool()> &isComfyConnected);

    // Restores the stored start, once after construction. A time that passed while the
    // application was closed is dropped and reported 1500 ms later.
    void load();
    // The Schedule button while a start is scheduled: drops it and logs so. False, doing nothing,
    // when nothing is scheduled; the page then asks for a time.
    bool cancelByUser();
    // The time chosen in the dialog, to the minute. A time not later than now is refused with a box.
    bool schedule(const QDateTime &chosen);
    // Drops the scheduled start, if any (a start through the start road does so).
    void clear();
    // The check every second; the controller's own timer calls it.
    void tick();

    QDateTime scheduledAt() const { return m_at; }
    bool isScheduled() const { return m_at.isValid(); }
    // What is armed for the scheduled start.
    WakeTimer::Kind wakeKind() const { return m_wake->kind(); }
    // The due time the wake timer was last armed with, -1 while none is armed.
    qint64 wakeDueMs() const { return m_wakeDueMs; }
    Display display() const;

    // Whether a scheduled start would wake this PC from sleep; for the dialog's warning.
    static bool canWakeThisPc();
    // The warning of the schedule dialog.
    static QString dialogWarning(bool canWake);
    // Seconds and milliseconds dropped.
    static QDateTime toMinute(const QDateTime &time);
    // A minute before the start, at least one second from now.
    static qint64 wakeDue(qint64 timeLeftMs);
    // The locale's short date-and-time form.
    static QString timeText(const QDateTime &time);

    // The longest wait for ComfyUI after the time, and the latest start, in seconds.
    static constexpr qint64 kComfyWaitSecs = 90;
    static constexpr qint64 kMissedSecs = 300;

Q_SIGNALS:
    // A line for the page's activity log.
    void logRequested(const QString &text);
    // A tray message.
    void notifyRequested(const QString &title, const QString &text, bool urgent);
    // A box with an Ok button (AppBox::information). The schedule is already settled when it is
    // emitted, so the box's own event loop may run further ticks.
    void informationRequested(const QString &title, const QString &text);
    // The start is due: the page calls startRun(false). The schedule is already dropped.
    void startRequested();
    // display() changed, or may have: the page shows it again.
    void displayChanged();

private:
    void armWake();

    QString m_profileId;
    QDateTime m_at;
    WakeTimer *m_wake = nullptr;
    qint64 m_wakeDueMs = -1;
    QTimer *m_tick = nullptr;
    std::function<bool()> m_runBusy;
    std::function<bool()> m_comfyReady;
};
