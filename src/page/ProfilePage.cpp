/*
 * Builds the page of one profile and then mostly forwards: a click or slot call goes to the object
 * that decides, and that object's signals come back to the log, the progress display or the scene
 * panel. Construction has a fixed order, because each stage uses pointers set by the one before:
 * widget tree, run controller, deciding objects, connections, first fill. The parts share the
 * context m_ctx, a member of the page. Clearing the project and saving in the scene manager both
 * change the stored scenes behind the panel, so they mark it stale before they rebuild it.
 */
#include "page/ProfilePage.h"

#include "comfy/RunGroup.h"
#include "model/ProfileStore.h"
#include "page/ActivityLog.h"
#include "page/BoxDecisions.h"
#include "page/CopyInfo.h"
#include "page/FolderChoice.h"
#include "page/MediaColumn.h"
#include "page/PageCard.h"
#include "page/ProgressCard.h"
#include "page/ProgressDisplay.h"
#include "page/ProjectCard.h"
#include "page/RunController.h"
#include "page/RunOnChoice.h"
#include "page/SceneHost.h"
#include "page/ScheduleController.h"
#include "page/WorkflowChoice.h"
#include "scenes/SceneManagerDialog.h"
#include "scenes/ScenePanel.h"
#include "widgets/ClickFrame.h"
#include "widgets/LayoutFix.h"
#include "widgets/MediaPreviewPanel.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The glow is polled, not signalled: a change of the run state or of the glow settings shows
// within about half a second.
constexpr int kGlowRefreshMs = 500;
constexpr int kFreezeAboveScenes = 30;

} // namespace

ProfilePage::ProfilePage(ProfileStore *store, const QString &profileId, QWidget *parent, PageDecisions *decisions)
    : QWidget(parent)
    , m_ctx(store, profileId)
{
    // Only the fallback is owned. The context holds a bare pointer either way, and it is set
    // before any part is built, so no part ever finds it missing.
    if (!decisions) {
        m_ownDecisions = std::make_unique<BoxDecisions>(this);
        decisions = m_ownDecisions.get();
    }
    m_ctx.decisions = decisions;

    // The one look at the profile while the page is built; a missing one leaves the fields empty.
    bool found = false;
    const Profile profile = m_ctx.profile(&found);

    // The tree comes first because makeObjects hands its cards to the objects. The run controller
    // comes before makeObjects because the "Run on" row and the display take it in their
    // constructors.
    buildTree();
    m_run = new RunController(m_ctx, this);
    makeObjects();
    // Nothing between the cards and here reads the "Run on" row or the latest scenes.
    m_runOn->rebuildRunOn();
    m_display->rebuildRecent();
    m_glowTimer = new QTimer(this);
    m_glowTimer->setInterval(kGlowRefreshMs);
    connect(m_glowTimer, &QTimer::timeout, this, &ProfilePage::refreshGlow);
    m_glowTimer->start();
    // Connected before the first fill below, so that what the workflow and the folders log or ask
    // for while loading already reaches the page.
    connectParts();

    m_folders->showProfile(profile);
    // Reloading needs a workflow to reload: either recorded source is enough, and a missing
    // profile hides the button.
    m_projectCard->widgets().reloadButton->setVisible(
        found && (!profile.comfyWorkflow.isEmpty() || !profile.workflowFile.isEmpty()));

    m_schedule->loadSchedule();
    m_workflow->rebuildWorkflowCombo();
    m_workflow->source()->listSaved();
    // The page is not visible yet, so this only sets m_rebuildOnShow. The panel itself is built by
    // the first showEvent.
    rebuildScenePanel();
    m_display->updateRunUi();

    // These connections come last on purpose: currentIndexChanged also fires when code changes the
    // index, so filling the combo above would otherwise be handled as a choice by the user.
    const ProjectCard::Widgets &grid = m_projectCard->widgets();
    connect(grid.chooseOutputButton, &QPushButton::clicked, this, &ProfilePage::chooseOutputFolder);
    connect(grid.fromFileButton, &QPushButton::clicked, this, &ProfilePage::chooseWorkflowFile);
    connect(grid.projectNameEdit, &QLineEdit::editingFinished, this, &ProfilePage::projectNameEdited);
    connect(grid.workflowCombo, &QComboBox::currentIndexChanged, this, &ProfilePage::workflowIndexChanged);

    m_workflow->updateWorkflowButtons();
    LayoutFix::schedule(this);
    log(tr("Profile ready."));
    m_workflow->reportInitial();
}

