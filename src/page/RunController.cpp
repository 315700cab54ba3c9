/*
 * Takes a Start through checks, questions and folder setup to a RunGroup, and turns the group's
 * signals into progress data and signals for the page. startRun() picks the PCs and copies the
 * profile, startWith() settles the plan, and beginRun() starts it at once or after waitFor() and
 * queueCheck() have waited for busy PCs. Both directions share the progress and the run memory in
 * m_ctx. PCs acquired in beginRun() are released in onFinished(). A question can run the event
 * loop and this object can go meanwhile, so a QPointer is tested before work continues after one.
 */
#include "page/RunController.h"

#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "common/Timing.h"
#include "i18n/Translations.h"
#include "model/AppSettings.h"
#include "model/SceneTools.h"
#include "page/BusyPcs.h"
#include "page/FolderChoice.h"
#include "page/IdleCounts.h"
#include "page/PageContext.h"
#include "page/PageDecisions.h"
#include "page/ProfilePage.h"
#include "page/ProjectFolders.h"
#include "page/ResultsDecision.h"
#include "page/RunPlanBuilder.h"
#include "page/RunTally.h"
#include "page/SceneHost.h"
#include "page/ScheduleController.h"
#include "page/WorkflowChoice.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QStringList idsOf(const QList<ComfyConnection> &connections)
{
    QStringList ids;
    for (const ComfyConnection &c : connections)
        ids << c.id;
    return ids;
}

} // namespace

RunController::RunController(PageContext &context, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
{
    // The group is a child of this object, so Qt deletes it along with the controller.
    m_group = new RunGroup(this);
    m_group->owner = m_ctx.profileId;
    connect(m_group, &RunGroup::log, this, &RunController::log);
    connect(m_group, &RunGroup::pcLost, this, &RunController::onPcLost);
    connect(m_group, &RunGroup::stateChanged, this, &RunController::onStateChanged);
    connect(m_group, &RunGroup::counts, this, &RunController::onCounts);
    connect(m_group, &RunGroup::sceneOnPc, this, &RunController::onSceneOnPc);
    connect(m_group, &RunGroup::sceneStarted, this, &RunController::onSceneStarted);
    connect(m_group, &RunGroup::sceneReleased, this, &RunController::onSceneReleased);
    connect(m_group, &RunGroup::sceneFinished, this, &RunController::onSceneFinished);
    connect(m_group, &RunGroup::needDecision, this, &RunController::onNeedDecision);
    connect(m_group, &RunGroup::finished, this, &RunController::onFinished);
}

RunController::~RunController() = default;

ComfyRunner::State RunController::runState() const
{
    return m_group ? m_group->state : ComfyRunner::Idle;
}

QList<ComfyConnection> RunController::chosenConnections() const
{
    const QList<ComfyConnection> every = Connections::allWithOff();
    const QList<ComfyConnection> enabled = Connections::all();
    // With fewer than two known PCs there is nothing to choose, so the profile's saved choice is
    // not looked at.
    if (every.size() < 2)
        return enabled;
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    // The id "none" is the explicit choice of no PC. It gives an empty list, which startRun()
    // reports, while a profile that lists no known id falls back to the first enabled PC.
    if (found && profile.connections.contains(QStringLiteral("none")))
        return {};
    QList<ComfyConnection> out;
    // Set for a listed PC even when it is switched off. If the profile lists only B and B is off,
    // the result is empty and the run does not move to another PC unasked.
    bool listed = false;
    if (found) {
        for (const ComfyConnection &c : every) {
            if (!profile.connections.contains(c.id))
                continue;
            listed = true;
            if (c.enabled)
                out << c;
        }
    }
    if (listed)
        return out;
    // Not chosen yet, or every chosen PC was removed: the first PC that is switched on.
    return enabled.isEmpty() ? QList<ComfyConnection>() : QList<ComfyConnection>{enabled.constFirst()};
}

void RunController::startRun(bool retryFailed)
{
    // A waiting start counts as busy too; a second one would replace the pending plan.
    if (runState() != ComfyRunner::Idle || m_queued)
        return;
    if (m_links.schedule)
        m_links.schedule->clear();
    m_ctx.progress.nothingToMake = false;

    const QList<ComfyConnection> connections = chosenConnections();
    if (connections.isEmpty()) {
        m_ctx.decisions->tell(ProfilePage::tr("Start"),
                              ProfilePage::tr("Choose a PC to run on. Tick at least one PC under \"Run on\"."));
        return;
    }
    // Only the main PC depends on this connection, so a run on other PCs alone may start without
    // it.
    if (idsOf(connections).contains(Connections::kMainId) && !m_ctx.comfyConnected()) {
        m_ctx.decisions->tell(
            ProfilePage::tr("Start"),
            ProfilePage::tr("ComfyUI is not connected. Click \"Connect to ComfyUI\" at the top right first."));
        return;
    }
    // The commit comes before the profile is read, so that what it writes is part of the copy.
    if (m_links.scenes)
        m_links.scenes->commit();
    // From here on the road works on this copy: a box lets other parts change the store.
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found)
        return;
    startWith(profile, connections, retryFailed);
}

