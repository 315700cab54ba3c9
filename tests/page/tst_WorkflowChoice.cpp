/*
 * Checks the project card's workflow rows on a real page that talks to a fake ComfyUI server. A
 * case first sets up the server, the stored profile and the workflows folder, then calls make(),
 * because the page starts asking the server as soon as it exists. It then works the widgets and
 * compares three results: the stored profile, the log lines and the status text. Dialogs are
 * answered from the queues in f.decisions, which also records what was asked. Choices in the list
 * take effect at once, while answers from the server need the event loop, so those are waited for
 * with signal spies or QTRY checks.
 */
#include "model/AppSettings.h"
#include "page/PageFixture.h"
#include "page/ProjectCard.h"
#include "page/WorkflowChoice.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/TestMain.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

// Lets the enum travel in a QVariant, which addColumn and QFETCH in the remap case need. It has to
// stand at global scope, before the first use.
Q_DECLARE_METATYPE(PageDecisions::Remap)

namespace {

// Decodes as UTF-8 because the expected texts hold signs such as ✔ and ⚠.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A file that cannot be opened gives an empty array and no error, so a wrong path shows up only
// later, in the comparisons of the case.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray editorWorkflow()
{
    return readBytes(QStringLiteral(QV_RECORDED_API_DIR "/userdata_workflow_text-to-image.json"));
}

// With the default file name, fixture("error_broken_json") ends in
// /workflows/error_broken_json/graph.json under the test data folder.
QString fixture(const char *name, const char *file = "graph.json")
{
    return QStringLiteral(QV_TEST_DATA_DIR "/workflows/") + s(name) + QLatin1Char('/') + s(file);
}

// Text that is not a JSON object comes back as an empty object.
QJsonObject fixtureObject(const char *name, const char *file)
{
    return QJsonDocument::fromJson(readBytes(fixture(name, file))).object();
}

// A copy of a fixture under another name in `folder`; returns its path.
QString copyTo(const QString &folder, const QString &name, const QString &source)
{
    // QFile::copy does not overwrite, so an older copy has to be removed first.
    const QString path = QDir(folder).filePath(name);
    QFile::remove(path);
    if (!QFile::copy(source, path))
        qFatal("cannot copy a workflow fixture");
    return path;
}

// Reads the items in display order, the "Choose a workflow..." entry at index 0 included.
QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The page's own source answers; a spy made right after the page catches its first listing.
bool waitForListing(ProfilePage &page)
{
    // wait() sees only signals sent after the spy was made. Called after the listing has already
    // come in, this would use up the ten seconds and return false.
    QSignalSpy listed(page.workflowChoice()->source(), &ComfyWorkflowSource::savedListed);
    return listed.wait(10000);
}

} // namespace

