/*
 * Runs the test harness against the store, the connection registry and one fake server per PC. One
 * case sends a three-scene profile through a whole run and reads back the result files and posted
 * prompts, one checks how servers map to registry entries, and one leaves state behind in a scope
 * and checks that it is gone afterwards. Registry, settings and guard are process-wide, which is
 * why cleanup matters between cases.
 */
#include "support/TestMain.h"

#include "comfy/ShareGuard.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"
#include "support/GroupHarness.h"
#include "support/PageHarness.h"

#include <QFileInfo>

using namespace GroupHarness;

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The harness that page and shell tests stand on: its store, servers and registry work together,
// a run goes through them, and every case starts from the same state.
class TestPageHarness : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runOnItsServer()
    {
        PageHarness h(1);
        const QString id = h.addProfile(s("Cats"), 3);
        bool found = false;
        const Profile p = h.store.copyOf(id, &found);
        QVERIFY(found);
        QCOMPARE(p.connections, QStringList{s("main")});
        QCOMPARE(p.workflowFile, h.workflowFile());
        QVERIFY(QFileInfo(p.outputFolder).isDir());

        const QString results = p.outputFolder + s("/Cats");
        // The profile holds its connections under its own id for the length of the run; the empty
        // owners list at the end depends on the matching release.
        Connections::acquire(p.connections, id);
        RunGroup group;
        group.owner = id;
        // Attached before start(), so that nothing the run signals early is missed.
        GroupRecorder rec(&group);
        group.start(PageHarness::planOf(p, results), Connections::all());
        QVERIFY(rec.waitEnd());
        Connections::release(id);

        QCOMPARE(rec.summary, s("Finished. 3 done, 0 failed."));
        QStringList texts;
        const QList<FakeComfyUi::Request> prompts = h.server(0).requests("POST", s("/prompt"));
        for (const FakeComfyUi::Request &request : prompts)
            texts << QString::fromUtf8(request.body);
        QCOMPARE(texts.size(), 3);
        // Each number must match exactly once: bodies for scenes 1, 1 and 3 would also count
        // three, but give two hits at n = 1 and none at n = 2.
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(ComfyRunner::resultFiles(results, s("Scene %1").arg(n)).size(), 1);
            QCOMPARE(texts.filter(s("a cat number %1").arg(n)).size(), 1);
        }
        QVERIFY(Connections::owners().isEmpty());
    }

    void registryOfServers()
    {
        PageHarness h(3);
        const QList<ComfyConnection> pcs = h.connections();
        QCOMPARE(pcs.size(), 3);
        const QStringList ids{pcs.at(0).id, pcs.at(1).id, pcs.at(2).id};
        // Ids count from c1 after main while names count PCs from 1, so c1 is "PC 2".
        QCOMPARE(ids, (QStringList{s("main"), s("c1"), s("c2")}));
        QCOMPARE(pcs.at(1).name, s("PC 2"));
        QCOMPARE(AppSettings::instance().comfyUrl(), h.server(0).url());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pcs.at(i).url, h.server(i).url());
        QCOMPARE(h.store.copyOf(h.addProfile(s("Dogs"), 1)).connections, ids);
    }

    // Whatever a case leaves behind in the process is gone for the next one.
    void casesStartAlike()
    {
        // Read before a harness exists, because the scale is kScale while one lives.
        const double scale = Timing::scale();
        {
            // The scope destroys this harness before the checks below, so they see what its
            // destructor leaves.
            PageHarness h(2);
            h.addProfile(s("Left behind"));
            QCOMPARE(Timing::scale(), PageHarness::kScale);
            Connections::acquire({s("main")}, s("p1"));
            Connections::enqueue(s("p2"), {s("main")});
            ShareGuard::instance().failed(s("10.0.0.9"));
            ProfileSettings::setFailedNames(s("p1"), {s("Cat")});
            AppSettings::instance().setAutoConnect(true);
        }
        QCOMPARE(Timing::scale(), scale);
        QVERIFY(Connections::owners().isEmpty());
        QVERIFY(Connections::waiting().isEmpty());
        QCOMPARE(ShareGuard::instance().failureCount(s("10.0.0.9")), 0);
        QVERIFY(ProfileSettings::failedNames(s("p1")).isEmpty());
        QVERIFY(!AppSettings::instance().autoConnect());
        QVERIFY(!QFileInfo::exists(ProfileStore::storagePath()));

        PageHarness next(1);
        QVERIFY(next.store.profiles.isEmpty());
        // Two servers were registered above; a leftover c1 would make this 2.
        QCOMPARE(next.connections().size(), 1);
        QCOMPARE(next.connections().constFirst().url, next.server(0).url());
    }
};

QV_TEST_GUILESS_MAIN(TestPageHarness)
#include "tst_PageHarness.moc"
