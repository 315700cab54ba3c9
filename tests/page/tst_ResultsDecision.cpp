/*
 * Checks what happens to earlier results when a run starts: which scenes are made again, which
 * questions the user gets, and which folder the new results go to. Each test builds a folder of
 * pictures with stored fingerprints, queues answers in a ScriptedDecisions, and calls
 * ResultsDecision::decide, which edits the RunPlan in place and returns an outcome. The questions
 * asked, the plan and the outcome are then compared. Smaller tests cover the helpers for the log
 * line, changed scenes, run numbering and folder preparation. All tests share one temporary
 * directory, so each works in a subfolder of its own.
 */
#include "support/TestMain.h"

#include "comfy/ComfyRunner.h"
#include "model/SceneTools.h"
#include "page/ResultsDecision.h"
#include "support/ScriptedDecisions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Id and name are the same, and the name goes into the prompt too, so scenes A, B and C each have
// their own text to take a fingerprint of.
Scene sceneNamed(const QString &name)
{
    Scene scene;
    scene.id = name;
    scene.name = name;
    scene.prompts.insert(s("6.text"), s("a cat called ") + name);
    return scene;
}

// Creates missing parent folders first. The default content is just three letters and no real
// picture, which is enough where a test only needs the file to be there.
bool writeFile(const QString &path, const QByteArray &data = "png")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A results folder in which each scene has a picture; `changed` ones were made from other texts.
void makeResults(const QString &folder, const QList<Scene> &scenes, const QStringList &changed)
{
    // With scenes A, B, C and changed holding B, all three get a picture, A and C store the
    // fingerprint of their present texts, and B stores "older texts", which no longer matches.
    for (const Scene &scene : scenes) {
        // QVERIFY returns from the function it stands in, so this helper must return void, and a
        // failure here ends the helper while the calling test runs on.
        QVERIFY(writeFile(QDir(folder).filePath(ComfyRunner::fileBase(scene.name) + s(".png"))));
        const QString fingerprint = changed.contains(scene.name) ? s("older texts") : SceneTools::fingerprint(scene);
        QVERIFY(ComfyRunner::storeFingerprint(folder, scene.name, fingerprint));
    }
}
} // namespace

// Which results of a Start's scenes still count and where the new ones go.
class TestResultsDecision : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The expected values below count on exactly these three scenes in this order, for example
    // "makeChangedAgain: 3" and the redo list B, A, C.
    QList<Scene> m_scenes{sceneNamed(s("A")), sceneNamed(s("B")), sceneNamed(s("C"))};

    // redoNames and redoAll keep their defaults, so whatever the tests find in them afterwards was
    // put there by decide.
    RunPlan planIn(const QString &folder) const
    {
        RunPlan plan;
        plan.scenes = m_scenes;
        plan.outputFolder = folder;
        return plan;
    }
    // Creates the folder if needed and returns its path. An existing folder is not emptied, so a
    // test can ask for a parent such as "gone" after "gone/out" without losing its content.
    QString fresh(const QString &name) const
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

