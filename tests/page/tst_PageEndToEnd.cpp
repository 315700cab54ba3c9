/*
 * Drives a whole profile page by mouse and keyboard and checks the outcome in several places at
 * once: the files on disk, the stored fingerprints, the page's counters, its log and the requests
 * the fake server received. The three stages of the single test build on one another, so request
 * and log counts are running totals. Modal boxes are answered by a handler that is set up before
 * the click that opens them. The free functions find visible widgets and read the log and the
 * folder.
 */
#include "support/TestMain.h"

#include "comfy/ComfyRunner.h"
#include "comfy/ResultFiles.h"
#include "page/ActivityLog.h"
#include "page/ProfilePage.h"
#include "page/ProgressCard.h"
#include "page/SceneHost.h"
#include "scenes/OpenSceneCard.h"
#include "scenes/RichTextView.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/PageHarness.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Returns the log line by line without the leading "[hh:mm:ss] ", so that lines can be compared
// with fixed texts.
QStringList logOf(ProfilePage &page)
{
    static const QRegularExpression stamp(s("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList out;
    for (QTextBlock b = page.activityLog()->view()->document()->begin(); b.isValid(); b = b.next())
        out << QString(b.text()).remove(stamp);
    return out;
}

// Picks the first card that would be visible if the panel were, since hidden cards can still be
// children of the panel. Null means no card is open, and the test uses that to wait for closing as
// well.
OpenSceneCard *openCard(QWidget *panel)
{
    for (OpenSceneCard *c : panel->findChildren<OpenSceneCard *>()) {
        if (c->isVisibleTo(panel))
            return c;
    }
    return nullptr;
}

// Finds a button by its exact caption and skips hidden ones with the same text. Returns null when
// there is none, so callers check the result before clicking.
QPushButton *buttonIn(QWidget *parent, const QString &caption)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        if (b->text() == caption && b->isVisibleTo(parent))
            return b;
    }
    return nullptr;
}

// The result files of the folder, the fingerprint file aside.
QStringList resultsIn(const QString &folder)
{
    // Sorted by name, which lets the caller compare against a fixed list.
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name != ResultFiles::fingerprintFileName())
            out << name;
    }
    return out;
}
} // namespace