// Settles the plan step by step, and each failed check ends the start. The run memory and the
// adopted folder are written only after prepareFolder() has reported Ready, so a start that ends
// earlier leaves both as they were.
void RunController::startWith(const Profile &profile, const QList<ComfyConnection> &connections, bool retryFailed)
{
    QPointer<RunController> alive(this);
    PageDecisions *ask = m_ctx.decisions;
    const WorkflowInfo info = m_links.workflow->currentInfo();
    if (!info.ok) {
        ask->tell(ProfilePage::tr("Start"),
                  info.error.isEmpty() ? ProfilePage::tr("Choose a workflow first.") : info.error);
        return;
    }
    if (profile.outputFolder.isEmpty()) {
        ask->tell(ProfilePage::tr("Start"),
                  ProfilePage::tr("Choose an output folder first. The results are saved there."));
        return;
    }
    if (profile.scenes.isEmpty()) {
        ask->tell(ProfilePage::tr("Start"),
                  ProfilePage::tr("There are no scenes yet. Open the Scene manager and generate the scenes first."));
        return;
    }
    const QJsonObject graph = m_links.workflow->currentGraph();
    if (graph.isEmpty()) {
        ask->tell(ProfilePage::tr("Start"),
                  ProfilePage::tr("The workflow could not be read. Click Refresh, or choose it again."));
        return;
    }
    const QList<PromptSlot> promptSlots = SceneTools::slotsFor(info);
    const int imageCount = SceneTools::imageCount(info);

    // Read once, so the incomplete check and the plan judge by the same names even if a question
    // in between lets the memory change.
    const QSet<QString> failedNames = m_ctx.memory.failedNames();
    const RunPlanBuilder::Incomplete incomplete =
        RunPlanBuilder::incomplete(profile.scenes, promptSlots, imageCount, retryFailed, failedNames);
    if (!incomplete.lines.isEmpty()) {
        const PageDecisions::Incomplete answer =
            ask->incompleteScenes(RunPlanBuilder::incompleteText(incomplete.lines));
        if (!alive)
            return;
        if (answer == PageDecisions::Incomplete::FixIt) {
            Q_EMIT sceneManagerWanted();
            return;
        }
        // An answer other than the two named ones ends the start without a further message.
        if (answer != PageDecisions::Incomplete::ContinueWithout)
            return;
        Q_EMIT log(ProfilePage::tr("%n incomplete scene(s) are skipped.", nullptr, int(incomplete.names.size())));
    }

    const QStringList ids = idsOf(connections);
    // The incomplete names go in as well, so the scenes the user agreed to skip stay out of the
    // plan.
    RunPlan plan =
        RunPlanBuilder::plan(AppSettings::instance().comfyUrl(), graph, info,
                             RunPlanBuilder::toMake(profile.scenes, retryFailed, failedNames, incomplete.names));
    // Three reasons can leave the plan empty. Skipped incomplete scenes are named first, also in a
    // retry, because fixing them is what helps the user then.
    if (plan.scenes.isEmpty()) {
        if (!incomplete.names.isEmpty())
            ask->tell(ProfilePage::tr("Start"),
                      ProfilePage::tr(
                          "Every ticked scene is incomplete, so there is nothing to make. Fix the scenes first."));
        else if (retryFailed)
            ask->tell(ProfilePage::tr("Retry failed scenes"),
                      ProfilePage::tr("There are no failed scenes to make again."));
        else
            ask->tell(ProfilePage::tr("Start"),
                      ProfilePage::tr("No scene is ticked. Tick the scenes you want to make, or click Select all."));
        return;
    }
    // Results of two scenes in one file would overwrite each other, or pass for each other's.
    const QStringList collisions = RunPlanBuilder::collisions(plan.scenes);
    if (!collisions.isEmpty()) {
        ask->warn(ProfilePage::tr("Start"), RunPlanBuilder::collisionText(collisions));
        return;
    }

    plan.outputFolder = ProjectFolders::projectFolder(profile);
    // After a Reset every scene is made again, so the questions about existing results below are
    // skipped.
    plan.redoAll = m_ctx.progress.resetPending;
    plan.redoSince = m_ctx.memory.redoSince();
    // resultsFolder() prefers this value over the project folder. It is set again further down,
    // once a move to another folder is settled.
    m_ctx.progress.runFolder = plan.outputFolder;

    QString movedTo;
    if (!plan.redoAll) {
        // The plan is changed in place: redoNames, redoAll and outputFolder may all differ
        // afterwards. For that reason the folder text for messages is built only after this block.
        const ResultsDecision::Outcome decided = ResultsDecision::decide(
            plan, retryFailed, ProjectFolders::defaultProjectFolder(profile), *ask, QPointer<QObject>(this));
        // Tested before the log lines go out, since emitting a signal from a deleted object would
        // be undefined behavior.
        if (decided.kind == ResultsDecision::Outcome::Gone || !alive)
            return;
        for (const QString &line : decided.log)
            Q_EMIT log(line);
        if (decided.kind != ResultsDecision::Outcome::Go)
            return;
        movedTo = decided.movedTo;
    }

    // A folder the results cannot go to ends the start now, not at the save of every scene.
    const QString shown = QDir::toNativeSeparators(plan.outputFolder);
    switch (ResultsDecision::prepareFolder(plan.outputFolder)) {
    case ResultsDecision::Folder::Ready:
        break;
    case ResultsDecision::Folder::NotCreated:
        ask->warn(ProfilePage::tr("Start"), ProfilePage::tr("The folder could not be created:\n%1").arg(shown));
        return;
    case ResultsDecision::Folder::NotWritable:
        ask->warn(ProfilePage::tr("Start"),
                  ProfilePage::tr("The results cannot be saved in this folder:\n%1\n\nChoose another output folder, "
                                  "or allow writing there.")
                      .arg(shown));
        return;
    }
    // The folder is adopted only now that a test file could be opened in it, so one that cannot be
    // written to does not become the profile's results folder. A failed save of the profile is
    // logged and the run goes on.
    if (!movedTo.isEmpty()) {
        m_links.folders->adoptResultsFolder(movedTo);
        profileWritten();
    }

    m_ctx.progress.runFolder = plan.outputFolder;
    Q_EMIT log(ProfilePage::tr("Results go to: %1").arg(shown));

    // Results are judged by their files' times, so the redo time is the real wall clock.
    if (plan.redoAll && !m_ctx.memory.redoSince().isValid())
        memoryWritten(m_ctx.memory.setRedoSince(QDateTime::currentDateTime()));
    // The redo time belonged to the folder left behind. Kept, it would make older results in the
    // new folder count as missing. This and the case above exclude each other, because a move
    // happens only when redoAll is false.
    if (!movedTo.isEmpty())
        memoryWritten(m_ctx.memory.setRedoSince(QDateTime()));
    // The plan still holds the time read before the two writes above, so it is taken again.
    plan.redoSince = m_ctx.memory.redoSince();

    // Failed names, tiles and counts describe results that are now replaced or left behind. A
    // plain continuation keeps them.
    if (plan.redoAll || !movedTo.isEmpty()) {
        memoryWritten(m_ctx.memory.setFailedNames({}));
        m_ctx.progress.recent.clear();
        Q_EMIT recentChanged();
        m_ctx.progress.imagesMade = 0;
        m_ctx.progress.videosMade = 0;
    }

    // Asked last, after all questions, so the answer is as fresh as possible when the run starts
    // or waits.
    const QStringList busy = BusyPcs::forStart(ids, m_ctx.profileId);
    if (busy.isEmpty())
        beginRun(plan, connections, ids);
    else
        waitFor(busy, plan, connections, ids);
}

