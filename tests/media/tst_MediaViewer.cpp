/*
 * Drives a real media viewer dialog and checks paging, picture and video display, the seek slider,
 * repeat modes, full screen and closing. initTestCase fills one temporary folder that the tests
 * share: two pictures, a broken one, a file of filler bytes with a video suffix and, where a back
 * end and ffmpeg allow, two real clips. Each test builds its own viewer over a list of those paths
 * and reaches the inner widgets by type or by visible text. The tests that need real playback skip
 * themselves unless videosPlay was set. Slider handling is checked without playback, by emitting
 * the player's signals by hand.
 */
#include "support/TestMain.h"

#include "MediaFixtures.h"
#include "support/ModalAnswerer.h"
#include "widgets/MediaViewer.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace MediaFixtures;

namespace {

// Compares the whole caption, arrow and double space included, and gives nullptr when no button
// matches. The callers use the result at once, so the texts here must stay equal to the viewer's.
QPushButton *buttonNamed(QWidget *w, const QString &text)
{
    const QList<QPushButton *> buttons = w->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Asks the stack for its current page on each call, so a test that has switched the item or full
// screen gets the label on show now and not an earlier page.
QLabel *viewOf(MediaViewer &v)
{
    return qobject_cast<QLabel *>(v.findChild<QStackedWidget *>()->currentWidget());
}

// Recognises the counter by its text, such as "2 of 3", and takes the first label that fits. An
// empty result means that no counter text is on show, which is what the empty list test expects.
QString counterOf(MediaViewer &v)
{
    const QList<QLabel *> labels = v.findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->text().contains(QLatin1String(" of ")))
            return l->text();
    }
    return QString();
}

const QString kPrev = QStringLiteral("\u25C0  Previous");
const QString kNext = QStringLiteral("Next  \u25B6");

} // namespace

// Qt Test runs the private slots as tests, with initTestCase before the others. A slot with a twin
// ending in _data runs once for each row of that table.
class TestMediaViewer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString red, blue, broken, fakeVideo;
    QString clipA, clipB; // real videos, when they can be made
    // Stays false if there is no back end or if either clip fails, so both clips exist wherever a
    // test finds it true.
    bool videosPlay = false;

    QStringList paths(std::initializer_list<QString> list) { return QStringList(list); }

