#pragma once

#include "widgets/ThemeMode.h"

#include <QFrame>
#include <QString>

class LogoWidget;
class QLabel;
class QPushButton;
class RefreshButton;
class StatusStrip;

// The header across the top of the main window: the logo, the status strip, the update button,
// the hint line, the tool group (look, full screen, refresh), the "+" button for further PCs and
// the Connect button. It paints nothing of its own (the style sheet keeps "header" transparent)
// and decides nothing: the window tells it what to show and hears its clicks.
class HeaderBar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 67;
    static constexpr int kConnectMinWidth = 170;

    explicit HeaderBar(QWidget *parent = nullptr);

    // The look button names the mode it switches to.
    void showThemeFor(ThemeMode current);
    void showFullScreen(bool on);
    // The Connect button's caption and its "state" property (restyled at once).
    void showConnect(const QString &caption, const QString &state);
    // Only the caption, the state stays (a scan is running, or it ended without a choice).
    void showConnectCaption(const QString &caption);
    // Shown only with a text.
    void showHint(const QString &text);
    void showUpdate(const QString &caption);

    LogoWidget *logo() const { return m_logo; }
    StatusStrip *strip() const { return m_strip; }
    QPushButton *updateButton() const { return m_updateButton; }
    QLabel *hintLabel() const { return m_hintLabel; }
    QPushButton *themeButton() const { return m_themeButton; }
    QPushButton *fullScreenButton() const { return m_fullScreenButton; }
    RefreshButton *refreshButton() const { return m_refreshButton; }
    QPushButton *addPcButton() const { return m_addPcButton; }
    QPushButton *connectButton() const { return m_connectButton; }

Q_SIGNALS:
    void updateClicked();
    void themeClicked();
    void fullScreenClicked();
    void refreshClicked();
    void addPcClicked();
    void connectClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildTools();

    LogoWidget *m_logo = nullptr;
    StatusStrip *m_strip = nullptr;
    QPushButton *m_updateButton = nullptr;
    QLabel *m_hintLabel = nullptr;
    QPushButton *m_themeButton = nullptr;
    QPushButton *m_fullScreenButton = nullptr;
    RefreshButton *m_refreshButton = nullptr;
    QPushButton *m_addPcButton = nullptr;
    QPushButton *m_connectButton = nullptr;
};