// Keeps the settled plan and takes a place in line. When the PCs become free, queueCheck() starts
// that same plan without asking anything again, so scene edits made during the wait are not in it.
void RunController::waitFor(const QStringList &busy, const RunPlan &plan, const QList<ComfyConnection> &connections,
                            const QStringList &ids)
{
    m_queued = true;
    m_pendingPlan = plan;
    m_pendingConns = connections;
    m_pendingIds = ids;
    QStringList names;
    for (const ComfyConnection &c : connections) {
        if (busy.contains(c.id))
            names << c.name;
    }
    m_waitingFor = names.join(QStringLiteral(", "));
    Connections::enqueue(m_ctx.profileId, ids);
    Q_EMIT log(
        ProfilePage::tr("%1 is used by another profile. This profile waits and starts by itself. Click Stop to cancel.")
            .arg(m_waitingFor));
    // Created at the first wait and reused later. Connecting it again at each wait would call
    // queueCheck() several times per tick.
    if (!m_queueTimer) {
        m_queueTimer = new QTimer(this);
        connect(m_queueTimer, &QTimer::timeout, this, &RunController::queueCheck);
    }
    m_queueTimer->setInterval(Timing::ms(Intervals::kWaitListPollMs));
    m_queueTimer->start();
    Q_EMIT runUiChanged();
    Q_EMIT statBoxesChanged();
}

