/*
 * Keeps the profile's workflow choice, the combo that shows it and the status line in step. A
 * choice is first written to the profile; reporting and fetching then read it back from there, so
 * the profile is the shared state that these steps hand on. Lists, graphs and node definitions
 * come back from the ComfyUI source through signals or a callback, possibly after the choice has
 * changed, so graphs and definitions are checked against the profile before they are stored. A
 * report sets the status line and buttons and then asks for a new scene panel.
 */
#include "page/WorkflowChoice.h"

#include "common/BoundedFile.h"
#include "model/AppSettings.h"
#include "model/SceneTools.h"
#include "page/PageContext.h"
#include "page/PageDecisions.h"
#include "page/ProfilePage.h"
#include "page/ProjectCard.h"
#include "page/PromptCarryOver.h"
#include "page/SceneHost.h"
#include "page/WorkflowTexts.h"
#include "workflow/ComfyWorkflowSource.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// Marks combo data as a path saved in ComfyUI. Data without it is a file path, and empty data is
// the "Choose a workflow..." item.
const QString kComfyPrefix = QStringLiteral("comfy:");

// The top-level object of a workflow file; empty when it cannot be read or is no JSON object.
QJsonObject readGraph(const QString &path, bool *opened = nullptr)
{
    QByteArray data;
    const bool ok = BoundedFile::read(path, &data, WorkflowAnalyzer::kMaxFileBytes) == BoundedFile::Result::Ok;
    if (opened)
        *opened = ok;
    // Broken JSON and a failed read both give an empty object; only `opened` tells them apart.
    return ok ? QJsonDocument::fromJson(data).object() : QJsonObject();
}

} // namespace

WorkflowChoice::WorkflowChoice(PageContext &context, ProjectCard *card, SceneHost *scenes, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
    , m_scenes(scenes)
{
    m_source = new ComfyWorkflowSource(this);
    connect(m_source, &ComfyWorkflowSource::savedListed, this, &WorkflowChoice::onSavedListed);
    connect(m_source, &ComfyWorkflowSource::notice, this, &WorkflowChoice::log);
    connect(m_source, &ComfyWorkflowSource::graphReady, this, &WorkflowChoice::onGraphReady);
}

// A ComfyUI choice goes before a file. The stored prompt override and node definitions are passed
// in on each call, so a change to either must be in the profile before this is asked.
WorkflowInfo WorkflowChoice::currentInfo() const
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found)
        return WorkflowInfo();
    if (!profile.comfyWorkflow.isEmpty()) {
        if (profile.workflowGraph.isEmpty())
            return WorkflowInfo();
        return WorkflowAnalyzer::analyze(profile.workflowGraph, profile.promptOverride, profile.nodeInfo);
    }
    if (!profile.workflowFile.isEmpty())
        return WorkflowAnalyzer::analyzeFile(profile.workflowFile, profile.promptOverride, profile.nodeInfo);
    return WorkflowInfo();
}

QJsonObject WorkflowChoice::currentGraph() const
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found)
        return QJsonObject();
    if (!profile.comfyWorkflow.isEmpty())
        return profile.workflowGraph;
    if (profile.workflowFile.isEmpty())
        return QJsonObject();
    // Read from disk on each call, so edits made to the file since the last call are included.
    return readGraph(profile.workflowFile);
}

void WorkflowChoice::reportInitial()
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found)
        return;
    if (!profile.comfyWorkflow.isEmpty()) {
        // The stored graph is reported before the fetch, so the card shows the last known state
        // while ComfyUI answers. Without a stored graph, loadFromComfy writes a reading notice
        // instead.
        reportWorkflow();
        loadFromComfy();
    } else if (!profile.workflowFile.isEmpty()) {
        reportWorkflow();
    }
}

