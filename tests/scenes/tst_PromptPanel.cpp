/*
 * Works a ScenePanel through its prompt boxes and scene cards: text goes into a box, a click on
 * "Create scenes" divides it into prompts, and the working scenes, notes and undo steps are
 * compared. A question opens inside the click and holds it until answered, so ModalAnswerer has to
 * be armed beforehand; once the click returns, the result is there without a wait. These checks
 * need no visible window, while those of scrolling and box heights first call show() and then wait
 * for the layout.
 */
#include "model/SceneTools.h"
#include "scenes/AutoGrow.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The fixed size keeps the width at which lines wrap and the height that has to be scrolled the
// same in each run. Heights and scroll bars can be relied on only once the window is exposed.
void show(QWidget &w)
{
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

QStringList texts(const QList<Scene> &scenes, const QString &key)
{
    QStringList out;
    for (const Scene &s : scenes)
        out << s.prompts.value(key);
    return out;
}

// Types into a box and presses its "Create scenes", answering the box that comes up, if any.
void create(ScenePanel &panel, int slot, const QString &text, const QString &answer = QString())
{
    PromptBox *box = panel.promptPanel()->box(slot);
    box->editor()->setPlainText(text);
    // The button is there only while the box has text, so this confirms that the box noticed the
    // new text. Visibility is asked relative to the panel because the window itself is often not
    // shown, and isVisible() would then be false.
    QVERIFY(box->createButton()->isVisibleTo(&panel));
    // "escape" means closing the question without a button. An empty answer arms nothing, which is
    // right only if no question comes: one that did would block the click below.
    if (answer == QStringLiteral("escape"))
        ModalAnswerer::escapeWhenShown();
    else if (!answer.isEmpty())
        ModalAnswerer::clickWhenShown(answer);
    QTest::mouseClick(box->createButton(), Qt::LeftButton);
}

// Reads a tool tip as the user sees it. An escaped angle bracket comes out as the character
// itself, whereas a real tag disappears, so the result shows whether markup was escaped.
QString shownText(const QString &toolTip)
{
    QTextDocument doc;
    doc.setHtml(toolTip);
    return doc.toPlainText();
}

} // namespace

class TestPromptPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pasteIntoEmptyProfile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QString>("note");
        QTest::newRow("three lines, yes") << QStringLiteral("a\nb\nc") << QStringLiteral("Yes")
                                          << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                          << QStringLiteral("3 prompt(s) found: scene 1 to 3.");
        // Once there is a blank line, it alone divides the text: the line break between "one" and
        // "two" stays inside the first prompt, which gives 2 prompts instead of 3.
        QTest::newRow("blank lines between blocks")
            << QStringLiteral("one\ntwo\n\nthree") << QStringLiteral("Yes")
            << QStringList{QStringLiteral("one\ntwo"), QStringLiteral("three")}
            << QStringLiteral("2 prompt(s) found: scene 1 to 2.");
        QTest::newRow("no") << QStringLiteral("a\nb") << QStringLiteral("No") << QStringList()
                            << QStringLiteral("Nothing was changed.");
        // The spaces around a prompt are removed before it becomes a scene's text.
        QTest::newRow("one block asks nothing") << QStringLiteral("  just one  ") << QString()
                                                << QStringList{QStringLiteral("just one")}
                                                << QStringLiteral("1 prompt(s) found: scene 1 to 1.");
    }
    void pasteIntoEmptyProfile()
    {
        QFETCH(QString, text);
        QFETCH(QString, answer);
        QFETCH(QStringList, result);
        QFETCH(QString, note);
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        create(panel, 0, text, answer);
        PromptBox *box = panel.promptPanel()->box(0);
        QCOMPARE(box->note(), note);
        const QString key = SceneTools::slotsFor(SceneFixture::info()).at(0).key;
        QCOMPARE(texts(panel.workingScenes(), key), result);
        // An empty result marks the row in which the question was declined: text, button, undo
        // depth and dirty state must be as before the click.
        if (result.isEmpty()) {
            QCOMPARE(box->text(), text);
            QVERIFY(box->createButton()->isVisibleTo(&panel));
            QCOMPARE(panel.undoDepth(), 0);
            QVERIFY(!panel.dirty());
            return;
        }
        QVERIFY(box->text().isEmpty());
        QVERIFY(!box->createButton()->isVisibleTo(&panel));
        QCOMPARE(panel.undoDepth(), 1);
        QVERIFY(panel.dirty());
        QVERIFY(f.stored().isEmpty()); // the manager writes on its own Save only
        QCOMPARE(panel.cardList()->builtCards(), result.size());
    }

    // Scenes 1 to 3 have prompts, scenes 4 and 5 none.
    void pasteIntoProfileWithTexts_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QString>("note");
        const QString t1 = QStringLiteral("t1"), t2 = QStringLiteral("t2"), t3 = QStringLiteral("t3");
        // Adding starts after the last scene that has text, scene 3, so A and B fill scenes 4 and
        // 5 and no scene is created.
        QTest::newRow("add to the end") << QStringLiteral("Add to the end")
                                        << QStringList{t1, t2, t3, QStringLiteral("A"), QStringLiteral("B")}
                                        << QStringLiteral("2 prompt(s) found: scene 4 to 5.");
        // Replacing starts at scene 1 and touches only as many scenes as there are prompts, so t3
        // stays.
        QTest::newRow("replace") << QStringLiteral("Replace")
                                 << QStringList{QStringLiteral("A"), QStringLiteral("B"), t3, QString(), QString()}
                                 << QStringLiteral("2 prompt(s) found: scene 1 to 2.");
        QTest::newRow("cancel") << QStringLiteral("Cancel") << QStringList{t1, t2, t3, QString(), QString()}
                                << QStringLiteral("Nothing was changed.");
        QTest::newRow("closed without a click") << QStringLiteral("escape")
                                                << QStringList{t1, t2, t3, QString(), QString()}
                                                << QStringLiteral("Nothing was changed.");
    }
    void pasteIntoProfileWithTexts()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, result);
        QFETCH(QString, note);
        SceneFixture f;
        const QString key = SceneTools::slotsFor(SceneFixture::info()).at(0).key;
        QList<Scene> list = SceneFixture::scenes(5, key, QStringLiteral("t"));
        list[3].prompts.clear();
        // Spaces alone must count as no text, like the cleared scene before it. If they counted,
        // adding would start at scene 6 and the list would grow to 7.
        list[4].prompts.insert(key, QStringLiteral("   "));
        f.setScenes(list);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        create(panel, 0, QStringLiteral("A\nB"), answer);
        QCOMPARE(panel.promptPanel()->box(0)->note(), note);
        QStringList got = texts(panel.workingScenes(), key);
        // Scene 5 keeps its spaces in the rows that do not write to it. They become an empty
        // string here so that both kinds of scene without text compare alike.
        got.replaceInStrings(QStringLiteral("   "), QString());
        QCOMPARE(got, result);
        QCOMPARE(panel.workingScenes().size(), 5);
        const bool changed = note != QStringLiteral("Nothing was changed.");
        QCOMPARE(panel.undoDepth(), changed ? 1 : 0);
        QCOMPARE(panel.promptPanel()->box(0)->text().isEmpty(), changed);
    }

    void negativeSlotUsedForAllScenes()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        const WorkflowInfo info = SceneFixture::info(1, 1);
        const QString negative = SceneTools::slotsFor(info).at(1).key;
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Manager);
        // Lines stay one block in a negative box, and no scene has negative text yet: no question.
        create(panel, 1, QStringLiteral("blurry\nugly"));
        QCOMPARE(texts(panel.workingScenes(), negative), QStringList(3, QStringLiteral("blurry\nugly")));
        QCOMPARE(panel.promptPanel()->box(1)->note(), QStringLiteral("Used for all 3 scene(s)."));

        // Now the scenes have a text: asked first; No keeps the note and the box.
        create(panel, 1, QStringLiteral("grainy"), QStringLiteral("No"));
        QCOMPARE(panel.promptPanel()->box(1)->note(), QStringLiteral("Used for all 3 scene(s)."));
        QCOMPARE(panel.promptPanel()->box(1)->text(), QStringLiteral("grainy"));
        ModalAnswerer::clickWhenShown(QStringLiteral("Yes"));
        QTest::mouseClick(panel.promptPanel()->box(1)->createButton(), Qt::LeftButton);
        QCOMPARE(texts(panel.workingScenes(), negative), QStringList(3, QStringLiteral("grainy")));
        // One step for "blurry\nugly" and one for "grainy"; the declined attempt in between added
        // none.
        QCOMPARE(panel.undoDepth(), 2);

        // Two blocks in a negative box go one per scene.
        create(panel, 1, QStringLiteral("n1\n\nn2"), QStringLiteral("Add to the end"));
        // Scenes 1 to 3 have text, so the two blocks go to new scenes 4 and 5 and "grainy" stays
        // where it was.
        QCOMPARE(texts(panel.workingScenes(), negative),
                 (QStringList{QStringLiteral("grainy"), QStringLiteral("grainy"), QStringLiteral("grainy"),
                              QStringLiteral("n1"), QStringLiteral("n2")}));
    }

    void moreBlocksThanScenesMakesScenes()
    {
        SceneFixture f;
        const QString key = SceneTools::slotsFor(SceneFixture::info()).at(0).key;
        f.setScenes(SceneFixture::scenes(2));
        // A panel of kind Page works on the same store but has no prompt boxes, so slot 0, valid
        // in the manager, must be ignored here.
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        QCOMPARE(panel.promptPanel()->boxCount(), 0);
        panel.generateSlot(0); // no boxes on the project page
        QCOMPARE(panel.workingScenes().size(), 2);

        ScenePanel manager(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        QString many;
        for (int i = 1; i <= 20; ++i)
            many += QStringLiteral("prompt %1\n").arg(i);
        // The question is the Yes or No one although the profile has scenes, because they have no
        // text in this field. The first 2 prompts go into them and 18 scenes are added, 20 in all.
        create(manager, 0, many, QStringLiteral("Yes"));
        QCOMPARE(manager.workingScenes().size(), 20);
        QCOMPARE(manager.workingScenes().at(19).prompts.value(key), QStringLiteral("prompt 20"));
        QCOMPARE(manager.workingScenes().at(19).name, QStringLiteral("Scene 020"));
        QCOMPARE(manager.promptPanel()->box(0)->note(), QStringLiteral("20 prompt(s) found: scene 1 to 20."));
        // Cards are built for the shown page of 15 only, not for all 20 scenes.
        QCOMPARE(manager.cardList()->builtCards(), 15);
    }

    void everyBoxAtOnce()
    {
        SceneFixture f;
        const WorkflowInfo info = SceneFixture::info(2, 0);
        const QList<PromptSlot> slots = SceneTools::slotsFor(info);
        QCOMPARE(slots.size(), 2);
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Manager);
        panel.promptPanel()->box(0)->editor()->setPlainText(QStringLiteral("x"));
        panel.promptPanel()->box(1)->editor()->setPlainText(QStringLiteral("y"));
        // Both boxes are handled as one action: their texts meet in the same scene, and one undo
        // takes it back and returns x and y to their boxes.
        panel.generateScenes();
        QCOMPARE(panel.undoDepth(), 1);
        QCOMPARE(panel.workingScenes().size(), 1);
        QCOMPARE(panel.workingScenes().at(0).prompts.value(slots.at(1).key), QStringLiteral("y"));
        panel.undo();
        QVERIFY(panel.workingScenes().isEmpty());
        QCOMPARE(panel.promptPanel()->texts(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));

        // Saving the manager takes the boxes one by one: a step each.
        QVERIFY(panel.takeTypedPrompts());
        // The undo brought the depth back to 0, so both steps come from this call. The first box
        // makes the scene and the second fills its other field, which is why one scene is enough.
        QCOMPARE(panel.undoDepth(), 2);
        QCOMPARE(panel.workingScenes().size(), 1);
        // The boxes are empty now, so there is nothing left to take and the call reports false.
        QVERIFY(!panel.takeTypedPrompts());
    }

    void addSceneOpensAndShowsTheNewCard()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(20));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        // Makes the opened card taller, so that its height matters for the scroll position. The
        // label has the card as its parent and is deleted with it.
        panel.cardList()->setEditor([](SceneCard *card, int) {
            auto *tall = new QLabel(QStringLiteral("open card"), card);
            tall->setMinimumHeight(120);
            card->body()->addWidget(tall);
        });
        show(panel);
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Add scene")), Qt::LeftButton);
        QCOMPARE(panel.workingScenes().size(), 21);
        QCOMPARE(panel.workingScenes().last().name, QStringLiteral("Scene 021"));
        // Pages hold 15 cards, so index 20 lies on the second one: 20 / 15 = 1, and 1 * 15 = 15.
        QCOMPARE(panel.cardList()->pageStart(), 15);
        QTRY_COMPARE(panel.cardList()->editingIndex(), 20);
        SceneCard *card = panel.cardList()->card(20);
        QScrollArea *area = panel.cardList()->area();
        const int top = card->mapTo(area->widget(), QPoint(0, 0)).y();
        QTRY_VERIFY(area->verticalScrollBar()->value() > 0);
        // The card is centred when there is room. With top 900, viewport 600 and card 200 the
        // difference is 400, half of it 200, so the bar goes to 700. With less than 22 pixels to
        // spare 10 are kept above the card, so its top shows even if it is taller than the
        // viewport. The result is then held within the bar's range.
        const int difference = area->viewport()->height() - card->height();
        const int expected = std::max(0, top - (difference < 22 ? 10 : difference / 2));
        QCOMPARE(area->verticalScrollBar()->value(), std::min(expected, area->verticalScrollBar()->maximum()));
    }

    void clearAllScenes()
    {
        SceneFixture f;
        ScenePanel empty(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        empty.clearAllScenes(); // asks nothing: a box would keep this call waiting
        QCOMPARE(empty.undoDepth(), 0);

        f.setScenes(SceneFixture::scenes(16));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        // Starts on the second page, which begins with scene 16, so that the later check of
        // pageStart() shows the list going back to the first page.
        panel.cardList()->showPageOf(15);
        QString asked;
        // Runs while the question is open, inside the click below. The label is read before No is
        // pressed because the box may be gone afterwards.
        ModalAnswerer::whenShown([&asked](QWidget *box) {
            for (QLabel *l : box->findChildren<QLabel *>()) {
                if (l->text().contains(QStringLiteral("Remove all")))
                    asked = l->text();
            }
            ModalAnswerer::click(box, QStringLiteral("No"));
        });
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Clear all scenes")), Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("Remove all 16 scene(s) from this profile?\nResults that were already made stay "
                                       "on disk. You can undo this."));
        QCOMPARE(panel.workingScenes().size(), 16);
        ModalAnswerer::clickWhenShown(QStringLiteral("Yes"));
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Clear all scenes")), Qt::LeftButton);
        QVERIFY(panel.workingScenes().isEmpty());
        QCOMPARE(panel.cardList()->pageStart(), 0);
        QVERIFY(panel.dirty());
        panel.undo();
        QCOMPARE(panel.workingScenes().size(), 16);
    }

    void grid_data()
    {
        QTest::addColumn<int>("positives");
        QTest::addColumn<int>("images");
        QTest::addColumn<QList<QList<int>>>("cells"); // row, column, column span per box
        QTest::newRow("one box spans both") << 1 << 0 << QList<QList<int>>{{0, 0, 2}};
        QTest::newRow("two side by side") << 2 << 0 << QList<QList<int>>{{0, 0, 1}, {0, 1, 1}};
        // Two columns are filled row by row: boxes 0 and 1 share row 0, and box 2, alone in row 1,
        // spans both.
        QTest::newRow("odd: the last spans") << 3 << 0 << QList<QList<int>>{{0, 0, 1}, {0, 1, 1}, {1, 0, 2}};
        QTest::newRow("with pictures: one column")
            << 3 << 1 << QList<QList<int>>{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
    }
    void grid()
    {
        QFETCH(int, positives);
        QFETCH(int, images);
        QFETCH(QList<QList<int>>, cells);
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(positives, 0, images), ScenePanel::Manager);
        QCOMPARE(panel.promptPanel()->boxCount(), cells.size());
        // The grid is reached through the box's parent, so the boxes must sit directly in the
        // widget that has the layout. For another kind of layout the cast gives null, which is
        // caught before it is used.
        auto *grid = qobject_cast<QGridLayout *>(panel.promptPanel()->box(0)->parentWidget()->layout());
        QVERIFY(grid);
        for (int i = 0; i < cells.size(); ++i) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(panel.promptPanel()->box(i)), &row, &column, &rowSpan, &columnSpan);
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            QCOMPARE((QList<int>{row, column, columnSpan}), cells.at(i));
        }
    }

    void boxLooks()
    {
        SceneFixture f;
        WorkflowInfo info = SceneFixture::info(1, 1);
        // The tool tip is read as rich text, so this markup has to be escaped in it; otherwise the
        // tags would be absent from what shownText() returns below.
        info.stages[0].positive[0].classType = QStringLiteral("<b>Encode</b>");
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Manager);
        PromptBox *positive = panel.promptPanel()->box(0);
        PromptBox *negative = panel.promptPanel()->box(1);
        QCOMPARE(positive->editor()->placeholderText(), QStringLiteral("Type here or select a prompt file."));
        QCOMPARE(negative->editor()->placeholderText(),
                 QStringLiteral("Optional. One block for all scenes, or one block per scene."));
        QVERIFY(positive->editor()->tabChangesFocus());
        QLabel *title = nullptr;
        for (QLabel *l : positive->findChildren<QLabel *>()) {
            if (l->text() == QStringLiteral("Image prompt"))
                title = l;
        }
        QVERIFY(title);
        QCOMPARE(shownText(title->toolTip()),
                 QStringLiteral("This text goes to: node 10 (<b>Encode</b>), input \"text\""));
        QVERIFY(!positive->createButton()->isVisibleTo(&panel));
        // Spaces and line breaks alone are no prompt, so the button stays hidden; one letter among
        // spaces is enough to bring it up.
        positive->editor()->setPlainText(QStringLiteral("   \n "));
        QVERIFY(!positive->createButton()->isVisibleTo(&panel));
        positive->editor()->setPlainText(QStringLiteral(" a "));
        QVERIFY(positive->createButton()->isVisibleTo(&panel));
        // Only boxes 0 and 1 exist. A number past them must be ignored rather than used as an
        // index.
        panel.generateSlot(5); // no such box
        QVERIFY(panel.workingScenes().isEmpty());
    }

    void boxesGrow()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        show(panel);
        QPlainTextEdit *edit = panel.promptPanel()->box(0)->editor();
        const int line = QFontMetrics(edit->font()).lineSpacing();
        // The part of the height that does not depend on the text: margin and frame above and
        // below, plus a fixed 14. With a margin of 4, a frame of 1 and lines of 16 pixels it is 8
        // + 2 + 14 = 24, so one line makes 40, three make 72 and eight make 152.
        const int base = 2 * int(edit->document()->documentMargin()) + 2 * edit->frameWidth() + 14;
        // An empty box is one line high. The height settles while the event loop runs, so the
        // comparisons wait.
        QTRY_COMPARE(edit->height(), base + line);
        QStringList lines;
        for (int i = 0; i < 20; ++i)
            lines << QStringLiteral("line %1").arg(i);
        edit->setPlainText(lines.join(QLatin1Char('\n')));
        // Growth stops at 8 lines; the other 12 are reached by scrolling, so the bar must appear.
        QTRY_COMPARE(edit->height(), base + 8 * line);
        QTRY_VERIFY(edit->verticalScrollBar()->isVisible());
        edit->setPlainText(QStringLiteral("one\ntwo\nthree"));
        QTRY_COMPARE(edit->height(), base + 3 * line);
        // A long line wraps: it counts once per screen line.
        edit->setPlainText(QString(2000, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("wwww ")));
        // The replacement turns 2000 letters into 400 words of four letters and a space, so the
        // single paragraph can wrap between words. It takes at least eight screen lines and ends
        // at the same limit as the 20 short lines.
        QTRY_COMPARE(edit->height(), base + 8 * line);
    }
};

QV_TEST_MAIN(TestPromptPanel)
#include "tst_PromptPanel.moc"