void RunController::queueCheck()
{
    if (!m_queued)
        return;
    // Both conditions are needed. When two profiles wait for the same PC, both can find it free,
    // but only the one next in line may take it.
    if (!Connections::busy(m_pendingIds, m_ctx.profileId).isEmpty() || !Connections::isNextInLine(m_ctx.profileId))
        return;
    // Copies, because the members are cleared before beginRun() uses the values.
    const RunPlan plan = m_pendingPlan;
    const QList<ComfyConnection> connections = m_pendingConns;
    const QStringList ids = m_pendingIds;
    m_queueTimer->stop();
    // The waiting state is taken down completely before any signal goes out, so a listener does
    // not find a half-cleared queue.
    m_queued = false;
    Connections::dequeue(m_ctx.profileId);
    m_pendingPlan = RunPlan();
    m_pendingConns.clear();
    m_pendingIds.clear();
    // The connection was checked when the user pressed Start and may have dropped during the wait.
    // The pending plan is gone by now, so starting takes a new press.
    if (ids.contains(Connections::kMainId) && !m_ctx.comfyConnected()) {
        Q_EMIT log(
            ProfilePage::tr("The waiting is over, but ComfyUI is not connected. Click \"Connect to ComfyUI\" and press "
                            "Start again."));
        Q_EMIT runUiChanged();
        Q_EMIT statBoxesChanged();
        return;
    }
    Q_EMIT log(ProfilePage::tr("The PC is free now. The run starts."));
    beginRun(plan, connections, ids);
}

void RunController::cancelQueue()
{
    // Without this check, a call with nothing waiting would still log a cancelled wait.
    if (!m_queued)
        return;
    m_queued = false;
    if (m_queueTimer)
        m_queueTimer->stop();
    Connections::dequeue(m_ctx.profileId);
    m_pendingPlan = RunPlan();
    m_pendingConns.clear();
    m_pendingIds.clear();
    Q_EMIT log(ProfilePage::tr("Waiting cancelled. Nothing was started."));
    Q_EMIT runUiChanged();
    Q_EMIT statBoxesChanged();
}

