/*
 * Joins header, sidebar, page stack and bottom bar into one window and routes their signals to the
 * helpers that do the work. The profile id ties things together: a sidebar row, a page and a store
 * entry share it, and adding or removing a profile has to touch all three. Pages work on the
 * window's own store, so they must be gone before it is. A timer reads the pages and refreshes
 * dots, logo and strip. Modal boxes run their own event loop, so the code after them looks
 * profiles up again and checks that the box still exists.
 */
#include "app/MainWindow.h"

#include "app/AddProfileDialog.h"
#include "app/BottomBar.h"
#include "app/CloseDecision.h"
#include "app/ComfyLinkControl.h"
#include "app/ConnectMenu.h"
#include "app/ConnectionsDialog.h"
#include "app/HeaderBar.h"
#include "app/PageStack.h"
#include "app/ProfileItemWidget.h"
#include "app/ProfileSidebar.h"
#include "app/RefreshGate.h"
#include "app/RestartFlow.h"
#include "app/SettingsDialog.h"
#include "app/SettingsFollowUp.h"
#include "app/StatusStrip.h"
#include "app/TrayNotifier.h"
#include "app/UpdateChecker.h"
#include "app/UpdateNotice.h"
#include "app/WindowNotice.h"
#include "app/WindowRestartHost.h"
#include "comfy/ShareGuard.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"
#include "page/ProfilePage.h"
#include "widgets/AppBox.h"
#include "widgets/LogoWidget.h"
#include "widgets/RefreshButton.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvantel"));
    resize(1320, 820);
    setMinimumSize(980, 640);
    m_link = new ComfyLinkControl(this);
    m_tray = new TrayNotifier(this);
    m_windowNotice = new WindowNotice(this);
    m_refresh = new RefreshGate(this);
    m_updateChecker = new UpdateChecker(this);
    m_updateNotice = new UpdateNotice(this);
    buildUi();
    // These connections need both ends, so they follow buildUi(), which creates the header.
    connect(m_link, &ComfyLinkControl::buttonChanged, m_header, &HeaderBar::showConnect);
    connect(m_link, &ComfyLinkControl::captionChanged, m_header, &HeaderBar::showConnectCaption);
    connect(m_link, &ComfyLinkControl::hintChanged, this, &MainWindow::updateHint);
    // The chooser opens its menu at the Connect button; m_header is read when the choice comes up,
    // not when the chooser is set.
    m_link->setChooser([this](const QList<ComfyFound> &found, quint16 currentPort) {
        return ConnectMenu::choose(m_header->connectButton(), found, currentPort);
    });
    // All visible signs of a refresh hang on the gate's signals and not on the click: started()
    // spins the button and makes the pages reload, ended() stops it and writes a line to each
    // page's log.
    connect(m_refresh, &RefreshGate::started, this, [this] {
        m_header->refreshButton()->startSpinning();
        m_header->logo()->playPass();
        for (ProfilePage *p : m_stack->pages())
            p->refreshWorkflows();
    });
    connect(m_refresh, &RefreshGate::ended, this, [this] {
        m_header->refreshButton()->stopSpinning();
        for (ProfilePage *p : m_stack->pages())
            p->log(tr("Workflows refreshed."));
    });
    connect(m_tray, &TrayNotifier::windowNotice, this, [this](const QString &title, const QString &text) {
        // No tray on this desktop: the window asks for attention and keeps the notice in view.
        QApplication::alert(this);
        // The last argument tells the notice whether the user has the window in front right now;
        // changeEvent() reports it later if not.
        m_windowNotice->post(title, text, isActiveWindow() && !isMinimized());
    });
    connect(m_windowNotice, &WindowNotice::changed, this, &MainWindow::updateHint);
    connect(m_updateNotice, &UpdateNotice::announced, m_header, &HeaderBar::showUpdate);

    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    // Only a full-screen window has a use for Escape; otherwise it stays with the widgets.
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] {
        if (isFullScreen())
            toggleFullScreen();
    });
    auto *f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WindowShortcut);
    connect(f11, &QShortcut::activated, this, &MainWindow::toggleFullScreen);

    // Loading comes before any page is made, because pages are built from the ids in the store. An
    // empty list after loading marks a first start, which firstStartPopup() acts on.
    m_store.load();
    m_firstStart = m_store.profiles.isEmpty();
    // Read before rows are added: each change of the current row stores a new last profile through
    // currentProfileChanged(), which could overwrite the value wanted here.
    const QString lastProfile = ProfileSettings::lastProfile();
    for (const Profile &profile : std::as_const(m_store.profiles))
        addProfileToUi(profile);
    // If the remembered id has no row, for example because that profile was deleted, select()
    // returns false and the first row is taken.
    if (m_sidebar->rowCount() == 0)
        m_stack->showEmpty();
    else if (!m_sidebar->select(lastProfile))
        m_sidebar->selectRow(0);

    // Replaces the 1320 x 820 default when a geometry was saved. It can bring back a full-screen
    // window, so the full-screen button and Escape are brought in line afterwards.
    const QByteArray geometry = AppSettings::instance().windowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    updateThemeButton();
    updateFullScreenButton();

    // A line edit or combo box must not grab the keyboard as the window opens.
    setFocusPolicy(Qt::ClickFocus);
    // Focus can move more than once while the window comes up, so the correction is repeated up to
    // 1.5 seconds after the start. With the window as context, pending calls are dropped if it is
    // destroyed.
    for (const int ms : {0, 250, 800, 1500})
        QTimer::singleShot(ms, this, &MainWindow::correctFocus);

    if (AppSettings::instance().autoConnect())
        QTimer::singleShot(300, this, &MainWindow::startConnect);
    if (AppSettings::instance().shareEnabled())
        ShareGuard::instance().start();
    // Connected before the check is scheduled so that its answer has a receiver. A coarse timer
    // may be off by about 5 percent, here up to 200 ms.
    connect(m_updateChecker, &UpdateChecker::updateAvailable, this, &MainWindow::showUpdate);
    if (AppSettings::instance().updateCheck())
        QTimer::singleShot(4000, Qt::CoarseTimer, m_updateChecker, &UpdateChecker::check);
}