void WorkflowChoice::rebuildWorkflowCombo()
{
    QComboBox *combo = m_card->widgets().workflowCombo;
    // Filling the list is no choice of the user's.
    const bool wasBlocked = combo->blockSignals(true);
    combo->clear();
    combo->addItem(ProfilePage::tr("Choose a workflow..."), QString());
    for (const SavedWorkflow &saved : std::as_const(m_savedWorkflows))
        combo->addItem(WorkflowTexts::comfyItem(saved.displayName()), QString(kComfyPrefix + saved.path));
    const QDir folder(AppSettings::instance().workflowsFolder());
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files)
        combo->addItem(WorkflowTexts::fileItem(file.completeBaseName()), file.absoluteFilePath());

    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    // Index 0 is the placeholder and stays selected when there is no profile or no workflow in it.
    int index = 0;
    if (found && !profile.comfyWorkflow.isEmpty()) {
        const QString data = kComfyPrefix + profile.comfyWorkflow;
        index = combo->findData(data);
        // The stored choice can be absent, for example before the first list from ComfyUI has
        // arrived. It gets an extra item so that the combo still shows what the profile holds.
        // With the placeholder, 2 saved workflows and 3 files there are 6 items, so the extra one
        // lands at index 6.
        if (index < 0) {
            combo->addItem(WorkflowTexts::comfyItem(WorkflowTexts::comfyExtraName(profile.comfyWorkflow)), data);
            index = combo->count() - 1;
        }
    } else if (found && !profile.workflowFile.isEmpty()) {
        index = combo->findData(profile.workflowFile);
        // A file chosen outside the workflows folder is not among the listed ones and is added the
        // same way.
        if (index < 0) {
            combo->addItem(WorkflowTexts::fileItem(QFileInfo(profile.workflowFile).completeBaseName()),
                           profile.workflowFile);
            index = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(index);
    // Puts back the earlier state instead of plain false, so a caller that had blocked the signals
    // keeps them blocked.
    combo->blockSignals(wasBlocked);
    updateWorkflowButtons();
}

void WorkflowChoice::updateWorkflowButtons()
{
    const ProjectCard::Widgets &w = m_card->widgets();
    if (w.workflowCombo->currentData().toString().startsWith(kComfyPrefix)) {
        w.fromFileButton->setEnabled(false);
        w.fromFileButton->setToolTip(ProfilePage::tr(
            "A workflow from ComfyUI is chosen. Set the list to \"Choose a workflow...\" to use a file instead."));
    } else {
        w.fromFileButton->setEnabled(true);
        w.fromFileButton->setToolTip(ProfilePage::tr("Choose an exported workflow file (API JSON)"));
    }
    // The tooltip follows the button's enabled state, so this must run after any change to that
    // state.
    w.remapButton->setToolTip(w.remapButton->isEnabled() ? ProfilePage::tr("Tell the app which node holds the prompts")
                                                         : ProfilePage::tr("Choose a workflow first"));
}

void WorkflowChoice::workflowIndexChanged(int index)
{
    const ProjectCard::Widgets &w = m_card->widgets();
    const QString data = w.workflowCombo->itemData(index).toString();
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    if (!found)
        return;
    // The graph, node definitions and prompt override belong to the workflow chosen before. Left
    // in place, they would be applied to the new one.
    profile.workflowGraph = QJsonObject();
    profile.nodeInfo = QJsonObject();
    profile.promptOverride = QJsonObject();
    const bool comfy = data.startsWith(kComfyPrefix);
    // At most one of the two fields is filled. "comfy:a.json" gives comfyWorkflow "a.json" and an
    // empty workflowFile; empty data clears both.
    profile.comfyWorkflow = comfy ? data.mid(kComfyPrefix.size()) : QString();
    profile.workflowFile = comfy ? QString() : data;
    // Stored before the steps below, because loadFromComfy and reportWorkflow read the choice from
    // the profile again.
    m_ctx.update(profile);

    w.reloadButton->setVisible(!data.isEmpty());
    updateWorkflowButtons();
    if (data.isEmpty()) {
        clearWorkflowStatus();
        w.remapButton->setEnabled(false);
        // Called a second time because the remap tooltip depends on the button that was disabled
        // just above.
        updateWorkflowButtons();
    } else if (comfy) {
        Q_EMIT log(ProfilePage::tr("Workflow set to %1 (from ComfyUI).").arg(profile.comfyWorkflow));
        loadFromComfy();
    } else {
        Q_EMIT log(ProfilePage::tr("Workflow set to %1").arg(QFileInfo(data).fileName()));
        reportWorkflow();
    }
}

void WorkflowChoice::chooseWorkflowFile()
{
    // This object may be destroyed while the user is being asked; the pointer then becomes null
    // and no member may be touched.
    const QPointer<WorkflowChoice> alive(this);
    const QString path = m_ctx.decisions->chooseWorkflowFile(AppSettings::instance().workflowsFolder());
    if (!alive || path.isEmpty())
        return;
    // Signals stay on here, unlike in rebuildWorkflowCombo, so a changed index is announced like a
    // choice made in the list.
    QComboBox *combo = m_card->widgets().workflowCombo;
    int index = combo->findData(path);
    if (index < 0) {
        combo->addItem(QFileInfo(path).fileName(), path);
        index = combo->count() - 1;
    }
    // Choosing the item that is already current changes nothing.
    combo->setCurrentIndex(index);
}

void WorkflowChoice::refreshFromComfy()
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    // Set before the list is requested, because onSavedListed takes this flag to decide whether a
    // missing workflow counts as deleted.
    m_refreshing = found && !profile.comfyWorkflow.isEmpty();
    refreshWorkflows();
    if (found && profile.comfyWorkflow.isEmpty() && !profile.workflowFile.isEmpty()) {
        // Read again because refreshWorkflows may have stored node definitions in the meantime.
        Profile copy = m_ctx.profile(&found);
        if (!found)
            return;
        // ensureNodeInfo asks nothing while definitions are stored. Emptying them lets the report
        // below fetch new ones if the file needs them.
        copy.nodeInfo = QJsonObject();
        m_ctx.update(copy);
        Q_EMIT log(ProfilePage::tr("Reading the workflow file again."));
        reportWorkflow();
        return;
    }
    // Returns at once when no ComfyUI workflow is chosen, so an empty choice needs no case of its
    // own.
    loadFromComfy();
}

