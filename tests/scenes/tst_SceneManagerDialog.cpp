/*
 * Runs the scene manager dialog modally and answers the message boxes it opens, then checks the
 * saved signal, the store and the file on disk. exec() blocks, so the work of most cases is a
 * callback that Manager::run() arms beforehand and that fires inside the dialog's event loop. A
 * click that opens a box returns only after the box is answered, so each answer has to be armed
 * before the click that needs it. The fixture starts with three scenes and the tests add one,
 * which makes four on disk the sign of a successful save.
 */
#include "scenes/SceneManagerDialog.h"
#include "scenes/ScenePanel.h"
#include "support/FileSizeLimit.h"
#include "support/ModalAnswerer.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The dialog makes its panel a little after it is shown, so this polls with the event loop
// running: at most 400 rounds of 5 ms, about two seconds. False means the panel never came.
bool waitForPanel(SceneManagerDialog *dialog)
{
    for (int i = 0; i < 400 && !dialog->panel(); ++i)
        QTest::qWait(5);
    return dialog->panel() != nullptr;
}

// Every text label of a box, joined: what the user reads.
QString textOf(QWidget *box)
{
    QStringList texts;
    for (QLabel *label : box->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

// The dialog with three stored scenes, run modally; `inside` runs once the panel is there.
struct Manager
{
    // Declared first so that it is destroyed last: the dialog works on this fixture's store
    // through a raw pointer, and the spy watches the dialog.
    SceneFixture f;
    std::unique_ptr<SceneManagerDialog> dialog;
    std::unique_ptr<QSignalSpy> saved;

    Manager()
    {
        f.setScenes(SceneFixture::scenes(3));
        dialog = std::make_unique<SceneManagerDialog>(f.store.get(), f.id, SceneFixture::info(), nullptr);
        // The spy is attached before the dialog runs, so it counts every saved signal of the case.
        saved = std::make_unique<QSignalSpy>(dialog.get(), &SceneManagerDialog::saved);
    }

    // Runs the dialog; `inside` gets it once its panel exists. Returns what exec() returned.
    int run(const std::function<void(SceneManagerDialog *)> &inside)
    {
        SceneManagerDialog *d = dialog.get();
        // Armed before exec(), because nothing after that call runs until the dialog ends. The
        // callback keeps its own copy of inside and the plain dialog pointer.
        ModalAnswerer::whenShown([d, inside](QWidget *) {
            // Without a panel the case cannot run; ending the dialog here lets exec() return
            // instead of blocking.
            if (!waitForPanel(d)) {
                d->done(0);
                return;
            }
            inside(d);
            // Whatever the case left open ends here.
            if (d->isVisible())
                d->done(0);
        });
        return dialog->exec();
    }

    // Blocks for as long as a box opened by the button stays open, so arm a ModalAnswerer first
    // when a question is expected.
    void click(SceneManagerDialog *d, const char *caption)
    {
        QTest::mouseClick(SceneFixture::button(d, s(caption)), Qt::LeftButton);
    }
};

} // namespace

// The scene manager writes the store only on a confirmed save, says so when a save did not
// happen, and asks before unsaved edits are dropped.
class TestSceneManagerDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stored column is 3 when the added scene was dropped or is still unsaved, and 4 when it
    // was written. An empty answer stands for dismissing the box with Escape, which must act like
    // Cancel.
    void closingQuestion_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("savedCount");
        QTest::addColumn<int>("stored");
        QTest::newRow("Close, Save") << "Close"
                                     << "Save" << true << 1 << 4;
        QTest::newRow("Close, Discard") << "Close"
                                        << "Discard" << true << 0 << 3;
        QTest::newRow("Close, Cancel") << "Close"
                                       << "Cancel" << false << 0 << 3;
        QTest::newRow("Close, box closed") << "Close"
                                           << "" << false << 0 << 3;
        QTest::newRow("Escape, Save") << "Escape"
                                      << "Save" << true << 1 << 4;
        QTest::newRow("Escape, Cancel") << "Escape"
                                        << "Cancel" << false << 0 << 3;
        QTest::newRow("cross, Discard") << "cross"
                                        << "Discard" << true << 0 << 3;
        QTest::newRow("cross, Save") << "cross"
                                     << "Save" << true << 1 << 4;
    }
    void closingQuestion()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(int, savedCount);
        QFETCH(int, stored);
        Manager m;
        QString question;
        bool closedByAnswer = false;
        bool stillDirty = false;
        const int result = m.run([&](SceneManagerDialog *d) {
            // The added scene makes the panel dirty, which is what brings up the question on
            // closing.
            d->panel()->addScene();
            ModalAnswerer::whenShown([&](QWidget *box) {
                question = textOf(box);
                if (answer.isEmpty())
                    ModalAnswerer::pressEscape(box);
                else
                    ModalAnswerer::click(box, answer);
            });
            if (trigger == QLatin1String("Close"))
                m.click(d, "Close");
            else if (trigger == QLatin1String("Escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                ModalAnswerer::clickClose(d);
            // Read inside the callback, because run() ends a dialog that is still open; afterwards
            // it would look closed in every row.
            closedByAnswer = !d->isVisible();
            stillDirty = d->panel()->dirty();
        });
        // 0 is expected even after Save: closing is not reported as acceptance, and the saved
        // signal tells whether something was written.
        QCOMPARE(result, 0);
        QVERIFY(question.contains(s("There are changes that are not saved. Save them before closing?")));
        QCOMPARE(closedByAnswer, closed);
        QCOMPARE(int(m.saved->size()), savedCount);
        // The store and the file are both checked, so a change that reached only one of them is
        // noticed.
        QCOMPARE(int(m.f.stored().size()), stored);
        QCOMPARE(int(m.f.onDisk().size()), stored);
        // After Cancel the edit must still be there and still count as unsaved.
        if (!closed)
            QVERIFY(stillDirty);
    }

    void cleanCloseAsksNothing()
    {
        Manager m;
        bool asked = false;
        m.run([&](SceneManagerDialog *d) {
            // Any box over the dialog is noted and closed, so a wrong question cannot hang the test.
            QTimer watch;
            watch.setInterval(5);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                // The dialog itself is modal too, so only another modal widget counts as a
                // question.
                QWidget *top = QApplication::activeModalWidget();
                if (top && top != d) {
                    asked = true;
                    ModalAnswerer::pressEscape(top);
                }
            });
            watch.start();
            // Nothing to discard yet: no question.
            m.click(d, "Discard changes");
            m.click(d, "Close");
            watch.stop();
            QVERIFY(!d->isVisible());
        });
        QVERIFY(!asked);
        QCOMPARE(m.saved->size(), 0);
    }

    void closedBeforeThePanelIsMade()
    {
        Manager m;
        // Shown without exec() and rejected at once, so the delay before the panel is made has not
        // yet passed.
        m.dialog->show();
        m.dialog->reject();
        QVERIFY(!m.dialog->isVisible());
        // Three times the delay is ample for a pending timer to fire; a closed dialog must still
        // have no panel.
        QTest::qWait(SceneManagerDialog::kPanelDelayMs * 3);
        QVERIFY(!m.dialog->panel());
    }

    void saveAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("savedCount");
        QTest::newRow("yes") << "Yes" << 1;
        QTest::newRow("no") << "No" << 0;
    }
    void saveAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, savedCount);
        Manager m;
        m.run([&](SceneManagerDialog *d) {
            d->panel()->addScene();
            // Must come before the click, which does not return until the question is answered.
            ModalAnswerer::clickWhenShown(answer);
            m.click(d, "Save");
            // A save leaves the dialog open and clean; a No leaves it dirty.
            QVERIFY(d->isVisible());
            // With savedCount 1 the panel must be clean, with 0 it must still be dirty.
            QCOMPARE(d->panel()->dirty(), savedCount == 0);
            // Only the dirty panel asks on closing. After a save no box is expected, so no answer
            // is armed for one.
            if (savedCount == 0)
                ModalAnswerer::clickWhenShown(s("Discard"));
            m.click(d, "Close");
        });
        QCOMPARE(int(m.saved->size()), savedCount);
        QCOMPARE(int(m.f.onDisk().size()), savedCount ? 4 : 3);
    }

    void twoSavesBothWrite()
    {
        Manager m;
        m.run([&](SceneManagerDialog *d) {
            d->panel()->addScene();
            ModalAnswerer::clickWhenShown(s("Yes"));
            m.click(d, "Save");
            // Nothing has changed since the first save, yet Save still asks, writes and emits. The
            // list stays at four scenes, so the second write replaces the first and does not add
            // to it.
            ModalAnswerer::clickWhenShown(s("Yes"));
            m.click(d, "Save");
        });
        QCOMPARE(m.saved->size(), 2);
        QCOMPARE(m.f.onDisk().size(), 4);
    }

    // A save that did not reach the store is said, emits nothing, and keeps the edits unsaved:
    // closing still asks. Once the store can write again, a save goes through.
    void failedWrite_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("says");
        QTest::newRow("profiles file blocked") << "blocked"
                                               << "The scenes could not be saved.";
        QTest::newRow("disk write fails") << "write"
                                          << "The scenes could not be saved.";
        QTest::newRow("profile gone") << "gone"
                                      << "The profile no longer exists.";
        QTest::newRow("stale panel") << "stale"
                                     << "The scenes were not saved";
    }
    void failedWrite()
    {
        QFETCH(QString, failure);
        QFETCH(QString, says);
        Manager m;
        QString warning;
        bool dirtyAfter = false;
        bool openAfter = false;
        QString closingQuestion;
        // -1 stands for no second attempt, so it cannot be mistaken for a count of signals.
        int savedAfterFix = -1;
        m.run([&](SceneManagerDialog *d) {
            d->panel()->addScene();
            std::unique_ptr<FileSizeLimit> limit;
            if (failure == QLatin1String("blocked"))
                m.f.store->saveBlocked = true;
            else if (failure == QLatin1String("write"))
                limit = std::make_unique<FileSizeLimit>(64);
            else if (failure == QLatin1String("gone"))
                m.f.store->remove(m.f.id);
            else
                d->panel()->stale = true;

            // Two boxes follow each other: the save question, then the warning. The inner answer
            // is armed before Yes is clicked, because that click leads straight to the warning.
            ModalAnswerer::whenShown([&](QWidget *question) {
                ModalAnswerer::whenShown([&](QWidget *box) {
                    warning = textOf(box);
                    ModalAnswerer::click(box, s("OK"));
                });
                ModalAnswerer::click(question, s("Yes"));
            });
            m.click(d, "Save");
            // Lifted before the second attempt below, which needs to write in full.
            limit.reset();
            dirtyAfter = d->panel()->dirty();
            openAfter = d->isVisible();

            // Cancel keeps the dialog open, so the same edits can be saved again afterwards.
            ModalAnswerer::whenShown([&](QWidget *box) {
                closingQuestion = textOf(box);
                ModalAnswerer::click(box, s("Cancel"));
            });
            m.click(d, "Close");

            // Only these two failures can be undone from here. A removed profile or a stale panel
            // gets no second attempt.
            if (failure == QLatin1String("blocked") || failure == QLatin1String("write")) {
                m.f.store->saveBlocked = false;
                ModalAnswerer::clickWhenShown(s("Yes"));
                m.click(d, "Save");
                savedAfterFix = int(m.saved->size());
            }
        });
        QVERIFY2(warning.contains(says), qPrintable(warning));
        QVERIFY(dirtyAfter);
        QVERIFY(openAfter);
        QVERIFY(closingQuestion.contains(s("There are changes that are not saved.")));
        if (failure == QLatin1String("blocked") || failure == QLatin1String("write")) {
            // Exactly 1: the failed attempt emitted nothing and the repeated one emitted once.
            QCOMPARE(savedAfterFix, 1);
            QCOMPARE(m.f.onDisk().size(), 4);
        } else {
            QCOMPARE(m.saved->size(), 0);
            // Removing the profile may leave a number other than three, so the check only asks
            // that the fourth scene was not written.
            QVERIFY(m.f.onDisk().size() != 4);
        }
    }
};

QV_TEST_MAIN(TestSceneManagerDialog)
#include "tst_SceneManagerDialog.moc"
