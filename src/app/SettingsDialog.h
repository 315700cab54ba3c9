#pragma once

#include "widgets/PopupDialog.h"

#include <QSize>
#include <QString>

class QTabWidget;
class SettingsAboutTab;
class SettingsAppearanceTab;
class SettingsGeneralTab;
class SettingsNotificationsTab;
class SettingsShareTab;
class ShareGuard;

// The settings window: "General", "Appearance", "Notifications", "Share this PC" and "About",
// with Cancel and Save. Save writes every setting and applies the chosen look; Cancel, the close
// cross and Esc write nothing and undo the colours previewed. The share switch acts at once and
// is undone by neither. exec() returns 1 after Save, 0 otherwise.
class SettingsDialog : public PopupDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent);
    // Tests: a share server of their own in place of the process-wide one.
    SettingsDialog(ShareGuard &share, QWidget *parent);
    ~SettingsDialog() override;

    // After Save: the chosen language differs from the one stored when the dialog opened. The
    // dialog never switches the language itself.
    bool languageChanged() const { return changedLanguage; }

    // Size and minimum size on a screen with this available area (width and height less 80).
    struct Fit
    {
        QSize size;
        QSize minimum;
    };
    static Fit fitted(const QSize &available);
    static constexpr QSize kSize{980, 760};
    static constexpr QSize kMinimum{900, 640};

    SettingsGeneralTab *generalTab() const { return general; }
    SettingsAppearanceTab *appearanceTab() const { return appearance; }
    SettingsNotificationsTab *notificationsTab() const { return notifications; }
    SettingsShareTab *shareTab() const { return shareSection; }
    QTabWidget *tabWidget() const { return tabs; }

public Q_SLOTS:
    void saveAndAccept();
    void reject() override;

private:
    void build(ShareGuard &share);
    void fitTabBar();

    QString startLanguage;
    bool changedLanguage = false;
    QTabWidget *tabs = nullptr;
    SettingsGeneralTab *general = nullptr;
    SettingsAppearanceTab *appearance = nullptr;
    SettingsNotificationsTab *notifications = nullptr;
    SettingsShareTab *shareSection = nullptr;
    SettingsAboutTab *about = nullptr;
};
