#pragma once

#include "app/HeaderSummary.h"
#include "app/ProfileActions.h"
#include "app/RestartRequest.h"
#include "comfy/ComfyUiClient.h"
#include "model/ProfileStore.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QTimer>

class BottomBar;
class ComfyLinkControl;
class HeaderBar;
class PageStack;
class ProfilePage;
class ProfileSidebar;
class QListWidgetItem;
class QShortcut;
class RefreshGate;
class TrayNotifier;
class UpdateChecker;
class UpdateNotice;
class WindowNotice;

// The application's one main window: the header, the profile sidebar, the page area with one
// project page per profile, and the bottom bar. It owns the profiles and keeps the store, the
// sidebar rows and the pages in step; it polls the pages every 400 ms for the header and the
// sidebar dots, since the pages report nothing to it but tray notices.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends the profile's row and page; the callers select the row themselves.
    void addProfileToUi(const Profile &profile);
    QListWidgetItem *itemForProfile(const QString &id) const;
    ProfilePage *page(const QString &id) const;

    void updateThemeButton();
    void updateFullScreenButton();
    // The 400 ms tick: dots, logo and status strip from what the pages say now.
    void updateHeaderProgress();

    // Posted by the close choice's "Delete profile"; checks everything again.
    void removeProfile(const QString &id);
    // 400 ms after the window is first shown: the load problem, then a first profile.
    void firstStartPopup();

    // The profiles file held no profile at the start, and the first-start step has not run yet.
    bool isFirstStart() const { return m_firstStart; }

    HeaderBar *headerBar() const { return m_header; }
    ProfileSidebar *profileSidebar() const { return m_sidebar; }
    PageStack *pageStack() const { return m_stack; }
    BottomBar *bottomBar() const { return m_bottomBar; }
    ProfileStore &profileStore() { return m_store; }
    QTimer &progressTimer() { return m_progressTimer; }
    // The link to this PC's ComfyUI; the pages ask it before they run a scene here.
    ComfyUiClient &comfy();
    // The Connect button's logic, with the finder it scans with.
    ComfyLinkControl &link() { return *m_link; }
    TrayNotifier &trayNotifier() { return *m_tray; }
    UpdateChecker &updateChecker() { return *m_updateChecker; }
    UpdateNotice &updateNotice() { return *m_updateNotice; }
    WindowNotice &windowNotice() { return *m_windowNotice; }
    // Set once a restart has started the new process: the close then neither asks nor saves.
    bool isRestarting() const { return m_restarting; }
    // The process a restart starts; this process's program and arguments unless a test says so.
    void setRestartLaunch(const RestartRequest::Launch &launch) { m_restartLaunch = launch; }

    // Connects to the stored address of this PC's ComfyUI; ignored while a connection is made.
    void startConnect();

public Q_SLOTS:
    void addProfile();
    void requestCloseProfile(const QString &id);
    void requestClearProfile(const QString &id);
    void exportProfile(const QString &id);
    void importProfile(const QString &path);
    void showProfileMenu(const QPoint &pos);
    void currentProfileChanged(QListWidgetItem *current);
    void toggleTheme();
    void toggleFullScreen();
    // The "+" button: the list of PCs; every page hears of a change once the dialog is closed.
    void openConnections();

    // The ComfyUI link of the header.
    void connectButtonClicked();
    // The tool group's refresh: every page lists its workflows again.
    void refreshAll();
    // A page's notice, as a tray message.
    void trayMessage(const QString &title, const QString &text, bool urgent = false);
    // The update check announced a newer version: the header shows its button.
    void showUpdate(const QString &version, const QStringList &notes, const QUrl &page);
    // The header's "Update available" button.
    void openUpdate();
    // The bottom bar's settings button.
    void openSettings();
    // After a change of language: restart now, unless a profile is busy.
    void askRestart();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void selectProfile(const QString &id);
    // The new-profile dialog and what its answer asks for; false when it was not accepted.
    bool runAddDialog();
    void renameProfile(const QString &id);
    void tell(const ProfileActions::Message &message);
    void correctFocus();
    // The hint beside the Connect button: a notice that found no tray, else the link's hint.
    void updateHint();
    void restartNow();

    bool m_firstStart = false;
    ProfileStore m_store;
    ProfileActions m_actions{&m_store};
    HeaderSummary m_summary;
    QTimer m_progressTimer;
    ComfyLinkControl *m_link = nullptr;
    TrayNotifier *m_tray = nullptr;
    WindowNotice *m_windowNotice = nullptr;
    RefreshGate *m_refresh = nullptr;
    UpdateChecker *m_updateChecker = nullptr;
    UpdateNotice *m_updateNotice = nullptr;
    bool m_restarting = false;
    RestartRequest::Launch m_restartLaunch = RestartRequest::thisProcess();

    HeaderBar *m_header = nullptr;
    ProfileSidebar *m_sidebar = nullptr;
    PageStack *m_stack = nullptr;
    BottomBar *m_bottomBar = nullptr;
    QShortcut *m_escape = nullptr;
};
