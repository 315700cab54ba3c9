/*
 * Checks OpenCardEdits without any window, following an edit from the row into the working copy,
 * the undo history and the disk. The first edit after beginBurst pushes the scenes from before it
 * as one undo step; later edits join that step until a save or a discard ends the burst. The page
 * flag of the working copy decides when the disk follows: in page mode persist() and discard()
 * write, while in manager mode the disk keeps its old text until save(). Tests that edit build
 * their own Card, so history and scenes start fresh each time.
 */
#include "model/SceneTools.h"
#include "scenes/OpenCardEdits.h"
#include "scenes/SceneHistory.h"
#include "scenes/SceneWorkingCopy.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>

namespace {

// The fixture scenes and the edits both take their key from here, so an edit lands on the text
// that setScenes stored and not on a second entry beside it.
QString key()
{
    return SceneTools::slotsFor(SceneFixture::info()).at(0).key;
}

// A working copy of three scenes with texts "old1" .. "old3", and a history with the card of
// scene 2 (row 1) just opened.
struct Card
{
    // The order matters: the scenes must be in the store before the working copy is made from it,
    // and the burst must begin on the loaded scenes, since they are what the first undo step will
    // hold.
    explicit Card(bool page)
    {
        f.setScenes(SceneFixture::scenes(3, key(), QStringLiteral("old")));
        work = std::make_unique<SceneWorkingCopy>(f.store.get(), f.id, page);
        history.beginBurst(work->scenes);
    }
    // Returns a handle onto this card's working copy and history, so it must not outlive the Card.
    // Row 1 is the scene whose text is "old2".
    OpenCardEdits edits() { return OpenCardEdits(work.get(), &history, 1); }
    QString text() const { return work->scenes.at(1).prompts.value(key()); }

    // Members are destroyed in reverse order, so the fixture goes last: the working copy was given
    // a raw pointer to its store.
    SceneFixture f;
    std::unique_ptr<SceneWorkingCopy> work;
    SceneHistory history;
};

// Writes a plain red image; QImage::save picks the file format from the suffix of the name.
QString picture(const QString &name, const QSize &size)
{
    const QString path = TestEnvironment::root() + QLatin1Char('/') + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path);
    return path;
}

} // namespace

class TestOpenCardEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingMakesTheKeyAndOneStepPerBurst()
    {
        Card c(false);
        c.work->scenes[1].prompts.clear();
        // Card began its burst while the scene still had its text. Beginning again after the clear
        // makes the scenes without the key the ones that the step must hold.
        c.history.beginBurst(c.work->scenes);
        OpenCardEdits e = c.edits();
        // The result tells whether this call made a new undo step: true for the first edit of the
        // burst, false for those that join it.
        QVERIFY(e.setPrompt(key(), QStringLiteral("a"), {}));
        QVERIFY(!e.setPrompt(key(), QStringLiteral("ab "), {}));
        QCOMPARE(c.text(), QStringLiteral("ab ")); // untrimmed
        QVERIFY(!e.setPrompt(key(), QString(), {}));
        QVERIFY(c.work->scenes.at(1).prompts.contains(key()));
        QCOMPARE(c.text(), QString());
        QCOMPARE(c.history.undoDepth(), 1);
        // The step is the scenes from before the card was opened.
        QVERIFY(!c.history.undoList().first().scenes.at(1).prompts.contains(key()));
        QVERIFY(c.work->savePending());
    }

    void discardTakesBackTheBurstAndItsStep_data()
    {
        QTest::addColumn<bool>("page");
        QTest::newRow("page") << true;
        QTest::newRow("manager") << false;
    }
    void discardTakesBackTheBurstAndItsStep()
    {
        QFETCH(bool, page);
        Card c(page);
        // This step makes the depth 1, the burst below makes it 2, and discard must bring it back
        // to 1 without touching the earlier step.
        c.history.push(c.work->scenes, {}); // an earlier step stays
        OpenCardEdits e = c.edits();
        e.setPrompt(key(), QStringLiteral("one"), {});
        e.setPrompt(key(), QStringLiteral("one two three"), {});
        c.work->persist(); // as the save timer would
        QCOMPARE(c.f.onDisk().at(1).prompts.value(key()), page ? QStringLiteral("one two three") : QStringLiteral("old2"));
        QCOMPARE(c.history.undoDepth(), 2);
        QVERIFY(e.discard());
        QCOMPARE(c.text(), QStringLiteral("old2"));
        QCOMPARE(c.history.undoDepth(), 1);
        QVERIFY(!c.history.burstOpen());
        // Page mode writes the restored text over what the timer had written.
        QCOMPARE(c.f.onDisk().at(1).prompts.value(key()), QStringLiteral("old2"));
        // In manager mode the copy still counts as dirty after the discard, although its text
        // equals the one on disk again.
        QCOMPARE(c.work->dirty(), !page);
    }

    void saveStartsANewBurst()
    {
        Card c(false);
        OpenCardEdits e = c.edits();
        e.setPrompt(key(), QStringLiteral("saved"), {});
        e.save();
        QVERIFY(!c.work->dirty());
        QCOMPARE(c.f.onDisk().at(1).prompts.value(key()), QStringLiteral("saved"));
        // save() ended the first burst, so this edit makes step 2 with "saved" as its starting
        // text, and that is as far back as discard goes.
        e.setPrompt(key(), QStringLiteral("saved, then more"), {});
        QCOMPARE(c.history.undoDepth(), 2);
        QVERIFY(e.discard());
        QCOMPARE(c.text(), QStringLiteral("saved"));
        QCOMPARE(c.history.undoDepth(), 1);
    }

    void discardWithoutEditDoesNothing()
    {
        Card c(true);
        // Created after the Card, so that the writes of the setup are not counted.
        QSignalSpy changed(c.f.store.get(), &ProfileStore::changed);
        OpenCardEdits e = c.edits();
        QVERIFY(!e.discard());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(c.history.undoDepth(), 0);
    }

    void pictures()
    {
        Card c(true);
        OpenCardEdits e = c.edits();
        // Removing from an empty slot still is an edit: one step, one write.
        QSignalSpy changed(c.f.store.get(), &ProfileStore::changed);
        QVERIFY(e.removeImage(0, {}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.work->scenes.at(1).more, QStringList());
        // The third slot of a scene without further pictures: an empty entry, then the path.
        QVERIFY(!e.setImage(2, QStringLiteral("/p/third.png"), {}));
        // Slot 0 is kept apart from this list and slot n sits at index n - 1. Slot 2 therefore
        // needs index 1, and index 0 is filled with an empty entry.
        QCOMPARE(c.work->scenes.at(1).more, (QStringList{QString(), QStringLiteral("/p/third.png")}));
        QCOMPARE(c.f.onDisk().at(1).more, (QStringList{QString(), QStringLiteral("/p/third.png")}));
        QVERIFY(!e.removeImage(2, {}));
        // Removing blanks the entry and keeps the length, so the other slots keep their positions.
        QCOMPARE(c.work->scenes.at(1).more, (QStringList{QString(), QString()}));
        QCOMPARE(c.history.undoDepth(), 1);
    }

    void removeRecordsAStep()
    {
        Card c(true);
        OpenCardEdits e = c.edits();
        // The texts passed in are stored with the step, next to the three scenes from before the
        // removal.
        e.remove({QStringLiteral("box text")});
        QCOMPARE(c.work->scenes.size(), 2);
        QCOMPARE(c.f.onDisk().size(), 2);
        QCOMPARE(c.history.undoDepth(), 1);
        QCOMPARE(c.history.undoList().first().scenes.size(), 3);
        QCOMPARE(c.history.undoList().first().texts, QStringList{QStringLiteral("box text")});
    }

    void editsOfARowThatIsGoneDoNothing()
    {
        Card c(true);
        OpenCardEdits e(c.work.get(), &c.history, 5);
        QVERIFY(!e.valid());
        // False here means that nothing was edited, not that the edit joined an open burst; the
        // undo depth of 0 below tells the two apart.
        QVERIFY(!e.setPrompt(key(), QStringLiteral("x"), {}));
        QVERIFY(!e.setImage(0, QStringLiteral("x.png"), {}));
        e.remove({});
        QCOMPARE(c.work->scenes.size(), 3);
        QCOMPARE(c.history.undoDepth(), 0);
    }

    void texts()
    {
        // Names are put in as they are; the box shows its text as plain text.
        const QString name = QStringLiteral("<b>Shot</b> & \"1\"");
        QCOMPARE(OpenCardEdits::saveQuestion(name), QStringLiteral("Save the changes to \"<b>Shot</b> & \"1\"\"?"));
        QCOMPARE(OpenCardEdits::deleteQuestion(name), QStringLiteral("Delete \"<b>Shot</b> & \"1\"\"?"));
        QCOMPARE(OpenCardEdits::addImageCaption(0, 1), QStringLiteral("Add/Replace image..."));
        // The slot index counts from 0 and the caption from 1. The number appears when the scene
        // has more than one picture slot.
        QCOMPARE(OpenCardEdits::addImageCaption(2, 3), QStringLiteral("Add/Replace image 3..."));
        QCOMPARE(OpenCardEdits::removeImageCaption(0, 1), QStringLiteral("Remove image"));
        QCOMPARE(OpenCardEdits::removeImageCaption(1, 2), QStringLiteral("Remove image 2"));
        QCOMPARE(OpenCardEdits::missingText(QString()), QStringLiteral("no image"));
        QCOMPARE(OpenCardEdits::missingText(QStringLiteral("/gone.png")), QStringLiteral("image not found"));
        QCOMPARE(OpenCardEdits::startFolder(QStringLiteral("/a/b/c.png")), QStringLiteral("/a/b"));
        QCOMPARE(OpenCardEdits::startFolder(QString()), QDir::currentPath());
    }

    void previews_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("shown");
        // The picture is fitted into the box with its proportions kept and fractions cut: 190 *
        // 1000 / 3000 = 63.3 gives 63, and in the next row 150 * 100 / 400 = 37.5 gives 37.
        QTest::newRow("wide photo") << QSize(3000, 1000) << QSize(190, 190) << QSize(190, 63);
        QTest::newRow("tall") << QSize(100, 400) << QSize(150, 150) << QSize(37, 150);
        QTest::newRow("small is scaled up") << QSize(20, 20) << QSize(190, 190) << QSize(190, 190);
    }
    void previews()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QSize, shown);
        // The local QSize hides the helper of the same name, hence the leading colons.
        const QImage image = OpenCardEdits::loadPreview(::picture(QStringLiteral("preview.png"), picture), box);
        QCOMPARE(image.size(), shown);
        QCOMPARE(image.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    }

    void unreadablePreviews()
    {
        QVERIFY(OpenCardEdits::loadPreview(QString(), QSize(190, 190)).isNull());
        QVERIFY(OpenCardEdits::loadPreview(TestEnvironment::root() + QStringLiteral("/none.png"), QSize(190, 190))
                    .isNull());
    }
};

QV_TEST_GUILESS_MAIN(TestOpenCardEdits)
#include "tst_OpenCardEdits.moc"
