/*
 * Exercises an overlay that paints a pulsing glow along its parent's edges, with its stored
 * settings and during a timed preview. The tests drive it through its setters or the static
 * preview(), then read back values or a rendered image. To avoid waiting on real time, they fetch
 * the animation and the preview timer as child objects and pause them, set their time or cut them
 * short. Stored settings persist while shown ones are what is drawn now; the two can differ while
 * a preview runs.
 */
#include "support/TestMain.h"
#include "widgets/GlowOverlay.h"
#include "widgets/Theme.h"

#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Searches the overlay's object tree and gives null when nothing is found. A second
// QVariantAnimation in there could be returned instead.
QVariantAnimation *animationOf(GlowOverlay &o)
{
    return o.findChild<QVariantAnimation *>();
}

QTimer *previewTimerOf(GlowOverlay &o)
{
    return o.findChild<QTimer *>();
}

// Lets the running preview run out now instead of after 3.4 seconds.
void endPreview(GlowOverlay &o)
{
    // start(0) also replaces the timer's interval, and the timeout fires once QTRY_VERIFY runs the
    // event loop. If the wait fails, QTRY_VERIFY returns from this helper only, so the calling
    // test goes on with its next line.
    previewTimerOf(o)->start(0);
    QTRY_VERIFY(!o.isPreviewing());
}

QImage grab(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first. With DrawChildren alone,
    // render() leaves out the window background, and a pixel the overlay doesn't paint keeps alpha
    // 0.
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class tst_GlowOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void clamps_data();
    void clamps();
    void thicknessAndAlpha_data();
    void thicknessAndAlpha();
    void animationDrivesPhase();
    void paintsEdges();
    void activeShowsAndHides();
    void followsParent();
    void passesClicksThrough();
    void previewInactive();
    void previewActiveReturnsToSettings();
    void previewRestarts();
    void previewSkipsHiddenParents();
    void offWhilePreviewing();
    void previewAfterOverlayDestroyed();
};

void tst_GlowOverlay::construction()
{
    QWidget parent;
    parent.resize(320, 200);
    // Declared after the parent, so it is destroyed first and leaves the parent's child list. In
    // the other order the parent would delete an object on the stack.
    GlowOverlay overlay(&parent);
    QVERIFY(overlay.isHidden());
    QVERIFY(!overlay.isActive());
    QVERIFY(!overlay.isPreviewing());
    QCOMPARE(overlay.storedWidth(), 50);
    QCOMPARE(overlay.storedDensity(), 100);
    QCOMPARE(overlay.geometry(), QRect(0, 0, 320, 200));
    QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(overlay.focusPolicy(), Qt::NoFocus);

    QVariantAnimation *anim = animationOf(overlay);
    QVERIFY(anim);
    QCOMPARE(anim->duration(), 3400);
    QCOMPARE(anim->loopCount(), -1);
    QCOMPARE(anim->easingCurve().type(), QEasingCurve::InOutSine);
    QCOMPARE(anim->state(), QAbstractAnimation::Stopped);
    QVERIFY(previewTimerOf(overlay)->isSingleShot());
}

void tst_GlowOverlay::clamps_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("density");
    QTest::addColumn<int>("storedDensity");

    // Width is held to 20 to 150 and density to 10 to 200, bounds included: 5 becomes 20 and 500
    // becomes 200.
    QTest::newRow("below") << 5 << 20 << 0 << 10;
    QTest::newRow("above") << 400 << 150 << 500 << 200;
    QTest::newRow("lower bounds") << 20 << 20 << 10 << 10;
    QTest::newRow("upper bounds") << 150 << 150 << 200 << 200;
    QTest::newRow("inside") << 80 << 80 << 120 << 120;
    QTest::newRow("negative") << -3 << 20 << -50 << 10;
}

void tst_GlowOverlay::clamps()
{
    QFETCH(int, width);
    QFETCH(int, storedWidth);
    QFETCH(int, density);
    QFETCH(int, storedDensity);

    QWidget parent;
    GlowOverlay overlay(&parent);
    overlay.setWidthSetting(width);
    overlay.setDensitySetting(density);
    QCOMPARE(overlay.storedWidth(), storedWidth);
    QCOMPARE(overlay.storedDensity(), storedDensity);
    QCOMPARE(overlay.shownWidth(), storedWidth);
    QCOMPARE(overlay.shownDensity(), storedDensity);
}

