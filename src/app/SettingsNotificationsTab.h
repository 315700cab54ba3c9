#pragma once

#include <QWidget>

class QCheckBox;

// The "Notifications" tab: the master switch and the three kinds of tray message. The three
// follow the master switch greyed out, keeping their ticks.
class SettingsNotificationsTab : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsNotificationsTab(QWidget *parent = nullptr);

    void load();
    // Writes the master switch, then finished, failed and lost.
    void save();

    QCheckBox *notifyBox() const { return enabled; }
    QCheckBox *notifyFinishedBox() const { return finished; }
    QCheckBox *notifyFailedBox() const { return failed; }
    QCheckBox *notifyLostBox() const { return lost; }

private:
    void followMaster();

    QCheckBox *enabled = nullptr;
    QCheckBox *finished = nullptr;
    QCheckBox *failed = nullptr;
    QCheckBox *lost = nullptr;
};
