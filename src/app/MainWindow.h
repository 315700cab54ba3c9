#pragma once

#include "app/HeaderSummary.h"
#include "app/ProfileActions.h"
#include "comfy/ComfyUiClient.h"
#include "model/ProfileStore.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QTimer>

class BottomBar;
class HeaderBar;
class PageStack;
class ProfilePage;
class ProfileSidebar;
class QListWidgetItem;
class QShortcut;
class TrayNotifier;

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
    ComfyUiClient &comfy() { return *m_comfy; }
    TrayNotifier &trayNotifier() { return *m_tray; }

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
    void comfyStateChanged(ComfyUiClient::State state, const QString &message);
    // The tool group's refresh: every page lists its workflows again.
    void refreshAll();
    // A page's notice, as a tray message.
    void trayMessage(const QString &title, const QString &text, bool urgent = false);
    // The header's "Update available" button.
    void openUpdate();
    // The bottom bar's settings button.
    void openSettings();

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

    bool m_firstStart = false;
    ProfileStore m_store;
    ProfileActions m_actions{&m_store};
    HeaderSummary m_summary;
    QTimer m_progressTimer;
    ComfyUiClient *m_comfy = nullptr;
    TrayNotifier *m_tray = nullptr;

    HeaderBar *m_header = nullptr;
    ProfileSidebar *m_sidebar = nullptr;
    PageStack *m_stack = nullptr;
    BottomBar *m_bottomBar = nullptr;
    QShortcut *m_escape = nullptr;
};
