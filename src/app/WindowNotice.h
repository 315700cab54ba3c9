#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// A notice that found no system tray: the window shows it in its header until the user has had
// it in front of them for eight seconds, counted from the moment the window is active (at once
// when it is active already). A newer notice replaces an older one.
class WindowNotice : public QObject
{
    Q_OBJECT

public:
    explicit WindowNotice(QObject *parent = nullptr);

    // The line shown now; empty when there is none.
    QString text() const { return m_text; }

public Q_SLOTS:
    void post(const QString &title, const QString &text, bool windowActive);
    // The window became the active window.
    void windowActivated();

Q_SIGNALS:
    // Show this line; empty: the notice is over.
    void changed(const QString &text);

private:
    void clear();

    QString m_text;
    QTimer m_hold;
};