ProfilePage::~ProfilePage()
{
    // The schedule and the run are shut down while every part they may call still exists. Only
    // then does the deletion start.
    m_schedule->disarm();
    m_run->releaseAll();
    // The parts hold a reference to the context, a member that goes before the base class
    // deletes the children: they go first.
    const QObjectList parts = children();
    // A copy, because children() shrinks with each deletion. The guards cover a part that goes
    // together with another one: its pointer turns null, and deleting null does nothing.
    QList<QPointer<QObject>> guarded(parts.cbegin(), parts.cend());
    for (const QPointer<QObject> &part : std::as_const(guarded))
        delete part.data();
}

// Sets up two columns inside a scroll area, sharing the width 6 to 4, with the media column beside
// them. It fills the card pointers that makeObjects and connectParts rely on.
void ProfilePage::buildTree()
{
    auto *pageLayout = new QHBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The object name limits the rule to this scroll area, its viewport and the content widget.
    // Without it, scroll areas inside the cards would turn transparent as well.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea#pageScroll, QScrollArea#pageScroll > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(18, 18, 4, 12);
    contentLayout->setSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    contentLayout->addLayout(row, 1);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(14);
    m_projectCard = new ProjectCard(content);
    left->addWidget(m_projectCard, 0);
    m_scenesCard = new PageCard(QString(), content);
    m_scenes = new SceneHost(m_ctx.store, m_ctx.profileId, m_scenesCard);
    m_scenesCard->setContent(m_scenes);
    // Ignored drops the width hint and the minimum hint of the content, so a wide scene row cannot
    // push the columns out of their 6 to 4 share.
    m_scenesCard->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    left->addWidget(m_scenesCard, 1);
    row->addLayout(left, 6);

    auto *right = new QVBoxLayout;
    right->setSpacing(14);
    m_progressCard = new ProgressCard(content);
    m_progressCard->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    right->addWidget(m_progressCard, 8);
    m_log = new ActivityLog(content);
    m_log->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    right->addWidget(m_log, 3);
    row->addLayout(right, 4);

    scroll->setWidget(content);
    pageLayout->addWidget(scroll, 1);

    // A child of the page and not of the scrolled content, so it stays in place while the cards
    // scroll.
    m_media = new MediaColumn(this);
    // Callbacks, not values: m_folders is still null here, so the folder can be asked for only
    // after makeObjects has run. Later calls get the folder of that moment.
    m_media->setFolderSource([this] { return mediaFolder(); });
    m_media->setFreezeSource([this] { return sceneToFreeze(); });
    pageLayout->addWidget(m_media);
    pageLayout->addWidget(m_media->tabColumn());
}

// Order matters: the display takes the folders and the run in its constructor, and the schedule is
// handed to it afterwards.
void ProfilePage::makeObjects()
{
    m_workflow = new WorkflowChoice(m_ctx, m_projectCard, m_scenes, this);
    m_folders = new FolderChoice(m_ctx, m_projectCard, this);
    m_schedule = new ScheduleController(m_ctx, m_progressCard, this);
    m_schedule->setRun(m_run);
    m_runOn = new RunOnChoice(m_ctx, m_projectCard, m_run, this);
    m_display = new ProgressDisplay(m_ctx, m_progressCard, m_run, m_folders, this);
    m_display->setSchedule(m_schedule);
    // Closes the circle: the run controller was made before these objects, so it receives them
    // only now that all four exist.
    m_run->setLinks({m_scenes, m_workflow, m_folders, m_schedule});
}