private Q_SLOTS:
    void initTestCase()
    {
        red = dir.filePath(QStringLiteral("red.png"));
        blue = dir.filePath(QStringLiteral("blue.jpg"));
        broken = dir.filePath(QStringLiteral("broken.png"));
        fakeVideo = dir.filePath(QStringLiteral("never plays.mp4"));
        // One picture is wide and the other tall, and their colours differ, so a test can tell
        // from the size or a pixel which of them was loaded.
        QVERIFY(writePicture(red, QSize(200, 100), Qt::red, at(0)));
        QVERIFY(writePicture(blue, QSize(100, 200), Qt::blue, at(1)));
        QVERIFY(touch(broken, at(2)));
        QFile f(fakeVideo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The suffix makes this a video for the viewer, but the filler holds no frame to decode.
        // It gives the video state of the dialog even on a machine without ffmpeg.
        f.write(QByteArray(4096, 'x'));
        f.close();

        if (videoBackend()) {
            QString error;
            clipA = dir.filePath(QStringLiteral("a.mp4"));
            clipB = dir.filePath(QStringLiteral("b.m4v"));
            // The second clip is not tried when the first fails, so the shared error text still
            // belongs to the attempt that failed.
            videosPlay = makeVideo(clipA, 0.6, &error) && makeVideo(clipB, 0.6, &error);
            if (!videosPlay)
                qWarning("ffmpeg could not make the test videos: %s", qPrintable(error));
        }
    }

    void construction()
    {
        MediaViewer v(paths({red}), 0, nullptr);
        QCOMPARE(v.size(), QSize(1100, 760));
        auto *combo = v.findChild<QComboBox *>();
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("Repeat"));
        // The index in the box is not the mode: entries 0, 1 and 2 carry the data 1, 0 and 2.
        // Reordering the entries is harmless only if the data moves with them.
        QCOMPARE(combo->itemData(0).toInt(), 1);
        QCOMPARE(combo->itemData(1).toInt(), 0);
        QCOMPARE(combo->itemData(2).toInt(), 2);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(v.mediaPlayer()->loops(), int(QMediaPlayer::Infinite));
        combo->setCurrentIndex(1);
        QCOMPARE(v.mediaPlayer()->loops(), int(QMediaPlayer::Once));
        const QList<QPushButton *> buttons = v.findChildren<QPushButton *>();
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
        // press one. The Return key check in the navigation test depends on this.
        for (QPushButton *b : buttons)
            QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->text()));
        QVERIFY(MediaViewer::canPlayVideo());
        // No file is made at these paths, so the answer has to come from the suffix, in any letter
        // case.
        QVERIFY(MediaViewer::isVideo(QStringLiteral("x/CLIP.M4V")));
        QVERIFY(!MediaViewer::isVideo(QStringLiteral("x/clip.png")));
    }

    // With three items the valid indexes are 0 to 2, so -4 becomes 0 and 9 becomes 2.
    void startIndexIsClamped_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("shown");
        QTest::newRow("negative") << -4 << 0;
        QTest::newRow("inside") << 1 << 1;
        QTest::newRow("beyond") << 9 << 2;
    }
    void startIndexIsClamped()
    {
        QFETCH(int, start);
        QFETCH(int, shown);
        MediaViewer v(paths({red, blue, broken}), start, nullptr);
        QCOMPARE(v.currentIndex(), shown);
        // The counter starts at one while the index starts at zero: index 2 reads "3 of 3", and
        // there Next is off and Previous is on.
        QCOMPARE(counterOf(v), QStringLiteral("%1 of 3").arg(shown + 1));
        QCOMPARE(buttonNamed(&v, kPrev)->isEnabled(), shown > 0);
        QCOMPARE(buttonNamed(&v, kNext)->isEnabled(), shown < 2);
    }

    void navigationByButtonsAndKeys()
    {
        MediaViewer v(paths({red, blue, broken}), 0, nullptr);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QTest::keyClick(&v, Qt::Key_Left); // stays on the first
        QCOMPARE(v.currentIndex(), 0);
        QCOMPARE(v.currentImage().pixelColor(0, 0), QColor(Qt::red));
        buttonNamed(&v, kNext)->click();
        QCOMPARE(v.currentIndex(), 1);
        // The second picture is a JPEG, whose lossy colours may shift, so it is recognised by its
        // size and not by an exact pixel.
        QCOMPARE(v.currentImage().size(), QSize(100, 200));
        QTest::keyClick(&v, Qt::Key_Right);
        QCOMPARE(v.currentIndex(), 2);
        QTest::keyClick(&v, Qt::Key_Right);
        QCOMPARE(v.currentIndex(), 2);
        buttonNamed(&v, kPrev)->click();
        QCOMPARE(v.currentIndex(), 1);
        QTest::keyClick(&v, Qt::Key_Return); // no default button: nothing steps
        QCOMPARE(v.currentIndex(), 1);
        QVERIFY(v.isVisible());
    }

    void unreadablePictureSaysSo()
    {
        MediaViewer v(paths({red, broken}), 0, nullptr);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(!viewOf(v)->pixmap().isNull());
        v.showIndex(1);
        QCOMPARE(viewOf(v)->text(), QStringLiteral("This file cannot be shown."));
        QVERIFY(viewOf(v)->pixmap().isNull());
        QVERIFY(buttonNamed(&v, kPrev)->isEnabled());
        // Going back must also remove the message, or the text would outlive the file it was
        // about.
        v.showIndex(0);
        QVERIFY(viewOf(v)->text().isEmpty());
    }

    void emptyListShowsNothing()
    {
        // Start index 3, showIndex(1) and the Right key all point outside an empty list, and the
        // viewer has to survive each without showing an item.
        MediaViewer v(QStringList(), 3, nullptr);
        v.showIndex(1);
        QTest::keyClick(&v, Qt::Key_Right);
        QCOMPARE(counterOf(v), QString());
        QVERIFY(v.currentImage().isNull());
    }

    // A video that never delivers a frame must not keep showing the previous picture, not even after a refit.
    void videoClearsThePreviousPicture()
    {
        MediaViewer v(paths({red, fakeVideo}), 0, nullptr);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(!viewOf(v)->pixmap().isNull());
        v.showIndex(1);
        QVERIFY(v.currentImage().isNull());
        QVERIFY(viewOf(v)->pixmap().isNull());
        v.resize(900, 700);
        // A refit scales whatever image the viewer still holds, so an old picture kept there would
        // come back at this point.
        v.fitImage();
        QVERIFY(viewOf(v)->pixmap().isNull());
        // isHidden() reports the widget's own hidden state and does not depend on whether its
        // parents are on screen.
        QVERIFY(!v.findChild<QSlider *>()->isHidden());
        QVERIFY(!v.findChild<QComboBox *>()->isHidden());
        v.showIndex(0);
        QVERIFY(v.findChild<QSlider *>()->isHidden());
        QVERIFY(v.findChild<QComboBox *>()->isHidden());
    }

    void sliderHeldIgnoresPlayerPosition()
    {
        MediaViewer v(paths({fakeVideo}), 0, nullptr);
        auto *slider = v.findChild<QSlider *>();
        // The duration comes first because a slider clamps its value to its range, and 1200 has to
        // fit before it can be shown.
        Q_EMIT v.mediaPlayer()->durationChanged(5000);
        QCOMPARE(slider->maximum(), 5000);
        Q_EMIT v.mediaPlayer()->positionChanged(1200);
        QCOMPARE(slider->value(), 1200);
        // While the handle is held, the position 3000 must not pull it away from 1200. After
        // release the next report, 3100, moves it again.
        slider->setSliderDown(true);
        Q_EMIT v.mediaPlayer()->positionChanged(3000);
        QCOMPARE(slider->value(), 1200);
        slider->setSliderDown(false);
        Q_EMIT v.mediaPlayer()->positionChanged(3100);
        QCOMPARE(slider->value(), 3100);
    }

    void fullScreenToggles()
    {
        MediaViewer v(paths({red, blue}), 0, nullptr);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QPushButton *full = buttonNamed(&v, QStringLiteral("Full screen"));
        // The bar is reached through the button's parent, so moving the button into another
        // container changes what this test checks.
        QWidget *bar = full->parentWidget();
        full->click();
        QVERIFY(v.isFullScreen());
        QVERIFY(bar->isHidden());
        QTest::keyClick(&v, Qt::Key_Right); // still navigates
        QCOMPARE(v.currentIndex(), 1);
        QTest::keyClick(&v, Qt::Key_Escape);
        QVERIFY(!v.isFullScreen());
        QVERIFY(!bar->isHidden());
        QVERIFY(v.isVisible());
        QCOMPARE(v.size(), QSize(1100, 760));

        QTest::mouseDClick(viewOf(v), Qt::LeftButton);
        QVERIFY(v.isFullScreen());
        // Another mouse button must leave the state alone, so the viewer is still in full screen
        // for the left double click that follows.
        QTest::mouseDClick(viewOf(v), Qt::RightButton);
        QVERIFY(v.isFullScreen());
        QTest::mouseDClick(viewOf(v), Qt::LeftButton);
        QVERIFY(!v.isFullScreen());
        // The refit after the switch fills the new view.
        QTRY_VERIFY(viewOf(v)->pixmap().height() >= viewOf(v)->height() - 8 - 1);
    }

    void escapeLeavesFullScreenThenCloses()
    {
        MediaViewer v(paths({red}), 0, nullptr);
        bool wasFull = false;
        bool leftFullButOpen = false;
        // This is set up before exec(), which blocks until the dialog closes. The results go into
        // flags because a failing QVERIFY in the lambda would return from the lambda alone.
        ModalAnswerer::whenShown([&](QWidget *m) {
            v.toggleFullScreen();
            wasFull = v.isFullScreen();
            ModalAnswerer::pressEscape(m);
            leftFullButOpen = !v.isFullScreen() && v.isVisible();
            ModalAnswerer::pressEscape(m);
        });
        QTimer::singleShot(20000, &v, &QDialog::reject); // never hang
        // The timeout rejects the dialog as well, so this result alone cannot prove that Escape
        // worked; the two flags do that.
        QCOMPARE(v.exec(), int(QDialog::Rejected));
        QVERIFY(wasFull);
        QVERIFY(leftFullButOpen);
    }

    // --- with a multimedia back end and ffmpeg only ---

    void playOnToTheNextVideo()
    {
        if (!videosPlay)
            QSKIP("no multimedia back end or no ffmpeg");
        MediaViewer v(paths({clipA, red, blue, clipB}), 0, nullptr);
        v.show();
        v.findChild<QComboBox *>()->setCurrentIndex(2);
        // Shows the first clip again now that the play-on mode is chosen. From index 0 the viewer
        // must pass over the pictures at 1 and 2 and land on 3.
        v.showIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(!v.currentImage().isNull(), 15000); // frames arrive through the sink
        QTRY_COMPARE_WITH_TIMEOUT(v.currentIndex(), 3, 15000);
        // The last video stays where it is at its end.
        QTRY_COMPARE_WITH_TIMEOUT(v.mediaPlayer()->mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        // Leaves time for a late step, such as a jump back to the first clip, before the index is
        // checked again.
        QTest::qWait(200);
        QCOMPARE(v.currentIndex(), 3);
    }

    void repeatLoopsInPlace()
    {
        if (!videosPlay)
            QSKIP("no multimedia back end or no ffmpeg");
        MediaViewer v(paths({clipA, clipB}), 0, nullptr);
        v.show();
        QSignalSpy positions(v.mediaPlayer(), &QMediaPlayer::positionChanged);
        qint64 highest = 0;
        bool wrapped = false;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (const QList<QVariant> &args : qAsConst(positions)) {
                                         const qint64 p = args.at(0).toLongLong();
                                         // A fall of more than 200 below the highest position
                                         // counts as a loop: after 550, a report of 40 does and
                                         // one of 500 does not. The first condition keeps early
                                         // jitter out.
                                         if (highest > 300 && p < highest - 200)
                                             wrapped = true;
                                         highest = qMax(highest, p);
                                     }
                                     // The condition runs again and again, so the reports already
                                     // examined are dropped; highest and wrapped live outside it
                                     // and carry over.
                                     positions.clear();
                                     return wrapped;
                                 }()),
                                 20000);
        QCOMPARE(v.currentIndex(), 0);
        QCOMPARE(v.mediaPlayer()->playbackState(), QMediaPlayer::PlayingState);
    }

    void sliderSeeks()
    {
        if (!videosPlay)
            QSKIP("no multimedia back end or no ffmpeg");
        MediaViewer v(paths({clipA}), 0, nullptr);
        v.show();
        auto *slider = v.findChild<QSlider *>();
        QTRY_VERIFY_WITH_TIMEOUT(slider->maximum() > 0, 15000);
        // Paused, the position stays where the seek puts it, so it can be compared with the middle
        // of the slider.
        v.mediaPlayer()->pause();
        slider->setSliderDown(true);
        slider->setSliderPosition(slider->maximum() / 2); // as a drag does: emits sliderMoved
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(v.mediaPlayer()->position() - slider->maximum() / 2) < 150, 15000);
        slider->setSliderDown(false);
    }
};

QV_TEST_MAIN(TestMediaViewer)
#include "tst_MediaViewer.moc"