void tst_GlowOverlay::thicknessAndAlpha_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("density");
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<double>("phase");
    QTest::addColumn<int>("thickness");
    QTest::addColumn<int>("alpha");

    const QSize big(400, 300);
    // The rows fit a thickness that goes from 35% of the width at phase 0 to 65% at phase 0.5 and
    // back, rounded: for 50, 17.5 gives 18 and 32.5 gives 33. Alpha goes from 70 to 180, scaled by
    // density / 100, so density 10 gives 18 at the top.
    QTest::newRow("default, rest") << 50 << 100 << big << 0.0 << 18 << 70;
    QTest::newRow("default, top") << 50 << 100 << big << 0.5 << 33 << 180;
    QTest::newRow("default, rising") << 50 << 100 << big << 0.25 << 25 << 125;
    QTest::newRow("default, falling") << 50 << 100 << big << 0.75 << 25 << 125;
    QTest::newRow("default, cycle end") << 50 << 100 << big << 1.0 << 18 << 70;
    QTest::newRow("thin, sparse, top") << 20 << 10 << big << 0.5 << 13 << 18;
    QTest::newRow("dense top saturates") << 50 << 200 << big << 0.5 << 33 << 255;
    QTest::newRow("dense rest") << 50 << 200 << big << 0.0 << 18 << 140;
    // The edge of the alpha range: 180 * 1.42 is 255.6, which has to end at 255 and not round up
    // to 256.
    QTest::newRow("just below saturation") << 50 << 142 << big << 0.5 << 33 << 255;
    // Thickness stops at a third of the parent's shorter side, 60 / 3 = 20 here and 45 / 3 = 15
    // below, though 65% of 150 would be 97.5.
    QTest::newRow("low parent, top") << 150 << 100 << QSize(400, 60) << 0.5 << 20 << 180;
    QTest::newRow("low parent, rest") << 150 << 100 << QSize(400, 60) << 0.0 << 20 << 70;
    QTest::newRow("narrow parent") << 150 << 100 << QSize(45, 300) << 0.5 << 15 << 180;
}

void tst_GlowOverlay::thicknessAndAlpha()
{
    QFETCH(int, width);
    QFETCH(int, density);
    QFETCH(QSize, parentSize);
    QFETCH(double, phase);
    QFETCH(int, thickness);
    QFETCH(int, alpha);

    QWidget parent;
    parent.resize(parentSize);
    GlowOverlay overlay(&parent);
    overlay.setWidthSetting(width);
    overlay.setDensitySetting(density);
    overlay.setPhase(phase);
    QCOMPARE(overlay.thickness(), thickness);
    QCOMPARE(overlay.edgeAlpha(), alpha);
}

void tst_GlowOverlay::animationDrivesPhase()
{
    QWidget parent;
    parent.resize(200, 200);
    parent.show();
    GlowOverlay overlay(&parent);
    overlay.setActive(true);
    QVariantAnimation *anim = animationOf(overlay);
    QCOMPARE(anim->state(), QAbstractAnimation::Running);
    // Paused so that real time can't move the phase between checks; setCurrentTime() still updates
    // the value and signals it.
    anim->pause();
    anim->setCurrentTime(1700); // the middle of the eased cycle
    QVERIFY(qAbs(overlay.currentPhase() - 0.5) < 1e-6);
    QCOMPARE(overlay.currentPhase(), anim->currentValue().toDouble());
    // The peak is 32.5, so a phase a hair under 0.5 may round to 32 and not 33.
    QVERIFY(overlay.thickness() >= 32);
    // InOutSine at one third is (1 - cos 60°) / 2 = 0.25, hence the same thickness of 25 as in the
    // table.
    anim->setCurrentTime(1133); // a third of the way: eased to about a quarter
    QVERIFY(qAbs(overlay.currentPhase() - 0.25) < 0.01);
    QCOMPARE(overlay.thickness(), 25);
    anim->setCurrentTime(0);
    QCOMPARE(overlay.currentPhase(), 0.0);
    QCOMPARE(overlay.thickness(), 18);
}