void WorkflowChoice::refreshWorkflows()
{
    // Shows the list known so far; onSavedListed rebuilds the combo when a new one arrives.
    rebuildWorkflowCombo();
    m_source->listSaved();
    if (!currentInfo().ok)
        ensureNodeInfo();
}

void WorkflowChoice::fixDetection()
{
    if (!m_ctx.profileExists())
        return;
    const WorkflowInfo info = currentInfo();
    // A remap needs both stages to fill and candidate nodes to pick from.
    if (info.stages.isEmpty() || info.candidates.isEmpty()) {
        m_ctx.decisions->tell(ProfilePage::tr("Remap nodes"), WorkflowTexts::nothingToRemap(info));
        return;
    }
    // The store must hold the newest texts before they are carried over.
    m_scenes->commit();
    if (!m_ctx.profileExists())
        return;
    // The slots that the stored prompts were written for, taken before the override changes. The
    // carry-over needs them to match old texts to the new slots.
    const QList<PromptSlot> oldSlots = SceneTools::slotsFor(info);

    const QPointer<WorkflowChoice> alive(this);
    QJsonObject override;
    const PageDecisions::Remap answer = m_ctx.decisions->pickPrompts(info, &override);
    if (!alive || answer == PageDecisions::Remap::Closed)
        return;
    // An empty override leaves the choice of prompt nodes to the analysis.
    if (answer == PageDecisions::Remap::Automatic)
        override = QJsonObject();

    // The panel's scenes are older than what is stored from here on.
    m_scenes->markStale();
    // Read only after the question is answered, so that scenes committed above and changes made
    // meanwhile are not overwritten.
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    if (!found)
        return;
    profile.promptOverride = override;
    // Analysed from the local copy, since currentInfo would still see the old override until the
    // update below.
    WorkflowInfo newInfo;
    if (!profile.comfyWorkflow.isEmpty())
        newInfo = WorkflowAnalyzer::analyze(profile.workflowGraph, override, profile.nodeInfo);
    else if (!profile.workflowFile.isEmpty())
        newInfo = WorkflowAnalyzer::analyzeFile(profile.workflowFile, override, profile.nodeInfo);
    PromptCarryOver::apply(profile.scenes, oldSlots, SceneTools::slotsFor(newInfo));
    // The override and the carried-over scenes go in with one update, so the profile never holds
    // new slots with old texts.
    m_ctx.update(profile);
    reportWorkflow();
}

