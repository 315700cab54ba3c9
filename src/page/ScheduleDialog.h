#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QLabel;
class QPushButton;

// Asks for the time of a scheduled start: a plain modal dialog with a date-and-time editor that
// opens an hour ahead and takes nothing earlier than a minute ahead, a warning that says whether
// a sleeping PC is woken, and Cancel and Schedule.
class ScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    ScheduleDialog(bool canWake, QWidget *parent);

    // The editor's time as chosen, seconds included; the caller rounds it.
    QDateTime chosenTime() const;

    // Runs the dialog; an invalid time when it was not accepted.
    static QDateTime ask(QWidget *parent, bool canWake);

private:
    QDateTimeEdit *m_editor = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_schedule = nullptr;
};
