/*
 * Loads prompts from files into a ScenePanel and compares the scenes, notes, box texts and undo
 * steps that come out. A test sets the file dialog's answer and, where a question is expected,
 * arms ModalAnswerer before it presses the box's file button, because the question comes up while
 * the test waits for the reading. That reading runs on the thread pool, so tests that look at its
 * result first wait with the event loop turning. The dialog's answer is shared state and outlives
 * a test until cleanup() empties it.
 */
#include "model/PromptFileReader.h"
#include "model/SceneTools.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneBuild.h"
#include "scenes/SceneFileDialogs.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThreadPool>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/prompts/") + QString::fromLatin1(name);
}

// A file of the test's own in its temporary folder.
QString written(const QString &name, const QByteArray &bytes)
{
    const QString path = TestEnvironment::root() + QLatin1Char('/') + name;
    // f is closed and flushed as the function returns, so the bytes are in the file before a panel
    // opens it. Truncate keeps old bytes from staying behind when a name is used again.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

// Gives one entry per scene in list order, an empty string where a scene has no text under the
// key. Comparing the list therefore checks the number of scenes along with their texts.
QStringList texts(const QList<Scene> &scenes, const QString &key)
{
    QStringList out;
    for (const Scene &s : scenes)
        out << s.prompts.value(key);
    return out;
}

// Two prompt fields and a negative one, chosen by hand: the boxes have ordinals 1, 2 and 1.
WorkflowInfo threeBoxes()
{
    return SceneFixture::info(2, 1);
}

// Chooses `path` in the next file dialog and presses the box's "Select prompt file...". The
// file is read on the thread pool; the result is taken once the buttons are enabled again.
void import(ScenePanel &panel, int slot, const QString &path)
{
    // The answer keeps its own copy of path: it stays set after import() has returned, when the
    // caller's string, often a temporary, is gone.
    SceneFileDialogs::setAnswer([path](const SceneFileDialogs::Request &) { return QStringList{path}; });
    PromptBox *box = panel.promptPanel()->box(slot);
    QTest::mouseClick(box->fileButton(), Qt::LeftButton);
    // Meanwhile no second file can be chosen, in any box.
    QVERIFY(!box->fileButton()->isEnabled());
    for (int i = 0; i < panel.promptPanel()->boxCount(); ++i)
        QVERIFY(!panel.promptPanel()->box(i)->fileButton()->isEnabled());
    // Waiting turns the event loop, which lets the result reach the panel and an armed answer
    // click the question. A failed check leaves import() only; the calling test goes on to its own
    // comparisons.
    QTRY_VERIFY(box->fileButton()->isEnabled());
}

} // namespace