// Starts the group on a settled plan, with or without a wait before it. The caller must have made
// sure that the PCs are free, as this is not checked here.
void RunController::beginRun(const RunPlan &plan, const QList<ComfyConnection> &connections, const QStringList &ids)
{
    RunTally(m_ctx.progress).begin();
    // Kept in plan order, so the row index in the group's signals also finds the name here.
    m_runNames.clear();
    for (const Scene &scene : plan.scenes)
        m_runNames << scene.name;
    Q_EMIT log(ProfilePage::tr("Run started: %n scene(s).", nullptr, int(plan.scenes.size())));
    // The PCs are marked as taken before the group starts, so other profiles see them as busy from
    // the first scene on.
    Connections::acquire(ids, m_ctx.profileId);
    // Read from the stored profile and not from the copy made at Start, so a change made during a
    // wait counts.
    m_group->helpAllowed = m_ctx.profile().allowHelp;
    m_group->start(plan, connections);
}

void RunController::pauseOrContinue()
{
    // A pause that was asked for but not reached yet also counts as paused here, so a second click
    // takes the request back.
    if (runState() == ComfyRunner::Paused || m_group->pauseRequested())
        m_group->resume();
    else
        m_group->pause();
    Q_EMIT runUiChanged();
}

void RunController::continueClicked()
{
    // One button serves both cases: idle means a new start without retry, anything else toggles
    // the pause.
    if (runState() == ComfyRunner::Idle)
        startRun(false);
    else
        pauseOrContinue();
}

void RunController::stopRun()
{
    // A waiting start has no running group to stop, so it is cancelled without a question.
    if (m_queued) {
        cancelQueue();
        return;
    }
    if (runState() == ComfyRunner::Idle)
        return;
    QPointer<RunController> alive(this);
    const PageDecisions::StopKind how = m_ctx.decisions->howToStop();
    // The group is acted on as it is now that the box has closed.
    if (!alive)
        return;
    // An answer other than these two leaves the group running.
    if (how == PageDecisions::StopKind::AfterScene)
        m_group->stopAfterScene();
    else if (how == PageDecisions::StopKind::ForceNow)
        m_group->stop();
    Q_EMIT runUiChanged();
}

void RunController::resetRun()
{
    if (runState() != ComfyRunner::Idle)
        return;
    QPointer<RunController> alive(this);
    const bool yes = m_ctx.decisions->confirmReset();
    // The state is tested a second time because a run can begin while the question is open, and
    // its counts must not be cleared.
    if (!alive || !yes || runState() != ComfyRunner::Idle)
        return;
    RunProgress &p = m_ctx.progress;
    // startWith() turns this flag into redoAll. The redo time set next goes into the memory, and
    // results older than it no longer count as done.
    p.resetPending = true;
    memoryWritten(m_ctx.memory.setRedoSince(QDateTime::currentDateTime()));
    p.unfinished = false;
    // Every scene is to be made again, so no separate list of failed ones is kept for a retry.
    memoryWritten(m_ctx.memory.setFailedNames({}));
    p.recent.clear();
    Q_EMIT recentChanged();
    p.imagesMade = 0;
    p.videosMade = 0;
    p.done = 0;
    p.failed = 0;
    Q_EMIT log(ProfilePage::tr("Reset: the next Start makes every scene again."));
    Q_EMIT progressChanged();
}

void RunController::retryFailedClicked()
{
    // The name check keeps a click with no failed scenes from clearing the schedule and raising a
    // message in startRun().
    if (runState() == ComfyRunner::Idle && !m_ctx.memory.failedNames().isEmpty())
        startRun(true);
}

// Stops at once without asking how, unlike stopRun().
void RunController::comfyDisconnected()
{
    if (runState() == ComfyRunner::Idle)
        return;
    Q_EMIT log(ProfilePage::tr("ComfyUI was disconnected: the run is stopped. Connect again and press Continue."));
    m_group->stop();
}

void RunController::releaseAll()
{
    // A profile holds PCs while it runs and a place in line while it waits. Both are given back
    // without asking which applies; the group and the timer are not touched.
    Connections::release(m_ctx.profileId);
    Connections::dequeue(m_ctx.profileId);
}

void RunController::setHelpAllowed(bool on)
{
    // Reaches a run in progress. The next beginRun() sets the value again from the stored profile.
    m_group->helpAllowed = on;
}

