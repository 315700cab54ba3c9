/*
 * Checks how blocks of text become prompts of one slot across a list of scenes.
 * PromptApplier::apply gets the scenes, the slot, the blocks and an object that answers its
 * questions, and returns an Outcome with the new scenes, a changed flag and a note. Several blocks
 * go one per scene, with scenes added when they run out, while a single negative block is used for
 * all scenes. Script replaces the message boxes, so the tests can set the reply, count the
 * questions and compare their wording without a window.
 */
#include "model/SceneTools.h"
#include "scenes/PromptApplier.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QRegularExpression>

namespace {

// Answers every question from a script and keeps what was asked.
class Script : public PromptApplier::Questions
{
public:
    // The defaults agree to everything, so a test that sets neither field gets the path on which
    // the blocks are applied.
    bool yes = true;
    PromptApplier::Choice choice = PromptApplier::Choice::AddToEnd;
    QStringList asked; // "title|text"

    // Both kinds of question are recorded in one list before the reply is given, so its size
    // counts refused questions too.
    bool confirm(const QString &title, const QString &text) override
    {
        asked << title + QLatin1Char('|') + text;
        return yes;
    }
    PromptApplier::Choice addOrReplace(const QString &title, const QString &text) override
    {
        asked << title + QLatin1Char('|') + text;
        return choice;
    }
};

// Slot 0 of a workflow with one positive and one negative field; the questions call it "Image
// prompt". Each call builds the slot anew, and the key is the same each time.
PromptSlot positiveSlot()
{
    return SceneTools::slotsFor(SceneFixture::info(1, 1)).at(0);
}

PromptSlot negativeSlot()
{
    return SceneTools::slotsFor(SceneFixture::info(1, 1)).at(1);
}

// A scene without the key yields an empty string, so a missing text and an empty one look alike in
// the result. Tests that care about the difference look at the prompts map itself.
QStringList texts(const QList<Scene> &scenes, const QString &key)
{
    QStringList out;
    for (const Scene &s : scenes)
        out << s.prompts.value(key);
    return out;
}

QStringList names(const QList<Scene> &scenes)
{
    QStringList out;
    for (const Scene &s : scenes)
        out << s.name;
    return out;
}

} // namespace

