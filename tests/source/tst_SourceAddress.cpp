/*
 * Tells from the request logs of several fake servers which address a ComfyWorkflowSource used.
 * One test hands the source a callback that reads a local variable, lists and fetches, then points
 * the variable at another server and lists again. The settings name a third server throughout, so
 * a request that ignored the callback would be counted there. The other test passes an empty
 * callback and expects the settings' server to get the request.
 */
#include "support/TestMain.h"

#include "SourceHarness.h"

using namespace SourceHarness;

// Where a saved-workflow source sends its requests: wherever its owner points it, asked anew for
// every request, and to the settings' address when nobody points it anywhere.
class TestSourceAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ownerPointsIt()
    {
        FakeComfyUi configured;
        FakeComfyUi chosen;
        FakeComfyUi later;
        pointAt(configured.url());
        chosen.addWorkflow(s("sub/a b.json"), compact(editorWorkflow()));
        later.addWorkflow(s("c.json"), compact(editorWorkflow()));

        // The added slash must not be doubled in the requests: the paths checked below begin with
        // a single one.
        QString target = chosen.url() + s("/");
        int asked = 0;
        ComfyWorkflowSource source([&target, &asked] {
            ++asked;
            return target;
        });
        QSignalSpy listed(&source, &ComfyWorkflowSource::savedListed);
        source.listSaved();
        QVERIFY(listed.wait(10000));
        QCOMPARE(listed.at(0).at(1).toBool(), true);
        QCOMPARE(listed.at(0).at(0).value<QList<SavedWorkflow>>().size(), 1);
        QCOMPARE(chosen.requestCount("GET", s("/userdata?dir=workflows")), 1);

        const Outcome got = fetch(source, s("sub/a b.json"));
        QVERIFY(got.done);
        QCOMPARE(got.status, GraphStatus::Ready);
        QCOMPARE(chosen.requests("GET", s("/userdata/")).constFirst().target,
                 s("/userdata/workflows%2Fsub%2Fa%20b.json"));

        // Moved between two requests: the next one goes to the new place.
        target = later.url();
        listed.clear();
        source.listSaved();
        QVERIFY(listed.wait(10000));
        QCOMPARE(later.requestCount("GET", s("/userdata?dir=workflows")), 1);
        // Two listings and one fetch make at least three questions; an address asked for once and
        // remembered would leave this at 1.
        QVERIFY(asked >= 3);
        QCOMPARE(configured.requestCount(), 0);
    }

    void settingsWhenNobodyPointsIt()
    {
        FakeComfyUi configured;
        configured.addWorkflow(s("a.json"), compact(editorWorkflow()));
        pointAt(configured.url());
        ComfyWorkflowSource source{ComfyWorkflowSource::AddressProvider()};
        QSignalSpy listed(&source, &ComfyWorkflowSource::savedListed);
        source.listSaved();
        QVERIFY(listed.wait(10000));
        QCOMPARE(listed.at(0).at(1).toBool(), true);
        QCOMPARE(configured.requestCount("GET", s("/userdata?dir=workflows")), 1);
    }
};

QV_TEST_GUILESS_MAIN(TestSourceAddress)
#include "tst_SourceAddress.moc"
