#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class PageContext;
class ProgressCard;
class QTimer;
class RunController;

// A run of the profile that starts by itself at a chosen time: the Schedule button, the note
// under the run buttons, the check every second, the stored start across restarts and the wake
// timer that wakes a sleeping PC shortly before.
class ScheduleController : public QObject
{
    Q_OBJECT

public:
    // Makes and starts the check, which runs for the page's whole life.
    ScheduleController(PageContext &context, ProgressCard *card, QObject *parent);
    ~ScheduleController() override;

    void setRun(RunController *run) { m_run = run; }

    bool isScheduled() const { return m_scheduledAt.isValid(); }
    QDateTime scheduledAt() const { return m_scheduledAt; }

    void loadSchedule();
    void scheduleClicked();
    void clearSchedule();
    void schedTick();
    void updateScheduleUi();
    // Lets go of the wake timer; the stored start stays for the next start of the application.
    void disarm();

Q_SIGNALS:
    void log(const QString &text);
    void notifyRequested(const QString &title, const QString &text, bool urgent);

private:
    PageContext &m_ctx;
    ProgressCard *m_card;
    RunController *m_run = nullptr;
    QTimer *m_timer = nullptr;
    QDateTime m_scheduledAt;
};