void tst_GlowOverlay::paintsEdges()
{
    QWidget parent;
    parent.resize(240, 160);
    parent.show();
    GlowOverlay overlay(&parent);
    overlay.setPhase(0.5);

    // Switched off it draws nothing.
    QImage off = grab(&overlay);
    QCOMPARE(off.pixelColor(120, 3).alpha(), 0);

    overlay.setActive(true);
    // Activation starts the animation, which writes the phase itself, so it is paused before the
    // peak is set by hand. The band is then 33 pixels thick, with an edge alpha of 180.
    animationOf(overlay)->pause();
    overlay.setPhase(0.5);
    const QImage image = grab(&overlay);
    const QColor accent = Theme::tokens(Theme::current()).accent;
    for (const QPoint &p : {QPoint(120, 3), QPoint(120, 156), QPoint(3, 80), QPoint(236, 80)}) {
        const QColor px = image.pixelColor(p);
        QVERIFY2(px.alpha() > 120, qPrintable(QStringLiteral("alpha %1 at %2,%3").arg(px.alpha()).arg(p.x()).arg(p.y())));
        QVERIFY(qAbs(px.red() - accent.red()) < 40 && qAbs(px.green() - accent.green()) < 40);
    }
    // The inner area and the clipped corner stay clear; the glow fades inwards.
    QCOMPARE(image.pixelColor(120, 80).alpha(), 0);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QVERIFY(image.pixelColor(120, 20).alpha() < image.pixelColor(120, 5).alpha());
    QCOMPARE(image.pixelColor(120, 34).alpha(), 0);
    // Where two bands overlap the corner is brighter than either edge alone.
    QVERIFY(image.pixelColor(8, 8).alpha() > image.pixelColor(120, 8).alpha());
}

void tst_GlowOverlay::activeShowsAndHides()
{
    QWidget parent;
    parent.resize(200, 100);
    parent.show();
    GlowOverlay overlay(&parent);
    overlay.setActive(true);
    QVERIFY(overlay.isVisible());
    QCOMPARE(overlay.geometry(), QRect(0, 0, 200, 100));
    QCOMPARE(animationOf(overlay)->state(), QAbstractAnimation::Running);
    overlay.setActive(true);
    QVERIFY(overlay.isVisible());
    overlay.setActive(false);
    QVERIFY(!overlay.isVisible());
    QCOMPARE(animationOf(overlay)->state(), QAbstractAnimation::Stopped);
}

void tst_GlowOverlay::followsParent()
{
    QWidget parent;
    parent.resize(200, 100);
    GlowOverlay overlay(&parent);
    // Resized while hidden: the parent's pending resize reaches the overlay when it shows.
    parent.resize(330, 140);
    parent.show();
    QCOMPARE(overlay.geometry(), QRect(0, 0, 330, 140));
    parent.resize(260, 120);
    // No event loop runs between the resize and this check, so the overlay has to follow at once.
    QCOMPARE(overlay.geometry(), QRect(0, 0, 260, 120));
    overlay.setActive(true);

    // A child added later still lies under the overlay.
    auto *late = new QWidget(&parent);
    late->setGeometry(0, 0, 50, 50);
    late->show();
    QWidgetList widgets;
    for (QObject *o : parent.children()) {
        if (o->isWidgetType())
            widgets << static_cast<QWidget *>(o);
    }
    // Qt keeps sibling widgets in children() in stacking order, topmost last, so the overlay must
    // have moved past the newer widget.
    QCOMPARE(widgets.last(), &overlay);
}

// Buttons under the glow keep working.
void tst_GlowOverlay::passesClicksThrough()
{
    QWidget parent;
    parent.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("Open"), &parent);
    button->setGeometry(100, 80, 100, 40);
    GlowOverlay overlay(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    overlay.setActive(true);
    QVERIFY(overlay.isVisible());

    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    QCOMPARE(parent.childAt(150, 100), button);
    // Sent to the window and not to the button, so that Qt picks the receiver. A click aimed
    // straight at the button would succeed even if the overlay swallowed input.
    QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QCOMPARE(clicks, 1);
}