void RunController::onPcLost(const QString &name)
{
    AppSettings &settings = AppSettings::instance();
    // The general switch and the one for lost PCs must both be on.
    if (!settings.notificationsEnabled() || !settings.notifyLost())
        return;
    Q_EMIT notifyRequested(ProfilePage::tr("A PC stopped answering"),
                           ProfilePage::tr("%1 stopped answering during the run of \"%2\".").arg(name, projectLabel()),
                           false);
}

void RunController::onStateChanged()
{
    Q_EMIT runUiChanged();
}

void RunController::onCounts(int done, int failed, int total)
{
    // The group reports running totals, so they replace the old values and are not added to them.
    m_ctx.progress.done = done;
    m_ctx.progress.failed = failed;
    m_ctx.progress.total = total;
    Q_EMIT progressChanged();
    // Outside a run no state change has to follow, so the counts ask for the refresh themselves.
    if (runState() == ComfyRunner::Idle)
        Q_EMIT runUiChanged();
}

void RunController::onSceneOnPc(int index, const QString &pcName)
{
    // The tally is made anew for each signal and works on m_ctx.progress, where everything that
    // has to last is kept. The page is told only when the tally reports true.
    if (RunTally(m_ctx.progress).onPc(index, pcName))
        Q_EMIT progressChanged();
}

void RunController::onSceneStarted(int index, const QString &name)
{
    RunTally(m_ctx.progress).started(index, name);
    Q_EMIT progressChanged();
}

void RunController::onSceneReleased(int index)
{
    RunTally(m_ctx.progress).released(index);
    Q_EMIT progressChanged();
}

// Closes a row of the plan: a failure goes into the run memory for a later retry, a success adds
// its time and files to the tally. The done and failed counts are not touched here, they come
// through onCounts().
void RunController::onSceneFinished(int index, bool ok, const QString &message)
{
    // A success message lists the file names joined by ", ", which a name may hold itself: the
    // files are read from the results folder instead. A failure text is not read here.
    Q_UNUSED(message);
    RunTally tally(m_ctx.progress);
    const RunTally::Taken scene = tally.take(index);
    if (!ok) {
        // A row whose start was never reported has no name, so it gets neither a tile nor an entry
        // to retry.
        if (!scene.name.isEmpty()) {
            tally.putRecent({scene.name, false, scene.ms, {}, {}});
            memoryWritten(m_ctx.memory.addFailed(scene.name));
            Q_EMIT recentChanged();
        }
        Q_EMIT progressChanged();
        return;
    }
    // A scene that failed earlier and worked now leaves the list, so a retry does not make it
    // again. Asking first saves a write to the settings for each scene that was not on it.
    if (m_ctx.memory.failedNames().contains(scene.name))
        memoryWritten(m_ctx.memory.removeFailed(scene.name));
    tally.addTime(scene.pc, scene.ms);

    const QString folder = resultsFolder();
    // The scene's own name, or the plan's name of the row when its start was never reported.
    const QString fileName = !scene.name.isEmpty() ? scene.name : m_runNames.value(index);
    // An index outside the plan gives an empty name. With three scenes, index 2 finds the last one
    // and index 5 finds none, and then no files are looked up.
    const QStringList files = fileName.isEmpty() ? QStringList() : IdleCounts::absoluteResultFiles(folder, fileName);
    tally.addFiles(files, scene.ms);
    Q_EMIT resultsArrived();
    // The tile needs the name from the tally; the plan's name serves only to find the files.
    if (!scene.name.isEmpty()) {
        tally.putRecent({scene.name, true, scene.ms, files, {}});
        Q_EMIT recentChanged();
    }
    Q_EMIT progressChanged();
}

void RunController::onNeedDecision(const QString &text)
{
    // Never inside the group's own signal: the box runs the event loop.
    QTimer::singleShot(0, this, [this, text] {
        // Deletion is covered twice: the timer's context object drops the call if the controller
        // goes before it runs, and this pointer covers the time while the box is open.
        QPointer<RunController> alive(this);
        const bool run = m_ctx.decisions->runOnReadyPcs(text);
        if (!alive)
            return;
        if (run)
            m_group->continueWithReady();
        else
            m_group->stop();
    });
}

