/*
 * Pins the exact user-facing texts for workflows and the way scene prompts follow their slots to
 * new node keys. Ready and problem lines come from fixture graphs read from disk and run through
 * WorkflowAnalyzer, while the other texts are checked from plain values. Qt Test runs a _data
 * method first, then calls the method of the same name once per row, so QFETCH names and types
 * must match the columns. Compact strings such as "n/neg" or "a=a cat" are turned into slots and
 * prompt maps by the helpers at the top.
 */
#include "page/PromptCarryOver.h"
#include "page/WorkflowTexts.h"
#include "support/TestMain.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// Decodes as UTF-8 because expected lines contain characters such as ✔, ⚠ and ·, which a Latin-1
// conversion would split into several wrong ones.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// QV_TEST_DATA_DIR has to be a string literal: it is joined to "/workflows/" at compile time. The
// name is a folder, the file sits inside it.
QString fixture(const QString &name, const char *file)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/workflows/") + name + QLatin1Char('/') + QString::fromUtf8(file);
}

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    // A file that can't be opened, invalid JSON and a root that isn't an object all give an empty
    // object, so a fixture folder without override.json simply runs with no overrides.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// "key" for an image-stage prompt, "key/neg" negative, "key@1" the video stage.
QList<PromptSlot> slotsOf(const QStringList &entries)
{
    QList<PromptSlot> slots;
    for (const QString &entry : entries) {
        PromptSlot slot;
        // Cuts at "/" first, then at "@": "n/neg" gives "n" and "w@1" gives "w". Keys in the
        // tables therefore can't contain either character.
        slot.key = entry.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('@'), 0, 0);
        slot.negative = entry.contains(QLatin1String("/neg"));
        slot.stage = entry.contains(QLatin1String("@1")) ? 1 : 0;
        slots << slot;
    }
    return slots;
}

// Splits at the first "=", so a text may itself contain "=", and its blanks are kept: "b= \t "
// maps b to whitespace. A repeated key keeps the last text. The map sorts by key, so the order of
// entries in a row doesn't affect the comparison.
QMap<QString, QString> textsOf(const QStringList &entries)
{
    QMap<QString, QString> texts;
    for (const QString &entry : entries)
        texts.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return texts;
}

} // namespace