void WorkflowChoice::clearWorkflowStatus()
{
    m_card->widgets().workflowStatus->clear();
}

void WorkflowChoice::reportWorkflow()
{
    const ProjectCard::Widgets &w = m_card->widgets();
    // If this report takes serial 1 and a nested one raises it to 2, the comparison below fails
    // and this one stops. The nested report has then already set the status and asked for the
    // scene panel.
    const quint64 serial = ++m_reportSerial;
    const WorkflowInfo info = currentInfo();
    if (!info.ok) {
        // A file workflow may only need node definitions. When they were at hand already, the
        // answer has reported the workflow by now, and this older view must not overwrite it.
        ensureNodeInfo();
        if (serial != m_reportSerial)
            return;
        // Without an error text the status line is left alone, for instance while a graph is still
        // on its way.
        if (!info.error.isEmpty()) {
            m_card->setStatus(WorkflowTexts::problemLine(info.error), false);
            w.remapButton->setText(ProfilePage::tr("Remap nodes"));
            // Stays usable on a problem too; fixDetection explains when there is nothing to pick
            // from.
            w.remapButton->setEnabled(true);
            Q_EMIT log(ProfilePage::tr("Workflow problem: %1").arg(info.error));
        }
    } else {
        m_card->setStatus(WorkflowTexts::readyLine(info), true);
        w.remapButton->setText(ProfilePage::tr("Remap nodes"));
        w.remapButton->setEnabled(true);
        Q_EMIT log(ProfilePage::tr("Workflow ready: %1.").arg(info.typeName()));
    }
    updateWorkflowButtons();
    Q_EMIT scenePanelRebuildWanted();
}

void WorkflowChoice::ensureNodeInfo()
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    // Only a file workflow without stored definitions asks, and one question runs at a time.
    if (!found || profile.workflowFile.isEmpty() || !profile.comfyWorkflow.isEmpty() || !profile.nodeInfo.isEmpty()
        || m_nodeInfoPending)
        return;
    bool opened = false;
    const QJsonObject graph = readGraph(profile.workflowFile, &opened);
    if (!opened)
        return;
    if (graph.isEmpty()) {
        Q_EMIT log(ProfilePage::tr("The workflow file could not be read as JSON. In ComfyUI use \"Export (API)\" and "
                                   "choose that file."));
        return;
    }
    // A normal workflow keeps "nodes" and "links" at its top level, while an API export is keyed
    // by node id.
    if (graph.contains(QLatin1String("nodes")) && graph.contains(QLatin1String("links"))) {
        Q_EMIT log(ProfilePage::tr("This file is a normal ComfyUI workflow, not an API export. In ComfyUI use "
                                   "Workflow > Export (API) and choose that file."));
        return;
    }
    // Set before the call, since the answer may come at once and clear it. Set afterwards, it
    // would stay true and block later questions.
    m_nodeInfoPending = true;
    const QString path = profile.workflowFile;
    // The source is a child of this object: the answer never comes after it is gone.
    m_source->fetchNodeInfo(graph, [this, path](const QJsonObject &nodeInfo) {
        m_nodeInfoPending = false;
        if (nodeInfo.isEmpty()) {
            Q_EMIT log(ProfilePage::tr("ComfyUI did not answer about the node types of this workflow. Connect to "
                                       "ComfyUI (the nodes of this workflow must be installed there), then press "
                                       "Remap nodes or the refresh icon."));
            return;
        }
        bool found = false;
        Profile copy = m_ctx.profile(&found);
        // A late answer for a file that is no longer chosen, or node information filled otherwise.
        if (!found || copy.workflowFile != path || !copy.comfyWorkflow.isEmpty() || !copy.nodeInfo.isEmpty())
            return;
        copy.nodeInfo = nodeInfo;
        m_ctx.update(copy);
        // When the definitions do not help, no new report is made; the serial stays as it was, and
        // a reportWorkflow that is waiting on this call goes on to show its own error.
        if (currentInfo().ok)
            reportWorkflow();
    });
}