// Members are destroyed before QWidget's destructor deletes the child widgets, so pages left in
// place would outlive m_store. takeCentralWidget() hands ownership to the caller, and deleting the
// widget takes the page stack with it.
MainWindow::~MainWindow()
{
    // The pages go while the store they write their last scenes to still exists.
    delete takeCentralWidget();
}

// The header spans the full width; below it the sidebar stands left of a column with the page
// stack over the bottom bar. Stretch factors of 1 give spare space to the pages. Widgets created
// without a parent get one when their layout is attached to the central widget.
void MainWindow::buildUi()
{
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HeaderBar;
    column->addWidget(m_header);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    column->addLayout(middle, 1);

    auto *sidebarHost = new QWidget;
    auto *sidebarColumn = new QVBoxLayout(sidebarHost);
    sidebarColumn->setContentsMargins(10, 18, 0, 10);
    sidebarColumn->setSpacing(0);
    m_sidebar = new ProfileSidebar;
    sidebarColumn->addWidget(m_sidebar);
    middle->addWidget(sidebarHost);

    auto *pageColumn = new QVBoxLayout;
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    middle->addLayout(pageColumn, 1);
    auto *pageRow = new QHBoxLayout;
    pageColumn->addLayout(pageRow, 1);
    m_stack = new PageStack;
    pageRow->addWidget(m_stack, 1);
    m_bottomBar = new BottomBar(this);
    pageColumn->addWidget(m_bottomBar);

    setCentralWidget(central);

    connect(m_header, &HeaderBar::themeClicked, this, &MainWindow::toggleTheme);
    connect(m_header, &HeaderBar::fullScreenClicked, this, &MainWindow::toggleFullScreen);
    connect(m_header, &HeaderBar::addPcClicked, this, &MainWindow::openConnections);
    connect(m_header, &HeaderBar::connectClicked, this, &MainWindow::connectButtonClicked);
    connect(m_header, &HeaderBar::refreshClicked, this, &MainWindow::refreshAll);
    connect(m_header, &HeaderBar::updateClicked, this, &MainWindow::openUpdate);
    connect(m_bottomBar, &BottomBar::settingsClicked, this, &MainWindow::openSettings);
    connect(m_sidebar, &ProfileSidebar::addClicked, this, &MainWindow::addProfile);
    connect(m_sidebar, &ProfileSidebar::importChosen, this, &MainWindow::importProfile);
    connect(m_sidebar, &ProfileSidebar::menuRequested, this, &MainWindow::showProfileMenu);
    connect(m_sidebar, &ProfileSidebar::currentChanged, this, &MainWindow::currentProfileChanged);
    connect(m_sidebar, &ProfileSidebar::closeRequested, this, &MainWindow::requestCloseProfile);

    // The timeout is delivered by the event loop, so the first tick finds the profiles loaded even
    // though the timer starts before m_store.load() runs.
    m_progressTimer.setInterval(Timing::ms(Intervals::kShellHeaderMs));
    connect(&m_progressTimer, &QTimer::timeout, this, &MainWindow::updateHeaderProgress);
    m_progressTimer.start();
}