// The workflow rows' texts, and the carry-over of the scenes' texts when the prompt nodes are
// remapped.
class TestWorkflowTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readyLine_data()
    {
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QString>("line");
        QTest::newRow("text to image") << s("text_to_image") << s("✔  Text to image workflow ready");
        QTest::newRow("text to video") << s("text_to_video") << s("✔  Text to video workflow ready");
        QTest::newRow("image to image")
            << s("image_to_image_two_pictures")
            << s("✔  Image to image workflow ready  ·  each scene needs 2 picture(s): add them in the Scene manager");
        QTest::newRow("image to video")
            << s("image_to_video")
            << s("✔  Image to video workflow ready  ·  each scene needs 1 picture(s): add them in the Scene manager");
        QTest::newRow("image and video") << s("image_and_video") << s("✔  Image + video workflow ready");
        QTest::newRow("prompts chosen by hand")
            << s("override_by_hand") << s("✔  Text to image workflow ready (prompts chosen by you)");
    }
    void readyLine()
    {
        QFETCH(QString, workflow);
        QFETCH(QString, line);
        const QJsonObject override = readObject(fixture(workflow, "override.json"));
        const WorkflowInfo info = WorkflowAnalyzer::analyzeFile(fixture(workflow, "graph.json"), override, {});
        // Stops here when the analysis fails, so a broken fixture shows up as such and not as a
        // text mismatch.
        QVERIFY(info.ok);
        QCOMPARE(WorkflowTexts::readyLine(info), line);
    }

    void problemLine()
    {
        const WorkflowInfo info = WorkflowAnalyzer::analyzeFile(fixture(s("error_no_sampler"), "graph.json"), {}, {});
        // Without the non-empty check, the comparison below would also pass on a bare warning
        // sign. The expected line reuses the analyzer's error, so only the prefix is pinned, not
        // the wording of the error.
        QVERIFY(!info.ok && !info.error.isEmpty());
        QCOMPARE(WorkflowTexts::problemLine(info.error), s("⚠  ") + info.error);
    }

    void graphStatus_data()
    {
        // Held as int so that a row can also carry a number outside the named statuses.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("log");
        QTest::newRow("ready") << int(GraphStatus::Ready) << QString() << QString();
        QTest::newRow("not in the history")
            << int(GraphStatus::NotInHistory)
            << s("⚠  Run this workflow once in ComfyUI (you can cancel it), then click Refresh.")
            << s("This workflow has not been run in ComfyUI yet.");
        QTest::newRow("outdated")
            << int(GraphStatus::Outdated)
            << s("⚠  You changed this workflow after its last run. Run it once in ComfyUI, then click Refresh.")
            << s("The saved workflow is newer than its last run.");
        QTest::newRow("unreachable") << int(GraphStatus::Unreachable) << s("⚠  Open ComfyUI, then click Refresh.")
                                     << s("Could not reach ComfyUI.");
        // The user sees a warning here, but the log text stays empty.
        QTest::newRow("not delivered")
            << int(GraphStatus::NotDelivered)
            << s("⚠  ComfyUI could not give this workflow. It may have been deleted or renamed: click Refresh.")
            << QString();
        // An unlisted value must give two empty strings, the same result as Ready.
        QTest::newRow("unknown value") << 9 << QString() << QString();
    }
    void graphStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QString, log);
        QCOMPARE(WorkflowTexts::statusLine(GraphStatus(status)), line);
        QCOMPARE(WorkflowTexts::logLine(GraphStatus(status)), log);
    }

    // The name loses its last five characters, whatever they are: "abcdefgh" becomes "abc".
    // Folders stay in the name, and "json", with four characters, is too short to cut and comes
    // back whole.
    void comboItems_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extra");
        QTest::newRow("saved path") << s("sub/cats.json") << s("sub/cats");
        QTest::newRow("five characters") << s("a.json") << s("a");
        QTest::newRow("short name whole") << s("json") << s("json");
        QTest::newRow("cut whatever it ends in") << s("abcdefgh") << s("abc");
    }
    void comboItems()
    {
        QFETCH(QString, path);
        QFETCH(QString, extra);
        QCOMPARE(WorkflowTexts::comfyExtraName(path), extra);
        QCOMPARE(WorkflowTexts::comfyItem(extra), extra + s("  (in ComfyUI)"));
        QCOMPARE(WorkflowTexts::fileItem(extra), extra + s("  (file)"));
    }

    // One object passes through three states, so the order counts: neither ok nor error, then an
    // error, then ok.
    void nothingToRemap()
    {
        WorkflowInfo info;
        QCOMPARE(WorkflowTexts::nothingToRemap(info), s("Choose a workflow first."));
        info.error = s("The file is broken.");
        QCOMPARE(WorkflowTexts::nothingToRemap(info), info.error);
        // The error text is still set at this point, which proves that ok takes precedence over
        // it.
        info.ok = true;
        QCOMPARE(WorkflowTexts::nothingToRemap(info),
                 s("Nothing to choose: the app found only one possible prompt node, and it is already used."));
    }

    // Slots pair up by position among those with the same stage and the same negative flag. Old
    // texts stay in the map under their old keys, and a new key is filled only if its own text is
    // missing or blank.
    void carryOver_data()
    {
        QTest::addColumn<QStringList>("oldSlots");
        QTest::addColumn<QStringList>("newSlots");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("moved to another node") << QStringList{s("a")} << QStringList{s("b")}
                                               << QStringList{s("a=a cat")} << QStringList{s("a=a cat"), s("b=a cat")};
        QTest::newRow("same keys copy nothing") << QStringList{s("a"), s("n/neg")} << QStringList{s("a"), s("n/neg")}
                                                << QStringList{s("a=a cat")} << QStringList{s("a=a cat")};
        QTest::newRow("one old onto two new")
            << QStringList{s("a")} << QStringList{s("b"), s("c")} << QStringList{s("a=a cat")}
            << QStringList{s("a=a cat"), s("b=a cat"), s("c=a cat")};
        // The slot that keeps its key is left as it is, while the added one still receives the
        // text.
        QTest::newRow("one old onto itself and another")
            << QStringList{s("a")} << QStringList{s("a"), s("c")} << QStringList{s("a=a cat")}
            << QStringList{s("a=a cat"), s("c=a cat")};
        QTest::newRow("a new field with text keeps it")
            << QStringList{s("a")} << QStringList{s("b"), s("c")} << QStringList{s("a=a cat"), s("c=a dog")}
            << QStringList{s("a=a cat"), s("b=a cat"), s("c=a dog")};
        QTest::newRow("blank new field is filled")
            << QStringList{s("a")} << QStringList{s("b")} << QStringList{s("a=a cat"), s("b= \t ")}
            << QStringList{s("a=a cat"), s("b=a cat")};
        // The new keys must stay absent: an entry with an empty text would make the maps differ.
        QTest::newRow("blank old text carries nothing")
            << QStringList{s("a")} << QStringList{s("b"), s("c")} << QStringList{s("a=   ")} << QStringList{s("a=   ")};
        QTest::newRow("carried untrimmed") << QStringList{s("a")} << QStringList{s("b")} << QStringList{s("a= a cat ")}
                                           << QStringList{s("a= a cat "), s("b= a cat ")};
        QTest::newRow("position by position")
            << QStringList{s("a"), s("b")} << QStringList{s("c"), s("d")} << QStringList{s("a=one"), s("b=two")}
            << QStringList{s("a=one"), s("b=two"), s("c=one"), s("d=two")};
        // The second old slot has no counterpart, so "two" remains under b and isn't merged into
        // c.
        QTest::newRow("more old than new")
            << QStringList{s("a"), s("b")} << QStringList{s("c")} << QStringList{s("a=one"), s("b=two")}
            << QStringList{s("a=one"), s("b=two"), s("c=one")};
        QTest::newRow("kinds stay apart") << QStringList{s("a"), s("n/neg")} << QStringList{s("b"), s("m/neg")}
                                          << QStringList{s("a=a cat"), s("n=blurry")}
                                          << QStringList{s("a=a cat"), s("b=a cat"), s("m=blurry"), s("n=blurry")};
        QTest::newRow("stages stay apart")
            << QStringList{s("a")} << QStringList{s("v@1")} << QStringList{s("a=a cat")} << QStringList{s("a=a cat")};
        // Positions are counted within the stage: v is the first video slot although it is second
        // in the list, so its text goes to w and also to x, which has no old slot of its own.
        QTest::newRow("video stage on its own")
            << QStringList{s("a"), s("v@1")} << QStringList{s("a"), s("w@1"), s("x@1")}
            << QStringList{s("a=a cat"), s("v=it walks")}
            << QStringList{s("a=a cat"), s("v=it walks"), s("w=it walks"), s("x=it walks")};
    }
    void carryOver()
    {
        QFETCH(QStringList, oldSlots);
        QFETCH(QStringList, newSlots);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        Scene scene;
        scene.prompts = textsOf(before);
        // A second scene without prompts shows that texts are carried within a scene and don't
        // leak into its neighbour.
        Scene untouched;
        QList<Scene> scenes{scene, untouched};
        PromptCarryOver::apply(scenes, slotsOf(oldSlots), slotsOf(newSlots));
        // Compares whole maps, so a stray extra key fails as surely as a missing one.
        QCOMPARE(scenes.at(0).prompts, textsOf(after));
        QVERIFY(scenes.at(1).prompts.isEmpty());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the generated .moc has to be included after it
// for its meta-object code to be built.
QV_TEST_GUILESS_MAIN(TestWorkflowTexts)
#include "tst_WorkflowTexts.moc"