// In each test the fixture comes before the panel, which is given a bare pointer to its store:
// locals are destroyed in reverse, so the store outlives the panel.
class TestPromptFileImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after each test function and each data row, failed ones included. It drops
    // answers that captured locals of the finished test by reference, as the one in
    // importsIntoTheBoxesColumn() does.
    void cleanup() { SceneFileDialogs::setAnswer({}); }

    void importsIntoTheBoxesColumn_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QString>("note");
        // Three rows use the same file, and the slot decides which column is read. The texts hold
        // a comma and a semicolon, so neither may end the cell there.
        QTest::newRow("csv, first prompt column")
            << fixture("columns.csv") << 0
            << QStringList{QStringLiteral("a cat, asleep"), QStringLiteral("a red fox"), QStringLiteral("a boat; at sea")}
            << QStringLiteral("3 prompt(s) found: scene 1 to 3.");
        // Columns of one file may differ in length: this one yields two texts where the first
        // yields three, and the note counts the texts.
        QTest::newRow("csv, second prompt column")
            << fixture("columns.csv") << 1
            << QStringList{QStringLiteral("a \"big\" dog"), QStringLiteral("snow falling")}
            << QStringLiteral("2 prompt(s) found: scene 1 to 2.");
        QTest::newRow("csv, negative column")
            << fixture("columns.csv") << 2 << QStringList{QStringLiteral("blurry"), QStringLiteral("low quality")}
            << QStringLiteral("2 prompt(s) found: scene 1 to 2.");
        // A # within a line stays, as do list markers. Two list items in a row remain one prompt
        // with a line break in it.
        QTest::newRow("markdown without its # lines")
            << fixture("headings.md") << 0
            << QStringList{QStringLiteral("- a red fox\n- a grey wolf"), QStringLiteral("a # b"),
                           QStringLiteral("1. a lighthouse")}
            << QStringLiteral("3 prompt(s) found: scene 1 to 3.");
        // With a separator in the file a blank line no longer divides prompts, so the first two
        // paragraphs stay together.
        QTest::newRow("text split at its separator")
            << fixture("plain.txt") << 0
            << QStringList{QStringLiteral("first prompt\n\nsecond prompt"), QStringLiteral("third prompt")}
            << QStringLiteral("2 prompt(s) found: scene 1 to 2.");
    }
    void importsIntoTheBoxesColumn()
    {
        QFETCH(QString, file);
        QFETCH(int, slot);
        QFETCH(QStringList, result);
        QFETCH(QString, note);
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, threeBoxes(), ScenePanel::Manager);
        QList<SceneFileDialogs::Request> requests;
        SceneFileDialogs::setAnswer([&](const SceneFileDialogs::Request &r) {
            requests << r;
            return QStringList{file};
        });
        ModalAnswerer::clickWhenShown(QStringLiteral("Yes")); // "Prompts found"
        PromptBox *box = panel.promptPanel()->box(slot);
        QTest::mouseClick(box->fileButton(), Qt::LeftButton);
        // Waiting for the expected note keeps the event loop turning until the import is over, so
        // the comparisons after it need no wait of their own.
        QTRY_COMPARE(box->note(), note);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).title, QStringLiteral("Choose the prompt file"));
        QCOMPARE(requests.at(0).filter, QStringLiteral("Prompt files (*.txt *.md *.csv *.json);;All files (*)"));
        QVERIFY(requests.at(0).folder.isEmpty());
        const QString key = SceneTools::slotsFor(threeBoxes()).at(slot).key;
        QCOMPARE(texts(panel.workingScenes(), key), result);
        QVERIFY(box->text().isEmpty());
        QVERIFY(panel.dirty());
        QCOMPARE(panel.undoDepth(), 1);
    }

    // A file of more prompts than the pool threshold: the scenes are made on the thread pool and
    // come out as a small import makes them, named after the free default names.
    void manyPromptsMakeTheirScenes_data()
    {
        QTest::addColumn<int>("existing"); // with text; the second one named like a later default name
        QTest::addColumn<QString>("reply");
        QTest::newRow("into an empty list") << 0 << QStringLiteral("Yes");
        // The question depends on the scenes: without text in the field it takes a Yes or No, with
        // text it offers to add to the end.
        QTest::newRow("added to the end") << 3 << QStringLiteral("Add to the end");
    }
    void manyPromptsMakeTheirScenes()
    {
        QFETCH(int, existing);
        QFETCH(QString, reply);
        constexpr int kLines = SceneBuild::kPoolFrom + 500;
        const WorkflowInfo info = SceneFixture::info();
        const QString key = SceneTools::slotsFor(info).at(0).key;
        SceneFixture f;
        QList<Scene> before = SceneFixture::scenes(existing, key, QStringLiteral("kept "));
        // With existing = 3 the second scene is called " scene 006 ". It differs from the default
        // "Scene 006" in case and outer spaces, yet has to count as taking that name.
        if (existing > 1)
            before[1].name = QStringLiteral(" scene %1 ").arg(existing + 3, 3, 10, QLatin1Char('0'));
        f.setScenes(before);
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Manager);
        QByteArray text;
        for (int i = 0; i < kLines; ++i)
            text += "prompt " + QByteArray::number(i) + '\n';
        ModalAnswerer::clickWhenShown(reply);
        import(panel, 0, written(QStringLiteral("many.txt"), text));

        const QList<Scene> &after = panel.workingScenes();
        QCOMPARE(after.size(), existing + kLines);
        QStringList names;
        for (int i = existing; i < after.size(); ++i)
            names << after.at(i).name;
        QStringList expected;
        // defaultSceneName() counts from 0, so the new names start at n = existing. With 3
        // existing scenes n = 5 is left out because "Scene 006" is taken: the names run 004, 005,
        // 007. The loop ends on the number of names, so the gap is made up at the end.
        for (int n = existing; expected.size() < kLines; ++n) {
            if (existing <= 1 || n != existing + 2)
                expected << SceneTools::defaultSceneName(n);
        }
        QCOMPARE(names, expected);
        for (int i = 0; i < existing; ++i)
            QCOMPARE(after.at(i).prompts.value(key), QStringLiteral("kept %1").arg(i + 1));
        QCOMPARE(after.at(existing).prompts.value(key), QStringLiteral("prompt 0"));
        QCOMPARE(after.constLast().prompts.value(key), QStringLiteral("prompt %1").arg(kLines - 1));
        QVERIFY(after.constLast().selected);
        QVERIFY(panel.promptPanel()->box(0)->text().isEmpty());
        QCOMPARE(panel.undoDepth(), 1);
    }

    // No scene has a negative text at first, so nothing is asked and no answer is armed. The
    // file's first line only names the column; the single text under it goes to all three scenes,
    // not just to scene 1.
    void oneNegativeTextGoesToEveryScene()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 1), ScenePanel::Manager);
        import(panel, 1, written(QStringLiteral("negative.csv"), "negative\nblurry, text\n"));
        // Unquoted, the comma ends the cell.
        QCOMPARE(texts(panel.workingScenes(), SceneTools::slotsFor(SceneFixture::info(1, 1)).at(1).key),
                 (QStringList{QStringLiteral("blurry"), QStringLiteral("blurry"), QStringLiteral("blurry")}));
        QCOMPARE(panel.promptPanel()->box(1)->note(), QStringLiteral("Used for all 3 scene(s)."));
    }

    void declinedOrEmptyImportPutsTheBoxBack_data()
    {
        QTest::addColumn<int>("scenes"); // with text in the first field
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reply"); // empty: no question
        QTest::addColumn<QString>("note");
        QTest::newRow("prompts found, no") << 0 << fixture("plain.txt") << QStringLiteral("No")
                                           << QStringLiteral("Nothing was changed.");
        QTest::newRow("prompts found, closed") << 0 << fixture("plain.txt") << QStringLiteral("escape")
                                               << QStringLiteral("Nothing was changed.");
        QTest::newRow("add prompts, cancel") << 2 << fixture("plain.txt") << QStringLiteral("Cancel")
                                             << QStringLiteral("Nothing was changed.");
        QTest::newRow("markdown of headings only")
            << 0 << written(QStringLiteral("headings-only.md"), "# One\n## Two\n") << QString()
            << QStringLiteral("There is no text to use.");
        QTest::newRow("empty text file") << 0 << written(QStringLiteral("empty.txt"), QByteArray()) << QString()
                                         << QStringLiteral("There is no text to use.");
    }
    void declinedOrEmptyImportPutsTheBoxBack()
    {
        QFETCH(int, scenes);
        QFETCH(QString, file);
        QFETCH(QString, reply);
        QFETCH(QString, note);
        const WorkflowInfo info = SceneFixture::info();
        const QString key = SceneTools::slotsFor(info).at(0).key;
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(scenes, key, QStringLiteral("kept ")));
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Manager);
        PromptBox *box = panel.promptPanel()->box(0);
        // The draft has nothing to do with the file. It must be there unchanged afterwards, line
        // break included, whether the question was declined or never asked.
        box->editor()->setPlainText(QStringLiteral("my draft\nsecond line"));
        // "escape" stands for closing the question without a button and is not a button text. An
        // empty reply arms nothing, as such a row ends without a question.
        if (reply == QStringLiteral("escape"))
            ModalAnswerer::escapeWhenShown();
        else if (!reply.isEmpty())
            ModalAnswerer::clickWhenShown(reply);
        import(panel, 0, file);
        QCOMPARE(box->note(), note);
        QCOMPARE(box->text(), QStringLiteral("my draft\nsecond line"));
        QVERIFY(box->createButton()->isVisibleTo(&panel));
        QCOMPARE(panel.workingScenes().size(), scenes);
        QCOMPARE(panel.undoDepth(), 0);
        QVERIFY(!panel.dirty());
    }

    void refusedFilesLeaveTheBoxAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("note");
        QTest::newRow("missing") << TestEnvironment::root() + QStringLiteral("/nowhere.txt")
                                 << QStringLiteral("The file could not be opened.");
        // The length is given because a plain C string would end at the NUL: "prompt" is 6 bytes,
        // and the NUL, 1 and 2 make 9. Without it the file would hold just "prompt" and no NUL to
        // refuse.
        QTest::newRow("NUL bytes") << written(QStringLiteral("binary.txt"), QByteArray("prompt\0\x01\x02", 9))
                                   << QStringLiteral("This is not a text file (it holds NUL bytes), so it was not "
                                                     "read. Save the prompts as UTF-8 text.");
        QTest::newRow("csv without the column")
            << fixture("noheader.csv")
            << QStringLiteral("This file has no negative prompt column.");
    }
    void refusedFilesLeaveTheBoxAlone()
    {
        QFETCH(QString, file);
        QFETCH(QString, note);
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 1), ScenePanel::Manager);
        // The negative box: a CSV without its column is refused like the others.
        PromptBox *box = panel.promptPanel()->box(1);
        box->editor()->setPlainText(QStringLiteral("typed"));
        import(panel, 1, file);
        QCOMPARE(box->note(), note);
        QCOMPARE(box->text(), QStringLiteral("typed"));
        QVERIFY(panel.workingScenes().isEmpty());
        QCOMPARE(panel.undoDepth(), 0);
    }

    void oversizedFileIsNotRead()
    {
        const QString path = TestEnvironment::root() + QStringLiteral("/huge.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused.
        QVERIFY(file.resize(PromptFileReader::kMaxBytes + 1)); // sparse: costs no disk
        file.close();
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        PromptBox *box = panel.promptPanel()->box(0);
        import(panel, 0, path);
        QCOMPARE(box->note(),
                 QStringLiteral("This file is larger than 16 MiB and was not read. Split the prompts into smaller files."));
        QVERIFY(box->text().isEmpty());
        QVERIFY(panel.workingScenes().isEmpty());
    }

    void undoBringsBackTheTextFromBeforeTheImport()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 1), ScenePanel::Manager);
        PromptBox *box = panel.promptPanel()->box(0);
        box->editor()->setPlainText(QStringLiteral("draft"));
        panel.promptPanel()->box(1)->editor()->setPlainText(QStringLiteral("negative draft"));
        ModalAnswerer::clickWhenShown(QStringLiteral("Yes"));
        import(panel, 0, fixture("plain.txt"));
        QCOMPARE(panel.workingScenes().size(), 2);
        // The import empties the box although its draft was not used; the undo step has to hold
        // that draft, and the one in the negative box, to bring both back.
        QVERIFY(box->text().isEmpty());
        panel.undo();
        QVERIFY(panel.workingScenes().isEmpty());
        QCOMPARE(box->text(), QStringLiteral("draft"));
        QCOMPARE(panel.promptPanel()->box(1)->text(), QStringLiteral("negative draft"));
    }

    void cancelledDialogChangesNothing()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        SceneFileDialogs::setAnswer([](const SceneFileDialogs::Request &) { return QStringList(); });
        PromptBox *box = panel.promptPanel()->box(0);
        box->setNote(QStringLiteral("earlier note"));
        QTest::mouseClick(box->fileButton(), Qt::LeftButton);
        // No reading was started, so the button is enabled straight after the click, without a
        // wait. The earlier note stays because there is no result to report.
        QVERIFY(box->fileButton()->isEnabled());
        QCOMPARE(box->note(), QStringLiteral("earlier note"));
    }

    void panelGoneWhileReading()
    {
        SceneFixture f;
        auto *panel = new ScenePanel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        SceneFileDialogs::setAnswer([](const SceneFileDialogs::Request &) {
            return QStringList{fixture("columns.csv")};
        });
        QTest::mouseClick(panel->promptPanel()->box(0)->fileButton(), Qt::LeftButton);
        delete panel; // the reading finishes on its own; its result goes nowhere
        // The reader has to finish first; then the events it may have posted are handled, so a
        // result sent to the deleted panel would show up here. In the other order it could arrive
        // after the test.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(f.stored().isEmpty());
    }
};

QV_TEST_MAIN(TestPromptFileImport)
#include "tst_PromptFileImport.moc"