void ProfilePage::connectParts()
{
    const ProjectCard::Widgets &grid = m_projectCard->widgets();
    connect(grid.remapButton, &QPushButton::clicked, this, &ProfilePage::fixDetection);
    connect(grid.reloadButton, &QPushButton::clicked, this, &ProfilePage::refreshFromComfy);
    connect(grid.copyInfoButton, &QPushButton::clicked, this, &ProfilePage::copyInfo);
    connect(m_workflow, &WorkflowChoice::log, this, &ProfilePage::log);
    connect(m_workflow, &WorkflowChoice::scenePanelRebuildWanted, this, &ProfilePage::rebuildScenePanel);
    connect(m_folders, &FolderChoice::log, this, &ProfilePage::log);
    connect(m_folders, &FolderChoice::mediaFolderChanged, this, &ProfilePage::showMediaFolder);

    const ProgressCard::Widgets &progress = m_progressCard->widgets();
    progress.failedBox->onClick = [this] { m_run->retryFailedClicked(); };

    connect(m_run, &RunController::log, this, &ProfilePage::log);
    connect(m_run, &RunController::notifyRequested, this, &ProfilePage::notifyRequested);
    connect(m_run, &RunController::runUiChanged, m_display, &ProgressDisplay::updateRunUi);
    connect(m_run, &RunController::progressChanged, m_display, &ProgressDisplay::updateProgressUi);
    connect(m_run, &RunController::statBoxesChanged, m_display, &ProgressDisplay::updateStatBoxes);
    connect(m_run, &RunController::recentChanged, m_display, &ProgressDisplay::rebuildRecent);
    connect(m_run, &RunController::idleCountsWanted, m_display, &ProgressDisplay::refreshIdleCounts);
    connect(m_run, &RunController::sceneManagerWanted, this, &ProfilePage::openSceneManager);
    // The folder is handed over again before the refresh, so the panel looks where the results go
    // now, not where it looked before.
    connect(m_run, &RunController::resultsArrived, this, [this] {
        m_media->panel()->setFolder(mediaFolder());
        m_media->panel()->refreshSoon();
    });
    // The project card and the scenes are locked and released together, so neither can be edited
    // while the display forbids it.
    connect(m_display, &ProgressDisplay::editingAllowed, this, [this](bool on) {
        m_projectCard->setEnabled(on);
        m_scenes->setEnabled(on);
    });

    // Each tick does the same update as a progress signal, so the card also moves on between two
    // reports of the run.
    connect(progress.tickTimer, &QTimer::timeout, m_display, &ProgressDisplay::updateProgressUi);
    // The lambda fixes the argument to false. Connected directly, the button's checked flag could
    // be passed in its place.
    connect(progress.startButton, &QPushButton::clicked, m_run, [this] { m_run->startRun(false); });
    connect(progress.pauseButton, &QPushButton::clicked, m_run, &RunController::pauseOrContinue);
    connect(progress.continueButton, &QPushButton::clicked, m_run, &RunController::continueClicked);
    connect(progress.stopButton, &QPushButton::clicked, m_run, &RunController::stopRun);
    connect(progress.resetButton, &QPushButton::clicked, m_run, &RunController::resetRun);
    connect(progress.scheduleButton, &QPushButton::clicked, m_schedule, &ScheduleController::scheduleClicked);
    connect(m_schedule, &ScheduleController::log, this, &ProfilePage::log);
    connect(m_schedule, &ScheduleController::notifyRequested, this, &ProfilePage::notifyRequested);

    connect(m_scenes, &SceneHost::managerRequested, this, &ProfilePage::openSceneManager);
    connect(m_scenes, &SceneHost::selectionChanged, this, [this] {
        // While a run is on, the numbers belong to the run, and a changed selection leaves them
        // alone.
        if (runIdle())
            m_display->refreshIdleCounts();
    });
}

// Until the constructor has made the run controller this gives null, just as runState gives Idle
// and isQueued gives false.
RunGroup *ProfilePage::group() const
{
    return m_run ? m_run->group() : nullptr;
}

ComfyRunner::State ProfilePage::runState() const
{
    return m_run ? m_run->runState() : ComfyRunner::Idle;
}

bool ProfilePage::isQueued() const
{
    return m_run && m_run->isQueued();
}