// One page driven only through its buttons and its real boxes, against a fake ComfyUI: a run of
// four scenes, a second Start that makes nothing, and an edited prompt that makes its scene again.
class TestPageEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runStartAgainAndEdit()
    {
        PageHarness h(1, 5);
        const QString id = h.addProfile(s("Cats"), 4);
        // Scene 2 carries a picture of its own.
        Profile p = h.store.copyOf(id);
        // A real image file is saved, so the later check that nothing was uploaded cannot pass
        // merely because the picture was missing.
        const QString picture = QDir(h.folder()).filePath(s("harbour.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        p.scenes[1].image = picture;
        h.store.update(p);

        ProfilePage page(&h.store, id, nullptr);
        page.resize(1280, 860);
        page.show();
        // The window has to be on screen before simulated clicks are sent to its widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const ProgressCard::Widgets &w = page.progressCard()->widgets();

        // The first run makes all four scenes.
        QTest::mouseClick(w.startButton, Qt::LeftButton);
        // Running has to be seen first. The page is Idle before the click, so waiting for Idle
        // alone could succeed before the run has begun.
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Running, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        const QString folder = page.projectFolder();
        QCOMPARE(resultsIn(folder),
                 (QStringList{s("Scene 1.png"), s("Scene 2.png"), s("Scene 3.png"), s("Scene 4.png")}));
        QVERIFY(QFileInfo(QDir(folder).filePath(ResultFiles::fingerprintFileName())).isFile());
        // Kept until the end, where Scene 3's fingerprint must differ from this one and Scene 1's
        // must not.
        const QHash<QString, QString> prints = ComfyRunner::storedFingerprints(folder);
        QCOMPARE(prints.size(), 4);
        QCOMPARE(page.doneCount(), 4);
        QCOMPARE(page.failedCount(), 0);
        QCOMPARE(page.totalCount(), 4);
        QCOMPARE(w.doneValue->text(), s("4"));
        QCOMPARE(w.failedValue->text(), s("0"));
        QCOMPARE(w.leftValue->text(), s("0"));
        QStringList log = logOf(page);
        QVERIFY(log.contains(s("Results go to: ") + QDir::toNativeSeparators(folder)));
        QVERIFY(log.contains(s("Run started: 4 scene(s).")));
        QVERIFY2(!log.filter(s("4 done")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(h.server(0).requestCount("POST", s("/prompt")), 4);
        QCOMPARE(h.server(0).requestCount("POST", s("/upload/image")), 0); // the workflow takes no picture

        // Start again: every scene has its result; the box is cancelled and nothing is made.
        ModalAnswerer::clickWhenShown(s("Cancel"));
        // The answer is registered beforehand because a modal box runs its own event loop, and
        // this click may not return until the box is closed.
        QTest::mouseClick(w.startButton, Qt::LeftButton);
        QTRY_VERIFY(!ModalAnswerer::activeModal());
        QCOMPARE(page.runState(), ComfyRunner::Idle);
        // Gives a request sent by mistake time to arrive before the count is compared with the old
        // total of 4.
        QTest::qWait(50);
        QCOMPARE(h.server(0).requestCount("POST", s("/prompt")), 4);
        QCOMPARE(logOf(page).filter(s("Run started")).size(), 1);

        // Scene 3's prompt edited in the panel: only that scene is made again.
        const QDateTime before = QFileInfo(QDir(folder).filePath(s("Scene 3.png"))).lastModified();
        ScenePanel *panel = page.scenePanel();
        QVERIFY(panel);
        // Cards are counted from 0, so card 2 is Scene 3.
        QTest::mouseClick(panel->cardList()->card(2)->textView(), Qt::LeftButton);
        QTRY_VERIFY(openCard(panel));
        OpenSceneCard *card = openCard(panel);
        QPlainTextEdit *edit = card->promptEdit(0);
        edit->setFocus();
        // The typed text has to land behind the existing prompt: "a cat number 3" becomes "a cat
        // number 3 in the rain", which is looked for in the request body later.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, s(" in the rain"));
        QPushButton *save = buttonIn(card, s("Save"));
        QVERIFY(save);
        ModalAnswerer::clickWhenShown(s("Yes")); // "Save the changes of ...?"
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!ModalAnswerer::activeModal());
        QPushButton *close = buttonIn(card, s("Close"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!openCard(panel));

        QTest::mouseClick(w.startButton, Qt::LeftButton);
        // Waits for the fifth request, 4 from the first run plus 1, before waiting for Idle, as
        // the page is still Idle right after the click.
        QTRY_COMPARE_WITH_TIMEOUT(h.server(0).requestCount("POST", s("/prompt")), 5, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        // Compared again once the run is over: had the unchanged scenes been sent too, the total
        // would now be above 5.
        QCOMPARE(h.server(0).requestCount("POST", s("/prompt")), 5);
        const QString sent = QString::fromUtf8(h.server(0).requests("POST", s("/prompt")).last().body);
        QVERIFY2(sent.contains(s("a cat number 3 in the rain")), qPrintable(sent));
        log = logOf(page);
        QCOMPARE(log.filter(s("were changed")), QStringList{s("1 scene(s) were changed and are made again: Scene 3")});
        QCOMPARE(log.filter(s("Run started")).size(), 2);
        QCOMPARE(resultsIn(folder).size(), 4);
        // Equality is allowed because file times can be too coarse to tell two writes apart. That
        // the scene was really made anew is shown by the request count and the fingerprint.
        QVERIFY(QFileInfo(QDir(folder).filePath(s("Scene 3.png"))).lastModified() >= before);
        QCOMPARE(page.doneCount(), 4);
        QCOMPARE(ComfyRunner::storedFingerprints(folder).size(), 4);
        // The new prompt gives Scene 3 a new fingerprint, while the entry of an untouched scene
        // survives the second run unchanged.
        QVERIFY(ComfyRunner::storedFingerprints(folder).value(s("Scene 3")) != prints.value(s("Scene 3")));
        QCOMPARE(ComfyRunner::storedFingerprints(folder).value(s("Scene 1")), prints.value(s("Scene 1")));
    }
};

QV_TEST_MAIN(TestPageEndToEnd)
#include "tst_PageEndToEnd.moc"