// The workflow rows of the project card: the list of saved and file workflows, reading a saved
// workflow from ComfyUI without ever holding up the window, its status line, Refresh, the node
// definitions a file needs, and the remap of the prompt nodes with the texts carried over.
class TestWorkflowChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsSavedAndFileWorkflows()
    {
        PageFixture f;
        // The folder of the profile's own workflow file becomes the workflows folder, which is why
        // text_to_image is in the expected list as well.
        const QString folder = QFileInfo(f.h.workflowFile()).absolutePath();
        copyTo(folder, s("b.json"), f.h.workflowFile());
        // The capital extension checks that files are matched whatever its case, and the capital A
        // that b.json, copied earlier, still sorts after it.
        copyTo(folder, s("A.JSON"), f.h.workflowFile());
        // Neither this file nor the directory below may be listed: one has the wrong extension,
        // the other the right name without being a file.
        copyTo(folder, s("notes.txt"), f.h.workflowFile());
        QVERIFY(QDir(folder).mkpath(s("folder.json")));
        AppSettings::instance().setWorkflowsFolder(folder);
        f.h.server(0).addWorkflow(s("cats.json"), editorWorkflow());
        f.h.server(0).addWorkflow(s("sub/Dogs.JSON"), editorWorkflow());
        const Profile before = f.stored();
        ProfilePage &page = f.make();
        QVERIFY(waitForListing(page));

        const ProjectCard::Widgets &w = page.projectCard()->widgets();
        // The order is fixed: the placeholder, the workflows saved in ComfyUI, then the files. The
        // extension is cut off in any case, but a subfolder stays in the name.
        QCOMPARE(itemTexts(w.workflowCombo),
                 (QStringList{s("Choose a workflow..."), s("cats  (in ComfyUI)"), s("sub/Dogs  (in ComfyUI)"),
                              s("A  (file)"), s("b  (file)"), s("text_to_image  (file)")}));
        // The item data is what identifies a choice: "comfy:" and the full saved name for ComfyUI,
        // the plain path for a file and an empty string for the placeholder.
        QCOMPARE(w.workflowCombo->itemData(1).toString(), s("comfy:cats.json"));
        QCOMPARE(w.workflowCombo->itemData(2).toString(), s("comfy:sub/Dogs.JSON"));
        QCOMPARE(w.workflowCombo->itemData(0).toString(), QString());
        // The profile's file is the last of the six entries and is selected by the page itself.
        QCOMPARE(w.workflowCombo->currentIndex(), 5);
        QCOMPARE(w.workflowCombo->currentData().toString(), f.h.workflowFile());
        // Filling the list chose nothing.
        QCOMPARE(f.stored().toJson(), before.toJson());
        for (const QString &line : f.logLines())
            QVERIFY2(!line.startsWith(s("Workflow set")), qPrintable(line));
        QVERIFY(w.fromFileButton->isEnabled());
        QCOMPARE(w.fromFileButton->toolTip(), s("Choose an exported workflow file (API JSON)"));
        QVERIFY(w.remapButton->isEnabled());
        QCOMPARE(w.remapButton->toolTip(), s("Tell the app which node holds the prompts"));
        QCOMPARE(w.workflowStatus->text(), s("✔  Text to image workflow ready"));
    }

    void unlistedChoiceStillShows_data()
    {
        QTest::addColumn<QString>("comfy");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("data");
        QTest::newRow("saved in ComfyUI")
            << s("gone/old.json") << QString() << s("gone/old  (in ComfyUI)") << s("comfy:gone/old.json");
        // Only the last extension is dropped from the shown name, so my.flow.json reads "my.flow".
        QTest::newRow("file elsewhere") << QString() << s("/nowhere/my.flow.json") << s("my.flow  (file)")
                                        << s("/nowhere/my.flow.json");
    }
    void unlistedChoiceStillShows()
    {
        QFETCH(QString, comfy);
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, data);
        PageFixture f;
        // Exactly one of the two fields is filled in each row; the other is cleared, so the
        // profile names a single workflow.
        f.edit([&](Profile &p) {
            p.comfyWorkflow = comfy;
            p.workflowFile = file;
        });
        ProfilePage &page = f.make();
        QVERIFY(waitForListing(page));
        QComboBox *combo = page.projectCard()->widgets().workflowCombo;
        QCOMPARE(combo->currentText(), text);
        QCOMPARE(combo->currentData().toString(), data);
        // The placeholder and the entry added for the profile's own choice. Without that entry the
        // list would show no sign of what the profile uses.
        QCOMPARE(combo->count(), 2);
    }

    void fromFile()
    {
        PageFixture f;
        const QString folder = QFileInfo(f.h.workflowFile()).absolutePath();
        const QString listed = copyTo(folder, s("b.json"), f.h.workflowFile());
        AppSettings::instance().setWorkflowsFolder(folder);
        // Outside the workflows folder, so this file is not among the entries the list starts
        // with.
        const QString elsewhere = copyTo(f.h.folder(), s("elsewhere.json"), f.h.workflowFile());
        ProfilePage &page = f.make();
        const ProjectCard::Widgets &w = page.projectCard()->widgets();
        const int items = w.workflowCombo->count();

        // Cancelled: nothing.
        QTest::mouseClick(w.fromFileButton, Qt::LeftButton);
        // With no answer queued the chooser returns as if cancelled. The recorded entry also shows
        // that it was opened in the workflows folder.
        QCOMPARE(f.decisions.asked, QStringList{s("chooseWorkflowFile: ") + folder});
        QCOMPARE(f.stored().workflowFile, f.h.workflowFile());

        // A listed file is chosen in the list, not added again.
        f.decisions.folders << listed;
        QTest::mouseClick(w.fromFileButton, Qt::LeftButton);
        QCOMPARE(w.workflowCombo->count(), items);
        QCOMPARE(w.workflowCombo->currentText(), s("b  (file)"));
        QCOMPARE(f.stored().workflowFile, listed);
        // Only the last two lines are compared, since the page has logged others before.
        QCOMPARE(f.logLines().mid(f.logLines().size() - 2),
                 (QStringList{s("Workflow set to b.json"), s("Workflow ready: Text to image.")}));

        // Another file joins the list under its file name.
        f.decisions.folders << elsewhere;
        QTest::mouseClick(w.fromFileButton, Qt::LeftButton);
        QCOMPARE(w.workflowCombo->count(), items + 1);
        QCOMPARE(w.workflowCombo->currentText(), s("elsewhere.json"));
        QCOMPARE(w.workflowCombo->currentData().toString(), elsewhere);
        QCOMPARE(f.stored().workflowFile, elsewhere);

        // The one chosen already: nothing happens.
        const int lines = int(f.logLines().size());
        f.decisions.folders << elsewhere;
        QTest::mouseClick(w.fromFileButton, Qt::LeftButton);
        QCOMPARE(w.workflowCombo->count(), items + 1);
        // An unchanged number of log lines shows that picking the same file again was not handled
        // as a new choice.
        QCOMPARE(f.logLines().size(), lines);
    }

    void comfyChoiceAndBack()
    {
        PageFixture f;
        f.h.server(0).addWorkflow(s("cats.json"), editorWorkflow());
        // A hand-made prompt choice is put in beforehand, so that its removal can be seen once
        // another workflow is chosen.
        f.edit([](Profile &p) { p.promptOverride = QJsonObject{{s("image"), QJsonObject()}}; });
        ProfilePage &page = f.make();
        f.show();
        QVERIFY(waitForListing(page));
        const ProjectCard::Widgets &w = page.projectCard()->widgets();
        // Made before the choice below, so the answer to that choice cannot be missed.
        QSignalSpy ready(page.workflowChoice()->source(), &ComfyWorkflowSource::graphReady);
        // The page replaces its scene panel once the graph is there. A QPointer turns null when
        // the old one is deleted, so the later comparison does not rest on a dangling address.
        QPointer<ScenePanel> firstPanel = page.scenePanel();

        // The change is handled inside this call. The checks up to the wait therefore see the
        // state between choosing and the server's answer: the name is stored, but there is no
        // graph yet.
        w.workflowCombo->setCurrentIndex(w.workflowCombo->findData(s("comfy:cats.json")));
        Profile p = f.stored();
        QCOMPARE(p.comfyWorkflow, s("cats.json"));
        QVERIFY(p.workflowFile.isEmpty() && p.workflowGraph.isEmpty() && p.promptOverride.isEmpty());
        QCOMPARE(f.logLines().last(), s("Workflow set to cats.json (from ComfyUI)."));
        QCOMPARE(w.workflowStatus->text(), s("Reading from ComfyUI..."));
        QVERIFY(!w.fromFileButton->isEnabled());
        QCOMPARE(w.fromFileButton->toolTip(), s("A workflow from ComfyUI is chosen. Set the list to \"Choose a "
                                                "workflow...\" to use a file instead."));
        // isVisibleTo asks whether the button would show if the page did, so the result does not
        // depend on the state of the window.
        QVERIFY(w.reloadButton->isVisibleTo(&page));

        QVERIFY(ready.wait(10000));
        // The signal carries the workflow's name, its graph and the status, in that order, so
        // index 2 is the status.
        QCOMPARE(int(ready.at(0).at(2).value<GraphStatus>()), int(GraphStatus::Ready));
        p = f.stored();
        QVERIFY(!p.workflowGraph.isEmpty());
        QVERIFY(p.nodeInfo.contains(s("KSampler")));
        QCOMPARE(w.workflowStatus->text(), s("✔  Text to image workflow ready"));
        QCOMPARE(f.logLines().last(), s("Workflow ready: Text to image."));
        // The panel is replaced some time after the answer, so this has to be retried and cannot
        // be compared at once.
        QTRY_VERIFY(page.scenePanel() && page.scenePanel() != firstPanel);

        // Back to "Choose a workflow...": the profile forgets its workflow.
        w.workflowCombo->setCurrentIndex(0);
        p = f.stored();
        // The node definitions go together with the graph they belonged to.
        QVERIFY(p.comfyWorkflow.isEmpty() && p.workflowFile.isEmpty() && p.workflowGraph.isEmpty()
                && p.nodeInfo.isEmpty());
        QVERIFY(w.workflowStatus->text().isEmpty());
        QVERIFY(!w.remapButton->isEnabled());
        QCOMPARE(w.remapButton->toolTip(), s("Choose a workflow first"));
        QVERIFY(w.fromFileButton->isEnabled());
        QVERIFY(!w.reloadButton->isVisibleTo(&page));
    }

    // Each answer of the source as the status line and the log show it.
    void graphAnswers_data()
    {
        // graphStored says whether the profile holds a graph before the answer, graphAfter whether
        // it holds one afterwards. Where both are true the older graph has survived.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("graphStored");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<bool>("graphAfter");
        QTest::newRow("ready") << int(GraphStatus::Ready) << false << s("✔  Text to image workflow ready")
                               << QStringList{s("Workflow ready: Text to image.")} << true;
        QTest::newRow("not in the history")
            << int(GraphStatus::NotInHistory) << false
            << s("⚠  Run this workflow once in ComfyUI (you can cancel it), then click Refresh.")
            << QStringList{s("This workflow has not been run in ComfyUI yet.")} << false;
        QTest::newRow("outdated, the old graph stays")
            << int(GraphStatus::Outdated) << true
            << s("⚠  You changed this workflow after its last run. Run it once in ComfyUI, then click Refresh.")
            << QStringList{s("The saved workflow is newer than its last run.")} << true;
        QTest::newRow("unreachable") << int(GraphStatus::Unreachable) << false
                                     << s("⚠  Open ComfyUI, then click Refresh.")
                                     << QStringList{s("Could not reach ComfyUI.")} << false;
        // An older graph is enough to work with: the log tells that ComfyUI was not reached, yet
        // the status line reports the workflow ready.
        QTest::newRow("unreachable with a graph read before")
            << int(GraphStatus::Unreachable) << true << s("✔  Text to image workflow ready")
            << QStringList{s("Could not reach ComfyUI."), s("Workflow ready: Text to image.")} << true;
        QTest::newRow("not delivered")
            << int(GraphStatus::NotDelivered) << false
            << s("⚠  ComfyUI could not give this workflow. It may have been deleted or renamed: click Refresh.")
            << QStringList() << false;
    }
    void graphAnswers()
    {
        QFETCH(int, status);
        QFETCH(bool, graphStored);
        QFETCH(QString, line);
        QFETCH(QStringList, logged);
        QFETCH(bool, graphAfter);
        PageFixture f;
        f.edit([&](Profile &p) {
            p.workflowFile.clear();
            p.comfyWorkflow = s("cats.json");
            // The fixture's profile brings a graph along, so the rows that start without one have
            // to clear it.
            if (!graphStored)
                p.workflowGraph = QJsonObject();
        });
        ProfilePage &page = f.make();
        ComfyWorkflowSource *source = page.workflowChoice()->source();
        // The page's own fetch of the missing file is answered first.
        QSignalSpy first(source, &ComfyWorkflowSource::graphReady);
        // If this answer were still on its way, it could arrive after the one sent below and
        // replace the status line under test.
        QVERIFY(first.wait(10000));
        const QStringList before = f.logLines();

        // Sent straight from the source, so every status can be produced without bringing the
        // server into that state. Rows with a stored graph send an empty one, which shows that the
        // old graph is kept. The others send a full one, which may be stored only when the status
        // is Ready.
        Q_EMIT source->graphReady(s("cats.json"), graphStored ? QJsonObject() : PageHarness::workflowGraph(),
                                  GraphStatus(status));
        QCOMPARE(page.projectCard()->widgets().workflowStatus->text(), line);
        QCOMPARE(f.logLines().mid(before.size()), logged);
        QCOMPARE(!f.stored().workflowGraph.isEmpty(), graphAfter);

        // Answers for another workflow, or of no known kind, change nothing.
        const Profile now = f.stored();
        const QStringList lines = f.logLines();
        Q_EMIT source->graphReady(s("dogs.json"), PageHarness::workflowGraph(), GraphStatus::Ready);
        Q_EMIT source->graphReady(s("cats.json"), PageHarness::workflowGraph(), GraphStatus(7));
        QCOMPARE(f.stored().toJson(), now.toJson());
        QCOMPARE(f.logLines(), lines);
        QCOMPARE(page.projectCard()->widgets().workflowStatus->text(), line);
    }

    // A slow or silent ComfyUI holds nothing up: the list stays usable, the line says it is
    // reading, and the answer for a workflow chosen no longer is dropped.
    void slowComfyHoldsNothingUp_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("slow") << false;
        QTest::newRow("silent") << true;
    }
    void slowComfyHoldsNothingUp()
    {
        QFETCH(bool, silent);
        PageFixture f;
        f.h.server(0).addWorkflow(s("cats.json"), editorWorkflow());
        // Holds back only the reading of a workflow. The listing still has to arrive, or the wait
        // below fails.
        f.h.server(0).script("GET", s("/userdata/workflows"),
                             silent ? FakeComfyUi::Response::hang() : FakeComfyUi::Response::delayed(300));
        // Puts the profile's file into the list, so that the keyboard can go back to it later.
        AppSettings::instance().setWorkflowsFolder(QFileInfo(f.h.workflowFile()).absolutePath());
        ProfilePage &page = f.make();
        f.show();
        QVERIFY(waitForListing(page));
        const ProjectCard::Widgets &w = page.projectCard()->widgets();
        QSignalSpy ready(page.workflowChoice()->source(), &ComfyWorkflowSource::graphReady);

        w.workflowCombo->setCurrentIndex(w.workflowCombo->findData(s("comfy:cats.json")));
        // Once the request has reached the server the answer is truly outstanding, and the checks
        // that follow run in that state.
        QVERIFY(f.h.server(0).waitForRequest("GET", s("/userdata/workflows")));
        QCOMPARE(w.workflowStatus->text(), s("Reading from ComfyUI..."));
        QVERIFY(w.workflowCombo->isEnabled());
        QVERIFY(page.projectCard()->isEnabled());
        QVERIFY(ready.isEmpty());

        // The user goes back to the file meanwhile, through the list itself.
        w.workflowCombo->setFocus();
        // End selects the last entry. Files come after the saved workflows, so that is the
        // profile's file.
        QTest::keyClick(w.workflowCombo, Qt::Key_End);
        QCOMPARE(w.workflowCombo->currentData().toString(), f.h.workflowFile());
        // The file is judged on the spot, without waiting for the request that is still open.
        QCOMPARE(w.workflowStatus->text(), s("✔  Text to image workflow ready"));
        const QStringList lines = f.logLines();

        // In the silent row the server never replies, so the signal comes only when the source
        // gives up. That is why the limit is longer here.
        QVERIFY(ready.wait(20000));
        // The late answer still names cats.json, which the profile no longer uses, so profile,
        // status and log must all stay as they were.
        QCOMPARE(ready.at(0).at(0).toString(), s("cats.json"));
        const Profile p = f.stored();
        QCOMPARE(p.workflowFile, f.h.workflowFile());
        QVERIFY(p.comfyWorkflow.isEmpty());
        QCOMPARE(w.workflowStatus->text(), s("✔  Text to image workflow ready"));
        QCOMPARE(f.logLines(), lines);
    }

    void refreshNoticesAWorkflowGoneFromComfy_data()
    {
        QTest::addColumn<bool>("stillThere");
        QTest::newRow("deleted in ComfyUI") << false;
        QTest::newRow("still there") << true;
    }
    void refreshNoticesAWorkflowGoneFromComfy()
    {
        QFETCH(bool, stillThere);
        PageFixture f;
        // Saved in both rows, so the server has a list to give even where cats.json is gone.
        f.h.server(0).addWorkflow(s("dogs.json"), editorWorkflow());
        if (stillThere)
            f.h.server(0).addWorkflow(s("cats.json"), editorWorkflow());
        f.edit([](Profile &p) {
            p.workflowFile.clear();
            p.comfyWorkflow = s("cats.json");
            p.promptOverride = QJsonObject{{s("image"), QJsonObject()}};
        });
        ProfilePage &page = f.make();
        f.show();
        // The first listing checks nothing.
        QVERIFY(waitForListing(page));
        QCOMPARE(f.stored().comfyWorkflow, s("cats.json"));
        const ProjectCard::Widgets &w = page.projectCard()->widgets();
        // A new spy after the first listing, so that only the listing caused by Refresh can
        // satisfy the wait.
        QSignalSpy listed(page.workflowChoice()->source(), &ComfyWorkflowSource::savedListed);

        QTest::mouseClick(w.reloadButton, Qt::LeftButton);
        QVERIFY(listed.wait(10000));
        // Where the workflow still exists the choice has to survive Refresh, and the remaining
        // checks are for the deleted one only.
        if (stillThere) {
            QCOMPARE(f.stored().comfyWorkflow, s("cats.json"));
            QCOMPARE(w.workflowCombo->currentText(), s("cats  (in ComfyUI)"));
            QVERIFY(w.reloadButton->isVisibleTo(&page));
            return;
        }
        const Profile p = f.stored();
        // Everything tied to the lost workflow goes with it, the prompts chosen by hand included.
        QVERIFY(p.comfyWorkflow.isEmpty() && p.workflowGraph.isEmpty() && p.nodeInfo.isEmpty()
                && p.promptOverride.isEmpty());
        QCOMPARE(w.workflowCombo->currentIndex(), 0);
        QVERIFY(!w.reloadButton->isVisibleTo(&page));
        QCOMPARE(w.workflowStatus->text(), s("⚠  The workflow \"cats\" is no longer in ComfyUI. Choose another one."));
        QVERIFY(f.logLines().contains(s("The workflow \"cats\" is no longer in ComfyUI.")));
        // The fetch Refresh sent as well finds nothing to change when it comes back.
        QTest::qWait(100);
        QCOMPARE(w.workflowStatus->text(), s("⚠  The workflow \"cats\" is no longer in ComfyUI. Choose another one."));
    }

    void refreshReadsAFileAgain()
    {
        PageFixture f;
        // A marker entry: if it is gone after Refresh, the stored node definitions were dropped
        // and not merely added to.
        f.edit([](Profile &p) { p.nodeInfo = QJsonObject{{s("Old"), QJsonObject()}}; });
        ProfilePage &page = f.make();
        QTest::mouseClick(page.projectCard()->widgets().reloadButton, Qt::LeftButton);
        QVERIFY(f.stored().nodeInfo.isEmpty());
        QCOMPARE(f.logLines().mid(f.logLines().size() - 2),
                 (QStringList{s("Reading the workflow file again."), s("Workflow ready: Text to image.")}));
    }

    void filesThatAreNoApiExport_data()
    {
        // Both sources are copied under the same name, exported.json, so the hint can depend only
        // on what is in the file.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("hint");
        QTest::newRow("editor format") << fixture("error_editor_format")
                                       << s("This file is a normal ComfyUI workflow, not an API export. In ComfyUI "
                                            "use Workflow > Export (API) and choose that file.");
        QTest::newRow("not JSON") << fixture("error_broken_json")
                                  << s("The workflow file could not be read as JSON. In ComfyUI use \"Export (API)\" "
                                       "and choose that file.");
    }
    void filesThatAreNoApiExport()
    {
        QFETCH(QString, source);
        QFETCH(QString, hint);
        PageFixture f;
        ProfilePage &page = f.make();
        QVERIFY(waitForListing(page));
        // Drops what the page asked for while it was starting, so the count at the end covers only
        // the file chosen below.
        f.h.server(0).clearRequests();
        f.decisions.folders << copyTo(f.h.folder(), s("exported.json"), source);
        QTest::mouseClick(page.projectCard()->widgets().fromFileButton, Qt::LeftButton);
        QVERIFY(f.logLines().contains(hint));
        QVERIFY(page.projectCard()->widgets().workflowStatus->text().startsWith(s("⚠  ")));
        // Remap stays available although the file cannot be used; it is disabled only when no
        // workflow is chosen.
        QVERIFY(page.projectCard()->widgets().remapButton->isEnabled());
        // Runs the event loop for a moment, so that a request sent by mistake would have reached
        // the server before the count.
        QTest::qWait(50);
        QCOMPARE(f.h.server(0).requestCount("GET", s("/object_info")), 0);
    }

    void fileGetsItsNodeDefinitions()
    {
        PageFixture f;
        const QJsonObject nodeInfo = fixtureObject("needs_node_information", "nodeinfo.json");
        // Makes the fake server know this one node type, which is the one the chosen file needs
        // explained.
        f.h.server(0).setObjectInfoClass(s("DualPromptTextEncode"),
                                         nodeInfo.value(s("DualPromptTextEncode")).toObject());
        ProfilePage &page = f.make();
        QVERIFY(waitForListing(page));
        f.decisions.folders << copyTo(f.h.folder(), s("dual.json"), fixture("needs_node_information"));
        QTest::mouseClick(page.projectCard()->widgets().fromFileButton, Qt::LeftButton);
        // The file is judged at once and fails, as its node definitions are not there yet. They
        // arrive later, and the file is then judged again and found ready.
        QVERIFY(f.logLines().last().startsWith(s("Workflow problem: ")));
        QTRY_COMPARE(page.projectCard()->widgets().workflowStatus->text(), s("✔  Text to image workflow ready"));
        QVERIFY(f.stored().nodeInfo.contains(s("DualPromptTextEncode")));
        QCOMPARE(f.logLines().last(), s("Workflow ready: Text to image."));
        QCOMPARE(f.h.server(0).requestCount("GET", s("/object_info/DualPromptTextEncode")), 1);

        // Chosen again, the definitions are at hand: the answer comes at once and reports the
        // workflow ready, and nothing reports the older, failing view after it.
        QComboBox *combo = page.projectCard()->widgets().workflowCombo;
        // Kept so that the same entry can be chosen again after a detour to the first file.
        const int dual = combo->currentIndex();
        combo->setCurrentIndex(combo->findData(f.h.workflowFile()));
        // Counted after the detour, so the comparison below holds only the lines of the second
        // choice.
        const int lines = int(f.logLines().size());
        combo->setCurrentIndex(dual);
        QCOMPARE(f.logLines().mid(lines),
                 (QStringList{s("Workflow set to dual.json"), s("Workflow ready: Text to image.")}));
        QCOMPARE(page.projectCard()->widgets().workflowStatus->text(), s("✔  Text to image workflow ready"));
        // Still the single request from the first time: the second choice was answered from
        // definitions already held.
        QCOMPARE(f.h.server(0).requestCount("GET", s("/object_info/DualPromptTextEncode")), 1);
    }

    void nodeDefinitionsNotObtained()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        QVERIFY(waitForListing(page));
        // Taken down only after the listing has come in, so what fails is the question about the
        // node types.
        f.h.server(0).goDown();
        f.decisions.folders << copyTo(f.h.folder(), s("dual.json"), fixture("needs_node_information"));
        QTest::mouseClick(page.projectCard()->widgets().fromFileButton, Qt::LeftButton);
        const QString line = s("ComfyUI did not answer about the node types of this workflow. Connect to ComfyUI (the "
                               "nodes of this workflow must be installed there), then press Remap nodes or the refresh "
                               "icon.");
        QTRY_VERIFY_WITH_TIMEOUT(f.logLines().contains(line), 20000);
        QVERIFY(f.stored().nodeInfo.isEmpty());
        // The status line keeps the problem found in the file itself, while the log explains that
        // ComfyUI did not answer.
        QVERIFY(page.projectCard()->widgets().workflowStatus->text().startsWith(s("⚠  No positive prompt")));
    }

    // The picker answers Save (1), Back to automatic (2) or is closed (0).
    void remap_data()
    {
        QTest::addColumn<PageDecisions::Remap>("answer");
        QTest::addColumn<bool>("startManual");
        QTest::newRow("save") << PageDecisions::Remap::Save << false;
        QTest::newRow("back to automatic") << PageDecisions::Remap::Automatic << true;
        QTest::newRow("closed") << PageDecisions::Remap::Closed << false;
    }
    void remap()
    {
        QFETCH(PageDecisions::Remap, answer);
        QFETCH(bool, startManual);
        // Prompt texts are stored under keys that depend on how the prompt was found: they end in
        // "auto" when detected, and in a value such as "7:text" when picked by hand. A remap
        // therefore changes the keys, and the texts have to be copied to the new ones.
        const QString autoPositive = s("0|p|auto"), autoNegative = s("0|n|auto");
        const QString handPositive = s("0|p|7:text"), handNegative = s("0|n|6:text");
        const QJsonObject override = fixtureObject("override_by_hand", "override.json");
        PageFixture f;
        const QString file = copyTo(f.h.folder(), s("hand.json"), fixture("override_by_hand"));
        f.edit([&](Profile &p) {
            p.workflowFile = file;
            // The row that goes back to automatic starts with a choice made by hand, so that there
            // is something to undo.
            if (startManual)
                p.promptOverride = override;
            for (int i = 0; i < p.scenes.size(); ++i) {
                p.scenes[i].prompts.clear();
                // Each scene gets its own number, so a text carried over to the wrong scene would
                // be noticed.
                p.scenes[i].prompts.insert(startManual ? handPositive : autoPositive, s("a cat number %1").arg(i + 1));
                p.scenes[i].prompts.insert(startManual ? handNegative : autoNegative, s("blurry"));
            }
        });
        ProfilePage &page = f.make();
        f.show();
        QVERIFY(page.scenePanel());
        QPointer<ScenePanel> panel = page.scenePanel();
        // An edit the panel has not written yet.
        QCheckBox *tick = panel->cardList()->findChild<QCheckBox *>();
        QVERIFY(tick);
        QTest::mouseClick(tick, Qt::LeftButton);
        const Profile before = f.stored();
        // The click has unticked the scene on screen, but the stored profile still has it
        // selected, which proves that the edit is pending.
        QVERIFY(before.scenes.first().selected);

        // Both answers are queued before the click. Only the Save row may take over the override;
        // the other two must ignore it.
        f.decisions.remaps << answer;
        f.decisions.overrides << override;
        QTest::mouseClick(page.projectCard()->widgets().remapButton, Qt::LeftButton);
        QCOMPARE(f.decisions.asked, QStringList{s("pickPrompts")});
        const Profile after = f.stored();
        // The pending edit was written before the picker opened, whatever the answer.
        QVERIFY(!after.scenes.first().selected);
        const QString status = page.projectCard()->widgets().workflowStatus->text();

        // Closing the picker changes neither the override nor the texts, and the same panel stays
        // in use.
        if (answer == PageDecisions::Remap::Closed) {
            QCOMPARE(after.promptOverride, before.promptOverride);
            QCOMPARE(after.scenes.at(1).prompts, before.scenes.at(1).prompts);
            QCOMPARE(page.scenePanel(), panel.data());
            QVERIFY(!panel->stale);
            return;
        }
        // The old panel is either deleted already or marked stale until the new one takes its
        // place; both are accepted.
        QVERIFY(!panel || panel->stale);
        QTRY_VERIFY(page.scenePanel() && page.scenePanel() != panel);
        // Index 1 is the second scene, whose text was written as "a cat number 2".
        const QMap<QString, QString> texts = after.scenes.at(1).prompts;
        // Old keys keep their texts; the new fields got them.
        QCOMPARE(texts.value(autoPositive), s("a cat number 2"));
        QCOMPARE(texts.value(handPositive), s("a cat number 2"));
        QCOMPARE(texts.value(autoNegative), s("blurry"));
        QCOMPARE(texts.value(handNegative), s("blurry"));
        // The status line tells the two outcomes apart: a choice made by hand adds a remark in
        // brackets, automatic detection does not.
        if (answer == PageDecisions::Remap::Save) {
            QCOMPARE(after.promptOverride, override);
            QCOMPARE(status, s("✔  Text to image workflow ready (prompts chosen by you)"));
        } else {
            QVERIFY(after.promptOverride.isEmpty());
            QCOMPARE(status, s("✔  Text to image workflow ready"));
        }
    }

    void remapWithNothingToChoose()
    {
        PageFixture f;
        f.edit([](Profile &p) { p.workflowFile.clear(); });
        ProfilePage &page = f.make();
        // Called directly because the Remap button is disabled while no workflow is chosen, so a
        // click could not get here.
        page.fixDetection();
        // The message is the only entry, so the prompt picker was not opened.
        QCOMPARE(f.decisions.asked, QStringList{s("tell: Remap nodes: Choose a workflow first.")});
    }
};

QV_TEST_MAIN(TestWorkflowChoice)
#include "tst_WorkflowChoice.moc"