// Says nothing about the queue: code that must also rule out a waiting run, such as clearProject,
// asks isQueued as well.
bool ProfilePage::runIdle() const
{
    return runState() == ComfyRunner::Idle;
}

QString ProfilePage::etaText() const
{
    return m_progressCard ? m_progressCard->etaText() : QString();
}

void ProfilePage::setComfyCheck(std::function<bool()> check)
{
    m_ctx.comfyCheck = std::move(check);
}

QString ProfilePage::defaultProjectFolder() const
{
    return m_folders->defaultProjectFolder();
}

QString ProfilePage::projectFolder() const
{
    return m_folders->projectFolder();
}

QString ProfilePage::mediaFolder() const
{
    return m_folders->mediaFolder();
}

void ProfilePage::adoptResultsFolder(const QString &folder)
{
    m_folders->adoptResultsFolder(folder);
}

WorkflowInfo ProfilePage::currentInfo() const
{
    return m_workflow->currentInfo();
}

QJsonObject ProfilePage::currentGraph() const
{
    return m_workflow->currentGraph();
}

ScenePanel *ProfilePage::scenePanel() const
{
    return m_scenes ? m_scenes->panel() : nullptr;
}

void ProfilePage::log(const QString &text)
{
    m_log->log(text);
}

// Put off to the next turn of the event loop, so the caller finishes first. With the page as
// context, the call is dropped if the page is deleted before then.
void ProfilePage::connectionsChanged()
{
    QTimer::singleShot(0, this, [this] { m_runOn->rebuildRunOn(); });
}

void ProfilePage::refreshWorkflows()
{
    m_workflow->refreshWorkflows();
}

void ProfilePage::saveNow()
{
    m_scenes->commit();
}

void ProfilePage::comfyDisconnected()
{
    m_run->comfyDisconnected();
}

// Does nothing while a run is active or queued, since the run works on the scenes that would be
// removed.
void ProfilePage::clearProject()
{
    if (!runIdle() || isQueued())
        return;
    // The panel must not write the old scenes back.
    m_scenes->markStale();
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    if (!found)
        return;
    profile.scenes.clear();
    profile.projectName.clear();
    m_ctx.update(profile);
    m_folders->clearName();

    // The run's memory goes with the scenes. Otherwise names of scenes that no longer exist would
    // still be listed as failed.
    m_ctx.memory.failedNames.clear();
    m_ctx.memory.persistFailed();
    m_ctx.memory.setRedoSince(QDateTime());
    m_ctx.progress.forgetProject();
    m_display->rebuildRecent();

    // Emptied before the closing message, which would otherwise vanish with the old lines.
    m_log->clear();
    rebuildScenePanel();
    // Needed besides the rebuild, which refreshes the counts only on a visible page with a usable
    // workflow.
    m_display->refreshIdleCounts();
    log(tr("Project cleared. The workflow and the output folder are kept."));
}

void ProfilePage::chooseOutputFolder()
{
    m_folders->chooseOutputFolder();
}

void ProfilePage::projectNameEdited()
{
    m_folders->projectNameEdited();
}

void ProfilePage::chooseWorkflowFile()
{
    m_workflow->chooseWorkflowFile();
}

void ProfilePage::reportWorkflow()
{
    m_workflow->reportWorkflow();
}

void ProfilePage::ensureNodeInfo()
{
    m_workflow->ensureNodeInfo();
}

void ProfilePage::refreshFromComfy()
{
    m_workflow->refreshFromComfy();
}

void ProfilePage::fixDetection()
{
    m_workflow->fixDetection();
}

void ProfilePage::clearWorkflowStatus()
{
    m_workflow->clearWorkflowStatus();
}

void ProfilePage::workflowIndexChanged(int index)
{
    m_workflow->workflowIndexChanged(index);
}

void ProfilePage::toggleMediaPanel()
{
    m_media->toggle();
}

void ProfilePage::showMediaFolder(bool rescan)
{
    m_media->panel()->setFolder(mediaFolder());
    if (rescan)
        m_media->panel()->refresh(true);
}