private Q_SLOTS:
    void changedLineNamesSix_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // With no changed scenes the line is empty, so there is no sentence about 0 scenes.
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << s("1 scene(s) were changed and are made again: S1");
        QTest::newRow("six") << 6 << s("6 scene(s) were changed and are made again: S1, S2, S3, S4, S5, S6");
        // The number counts all changed scenes while the list stops after six names: seven scenes
        // give "7", then S1 to S6 and " ...".
        QTest::newRow("seven") << 7 << s("7 scene(s) were changed and are made again: S1, S2, S3, S4, S5, S6 ...");
    }
    void changedLineNamesSix()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << s("S%1").arg(i);
        QCOMPARE(ResultsDecision::changedLine(names), expected);
    }

    void sceneChangedOnlyWithAStoredFingerprintAndAResult()
    {
        const QString folder = fresh(s("changed"));
        const Scene a = sceneNamed(s("A"));
        QHash<QString, QString> stored;
        // The checks add one condition at a time. A scene counts as changed once a fingerprint is
        // stored, it differs from the present one, and a result file exists; any of these missing
        // gives false.
        QVERIFY(!ResultsDecision::sceneChanged(a, folder, stored)); // nothing stored
        stored.insert(s("A"), SceneTools::fingerprint(a));
        QVERIFY(!ResultsDecision::sceneChanged(a, folder, stored)); // the same texts
        stored.insert(s("A"), s("other"));
        QVERIFY(!ResultsDecision::sceneChanged(a, folder, stored)); // no result of it
        QVERIFY(writeFile(QDir(folder).filePath(s("A.png"))));
        QVERIFY(ResultsDecision::sceneChanged(a, folder, stored));
    }

    // The questions and outcomes of a Start that is not fresh, one folder each.
    void decide_data()
    {
        QTest::addColumn<QStringList>("results"); // scenes with a result; "*" all
        QTest::addColumn<QStringList>("changed"); // of those, made from other texts
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("answers"); // "again", "no", "overwrite", "new", "choose", "cancel"
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("redo");
        QTest::addColumn<bool>("redoAll");
        QTest::addColumn<QString>("movedTo"); // relative to the plan's folder's parent

        // The enum values go through int because the kind column is declared as int, which needs
        // no metatype registration for the enum.
        const int go = ResultsDecision::Outcome::Go;
        const int stop = ResultsDecision::Outcome::Stop;
        QTest::newRow("nothing made yet") << QStringList{} << QStringList{} << false << QString() << QStringList{} << go
                                          << QStringList{} << false << QString();
        // B has a result from other texts, A is up to date and C has no result. B goes on the redo
        // list without a question, since not every scene is changed.
        QTest::newRow("one changed, no box") << QStringList{s("A"), s("B")} << QStringList{s("B")} << false << QString()
                                             << QStringList{} << go << QStringList{s("B")} << false << QString();
        QTest::newRow("all changed, make again")
            << QStringList{s("*")} << QStringList{s("A"), s("B"), s("C")} << false << s("again")
            << QStringList{s("makeChangedAgain: 3")} << go << QStringList{s("A"), s("B"), s("C")} << false << QString();
        // Refusing stops the start, yet the redo list still holds all three names: the plan is
        // filled in before the question is answered.
        QTest::newRow("all changed, not again") << QStringList{s("*")} << QStringList{s("A"), s("B"), s("C")} << false
                                                << s("no") << QStringList{s("makeChangedAgain: 3")} << stop
                                                << QStringList{s("A"), s("B"), s("C")} << false << QString();
        // Overwriting sets redoAll and leaves the name list empty, whereas changed scenes are
        // listed by name with redoAll false.
        QTest::newRow("all done, overwrite")
            << QStringList{s("*")} << QStringList{} << false << s("overwrite") << QStringList{s("everySceneDone")} << go
            << QStringList{} << true << QString();
        // The test creates "run 2" beforehand, so the next free number is 3.
        QTest::newRow("all done, new folder")
            << QStringList{s("*")} << QStringList{} << false << s("new") << QStringList{s("everySceneDone")} << go
            << QStringList{} << false << s("project/run 3");
        QTest::newRow("all done, cancel")
            << QStringList{s("*")} << QStringList{} << false << s("cancel") << QStringList{s("everySceneDone")} << stop
            << QStringList{} << false << QString();
        // No answer is queued here, and the start must end just as it does with Cancel.
        QTest::newRow("all done, closed")
            << QStringList{s("*")} << QStringList{} << false << QString() << QStringList{s("everySceneDone")} << stop
            << QStringList{} << false << QString();
        // "choose" queues the answer to the first question but no folder for the second, which
        // stands for a folder dialog that was cancelled.
        QTest::newRow("all done, choose, cancelled")
            << QStringList{s("*")} << QStringList{} << false << s("choose")
            << QStringList{s("everySceneDone"), s("chooseResultsFolder: <folder>")} << stop << QStringList{} << false
            << QString();
        // The chosen folder is empty, so no further question follows and the run goes there with
        // nothing to redo.
        QTest::newRow("all done, choose a folder")
            << QStringList{s("*")} << QStringList{} << false << s("choose,<chosen>")
            << QStringList{s("everySceneDone"), s("chooseResultsFolder: <folder>")} << go << QStringList{} << false
            << s("chosen");
        // A retry lists the changed scene first and then the others in scene order, hence B, A, C.
        // As every scene is to be made anyway, the question about finished scenes is not asked.
        QTest::newRow("retry makes every scene again, never all done")
            << QStringList{s("*")} << QStringList{s("B")} << true << QString() << QStringList{} << go
            << QStringList{s("B"), s("A"), s("C")} << false << QString();
    }
    void decide()
    {
        QFETCH(QStringList, results);
        QFETCH(QStringList, changed);
        QFETCH(bool, retry);
        QFETCH(QString, answers);
        QFETCH(QStringList, asked);
        QFETCH(int, kind);
        QFETCH(QStringList, redo);
        QFETCH(bool, redoAll);
        QFETCH(QString, movedTo);

        // The row's name becomes part of the path, so no row finds pictures or folders left by
        // another.
        const QString root = fresh(s("decide/") + QString::fromLatin1(QTest::currentDataTag()));
        const QString project = QDir(root).filePath(s("project"));
        const QString folder = QDir(project).filePath(s("out"));
        QDir().mkpath(folder);
        QDir().mkpath(QDir(project).filePath(s("run 2")));
        const QString chosen = QDir(root).filePath(s("chosen"));
        QDir().mkpath(chosen);
        QList<Scene> withResults;
        for (const Scene &scene : m_scenes) {
            if (results.contains(s("*")) || results.contains(scene.name))
                withResults << scene;
        }
        makeResults(folder, withResults, changed);

        ScriptedDecisions ask;
        // Answers are sorted into one queue per kind of question, so "choose,<chosen>" fills both
        // allDone and folders. An empty string gives no parts and leaves the queues empty.
        for (const QString &answer : answers.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (answer == s("again"))
                ask.changedAgain << true;
            else if (answer == s("no"))
                ask.changedAgain << false;
            else if (answer == s("overwrite"))
                ask.allDone << PageDecisions::AllDone::Overwrite;
            else if (answer == s("new"))
                ask.allDone << PageDecisions::AllDone::NewFolder;
            else if (answer == s("choose"))
                ask.allDone << PageDecisions::AllDone::ChooseFolder;
            else if (answer == s("cancel"))
                ask.allDone << PageDecisions::AllDone::Cancel;
            else if (answer == s("<chosen>"))
                ask.folders << chosen;
        }
        // The guard stands in for the page. It outlives the call to decide, so none of these rows
        // can end as Gone.
        QObject guard;
        RunPlan plan = planIn(folder);
        const ResultsDecision::Outcome out = ResultsDecision::decide(plan, retry, project, ask, &guard);

        // The rows cannot know the folder of their own run, so they carry the placeholder
        // "<folder>", swapped here for the real path before comparing.
        asked.replaceInStrings(s("<folder>"), folder);
        QCOMPARE(ask.asked, asked);
        QCOMPARE(int(out.kind), kind);
        QCOMPARE(plan.redoNames, redo);
        QCOMPARE(plan.redoAll, redoAll);
        // The path is resolved against root, one level above the project folder: "project/run 3"
        // lies inside the project, "chosen" beside it.
        const QString expectedMove = movedTo.isEmpty() ? QString() : QDir(root).filePath(movedTo);
        QCOMPARE(out.movedTo, expectedMove);
        if (kind == ResultsDecision::Outcome::Go)
            QCOMPARE(plan.outputFolder, expectedMove.isEmpty() ? folder : expectedMove);
        if (!expectedMove.isEmpty())
            QVERIFY(QFileInfo(expectedMove).isDir());
        // The changed scenes are logged when they are made again, never when the start ends.
        if (kind == ResultsDecision::Outcome::Go && !changed.isEmpty())
            QCOMPARE(out.log, QStringList{ResultsDecision::changedLine(changed)});
        else
            QVERIFY(out.log.isEmpty());
    }

    // "Choose folder..." with every scene changed in the chosen folder asks again.
    void chosenFolderWithEverySceneChangedAsksAgain()
    {
        const QString folder = fresh(s("again/out"));
        const QString chosen = fresh(s("again/chosen"));
        // Everything here is up to date, so the first question is the one about finished scenes;
        // the chosen folder below holds the same scenes made from older texts.
        makeResults(folder, m_scenes, {});
        makeResults(chosen, m_scenes, {s("A"), s("B"), s("C")});
        ScriptedDecisions ask;
        ask.allDone << PageDecisions::AllDone::ChooseFolder;
        ask.folders << chosen;
        ask.changedAgain << false;
        QObject guard;
        RunPlan plan = planIn(folder);
        const ResultsDecision::Outcome out = ResultsDecision::decide(plan, false, fresh(s("again")), ask, &guard);
        QCOMPARE(ask.asked,
                 (QStringList{s("everySceneDone"), s("chooseResultsFolder: ") + folder, s("makeChangedAgain: 3")}));
        QCOMPARE(int(out.kind), int(ResultsDecision::Outcome::Stop));
        QVERIFY(out.log.isEmpty());
        // Although a folder was picked, refusing the second question leaves the plan on the folder
        // it started with.
        QCOMPARE(plan.outputFolder, folder);
    }

    // The numbered folder cannot be made where a file stands: the user is told, nothing starts.
    void newFolderThatCannotBeCreated()
    {
        const QString folder = fresh(s("blocked/out"));
        makeResults(folder, m_scenes, {});
        // A plain file is passed as the project folder, so the "run 2" folder cannot be created
        // below it.
        const QString project = QDir(m_dir.path()).filePath(s("blocked/project-file"));
        QVERIFY(writeFile(project));
        ScriptedDecisions ask;
        ask.allDone << PageDecisions::AllDone::NewFolder;
        QObject guard;
        RunPlan plan = planIn(folder);
        const ResultsDecision::Outcome out = ResultsDecision::decide(plan, false, project, ask, &guard);
        QCOMPARE(int(out.kind), int(ResultsDecision::Outcome::Stop));
        // Warnings land in the same list as the questions, and the path in the message uses the
        // platform's own separators.
        QCOMPARE(ask.asked.last(), s("warn: Start: The folder could not be created:\n")
                                       + QDir::toNativeSeparators(QDir(project).filePath(s("run 2"))));
        QCOMPARE(plan.outputFolder, folder);
    }

    // A question that outlives the page: nothing more is asked and nothing is settled.
    void pageGoneDuringAQuestion()
    {
        const QString folder = fresh(s("gone/out"));
        makeResults(folder, m_scenes, {});
        ScriptedDecisions ask;
        auto *guard = new QObject;
        // Runs while a question is open and deletes the guard, as if the page closed under the
        // dialog. Setting the pointer to null makes a second call harmless, since deleting null
        // does nothing.
        ask.whileAsking = [&guard](const QString &) {
            delete guard;
            guard = nullptr;
        };
        ask.allDone << PageDecisions::AllDone::ChooseFolder;
        RunPlan plan = planIn(folder);
        // Made while the guard is still alive, because a QPointer turns null by itself when its
        // object is deleted later.
        QPointer<QObject> watched(guard);
        const ResultsDecision::Outcome out = ResultsDecision::decide(plan, false, fresh(s("gone")), ask, watched);
        // The queued answer would lead on to the folder dialog. That asked holds a single entry
        // shows that the guard is checked after the first question, before its answer is acted on.
        QCOMPARE(int(out.kind), int(ResultsDecision::Outcome::Gone));
        QCOMPARE(ask.asked, QStringList{s("everySceneDone")});
    }

    void nextRunFolderSkipsTakenNames()
    {
        const QString base = fresh(s("numbers"));
        // Numbering starts at 2. Once "run 2" is a folder and "run 3" a file, the next name is
        // "run 4".
        QCOMPARE(ResultsDecision::nextRunFolder(base), QDir(base).filePath(s("run 2")));
        QVERIFY(QDir().mkpath(QDir(base).filePath(s("run 2"))));
        QVERIFY(writeFile(QDir(base).filePath(s("run 3")))); // a file takes the name too
        QCOMPARE(ResultsDecision::nextRunFolder(base), QDir(base).filePath(s("run 4")));
    }

    void prepareFolder_data()
    {
        QTest::addColumn<QString>("path"); // below the test folder; "file" is a file there
        QTest::addColumn<int>("expected");
        QTest::newRow("exists") << s("ready") << int(ResultsDecision::Folder::Ready);
        QTest::newRow("made with its parents") << s("new/deep/folder") << int(ResultsDecision::Folder::Ready);
        QTest::newRow("a file in the way") << s("file") << int(ResultsDecision::Folder::NotCreated);
        // Here the parent is the file, so the missing folder cannot be created under it either.
        QTest::newRow("below a file") << s("file/below") << int(ResultsDecision::Folder::NotCreated);
        QTest::newRow("no path") << QString() << int(ResultsDecision::Folder::NotCreated);
    }
    void prepareFolder()
    {
        QFETCH(QString, path);
        QFETCH(int, expected);
        const QString base = fresh(s("prepare/") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(writeFile(QDir(base).filePath(s("file"))));
        QDir().mkpath(QDir(base).filePath(s("ready")));
        // An empty path is passed on as it is; joined to base it would name a folder that exists,
        // and the row would test something else.
        const QString full = path.isEmpty() ? QString() : QDir(base).filePath(path);
        QCOMPARE(int(ResultsDecision::prepareFolder(full)), expected);
        // Ready promises a folder that exists and has been left empty. Hidden files are listed as
        // well, so a leftover whose name starts with a dot would also fail the test.
        if (expected == int(ResultsDecision::Folder::Ready)) {
            QVERIFY(QFileInfo(full).isDir());
            // The trial file is gone again.
            QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        }
    }
};

QV_TEST_GUILESS_MAIN(TestResultsDecision)
#include "tst_ResultsDecision.moc"
