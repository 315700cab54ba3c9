/*
 * Loads and saves four notification switches and greys out three of them while the first is off. A
 * change of the master box runs followMaster(), which alters whether the others can be clicked but
 * not their ticks.
 */
#include "app/SettingsNotificationsTab.h"

#include "model/AppSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QVBoxLayout>

SettingsNotificationsTab::SettingsNotificationsTab(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    enabled = new QCheckBox(QCoreApplication::translate("SettingsDialog", "Enable notifications"), this);
    finished = new QCheckBox(QCoreApplication::translate("SettingsDialog", "When a generation finishes"), this);
    failed = new QCheckBox(QCoreApplication::translate("SettingsDialog", "When a generation fails"), this);
    lost = new QCheckBox(QCoreApplication::translate("SettingsDialog", "When a PC stops answering during a run"), this);
    for (QCheckBox *box : {enabled, finished, failed, lost})
        layout->addWidget(box);
    layout->addStretch();
    connect(enabled, &QCheckBox::toggled, this, &SettingsNotificationsTab::followMaster);
    load();
}

void SettingsNotificationsTab::load()
{
    const AppSettings &s = AppSettings::instance();
    enabled->setChecked(s.notificationsEnabled());
    finished->setChecked(s.notifyFinished());
    failed->setChecked(s.notifyFailed());
    lost->setChecked(s.notifyLost());
    // Called directly because toggled() fires on a change alone: a new box starts unticked, so
    // loading a stored "off" sends no signal and the other three would stay clickable.
    followMaster();
}

void SettingsNotificationsTab::save()
{
    AppSettings &s = AppSettings::instance();
    // Greyed boxes are written with their ticks too, so switching the master back on later brings
    // the old choice back.
    s.setNotificationsEnabled(enabled->isChecked());
    s.setNotifyFinished(finished->isChecked());
    s.setNotifyFailed(failed->isChecked());
    s.setNotifyLost(lost->isChecked());
}

void SettingsNotificationsTab::followMaster()
{
    for (QCheckBox *box : {finished, failed, lost})
        box->setEnabled(enabled->isChecked());
}
