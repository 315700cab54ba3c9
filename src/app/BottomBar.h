#pragma once

#include <QFrame>

class HardwarePanel;
class QLabel;
class QPushButton;

// The bar along the bottom of the main window: the caption in the middle, the "Hardware" button
// with its card and the settings button on the right.
class BottomBar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 46;

    // The hardware card is a child of `window`, so that it can grow over the page.
    BottomBar(QWidget *window, QWidget *parent = nullptr);

    QPushButton *hardwareButton() const { return m_hardwareButton; }
    QPushButton *settingsButton() const { return m_settingsButton; }
    HardwarePanel *hardwarePanel() const { return m_hardwarePanel; }

Q_SIGNALS:
    void settingsClicked();

private:
    QPushButton *m_hardwareButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    HardwarePanel *m_hardwarePanel = nullptr;
    QLabel *m_caption = nullptr;
};
