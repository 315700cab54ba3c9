/*
 * Builds and tears down the surroundings of a page test. The constructor clears process-wide state
 * and old profiles files, shrinks the intervals, starts the fake servers, registers their
 * addresses, copies the workflow into the temporary folder and loads the store last. addProfile
 * reads the registry and the copied file's path, so both must be in place before it runs; the
 * destructor puts the shared state back.
 */
#include "support/PageHarness.h"

#include "comfy/ComfyRunner.h"
#include "comfy/ConnectionLeases.h"
#include "comfy/Connections.h"
#include "comfy/ShareGuard.h"
#include "common/Clock.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "model/SceneTools.h"
#include "platform/WakeTimer.h"
#include "support/GroupHarness.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QDir>
#include <QFileInfo>

PageHarness::PageHarness(int serverCount, int jobMs)
{
    resetProcessState();
    removeProfilesFiles();
    // The scale is not part of resetProcessState, so the earlier value is remembered here and
    // restored by the destructor.
    m_scaleBefore = Timing::scale();
    Timing::setScale(kScale);

    const QJsonObject graph = workflowGraph();
    QList<ComfyConnection> extras;
    for (int i = 0; i < serverCount; ++i) {
        auto s = std::make_unique<FakeComfyUi>();
        s->setObjectInfo(GroupHarness::infoFor(graph, {QStringLiteral("model.safetensors")}));
        s->setJobDurationMs(jobMs);
        // Server 0 is passed to setRegistry by its address alone; the later ones become extras, so
        // i = 1 is named "PC 2".
        if (i > 0)
            extras << GroupHarness::conn(Connections::nextId(), QStringLiteral("PC %1").arg(i + 1), s->url());
        m_servers.push_back(std::move(s));
    }
    if (!m_servers.empty())
        GroupHarness::setRegistry(m_servers.front()->url(), extras);

    m_workflowFile = QDir(folder()).filePath(QStringLiteral("workflows/text_to_image.json"));
    const QString source = QStringLiteral(QV_TEST_DATA_DIR "/workflows/text_to_image/graph.json");
    if (!RunnerHarness::writeFile(m_workflowFile, RunnerHarness::readFile(source)))
        qFatal("cannot write the test workflow into the harness folder");
    store.load();
}

PageHarness::~PageHarness()
{
    m_servers.clear();
    removeProfilesFiles();
    Timing::setScale(m_scaleBefore);
    resetProcessState();
}

QList<ComfyConnection> PageHarness::connections() const
{
    return Connections::allWithOff();
}

QJsonObject PageHarness::workflowGraph()
{
    return RunnerHarness::workflow(QStringLiteral("text_to_image"));
}

QString PageHarness::addProfile(const QString &name, int sceneCount)
{
    // Added first because the output folder is named after the id the store assigns. The fields
    // filled in below change only this copy until store.update(p) hands it back.
    Profile p = store.add(name, m_workflowFile);
    p.workflowGraph = workflowGraph();
    p.outputFolder = QDir(folder()).filePath(QStringLiteral("output/") + p.id);
    QDir().mkpath(p.outputFolder);
    for (const ComfyConnection &c : Connections::allWithOff())
        p.connections << c.id;

    const QList<PromptSlot> promptSlots = SceneTools::slotsFor(WorkflowAnalyzer::analyze(p.workflowGraph, {}, {}));
    for (int n = 1; n <= sceneCount; ++n) {
        Scene s;
        s.id = QStringLiteral("scene-%1").arg(n);
        s.name = QStringLiteral("Scene %1").arg(n);
        for (const PromptSlot &slot : promptSlots) {
            // Negative slots get no entry at all, while every other slot of scene 2 reads "a cat
            // number 2".
            if (!slot.negative)
                s.prompts.insert(slot.key, QStringLiteral("a cat number %1").arg(n));
        }
        p.scenes << s;
    }
    store.update(p);
    return p.id;
}

void PageHarness::resetProcessState()
{
    ShareGuard::resetForTests();
    ConnectionLeases::instance().resetForTests();
    AppSettings::instance().resetForTests();
    ComfyRunner::setFreeSpaceProbe(nullptr);
    WakeTimer::setAvailabilityForTests(WakeTimer::Availability::System);
    Clock::reset();
}

void PageHarness::removeProfilesFiles()
{
    const QDir dir = QFileInfo(ProfileStore::storagePath()).absoluteDir();
    // The pattern also catches files whose names merely begin with "profiles", hidden ones
    // included, so nothing beside the main file is carried into the next case.
    const QStringList files = dir.entryList({QStringLiteral("profiles*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : files)
        QFile::remove(dir.filePath(name));
}

RunPlan PageHarness::planOf(const Profile &p, const QString &folder)
{
    RunPlan plan;
    // Needs at least one registered connection: constFirst must not be called on an empty list.
    plan.address = Connections::allWithOff().constFirst().url;
    plan.graph = p.workflowGraph;
    // Unlike addProfile, this analysis takes in the profile's prompt override and node info, so
    // its slots can differ from those the scenes were filled for.
    plan.info = WorkflowAnalyzer::analyze(plan.graph, p.promptOverride, p.nodeInfo);
    plan.promptSlots = SceneTools::slotsFor(plan.info);
    plan.scenes = p.scenes;
    plan.outputFolder = folder;
    return plan;
}