// Creates the row and the page for a profile that is already in the store. The page gets the
// store's address and the id, not the profile itself. Callers select the profile only after this
// returns, so that currentProfileChanged() finds a page to show.
void MainWindow::addProfileToUi(const Profile &profile)
{
    m_sidebar->addEntry(profile.id, profile.name);
    auto *page = new ProfilePage(&m_store, profile.id, nullptr);
    connect(page, &ProfilePage::notifyRequested, this, &MainWindow::trayMessage);
    // The page asks the link each time it needs the answer, so it sees the present state and not
    // the one at its creation.
    page->setComfyCheck([this] { return m_link->isConnected(); });
    connect(m_link, &ComfyLinkControl::pageLog, page, &ProfilePage::log);
    connect(m_link, &ComfyLinkControl::comfyDisconnected, page, &ProfilePage::comfyDisconnected);
    m_stack->addPage(page);
}

QListWidgetItem *MainWindow::itemForProfile(const QString &id) const
{
    return m_sidebar->itemForProfile(id);
}

ProfilePage *MainWindow::page(const QString &id) const
{
    return m_stack->page(id);
}

void MainWindow::selectProfile(const QString &id)
{
    m_sidebar->select(id);
}

// Runs for every change of the current row, by click or by code. Without a row the empty view
// appears and the remembered last profile stays as it was; otherwise the id is stored for the next
// start.
void MainWindow::currentProfileChanged(QListWidgetItem *current)
{
    if (!current) {
        m_stack->showEmpty();
        return;
    }
    const QString id = current->data(ProfileSidebar::kIdRole).toString();
    ProfileSettings::setLastProfile(id);
    m_stack->showPage(id);
}

// One tick of the progress timer. The stack supplies readings of its pages, HeaderSummary works
// out the result, and this method only hands it on. If the current id has no profile in the store,
// the name stays empty and an idle strip reads just "Ready".
void MainWindow::updateHeaderProgress()
{
    QString currentName;
    if (const Profile *p = m_store.find(m_sidebar->currentId()))
        currentName = p->name;
    const HeaderSummary::Result result = m_summary.tick(m_stack->readings(m_store), currentName);
    for (int row = 0; row < m_sidebar->rowCount(); ++row) {
        ProfileItemWidget *entry = m_sidebar->entryAt(row);
        // Left unset on purpose of the check below: statusFor() fills it only when it returns
        // true, so it must not be read before that.
        ProfileStatus status;
        // A row without a page keeps the look it has.
        if (entry && result.statusFor(m_sidebar->idAt(row), &status))
            entry->setStatus(status, result.blinkOn);
    }
    m_header->logo()->setRunning(result.logoRunning());
    m_header->strip()->setStrip(result.strip);
}

void MainWindow::updateThemeButton()
{
    m_header->showThemeFor(Theme::current());
}