void tst_GlowOverlay::previewInactive()
{
    QWidget parent;
    parent.resize(200, 200);
    parent.show();
    GlowOverlay overlay(&parent);
    // No instance is passed in: preview() finds the overlays itself. It changes what they show,
    // while the stored width stays at 50.
    GlowOverlay::preview(120, 150);
    QVERIFY(overlay.isPreviewing());
    QVERIFY(overlay.isVisible());
    QCOMPARE(overlay.shownWidth(), 120);
    QCOMPARE(overlay.shownDensity(), 150);
    QCOMPARE(overlay.storedWidth(), 50);
    QVERIFY(previewTimerOf(overlay)->isActive());
    QCOMPARE(previewTimerOf(overlay)->interval(), 3400);

    endPreview(overlay);
    QVERIFY(!overlay.isVisible());
    QCOMPARE(overlay.shownWidth(), 50);
    QCOMPARE(overlay.shownDensity(), 100);
    QCOMPARE(animationOf(overlay)->state(), QAbstractAnimation::Stopped);
}

void tst_GlowOverlay::previewActiveReturnsToSettings()
{
    QWidget parent;
    parent.resize(200, 200);
    parent.show();
    GlowOverlay overlay(&parent);
    overlay.setWidthSetting(70);
    overlay.setDensitySetting(90);
    overlay.setActive(true);
    GlowOverlay::preview(30, 180);
    QCOMPARE(overlay.shownWidth(), 30);
    QCOMPARE(overlay.shownDensity(), 180);
    // This overlay was active before the preview, so it stays visible and returns to 70 and 90,
    // where an inactive one hides.
    endPreview(overlay);
    QVERIFY(overlay.isVisible());
    QCOMPARE(overlay.shownWidth(), 70);
    QCOMPARE(overlay.shownDensity(), 90);
}

void tst_GlowOverlay::previewRestarts()
{
    QWidget parent;
    parent.resize(200, 200);
    parent.show();
    GlowOverlay overlay(&parent);
    GlowOverlay::preview(120, 150);
    QTimer *timer = previewTimerOf(overlay);
    // Pretend most of the period has gone by.
    timer->start(100);
    GlowOverlay::preview(60, 40);
    QCOMPARE(overlay.shownWidth(), 60);
    QCOMPARE(overlay.shownDensity(), 40);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 3400);
    // The start(100) above changed the interval too, so preview() has to set 3400 again. More than
    // 1000 left proves a restart and leaves room for a slow machine.
    QVERIFY(timer->remainingTime() > 1000);
    endPreview(overlay);
}

void tst_GlowOverlay::previewSkipsHiddenParents()
{
    QWidget shownParent;
    shownParent.resize(100, 100);
    shownParent.show();
    QWidget hiddenParent;
    hiddenParent.resize(100, 100);
    GlowOverlay shown(&shownParent);
    GlowOverlay hidden(&hiddenParent);

    GlowOverlay::preview(90, 90);
    QVERIFY(shown.isPreviewing());
    QVERIFY(!hidden.isPreviewing());
    QCOMPARE(hidden.shownWidth(), 50);
    // An overlay under a hidden parent is left out altogether: it takes no preview values and
    // starts no timer.
    QVERIFY(!previewTimerOf(hidden)->isActive());
    QVERIFY(hidden.isHidden());
    endPreview(shown);
}

void tst_GlowOverlay::offWhilePreviewing()
{
    QWidget parent;
    parent.resize(200, 200);
    parent.show();
    GlowOverlay overlay(&parent);
    overlay.setActive(true);
    GlowOverlay::preview(100, 100);
    // Switching off doesn't cut the preview short, but the overlay must remember it, since it has
    // to hide once the timer fires.
    overlay.setActive(false);
    QVERIFY(overlay.isVisible());
    QCOMPARE(animationOf(overlay)->state(), QAbstractAnimation::Running);
    endPreview(overlay);
    QVERIFY(!overlay.isVisible());
}

void tst_GlowOverlay::previewAfterOverlayDestroyed()
{
    QWidget parent;
    parent.resize(200, 200);
    parent.show();
    auto *gone = new GlowOverlay(&parent);
    GlowOverlay kept(&parent);
    // An overlay can go in two ways: deleted directly, as here, or by its parent's destructor, as
    // below. The later preview() must reach the remaining one without touching either.
    delete gone;
    auto *child = new QWidget(&parent);
    auto *withParent = new GlowOverlay(child);
    child->show();
    delete child; // takes its overlay with it
    Q_UNUSED(withParent);
    GlowOverlay::preview(80, 80);
    QVERIFY(kept.isPreviewing());
    endPreview(kept);
}

QV_TEST_MAIN(tst_GlowOverlay)
#include "tst_GlowOverlay.moc"
