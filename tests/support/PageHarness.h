#pragma once

#include "comfy/ComfyConnection.h"
#include "comfy/RunPlan.h"
#include "model/ProfileStore.h"
#include "support/FakeComfyUi.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The world a page or shell test runs in: a profile store on an empty profiles file, fake ComfyUI
// servers that know the test workflow, the registry of PCs pointing at them, shrunk intervals,
// and the process-wide state (settings, leases and wait list, the share guard, the wake timer,
// the clock) as a fresh process has it. Each case makes its own harness; its end resets that
// state again, so several cases run in one process.
//
//     PageHarness h(2);                                  // This PC and one added PC
//     const QString id = h.addProfile(QStringLiteral("Cats"), 3);
//     ProfilePage page(&h.store, id, nullptr);
//     QVERIFY(h.server(0).waitForRequest("POST", QStringLiteral("/prompt")));
class PageHarness
{
public:
    // Polls every 30 ms, as in the runner and group tests.
    static constexpr double kScale = 0.02;

    // Server 0 is This PC ("main"); server i > 0 is the added PC "c<i>" named "PC <i+1>".
    explicit PageHarness(int serverCount = 1, int jobMs = 5);
    ~PageHarness();
    PageHarness(const PageHarness &) = delete;
    PageHarness &operator=(const PageHarness &) = delete;

    ProfileStore store;

    // The plan the page builds from a profile for a fresh run into `folder`, on This PC.
    static RunPlan planOf(const Profile &p, const QString &folder);

    int serverCount() const { return int(m_servers.size()); }
    FakeComfyUi &server(int i) { return *m_servers.at(size_t(i)); }
    // As the registry lists them: This PC first, then the added PCs in order.
    QList<ComfyConnection> connections() const;

    // Removed with the harness; output folders and workflow files go here.
    QString folder() const { return m_dir.path(); }
    // The text-to-image test workflow, as a file in folder() and as its graph.
    QString workflowFile() const { return m_workflowFile; }
    static QJsonObject workflowGraph();

    // A profile in the store that runs the test workflow on every PC of the registry, with
    // `sceneCount` ticked scenes "Scene 1", "Scene 2", ... whose prompt reads "a cat number <n>",
    // and an output folder of its own inside folder(). Returns its id.
    QString addProfile(const QString &name, int sceneCount = 3);

    // What a test may have changed that outlives it in the process, back to how a fresh process
    // has it. The harness calls it when it is made and when it ends.
    static void resetProcessState();

private:
    static void removeProfilesFiles();

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<FakeComfyUi>> m_servers;
    QString m_workflowFile;
    double m_scaleBefore = 1.0;
};