void MainWindow::toggleTheme()
{
    // The new mode has to be applied first, since updateThemeButton() reads Theme::current() to
    // choose what the button shows.
    Theme::apply(Theme::current() == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light);
    updateThemeButton();
    // Painted by hand from the colour tokens.
    m_header->logo()->update();
    m_header->refreshButton()->update();
}

// Reads the real window state instead of keeping a flag. changeEvent() calls it, so the button and
// the Escape shortcut also follow a change made by the window system.
void MainWindow::updateFullScreenButton()
{
    m_header->showFullScreen(isFullScreen());
    m_escape->setEnabled(isFullScreen());
}

// Does not touch the button itself; the state change comes back through changeEvent(), which
// updates it.
void MainWindow::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A notice without a tray counts as seen from the moment the window is in front again.
    const bool inFront = event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange;
    // The pointers are tested because change events can arrive while the constructor is still
    // creating these objects.
    if (inFront && m_windowNotice && isActiveWindow() && !isMinimized())
        m_windowNotice->windowActivated();
    if (event->type() == QEvent::WindowStateChange && m_header && m_escape)
        updateFullScreenButton();
}

// Moves the focus to the window itself when a line edit or combo box, or a subclass of either,
// holds it. Other widgets keep it, and with no focus widget both casts give null and nothing
// happens.
void MainWindow::correctFocus()
{
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QComboBox *>(focus))
        setFocus(Qt::OtherFocusReason);
}

void MainWindow::openConnections()
{
    // exec() runs a nested event loop in which the dialog can be destroyed, for instance together
    // with this window. The QPointer is null then, and the method returns without touching a
    // member.
    QPointer<ConnectionsDialog> dialog = new ConnectionsDialog(this);
    dialog->exec();
    if (!dialog)
        return;
    // Read before the dialog is deleted; the pages are told only if something changed.
    const bool changed = dialog->changed();
    delete dialog;
    if (!changed)
        return;
    for (ProfilePage *p : m_stack->pages())
        p->connectionsChanged();
}

// ---- ComfyUI link, refresh, notices, settings ----

ComfyUiClient &MainWindow::comfy()
{
    return m_link->client();
}

void MainWindow::startConnect()
{
    m_link->startConnect();
}

void MainWindow::connectButtonClicked()
{
    m_link->connectClicked();
}

// Both the link and the window notice report here, and the notice takes precedence. Since the
// link's hint is read afresh, it returns as soon as the notice text is empty; with both empty the
// hint line is hidden.
void MainWindow::updateHint()
{
    const QString notice = m_windowNotice->text();
    m_header->showHint(notice.isEmpty() ? m_link->shown().hint : notice);
}

void MainWindow::refreshAll()
{
    m_refresh->request();
}

// Pages send their notifications here. When the tray helper answers with windowNotice(), the text
// ends up in the header's hint line through the constructor's connection and updateHint().
void MainWindow::trayMessage(const QString &title, const QString &text, bool urgent)
{
    m_tray->notify(title, text, urgent);
}

void MainWindow::showUpdate(const QString &version, const QStringList &notes, const QUrl &page)
{
    m_updateNotice->announce(version, notes, page);
}

void MainWindow::openUpdate()
{
    if (!m_updateNotice->isAvailable())
        return;
    QPointer<AppBox> box = new AppBox(QMessageBox::Information, UpdateNotice::boxTitle(), m_updateNotice->boxText(),
                                      QMessageBox::NoButton, this);
    QPushButton *download = box->addButton(UpdateNotice::downloadButton(), QMessageBox::AcceptRole);
    box->addButton(UpdateNotice::laterButton(), QMessageBox::RejectRole);
    box->setDefaultButton(download);
    box->exec();
    if (!box)
        return;
    // The clicked button must be asked for while the box exists, because its buttons are deleted
    // with it. The download starts only after the box is gone.
    const bool chosen = box->clickedButton() == download;
    delete box;
    if (chosen)
        m_updateNotice->download();
}