void RunController::onFinished(const QString &summary, bool stopped, bool anyFailed)
{
    // Released before the signals below, so the PCs are already free for a waiting profile when
    // listeners react.
    Connections::release(m_ctx.profileId);
    RunProgress &p = m_ctx.progress;
    RunTally(p).ended(stopped);
    AppSettings &settings = AppSettings::instance();
    const bool notices = settings.notificationsEnabled();
    // A stop is tested before failures, so a stopped run with failed scenes gives no "finished
    // with errors" notice.
    if (stopped) {
        p.nothingToMake = false;
        // The reason for the stop is known only from the summary text. It is turned into English
        // first so that the search works in each interface language.
        p.pausedForDisk = Translations::toEnglish(summary).contains(QLatin1String("disk is full"));
        Q_EMIT runUiChanged();
        Q_EMIT idleCountsWanted();
    } else if (anyFailed) {
        p.nothingToMake = false;
        p.pausedForDisk = false;
        Q_EMIT runUiChanged();
        Q_EMIT idleCountsWanted();
        if (notices && settings.notifyFailed())
            endOfRunNotice(true);
    } else {
        // True when the run ended normally without making anything: 0 done, 0 failed of 5. With 2
        // done, or with a total of 0, it stays false.
        p.nothingToMake = p.done == 0 && p.failed == 0 && p.total > 0;
        p.pausedForDisk = false;
        Q_EMIT runUiChanged();
        Q_EMIT idleCountsWanted();
        if (notices && settings.notifyFinished())
            endOfRunNotice(false);
    }
    // Only a stop because of the full disk gets here, so a stop by the user raises no notice.
    if (p.pausedForDisk && notices) {
        if (auto *page = qobject_cast<QWidget *>(parent()))
            QApplication::alert(page->window());
        Q_EMIT notifyRequested(ProfilePage::tr("Paused"),
                               ProfilePage::tr("Paused: the disk is full. Free some space, then press Continue."),
                               true);
    }
}

void RunController::endOfRunNotice(bool withErrors)
{
    // The cast gives null when the parent is not a widget, and the alert is then left out.
    if (auto *page = qobject_cast<QWidget *>(parent()))
        QApplication::alert(page->window());
    const QString name = m_links.folders ? m_links.folders->projectNameText() : QString();
    // The quotes are not translated.
    const QString label = name.isEmpty() ? ProfilePage::tr("The profile") : QStringLiteral("\"%1\"").arg(name);
    if (withErrors)
        Q_EMIT notifyRequested(ProfilePage::tr("Finished with errors"),
                               ProfilePage::tr("%1 is finished, but some scenes failed.").arg(label), false);
    else
        Q_EMIT notifyRequested(ProfilePage::tr("All scenes finished"), ProfilePage::tr("%1 is finished.").arg(label),
                               false);
}

// Logs once per series of failures. The results ok, failed, failed, ok, failed give two lines,
// because a success arms the message again.
void RunController::memoryWritten(bool ok)
{
    if (ok) {
        m_memoryWriteFailed = false;
        return;
    }
    if (m_memoryWriteFailed)
        return;
    m_memoryWriteFailed = true;
    Q_EMIT log(ProfilePage::tr(
                   "The run memory of this profile (its failed scenes and its redo time) could not be saved to %1. "
                   "It is kept until Quorvantel closes.")
                   .arg(QDir::toNativeSeparators(AppSettings::instance().fileName())));
}

void RunController::profileWritten()
{
    // Asked right after the write; an empty text means there is nothing to report.
    const QString error = m_ctx.saveError();
    if (!error.isEmpty())
        Q_EMIT log(error);
}

QString RunController::projectLabel() const
{
    return m_links.folders ? m_links.folders->projectNameText() : QString();
}

QString RunController::resultsFolder() const
{
    // The run's own folder comes first, so finished files are looked up where the plan puts them
    // even if the profile's folder changes during the run.
    if (!m_ctx.progress.runFolder.isEmpty())
        return m_ctx.progress.runFolder;
    return m_links.folders ? m_links.folders->projectFolder() : QString();
}
