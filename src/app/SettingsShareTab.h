#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class ShareGuard;

// The "Share this PC" tab: the user's switch of the share server, its state, the connection
// strings with the pairing code, copying one of them and making a new code. Everything here acts
// at once and outlives the dialog; the tab's own load() and save() only read the server.
class SettingsShareTab : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSearchAgainMs = 5000;
    static constexpr int kCopiedMs = 1500;

    explicit SettingsShareTab(ShareGuard &guard, QWidget *parent = nullptr);

    void load();
    void save() {}

    QCheckBox *shareBox() const { return share; }
    QLabel *statusLabel() const { return status; }
    QLabel *codeLabel() const { return codeTitle; }
    QComboBox *codeCombo() const { return codes; }
    QPushButton *copyButton() const { return copy; }
    QPushButton *newCodeButton() const { return newCode; }

private:
    void refreshStatus();
    void switched(bool on);
    void copyCode();

    ShareGuard &guard;
    QCheckBox *share = nullptr;
    QLabel *status = nullptr;
    QLabel *codeTitle = nullptr;
    QComboBox *codes = nullptr;
    QPushButton *copy = nullptr;
    QPushButton *newCode = nullptr;
    QTimer *searchAgain = nullptr;
};