void WorkflowChoice::loadFromComfy()
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found || profile.comfyWorkflow.isEmpty())
        return;
    // With a graph from earlier, its status stays visible during the fetch.
    if (profile.workflowGraph.isEmpty())
        m_card->setStatus(ProfilePage::tr("Reading from ComfyUI..."), true);
    // Remains 0 when the path is not in the known list, as before the first listing.
    qint64 modified = 0;
    for (const SavedWorkflow &saved : std::as_const(m_savedWorkflows)) {
        if (saved.path == profile.comfyWorkflow)
            modified = saved.modified;
    }
    // Answers with graphReady; the window stays usable meanwhile.
    m_source->fetchGraph(profile.comfyWorkflow, modified);
}

void WorkflowChoice::onSavedListed(const QList<SavedWorkflow> &list, bool ok)
{
    // A failed listing proves nothing about the workflow, so the old list stays and m_refreshing
    // waits for the next successful answer.
    if (!ok)
        return;
    m_savedWorkflows = list;
    // Reads and clears the flag in one step, so one refresh leads to one existence check.
    const bool checkExists = std::exchange(m_refreshing, false);
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    // In a plain listing a missing workflow is kept, and the rebuild gives it an extra item.
    if (!checkExists || !found || profile.comfyWorkflow.isEmpty()) {
        rebuildWorkflowCombo();
        return;
    }
    for (const SavedWorkflow &saved : list) {
        if (saved.path == profile.comfyWorkflow) {
            rebuildWorkflowCombo();
            return;
        }
    }
    // Deleted in ComfyUI, or moved to another name.
    QString name = profile.comfyWorkflow;
    if (name.endsWith(QLatin1String(".json")))
        name.chop(5);
    Profile copy = profile;
    copy.comfyWorkflow.clear();
    copy.workflowGraph = QJsonObject();
    copy.nodeInfo = QJsonObject();
    copy.promptOverride = QJsonObject();
    m_ctx.update(copy);
    // Must follow the update: the combo takes its selection from the profile and now falls back to
    // the placeholder.
    rebuildWorkflowCombo();
    m_card->widgets().reloadButton->hide();
    m_card->setStatus(
        WorkflowTexts::problemLine(
            ProfilePage::tr("The workflow \"%1\" is no longer in ComfyUI. Choose another one.").arg(name)),
        false);
    Q_EMIT log(ProfilePage::tr("The workflow \"%1\" is no longer in ComfyUI.").arg(name));
}

void WorkflowChoice::onGraphReady(const QString &relPath, const QJsonObject &graph, GraphStatus status)
{
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    // An answer for an earlier choice is dropped.
    if (!found || relPath != profile.comfyWorkflow)
        return;
    switch (status) {
    case GraphStatus::Ready:
        profile.workflowGraph = graph;
        // Stored together with the graph, so that the report analyses a matching pair.
        profile.nodeInfo = m_source->nodeInfoFor(graph);
        m_ctx.update(profile);
        reportWorkflow();
        return;
    case GraphStatus::Unreachable:
        Q_EMIT log(WorkflowTexts::logLine(status));
        // A graph read earlier still runs; it is reported instead.
        if (!profile.workflowGraph.isEmpty())
            reportWorkflow();
        else
            m_card->setStatus(WorkflowTexts::statusLine(status), false);
        return;
    case GraphStatus::NotInHistory:
    case GraphStatus::Outdated:
    case GraphStatus::NotDelivered: {
        // The stored graph is not cleared here, so currentGraph still returns one read earlier.
        m_card->setStatus(WorkflowTexts::statusLine(status), false);
        const QString line = WorkflowTexts::logLine(status);
        // NotDelivered has a status line but no log text, and an empty line is not logged.
        if (!line.isEmpty())
            Q_EMIT log(line);
        return;
    }
    }
}
