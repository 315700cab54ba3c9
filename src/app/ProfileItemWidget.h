#pragma once

#include "app/ProfileStatus.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// A profile's entry in the sidebar: the state dot, the name and a close cross. The dot's look
// comes from the application style sheet through its "state" and "blink" properties; the main
// window sets them at every header tick.
class ProfileItemWidget : public QWidget
{
    Q_OBJECT

public:
    using Status = ProfileStatus;

    // The name is shown as typed, also when it looks like markup (it may come from an imported file).
    ProfileItemWidget(const QString &id, const QString &name, QWidget *parent);

    const QString &profileId() const { return m_id; }
    // The whole name; the label shows it cut with "…" when the sidebar is too narrow for it.
    const QString &name() const { return m_name; }

    // `blinkOn` is the window's blink phase; only Running and ErrorActive follow it. Restyles the
    // dot only when one of its two properties changes.
    void setStatus(Status status, bool blinkOn);
    void setName(const QString &name);

    // The dot's "state" and "blink" values; a value outside the enumeration counts as Idle.
    static QString stateName(Status status);
    static QString blinkName(Status status, bool blinkOn);

    QLabel *dotLabel() const { return m_dot; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QPushButton *closeButton() const { return m_close; }
    // How often the dot was restyled: steady dots must not be restyled at every tick.
    int restyleCount() const { return m_restyles; }

Q_SIGNALS:
    void closeRequested(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showName();

    QString m_id;
    QString m_name;
    QLabel *m_dot = nullptr;
    QLabel *m_nameLabel = nullptr;
    QPushButton *m_close = nullptr;
    int m_restyles = 0;
};
