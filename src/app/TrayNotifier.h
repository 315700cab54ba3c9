#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QWidget;

// The notices of the project pages: a tray message for eight seconds when notices are on and the
// user is not looking at the window (or the notice is urgent). A desktop without a tray gets the
// notice handed to the window instead. Every notice that is shown passes through shown().
class TrayNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr int kShowMs = 8000;

    enum class Route { Drop, Tray, Window };
    Q_ENUM(Route)

    struct Situation
    {
        bool notificationsOn = true;
        bool trayAvailable = false;
        bool urgent = false;
        bool windowActive = false;
        bool windowMinimised = false;
    };
    // Where a notice goes in `situation`.
    static Route route(const Situation &situation);

    // `window` is the main window: the tray icon's parent, the source of its icon and the
    // window a click on a message brings back. The notifier is its child.
    explicit TrayNotifier(QWidget *window);

    // Whether the desktop offers a tray; QSystemTrayIcon::isSystemTrayAvailable unless a test
    // says otherwise.
    void setTrayCheck(std::function<bool()> check);

    void notify(const QString &title, const QString &text, bool urgent = false);

    // Null until the first notice went to the tray.
    QSystemTrayIcon *tray() const { return m_tray; }

Q_SIGNALS:
    // Every notice shown, in the tray or by the window.
    void shown(const QString &title, const QString &text, TrayNotifier::Route route);
    // No tray on this desktop: the window shows the notice itself.
    void windowNotice(const QString &title, const QString &text);

private:
    void ensureTray();
    void bringBack();

    QPointer<QWidget> m_window;
    QPointer<QSystemTrayIcon> m_tray;
    std::function<bool()> m_trayCheck;
};