// Gives the scene panel only if it is on screen and large: 30 scenes still give null, 31 give the
// panel. Null means there is nothing to freeze.
QWidget *ProfilePage::sceneToFreeze() const
{
    ScenePanel *panel = scenePanel();
    if (!panel || !panel->isVisible() || !m_ctx.store)
        return nullptr;
    // Looks into the store directly, since counting the scenes is no reason to copy a long list.
    // The pointer is not kept beyond this call.
    const Profile *profile = m_ctx.store->find(m_ctx.profileId);
    return profile && profile->scenes.size() > kFreezeAboveScenes ? panel : nullptr;
}

void ProfilePage::rebuildScenePanel()
{
    if (!m_scenes)
        return;
    // The old panel goes even if the page is hidden. Building waits for showEvent, so several
    // requests on a hidden page end in a single build.
    m_scenes->clear();
    if (!isVisible()) {
        m_rebuildOnShow = true;
        return;
    }
    const WorkflowInfo info = currentInfo();
    m_scenes->build(info);
    if (info.ok && runIdle())
        m_display->refreshIdleCounts();
}

void ProfilePage::openSceneManager()
{
    const WorkflowInfo info = currentInfo();
    if (!info.ok) {
        m_ctx.decisions->tell(tr("Scene manager"), info.error.isEmpty() ? tr("Choose a workflow first.") : info.error);
        return;
    }
    // The dialog works from the store, so edits still pending in the panel are written there
    // first.
    m_scenes->commit();
    // On the heap: the page may be closed while the dialog runs, and then deletes it.
    QPointer<ProfilePage> alive(this);
    QPointer<SceneManagerDialog> dialog = new SceneManagerDialog(m_ctx.store, m_ctx.profileId, info, this);
    // Saving may happen while the dialog is still open. The panel behind it is marked stale first,
    // so the rebuild cannot write its older scenes over the saved ones.
    connect(dialog, &SceneManagerDialog::saved, this, [this] {
        m_scenes->markStale();
        rebuildScenePanel();
    });
    dialog->exec();
    // exec runs its own event loop, in which the page may be deleted. No member may be touched
    // before this check.
    if (!alive)
        return;
    delete dialog.data();
    // The store holds what the manager saved: the panel shown meanwhile never writes again.
    m_scenes->markStale();
    // The request can come from a signal of the scene host itself, so its panel is replaced only
    // after that signal has returned.
    QTimer::singleShot(0, this, [this] {
        rebuildScenePanel();
        if (runIdle())
            m_display->refreshIdleCounts();
    });
}

void ProfilePage::copyInfo()
{
    const WorkflowInfo info = currentInfo();
    if (CopyInfo::nothingToCopy(info)) {
        m_projectCard->showCopyFeedback(tr("Choose a workflow first"), 2000);
        return;
    }
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    const QStringList lines = CopyInfo::lines(profile, found, info, QCoreApplication::applicationVersion());
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    m_projectCard->showCopyFeedback(tr("Copied"), 1500);
}

void ProfilePage::refreshGlow()
{
    // A queued run does not glow, whatever its state says.
    m_progressCard->refreshGlow(!isQueued() && runState() == ComfyRunner::Running);
}

void ProfilePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // An open media column has to be placed again for the new size. The pointer is null until
    // buildTree has made the column.
    if (m_media && m_media->isOpen())
        m_media->place(false);
}

void ProfilePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page already counts as visible here, so the rebuild really builds instead of setting the
    // flag again.
    if (m_rebuildOnShow) {
        m_rebuildOnShow = false;
        rebuildScenePanel();
    }
}

void ProfilePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The display is null during early construction. The flag stops the recursion if updating the
    // boxes sets off another style change on the page.
    if (event->type() != QEvent::StyleChange || m_inStyleChange || !m_display)
        return;
    m_inStyleChange = true;
    m_display->updateStatBoxes();
    // Put off until this event is dealt with, so the rows are not replaced in the middle of a
    // style change.
    QTimer::singleShot(0, this, [this] { m_display->rebuildRecent(); });
    m_inStyleChange = false;
}