void MainWindow::openSettings()
{
    // Taken before the dialog opens, so that after() can compare the earlier settings with those
    // the dialog leaves behind.
    const SettingsFollowUp::Before before = SettingsFollowUp::take();
    QPointer<SettingsDialog> dialog = new SettingsDialog(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // If the dialog vanished during exec(), this is false and the delete below acts on null, which
    // does nothing.
    const bool languageChanged = dialog && dialog->languageChanged();
    delete dialog.data();
    const SettingsFollowUp::Steps steps = SettingsFollowUp::after(before, accepted, languageChanged);
    if (!steps.createFolder.isEmpty())
        SettingsFollowUp::createFolder(steps.createFolder);
    if (steps.refreshPages) {
        for (ProfilePage *p : m_stack->pages())
            p->refreshWorkflows();
    }
    if (steps.restyle)
        updateThemeButton();
    if (steps.refreshPages) {
        for (ProfilePage *p : m_stack->pages())
            p->connectionsChanged();
    }
    if (steps.restyle) {
        m_header->logo()->update();
        m_header->logo()->playPass();
        m_header->refreshButton()->update();
    }
    // Comes last because a restart closes the window; pages and header have taken over the new
    // settings by then.
    if (steps.askRestart)
        askRestart();
}

void MainWindow::askRestart()
{
    // The host carries the callback that ends this process. The flow is built on a reference to
    // it, so the host is declared first and is destroyed last.
    WindowRestartHost host(this, [this] { restartNow(); });
    RestartFlow flow(host, ShareGuard::instance());
    flow.setLaunch(m_restartLaunch);
    flow.run();
}

void MainWindow::restartNow()
{
    // The new process runs already: close without asking, then end the event loop.
    m_restarting = true;
    // With m_restarting set, closeEvent() accepts at once, without saving or asking. Closing a
    // window need not end the application, hence the explicit quit() after it.
    close();
    QCoreApplication::quit();
}

// ---- Profile actions ----

void MainWindow::tell(const ProfileActions::Message &message)
{
    // None shows no box, so callers can pass on any message without testing it first.
    switch (message.kind) {
    case ProfileActions::Message::None:
        break;
    case ProfileActions::Message::Information:
        AppBox::information(this, message.title, message.text);
        break;
    case ProfileActions::Message::Warning:
        AppBox::warning(this, message.title, message.text);
        break;
    }
}

// Returns true once the dialog was accepted, even if the import that follows fails; the result
// says nothing about whether a profile was added.
bool MainWindow::runAddDialog()
{
    QPointer<AddProfileDialog> dialog = new AddProfileDialog(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return false;
    const QString importPath = dialog->importPath();
    const QString name = dialog->profileName();
    const QString workflowFile = dialog->workflowFile();
    const QString comfyWorkflow = dialog->comfyWorkflow();
    delete dialog;
    if (!accepted)
        return false;
    // An export file chosen in the dialog wins over the name and workflow typed there.
    if (!importPath.isEmpty()) {
        importProfile(importPath);
        return true;
    }
    // The store entry comes first, then row and page, then the selection, as each step looks for
    // what the one before it created.
    const Profile profile = m_actions.add(name, workflowFile, comfyWorkflow);
    addProfileToUi(profile);
    selectProfile(profile.id);
    return true;
}

void MainWindow::addProfile()
{
    runAddDialog();
}

// Serves the sidebar as well as the add dialog. A failed import changes nothing in the window and
// only shows its message; after a success the new profile is already selected when the message
// appears.
void MainWindow::importProfile(const QString &path)
{
    const ProfileActions::Added added = m_actions.importFile(path);
    if (added.ok) {
        addProfileToUi(added.profile);
        selectProfile(added.profile.id);
    }
    tell(added.message);
}

void MainWindow::exportProfile(const QString &id)
{
    bool found = false;
    // A copy is taken because the file dialog runs an event loop, during which a pointer into the
    // store could become invalid.
    const Profile profile = m_store.copyOf(id, &found);
    if (!found)
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export profile"), ProfileActions::exportFileName(profile.name), tr("Quorvantel profile (*.json)"));
    if (path.isEmpty())
        return;
    // Looked up again: the profile may have gone while the dialog was open.
    tell(m_actions.exportProfile(id, path));
}

void MainWindow::showProfileMenu(const QPoint &pos)
{
    // The menu acts on the row under the mouse pointer, which need not be the current one. A point
    // without a row gives an empty id and no menu.
    const QString id = m_sidebar->idAtPoint(pos);
    if (id.isEmpty() || !m_store.find(id))
        return;
    QPointer<QMenu> menu = new QMenu(this);
    QAction *rename = menu->addAction(tr("Rename profile..."));
    QAction *exportAction = menu->addAction(tr("Export profile..."));
    QAction *clear = menu->addAction(tr("Clear project..."));
    QAction *remove = menu->addAction(tr("Delete profile..."));
    QAction *chosen = menu->exec(m_sidebar->globalPoint(pos));
    if (!menu)
        return;
    delete menu; // the actions go with it; only their addresses are compared below
    if (!chosen)
        return;
    if (chosen == rename)
        renameProfile(id);
    else if (chosen == exportAction)
        exportProfile(id);
    else if (chosen == clear)
        requestClearProfile(id);
    else if (chosen == remove)
        requestCloseProfile(id);
}

void MainWindow::renameProfile(const QString &id)
{
    bool found = false;
    const QString name = m_store.copyOf(id, &found).name;
    if (!found)
        return;
    bool ok = false;
    const QString answer = AppBox::getText(this, tr("Rename profile"), tr("Profile name:"), name, &ok);
    if (!ok)
        return;
    // The row shows the name that rename() returns, which need not be the typed text. Without a
    // value the row keeps its old name. The id stays the same, so the page needs no change.
    if (const std::optional<QString> renamed = m_actions.rename(id, answer)) {
        if (ProfileItemWidget *entry = m_sidebar->entryFor(id))
            entry->setName(*renamed);
    }
}

void MainWindow::requestClearProfile(const QString &id)
{
    bool found = false;
    const QString name = m_store.copyOf(id, &found).name;
    if (!found || !m_stack->page(id))
        return;
    // Tested before asking, so a running profile gets an explanation instead of a question that
    // could lead nowhere. No is the default answer, since clearing is the destructive choice.
    if (m_stack->isBusy(id)) {
        AppBox::warning(this, ProfileActions::busyTitle(), ProfileActions::busyClearText(name));
        return;
    }
    if (AppBox::question(this, tr("Clear project"), ProfileActions::clearQuestionText(name),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The page clears nothing once a run has started meanwhile.
    if (ProfilePage *p = m_stack->page(id))
        p->clearProject();
}

// Offers clearing, deleting or cancelling for one profile; a busy one gets only a warning. The id
// is kept, not a page pointer, because the page may be gone when the box closes.
void MainWindow::requestCloseProfile(const QString &id)
{
    bool found = false;
    const QString name = m_store.copyOf(id, &found).name;
    if (!found)
        return;
    if (m_stack->isBusy(id)) {
        AppBox::warning(this, ProfileActions::busyTitle(), ProfileActions::busyCloseText(name));
        return;
    }
    QPointer<AppBox> box = new AppBox(QMessageBox::Question, tr("Close profile"), ProfileActions::closeChoiceText(name),
                                      QMessageBox::NoButton, this);
    QPushButton *clear = box->addButton(tr("Clear project"), QMessageBox::AcceptRole);
    QPushButton *remove = box->addButton(tr("Delete profile"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(clear);
    box->exec();
    if (!box)
        return;
    // Used below for address comparison only; the button itself is deleted with the box.
    QAbstractButton *clicked = box->clickedButton();
    delete box;
    if (clicked == clear) {
        if (ProfilePage *p = m_stack->page(id))
            p->clearProject();
    } else if (clicked == remove) {
        if (m_sidebar->rowCount() > 1)
            // After the box is gone; the removal checks the profile again.
            QTimer::singleShot(0, this, [this, id] { removeProfile(id); });
        else
            AppBox::information(this, tr("Delete profile"), ProfileActions::lastProfileText());
    }
}

// Checks everything again, as this runs from the event loop after the question: the profile may be
// gone, have started a run or have become the last row.
void MainWindow::removeProfile(const QString &id)
{
    switch (m_actions.checkRemoval(id, m_stack->isBusy(id), m_sidebar->rowCount())) {
    case ProfileActions::Removal::Gone:
        return;
    case ProfileActions::Removal::Busy:
        AppBox::warning(this, ProfileActions::busyTitle(), ProfileActions::busyCloseText(m_store.copyOf(id).name));
        return;
    case ProfileActions::Removal::IsLast:
        AppBox::information(this, tr("Delete profile"), ProfileActions::lastProfileText());
        return;
    case ProfileActions::Removal::Remove:
        break;
    }
    // Row first, so that the selection can move on while the old page still exists; then the page;
    // the store entry last, because a page works on its profile in the store.
    m_sidebar->removeEntry(id);
    m_stack->removePage(id);
    m_actions.remove(id);
    if (m_sidebar->rowCount() == 0)
        m_stack->showEmpty();
}

// Shows what loading had to report, then offers the add dialog on a first start. The flag is
// cleared before the dialog opens, so a second call does not offer it again.
void MainWindow::firstStartPopup()
{
    tell(m_actions.loadNotice());
    if (!m_firstStart)
        return;
    m_firstStart = false;
    runAddDialog();
    // Counts rows instead of using the dialog's result, so a cancelled dialog and a failed import
    // both lead to the fallback profile.
    if (m_sidebar->rowCount() > 0)
        return;
    if (const std::optional<Profile> first = m_actions.ensureFirstProfile()) {
        addProfileToUi(*first);
        selectProfile(first->id);
    }
}

// ---- Closing ----

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A restart saved everything before it started the new process.
    if (m_restarting) {
        QMainWindow::closeEvent(event);
        return;
    }
    // While a run is going nothing is saved here, and saved stays true so that no save error is
    // reported for a save that was never tried.
    const bool busy = m_stack->anyBusy();
    bool saved = true;
    if (!busy) {
        for (ProfilePage *p : m_stack->pages())
            p->saveNow();
        // Follows the pages' saveNow(), so that what they write into the store is part of this
        // save. A failure is passed to CloseDecision, which picks the box.
        saved = m_store.save();
    }
    const CloseDecision::Purpose purpose = CloseDecision::Purpose::Close;
    const CloseDecision::Box box = CloseDecision::box(purpose, busy, saved);
    bool accepted = false;
    if (box == CloseDecision::Box::Busy) {
        AppBox::warning(this, CloseDecision::title(purpose, box), CloseDecision::text(purpose, box, QString()));
    } else if (box != CloseDecision::Box::None) {
        const bool unsaved = box == CloseDecision::Box::Unsaved;
        QPointer<AppBox> question = new AppBox(
            unsaved ? QMessageBox::Warning : QMessageBox::Question, CloseDecision::title(purpose, box),
            CloseDecision::text(purpose, box, CloseDecision::saveErrorOf(m_store)), QMessageBox::NoButton, this);
        QPushButton *proceed = question->addButton(CloseDecision::proceedButton(purpose, box), QMessageBox::AcceptRole);
        QPushButton *cancel = question->addButton(CloseDecision::cancelButton(), QMessageBox::RejectRole);
        // Losing changes is never the default.
        question->setDefaultButton(unsaved ? cancel : proceed);
        question->exec();
        if (!question) {
            // The question disappeared without an answer, which counts as a refusal to close.
            event->ignore();
            return;
        }
        accepted = question->clickedButton() == proceed;
        delete question;
    }
    // accepted is true only after a click on the proceed button. When no question was needed it is
    // still false, so proceeds() has to look at the kind of box as well.
    if (!CloseDecision::proceeds(box, accepted)) {
        event->ignore();
        return;
    }
    // A scheduled run may have started while the question was open.
    if (m_stack->anyBusy()) {
        AppBox::warning(this, CloseDecision::title(purpose, CloseDecision::Box::Busy),
                        CloseDecision::text(purpose, CloseDecision::Box::Busy, QString()));
        event->ignore();
        return;
    }
    // Stored only once closing is certain; a refused close leaves the earlier geometry in the
    // settings.
    AppSettings::instance().setWindowGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}
