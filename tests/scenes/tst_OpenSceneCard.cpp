/*
 * Drives the card editor as a user would, with clicks and keys on a shown ScenePanel, and compares
 * the widgets, the panel's working scenes and the stored file. Each test first puts scenes into
 * the fixture, then builds the panel on its store, shows it and opens a row. Cards are opened and
 * rebuilt through the event loop, so tests wait with the QTRY_ macros and look the card up again
 * after a Discard or a change of row. Answers for message boxes and file dialogs must be set
 * before the click that raises them.
 */
#include "model/SceneTools.h"
#include "scenes/OpenSceneCard.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/SceneFileDialogs.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

Q_DECLARE_METATYPE(ScenePanel::Mode)

namespace {

// The window must be exposed before a test sends mouse clicks or asks what is visible. The width
// of 1100 also matters to the layout test, which expects a stacked card at this size.
void show(QWidget &w)
{
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// The card editor on screen, or null.
OpenSceneCard *openCard(QWidget *panel)
{
    // The search goes through the whole widget tree and may meet a card that is hidden.
    // isVisibleTo looks at the widgets up to the panel, so it does not depend on the state of the
    // window itself.
    for (OpenSceneCard *c : panel->findChildren<OpenSceneCard *>()) {
        if (c->isVisibleTo(panel))
            return c;
    }
    return nullptr;
}

// Matches the whole caption, so "Remove image" does not find "Remove image 3". The result is null
// when no button has the caption.
QPushButton *cardButton(OpenSceneCard *card, const QString &caption)
{
    for (QPushButton *b : card->findChildren<QPushButton *>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

QString key(const WorkflowInfo &info, int slot = 0)
{
    return SceneTools::slotsFor(info).at(slot).key;
}

// The 4:3 shape is what the expected preview size is worked out from.
QString picture(const QString &name)
{
    const QString path = TestEnvironment::root() + QLatin1Char('/') + name;
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return path;
}

// What a box showed: its title and its message (the label that shows the text as given).
struct Asked
{
    QString title;
    QString text;
    // Stays false unless the expected message was found, so a box with another text fails on both
    // the text and this flag.
    bool plain = false;
};

// Answers the next box with `caption` and records what it said.
void answer(const QString &caption, Asked *asked, const QString &expectedText)
{
    // Has to be called before the click that opens the box, because that click does not return
    // until the box is closed. The lambda copies the pointer, so the Asked object must still be
    // alive at that time.
    ModalAnswerer::whenShown([=](QWidget *modal) {
        if (auto *title = modal->findChild<QLabel *>(QStringLiteral("cardTitle")))
            asked->title = title->text();
        // A box holds several labels, so the message is found by its exact text. Without a match
        // `text` stays empty and the caller's comparison fails.
        for (QLabel *l : modal->findChildren<QLabel *>()) {
            if (l->text() == expectedText) {
                asked->text = l->text();
                asked->plain = l->textFormat() == Qt::PlainText;
            }
        }
        // Escape is the way out when the caption is missing: the box closes and the test can fail
        // on its checks instead of waiting in the box.
        if (!ModalAnswerer::click(modal, caption))
            ModalAnswerer::pressEscape(modal);
    });
}

} // namespace

class TestOpenSceneCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row. The answer is global and the lambdas in pictures()
    // hold a reference to a local list, so it must not stay set once that test has returned.
    void cleanup() { SceneFileDialogs::setAnswer({}); }

    void opensOnClickWithTheScene()
    {
        // Gives two prompt fields and one picture slot. The scenes get a text for the first field,
        // which is why the second box is expected to be empty.
        const WorkflowInfo info = SceneFixture::info(2, 0, 1);
        SceneFixture f;
        QList<Scene> scenes = SceneFixture::scenes(2, key(info), QStringLiteral("text "));
        scenes[1].name = QStringLiteral("<b>Shot</b> 2");
        scenes[1].image = picture(QStringLiteral("shot.png"));
        f.setScenes(scenes);
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Page);
        show(panel);
        QTest::mouseClick(panel.cardList()->card(1)->textView(), Qt::LeftButton);
        QTRY_VERIFY(openCard(&panel));
        OpenSceneCard *card = openCard(&panel);
        QCOMPARE(card->row(), 1);
        QCOMPARE(panel.cardList()->editingIndex(), 1);
        // A name with markup must come through letter for letter, as it does in the boxes asking
        // about a save or a delete.
        QCOMPARE(card->nameEdit()->text(), QStringLiteral("<b>Shot</b> 2"));
        QVERIFY(card->nameEdit()->isReadOnly());
        QCOMPARE(card->nameEdit()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(card->promptEdit(0)->toPlainText(), QStringLiteral("text 2"));
        QCOMPARE(card->promptEdit(1)->toPlainText(), QString());
        QVERIFY(card->promptEdit(0)->tabChangesFocus());
        QCOMPARE(cardButton(card, QStringLiteral("Save"))->objectName(), QStringLiteral("primary"));
        for (const char *caption : {"Delete scene", "Discard changes", "Close", "Add/Replace image...", "Remove image"})
            QVERIFY2(cardButton(card, QString::fromLatin1(caption)), caption);
        // With one picture slot the box is 190 pixels square; the card with three slots in
        // pictures() uses 150.
        QCOMPARE(card->preview(0)->size(), QSize(190, 190));
        // The picture is decoded off the GUI thread and arrives a moment later.
        QTRY_VERIFY(!card->preview(0)->pixmap().isNull());
        // 400 x 300 fitted into 190 x 190: the width fills the box and the height is 190 * 300 /
        // 400 = 142.5, cut to 142.
        QCOMPARE(card->preview(0)->pixmap().size(), QSize(190, 142));
        QCOMPARE(card->preview(0)->styleSheet(), QString());
    }

    void narrowColumnsStackTheCard()
    {
        const WorkflowInfo info = SceneFixture::info(1, 1, 2);
        SceneFixture f;
        QList<Scene> scenes = SceneFixture::scenes(2);
        scenes[0].name = QStringLiteral("Scene 001 - harbour at dawn");
        f.setScenes(scenes);
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Page);
        show(panel); // the card column is less than half of 1100 px
        panel.cardList()->startEdit(0);
        QTRY_VERIFY(openCard(&panel));
        OpenSceneCard *card = openCard(&panel);
        // The layout follows the resize through the event loop, so this waits; the checks after it
        // rely on the layout having settled.
        QTRY_VERIFY(!card->picturesBesideTexts());
        QVERIFY(!card->buttonsBesideName());
        QVERIFY(!panel.cardList()->area()->horizontalScrollBar()->isVisible());
        QVERIFY(card->width() <= panel.cardList()->area()->viewport()->width());
        // The whole name fits its box.
        QVERIFY(card->nameEdit()->width() >= card->nameEdit()->fontMetrics().horizontalAdvance(scenes[0].name));

        // The card pointer from before is used again after both resizes: the open card changes its
        // layout in place and is not rebuilt. Going back to the first width shows that the switch
        // works in both directions.
        panel.resize(2600, 900);
        QTRY_VERIFY(card->picturesBesideTexts());
        QVERIFY(card->buttonsBesideName());
        QVERIFY(!panel.cardList()->area()->horizontalScrollBar()->isVisible());
        panel.resize(1100, 760);
        QTRY_VERIFY(!card->picturesBesideTexts());
    }

    void threeWordsThenDiscard()
    {
        const WorkflowInfo info = SceneFixture::info();
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3, key(info), QStringLiteral("old")));
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Page);
        show(panel);
        QPushButton *undo = SceneFixture::button(&panel, QStringLiteral("↶"));
        QVERIFY(!undo->isEnabled());
        panel.cardList()->startEdit(1);
        QTRY_VERIFY(openCard(&panel));
        QPlainTextEdit *box = openCard(&panel)->promptEdit(0);
        // Keys go in at the cursor, so it has to be at the end for the result to be "old2 one two
        // three".
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QStringLiteral(" one two three"));
        // The working scenes follow each key at once, so no wait is needed. The 14 keys make a
        // single undo step, and the disk gets the text later, when the save timer fires.
        QCOMPARE(panel.workingScenes().at(1).prompts.value(key(info)), QStringLiteral("old2 one two three"));
        QCOMPARE(panel.undoDepth(), 1);
        QVERIFY(undo->isEnabled());
        QTRY_COMPARE(f.onDisk().at(1).prompts.value(key(info)), QStringLiteral("old2 one two three"));

        QTest::mouseClick(cardButton(openCard(&panel), QStringLiteral("Discard changes")), Qt::LeftButton);
        QCOMPARE(panel.workingScenes().at(1).prompts.value(key(info)), QStringLiteral("old2"));
        // Discard writes before it returns, unlike typing, so the disk can be compared without
        // waiting.
        QCOMPARE(f.onDisk().at(1).prompts.value(key(info)), QStringLiteral("old2"));
        QCOMPARE(panel.undoDepth(), 0);
        QVERIFY(!undo->isEnabled());
        // The card opens again after the click, showing the text from before.
        QTRY_VERIFY(openCard(&panel) && openCard(&panel)->promptEdit(0)->toPlainText() == QStringLiteral("old2"));
        QCOMPARE(panel.cardList()->editingIndex(), 1);
    }

    void discardWithoutEditWritesNothing()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        show(panel);
        panel.cardList()->startEdit(0);
        QTRY_VERIFY(openCard(&panel));
        // Counting starts with the card already open, so nothing from the setup can hide a write
        // made by Discard.
        QSignalSpy changed(f.store.get(), &ProfileStore::changed);
        const int generation = panel.cardList()->generation();
        QTest::mouseClick(cardButton(openCard(&panel), QStringLiteral("Discard changes")), Qt::LeftButton);
        // The generation goes up when the list is rebuilt. Waiting for it shows that the click was
        // handled, without which a count of 0 writes would prove nothing.
        QTRY_COMPARE(panel.cardList()->generation(), generation + 1);
        QCOMPARE(panel.cardList()->editingIndex(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void save_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("written");
        QTest::newRow("yes") << QStringLiteral("Yes") << true;
        QTest::newRow("no") << QStringLiteral("No") << false;
        // An empty reply stands for closing the box without pressing a button, which has to count
        // as No.
        QTest::newRow("closed") << QString() << false;
    }
    void save()
    {
        QFETCH(QString, reply);
        QFETCH(bool, written);
        const WorkflowInfo info = SceneFixture::info();
        SceneFixture f;
        QList<Scene> scenes = SceneFixture::scenes(2, key(info), QStringLiteral("old"));
        scenes[0].name = QStringLiteral("<i>Night</i> & day");
        f.setScenes(scenes);
        // In the scene manager, where nothing else writes until its own Save.
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Manager);
        show(panel);
        panel.cardList()->startEdit(0);
        QTRY_VERIFY(openCard(&panel));
        openCard(&panel)->promptEdit(0)->setPlainText(QStringLiteral("new"));
        panel.addScene(); // another unsaved edit, which Save carries along
        // Adding a scene opens its card at row 2, so the test has to go back to row 0 before it
        // presses Save there.
        QTRY_COMPARE(panel.cardList()->editingIndex(), 2);
        panel.cardList()->startEdit(0);
        // The row is checked as well, because the card of row 2 may still be the one on screen for
        // a moment.
        QTRY_VERIFY(openCard(&panel) && openCard(&panel)->row() == 0);
        QVERIFY(panel.dirty());

        Asked asked;
        const QString text = QStringLiteral("Save the changes to \"<i>Night</i> & day\"?");
        // closeWhenShown records nothing, so the checks on `asked` further down are skipped for
        // this row of data.
        if (reply.isEmpty())
            ModalAnswerer::closeWhenShown();
        else
            answer(reply, &asked, text);
        QTest::mouseClick(cardButton(openCard(&panel), QStringLiteral("Save")), Qt::LeftButton);
        if (!reply.isEmpty()) {
            QCOMPARE(asked.title, QStringLiteral("Save"));
            QCOMPARE(asked.text, text);
            QVERIFY(asked.plain);
        }
        QCOMPARE(panel.dirty(), !written);
        // Yes writes the whole working copy: the two stored scenes plus the added one make 3.
        // Otherwise the file keeps its 2 scenes and the text "old1".
        QCOMPARE(f.onDisk().size(), written ? 3 : 2);
        QCOMPARE(f.onDisk().at(0).prompts.value(key(info)), written ? QStringLiteral("new") : QStringLiteral("old1"));
        QCOMPARE(panel.cardList()->editingIndex(), 0); // the card stays open
        if (!written)
            return;
        // Typing after the save is a new burst; Discard takes back only that.
        openCard(&panel)->promptEdit(0)->setPlainText(QStringLiteral("newer"));
        QTest::mouseClick(cardButton(openCard(&panel), QStringLiteral("Discard changes")), Qt::LeftButton);
        QCOMPARE(panel.workingScenes().at(0).prompts.value(key(info)), QStringLiteral("new"));
    }

    void deleteScene_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << QStringLiteral("Yes") << 15;
        QTest::newRow("no") << QStringLiteral("No") << 16;
    }
    void deleteScene()
    {
        QFETCH(QString, reply);
        QFETCH(int, left);
        SceneFixture f;
        // A page shows 15 cards, so the scene at row 15 is alone on the second page. That is what
        // makes its removal a special case.
        QList<Scene> scenes = SceneFixture::scenes(16);
        scenes[15].name = QStringLiteral("Last <b>one</b>");
        f.setScenes(scenes);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        show(panel);
        panel.cardList()->startEdit(15);
        // startEdit moves to the page of the row at once; the card itself is built later, hence
        // the wait that follows.
        QCOMPARE(panel.cardList()->pageStart(), 15);
        QTRY_VERIFY(openCard(&panel));
        Asked asked;
        const QString text = QStringLiteral("Delete \"Last <b>one</b>\"?");
        answer(reply, &asked, text);
        QTest::mouseClick(cardButton(openCard(&panel), QStringLiteral("Delete scene")), Qt::LeftButton);
        QCOMPARE(asked.title, QStringLiteral("Delete scene"));
        QCOMPARE(asked.text, text);
        QVERIFY(asked.plain);
        QCOMPARE(panel.workingScenes().size(), left);
        QCOMPARE(f.onDisk().size(), left);
        if (left == 16) {
            QCOMPARE(panel.cardList()->editingIndex(), 15);
            return;
        }
        // The only scene of the last page went: the page before shows, no card is open.
        QTRY_COMPARE(panel.cardList()->pageStart(), 0);
        QCOMPARE(panel.cardList()->editingIndex(), -1);
        QCOMPARE(panel.cardList()->builtCards(), 15);
        // The scene must come back at its old place, row 15, and with its name unchanged.
        panel.undo();
        QCOMPARE(panel.workingScenes().size(), 16);
        QCOMPARE(panel.workingScenes().at(15).name, QStringLiteral("Last <b>one</b>"));
    }

    // Covers both fields of one card: typing in the second and then in the first belongs to the
    // same burst, so the undo depth stays 1 in spite of the erased letter.
    void closeAfterTyping()
    {
        const WorkflowInfo info = SceneFixture::info(1, 1);
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2)); // no texts at all
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Page);
        show(panel);
        panel.cardList()->startEdit(0);
        QTRY_VERIFY(openCard(&panel));
        // Typing into a field the scene has no text for makes its key; erasing keeps it, empty.
        QTest::keyClicks(openCard(&panel)->promptEdit(1), QStringLiteral("x"));
        QTest::keyClick(openCard(&panel)->promptEdit(1), Qt::Key_Backspace);
        QTest::keyClicks(openCard(&panel)->promptEdit(0), QStringLiteral("a <red> fox"));
        QVERIFY(panel.workingScenes().at(0).prompts.contains(key(info, 1)));
        QCOMPARE(panel.workingScenes().at(0).prompts.value(key(info, 1)), QString());
        QCOMPARE(panel.undoDepth(), 1);
        QTest::mouseClick(cardButton(openCard(&panel), QStringLiteral("Close")), Qt::LeftButton);
        QCOMPARE(panel.cardList()->editingIndex(), -1);
        const QString shown = panel.cardList()->card(0)->textView()->plainText();
        // The angle brackets must be there as typed: read as markup, "<red>" would vanish from the
        // shown text.
        QVERIFY2(shown.contains(QStringLiteral("a <red> fox")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("(none)")), qPrintable(shown));
        // Written by the save timer, not by Close.
        QCOMPARE(f.stored().at(0).prompts.value(key(info)), QString());
        QTRY_COMPARE(f.stored().at(0).prompts.value(key(info)), QStringLiteral("a <red> fox"));
    }

    void pictures()
    {
        const WorkflowInfo info = SceneFixture::info(1, 0, 3);
        SceneFixture f;
        QList<Scene> scenes = SceneFixture::scenes(2);
        // The file is never created. A path that cannot be loaded gives "image not found", while a
        // slot without a path gives "no image".
        scenes[0].image = TestEnvironment::root() + QStringLiteral("/deleted.png");
        f.setScenes(scenes);
        ScenePanel panel(f.store.get(), f.id, info, ScenePanel::Page);
        show(panel);
        panel.cardList()->startEdit(0);
        QTRY_VERIFY(openCard(&panel));
        // This pointer is used to the end of the test: changing a picture updates the open card
        // and does not rebuild it.
        OpenSceneCard *card = openCard(&panel);
        QCOMPARE(card->preview(0)->size(), QSize(150, 150));
        // Loading happens off the GUI thread, so the failure shows after a wait. Slot 2 has no
        // path to load and its text is there already.
        QTRY_COMPARE(card->preview(0)->text(), QStringLiteral("image not found"));
        QCOMPARE(card->preview(2)->text(), QStringLiteral("no image"));
        QCOMPARE(card->addImageButton(2)->text(), QStringLiteral("Add/Replace image 3..."));
        QCOMPARE(card->removeImageButton(2)->text(), QStringLiteral("Remove image 3"));

        // Cancelled: nothing changes and no undo step is made.
        QList<SceneFileDialogs::Request> requests;
        SceneFileDialogs::setAnswer([&requests](const SceneFileDialogs::Request &r) {
            requests << r;
            // An empty list is how the dialog reports that the user cancelled.
            return QStringList();
        });
        QTest::mouseClick(card->addImageButton(2), Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).title, QStringLiteral("Choose the image"));
        QCOMPARE(requests.at(0).filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
        QVERIFY(!requests.at(0).many);
        QCOMPARE(panel.undoDepth(), 0);
        QVERIFY(panel.workingScenes().at(0).more.isEmpty());

        // The third slot of a scene without further pictures: an empty entry, then the path.
        const QString chosen = picture(QStringLiteral("third.png"));
        SceneFileDialogs::setAnswer([chosen](const SceneFileDialogs::Request &) { return QStringList{chosen}; });
        QTest::mouseClick(card->addImageButton(2), Qt::LeftButton);
        QCOMPARE(panel.workingScenes().at(0).more, (QStringList{QString(), chosen}));
        QCOMPARE(f.onDisk().at(0).more, (QStringList{QString(), chosen})); // written at once
        QCOMPARE(panel.undoDepth(), 1);
        QTRY_VERIFY(!card->preview(2)->pixmap().isNull());
        QVERIFY(card->preview(2)->text().isEmpty());

        // The folder of the slot's picture is where the dialog starts the next time.
        SceneFileDialogs::setAnswer([&requests](const SceneFileDialogs::Request &r) {
            requests << r;
            return QStringList();
        });
        QTest::mouseClick(card->addImageButton(2), Qt::LeftButton);
        // The picture chosen above lies directly in the test root, so that folder must be handed
        // to the dialog now that the slot has a path.
        QCOMPARE(requests.last().folder, TestEnvironment::root());

        QTest::mouseClick(card->removeImageButton(2), Qt::LeftButton);
        QCOMPARE(panel.workingScenes().at(0).more, (QStringList{QString(), QString()}));
        QCOMPARE(f.onDisk().at(0).more, (QStringList{QString(), QString()}));
        QCOMPARE(card->preview(2)->text(), QStringLiteral("no image"));
        QVERIFY(card->preview(2)->pixmap().isNull());
        QCOMPARE(panel.undoDepth(), 1); // the same burst
        QCOMPARE(panel.cardList()->editingIndex(), 0);
    }
};

QV_TEST_MAIN(TestOpenSceneCard)
#include "tst_OpenSceneCard.moc"