class TestPromptApplier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyProfile_data()
    {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QString>("note");
        // One block for an empty profile is applied without asking; with two or more the user has
        // to confirm first.
        QTest::newRow("one block, no question") << QStringList{QStringLiteral("a")} << true << 0
                                                << QStringList{QStringLiteral("a")}
                                                << QStringLiteral("1 prompt(s) found: scene 1 to 1.");
        QTest::newRow("three blocks, yes") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                           << true << 1
                                           << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                           << QStringLiteral("3 prompt(s) found: scene 1 to 3.");
        QTest::newRow("three blocks, no") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                          << false << 1 << QStringList() << QStringLiteral("Nothing was changed.");
        QTest::newRow("no blocks") << QStringList() << true << 0 << QStringList()
                                   << QStringLiteral("There is no text to use.");
    }
    void emptyProfile()
    {
        QFETCH(QStringList, blocks);
        QFETCH(bool, yes);
        QFETCH(int, questions);
        QFETCH(QStringList, result);
        QFETCH(QString, note);
        Script script;
        script.yes = yes;
        const PromptSlot slot = positiveSlot();
        const PromptApplier::Outcome out = PromptApplier::apply({}, slot, blocks, script);
        QCOMPARE(script.asked.size(), questions);
        // An empty expected result means that nothing is to change, so the table needs no column
        // of its own for this flag.
        QCOMPARE(out.changed, !result.isEmpty());
        QCOMPARE(out.note, note);
        QVERIFY(out.noteSet);
        if (out.changed) {
            QCOMPARE(texts(out.scenes, slot.key), result);
            for (const Scene &s : out.scenes) {
                QVERIFY(s.selected);
                // 32 hex digits and 4 hyphens make 36 characters: a UUID written without braces.
                QCOMPARE(s.id.size(), 36);
                // A new scene gets an entry for the slot in use and none for other fields.
                QCOMPARE(s.prompts.size(), 1);
            }
            QCOMPARE(out.scenes.first().name, QStringLiteral("Scene 001"));
        }
    }

    void promptsFoundQuestion()
    {
        Script script;
        // The two lengths sit on either side of the limit: 71 characters are cut to 70 and an
        // ellipsis is added, while exactly 70 stay as they are.
        const QString longBlock = QString(71, QLatin1Char('x'));
        const QString exact = QString(70, QLatin1Char('y'));
        PromptApplier::apply({}, positiveSlot(), {longBlock, exact}, script);
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(script.asked.first(),
                 QStringLiteral("Prompts found|2 prompts found for \"Image prompt\".\n\nFirst:  ") + QString(70, QLatin1Char('x'))
                     + QChar(0x2026) + QStringLiteral("\nLast:  ") + exact + QStringLiteral("\n\nMake 2 scenes from them?"));
    }

    // Scenes 1 to 3 have text, scene 4 has only spaces, scene 5 none.
    void profileWithTexts_data()
    {
        // The choice travels through the table as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("changed");
        // Adding starts after the last scene with text, which is scene 3. Spaces do not count as
        // text, so A goes over the blank text of scene 4, B goes to scene 5, and no scene has to
        // be made.
        QTest::newRow("add to the end")
            << int(PromptApplier::Choice::AddToEnd)
            << QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("A"),
                           QStringLiteral("B")}
            << QStringLiteral("2 prompt(s) found: scene 4 to 5.") << true;
        // Replacing starts at scene 1 and goes as far as the blocks reach. With two blocks, scenes
        // 3 to 5 keep what they had, down to the two spaces in scene 4.
        QTest::newRow("replace")
            << int(PromptApplier::Choice::Replace)
            << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("t3"), QStringLiteral("  "),
                           QString()}
            << QStringLiteral("2 prompt(s) found: scene 1 to 2.") << true;
        QTest::newRow("cancel") << int(PromptApplier::Choice::Cancel) << QStringList()
                                << QStringLiteral("Nothing was changed.") << false;
    }
    void profileWithTexts()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, result);
        QFETCH(QString, note);
        QFETCH(bool, changed);
        const PromptSlot slot = positiveSlot();
        const PromptSlot other = negativeSlot();
        QList<Scene> scenes = SceneFixture::scenes(5, slot.key, QStringLiteral("t"));
        scenes[3].prompts[slot.key] = QStringLiteral("  ");
        // Must come before the loop below, which gives all five scenes the negative text; cleared
        // afterwards, scene 5 would lack it and the last comparison would fail.
        scenes[4].prompts.clear();
        for (Scene &s : scenes)
            s.prompts.insert(other.key, QStringLiteral("keep"));
        Script script;
        script.choice = PromptApplier::Choice(choice);
        const PromptApplier::Outcome out =
            PromptApplier::apply(scenes, slot, {QStringLiteral("A"), QStringLiteral("B")}, script);
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(script.asked.first(), QStringLiteral("Add prompts|2 prompt(s) found for \"Image prompt\".\n\n"
                                                      "First:  A\nLast:  B\n\n3 scene(s) already have text. "
                                                      "Add after them, or replace?"));
        QCOMPARE(out.changed, changed);
        QCOMPARE(out.note, note);
        if (!changed)
            return;
        QCOMPARE(out.scenes.size(), 5);
        QCOMPARE(texts(out.scenes, slot.key), result);
        // Only this field's texts are written.
        QCOMPARE(texts(out.scenes, other.key), QStringList(5, QStringLiteral("keep")));
    }

    // Both scenes are full, so the four blocks start at scene 3 and end at 2 + 4 = 6. Four scenes
    // are made, and their names carry on the numbering.
    void moreBlocksThanScenes()
    {
        const PromptSlot slot = positiveSlot();
        QList<Scene> scenes = SceneFixture::scenes(2, slot.key, QStringLiteral("t"));
        Script script;
        script.choice = PromptApplier::Choice::AddToEnd;
        QStringList blocks;
        for (int i = 0; i < 4; ++i)
            blocks << QStringLiteral("b%1").arg(i);
        const PromptApplier::Outcome out = PromptApplier::apply(scenes, slot, blocks, script);
        QVERIFY(out.changed);
        QCOMPARE(names(out.scenes), (QStringList{QStringLiteral("Scene 001"), QStringLiteral("Scene 002"),
                                                 QStringLiteral("Scene 003"), QStringLiteral("Scene 004"),
                                                 QStringLiteral("Scene 005"), QStringLiteral("Scene 006")}));
        // Skips the two old scenes, leaving b0 to b3 in the order they were given.
        QCOMPARE(texts(out.scenes, slot.key).mid(2), blocks);
        QCOMPARE(out.note, QStringLiteral("4 prompt(s) found: scene 3 to 6."));
        // The new scenes are the only ones that are new: the old ones keep their ids.
        QCOMPARE(out.scenes.at(0).id, scenes.at(0).id);
    }

    // A single negative block is meant for all scenes at once. The question comes up as soon as
    // one scene has a text for the slot, and a profile without scenes gets one to hold the block.
    void negativeForAllScenes_data()
    {
        QTest::addColumn<int>("scenes");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("resultScenes");
        QTest::addColumn<QString>("note");
        QTest::newRow("no scenes: one made") << 0 << false << true << 0 << true << 1
                                             << QStringLiteral("Used for all 1 scene(s).");
        QTest::newRow("no text yet: no question") << 4 << false << true << 0 << true << 4
                                                  << QStringLiteral("Used for all 4 scene(s).");
        QTest::newRow("texts, replace yes") << 4 << true << true << 1 << true << 4
                                            << QStringLiteral("Used for all 4 scene(s).");
        QTest::newRow("texts, replace no: note kept") << 4 << true << false << 1 << false << 4 << QString();
    }
    void negativeForAllScenes()
    {
        QFETCH(int, scenes);
        QFETCH(bool, hasText);
        QFETCH(bool, yes);
        QFETCH(int, questions);
        QFETCH(bool, changed);
        QFETCH(int, resultScenes);
        QFETCH(QString, note);
        const PromptSlot slot = negativeSlot();
        QList<Scene> list = SceneFixture::scenes(scenes);
        // One scene with a text among four is enough to bring up the question. The index needs at
        // least two scenes, which the rows with hasText provide.
        if (hasText)
            list[1].prompts.insert(slot.key, QStringLiteral("old"));
        Script script;
        script.yes = yes;
        const PromptApplier::Outcome out = PromptApplier::apply(list, slot, {QStringLiteral("blurry")}, script);
        QCOMPARE(script.asked.size(), questions);
        if (questions)
            QCOMPARE(script.asked.first(), QStringLiteral("Replace prompts|Some scenes already have a text in "
                                                          "\"Image negative prompt\". Replace them?"));
        QCOMPARE(out.changed, changed);
        // Refusing the replacement is the one case here that sets no note, so the caller can leave
        // its present note alone. Refusing the questions in the tests above does set one, "Nothing
        // was changed."
        QCOMPARE(out.noteSet, changed || !questions);
        if (!changed)
            return;
        QCOMPARE(out.note, note);
        QCOMPARE(out.scenes.size(), resultScenes);
        QCOMPARE(texts(out.scenes, slot.key), QStringList(resultScenes, QStringLiteral("blurry")));
    }

    void blocksOfBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<int>("blocks");
        // In a positive box each line is a block. A negative text keeps its lines together and is
        // split at a blank line. In a positive text with a line of dashes, that line takes over
        // the splitting: "a" and "b" stay together, which gives 2 blocks instead of 3.
        QTest::newRow("positive lines") << QStringLiteral("a\nb\nc") << false << 3;
        QTest::newRow("negative lines stay one") << QStringLiteral("a\nb\nc") << true << 1;
        QTest::newRow("negative blank line") << QStringLiteral("a\n\nb") << true << 2;
        QTest::newRow("separator") << QStringLiteral("a\nb\n---\nc") << false << 2;
    }
    void blocksOfBox()
    {
        QFETCH(QString, text);
        QFETCH(bool, negative);
        QFETCH(int, blocks);
        QCOMPARE(PromptApplier::blocksOf(text, negative).size(), blocks);
    }

    // With two blocks the negative slot follows the path of the positive one: a question, then one
    // block per scene from scene 1. The third scene is left without a text instead of getting a
    // repeat.
    void negativeWithTwoBlocksGoesPerScene()
    {
        const PromptSlot slot = negativeSlot();
        Script script;
        const PromptApplier::Outcome out =
            PromptApplier::apply(SceneFixture::scenes(3), slot, {QStringLiteral("n1"), QStringLiteral("n2")}, script);
        QCOMPARE(script.asked.size(), 1);
        QVERIFY(script.asked.first().startsWith(QStringLiteral("Prompts found|")));
        QCOMPARE(texts(out.scenes, slot.key), (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QString()}));
    }

    void ensureScenesSkipsUsedNames()
    {
        QList<Scene> scenes = SceneFixture::scenes(2);
        // Names are compared without regard to case and outer spaces, so this one takes "Scene
        // 003" although it is the second scene. The third scene then becomes 004, and the next two
        // 005 and 006.
        scenes[1].name = QStringLiteral(" scene 003 ");
        // The second argument is the number of scenes wanted, not the number to add, and the list
        // is changed in place: with 2 scenes present, 3 adds one.
        PromptApplier::ensureScenes(scenes, 3);
        QCOMPARE(scenes.at(2).name, QStringLiteral("Scene 004"));
        PromptApplier::ensureScenes(scenes, 5);
        QCOMPARE(names(scenes).mid(3), (QStringList{QStringLiteral("Scene 005"), QStringLiteral("Scene 006")}));
        PromptApplier::ensureScenes(scenes, 2); // never removes
        QCOMPARE(scenes.size(), 5);
        // Lower-case hex digits in groups of 8, 4, 4, 4 and 12, anchored at both ends so that
        // braces around the id would fail.
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        QVERIFY(uuid.match(scenes.at(4).id).hasMatch());
        // Making a scene gives it a name and an id but no entry for any slot; adding the text is
        // left to apply().
        QVERIFY(scenes.at(4).prompts.isEmpty());
        QVERIFY(scenes.at(4).image.isEmpty());
    }

    void preview_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("preview");
        // The limit counts the characters of the block and not the ellipsis, so a shortened
        // preview is 71 characters long.
        QTest::newRow("70") << QString(70, QLatin1Char('a')) << QString(70, QLatin1Char('a'));
        QTest::newRow("71") << QString(71, QLatin1Char('a')) << QString(70, QLatin1Char('a')) + QChar(0x2026);
        QTest::newRow("not trimmed") << QStringLiteral(" a ") << QStringLiteral(" a ");
    }
    void preview()
    {
        QFETCH(QString, block);
        QFETCH(QString, preview);
        QCOMPARE(PromptApplier::preview(block), preview);
    }
};

QV_TEST_GUILESS_MAIN(TestPromptApplier)
#include "tst_PromptApplier.moc"
