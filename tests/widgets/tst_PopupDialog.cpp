/*
 * Exercises a frameless modal dialog: its structure, the ways to close it, dragging by the top
 * strip, fitting to the screen and the layer that dims the parent window. Mouse events are built
 * by hand and sent directly, so their effect can be read on the next line. exec() blocks until the
 * dialog closes, so ModalAnswerer has to be armed before it. The dimming layer is found by its
 * object name, and tests call flushDeletes() before they expect it to be gone.
 */
#include "support/TestMain.h"
#include "support/ModalAnswerer.h"
#include "widgets/PopupDialog.h"
#include "widgets/Theme.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Exposes the content layout the way subclasses see it.
class Probe : public PopupDialog
{
public:
    using PopupDialog::PopupDialog;
    QVBoxLayout *content() const { return body; }
};

// Sees direct children only, so a layer placed deeper in the tree is not counted;
// dimOnTopLevelOfChildParent() searches the inner widget separately.
QList<QWidget *> dimLayers(QWidget *window)
{
    return window->findChildren<QWidget *>(QStringLiteral("popupDim"), Qt::FindDirectChildrenOnly);
}

// deleteLater() takes effect once control returns to an event loop, while these tests run straight
// on. Sending the posted DeferredDelete events, with nullptr for all receivers, carries the
// deletions out now.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The held argument is the button state after the event, so for a press it includes the pressed
// button. The global position is worked out from where the widget is at this moment.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent ev(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

} // namespace

class tst_PopupDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void structure();
    void closing_data();
    void closing();
    void drag_data();
    void drag();
    void fitsScreen_data();
    void fitsScreen();
    void dimAndCentre();
    void dimOnTopLevelOfChildParent();
    void dimWhileModal();
    void dimRemovedWhenDestroyedShown();
    void paintsRoundedPanel();
};

void tst_PopupDialog::structure()
{
    // The markup shows whether the title is taken literally: with PlainText the tags stay visible,
    // while the default format of QLabel would detect and apply them.
    const QString name = QStringLiteral("<i>Scene</i> one");
    Probe dialog(name, nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("popup"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dialog.windowFlags().testFlag(Qt::Dialog));
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(dialog.isModal());

    auto *title = dialog.findChild<QLabel *>(QStringLiteral("cardTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), name);
    QCOMPARE(title->textFormat(), Qt::PlainText);

    auto *cross = dialog.findChild<QPushButton *>(QStringLiteral("closeX"));
    QVERIFY(cross);
    QCOMPARE(cross->text(), QStringLiteral("\u2715"));
    QCOMPARE(cross->toolTip(), QStringLiteral("Close"));
    QCOMPARE(cross->cursor().shape(), Qt::PointingHandCursor);

    // Holders of a plain dialog find the content layout as the second item.
    auto *outer = qobject_cast<QVBoxLayout *>(dialog.layout());
    QVERIFY(outer);
    QCOMPARE(outer->count(), 2);
    QCOMPARE(outer->itemAt(1)->layout(), dialog.content());
    // The stretch lets the content layout take up spare height when the dialog grows.
    QCOMPARE(outer->stretch(1), 1);
    QCOMPARE(dialog.content()->spacing(), 12);
    QCOMPARE(outer->contentsMargins(), QMargins(18, 12, 18, 18));
}

void tst_PopupDialog::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cross") << "cross";
    QTest::newRow("escape") << "escape";
}

void tst_PopupDialog::closing()
{
    QFETCH(QString, how);
    PopupDialog dialog(QStringLiteral("T"), nullptr);
    // Armed first, because nothing after exec() runs until the dialog has closed. Both routes have
    // to end as Rejected.
    if (how == QLatin1String("cross"))
        ModalAnswerer::closeWhenShown();
    else
        ModalAnswerer::escapeWhenShown();
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

// The strip that drags is 48 px high: y = 47 is its last row and y = 48 the first one that leaves
// the dialog in place. Inside the strip the left button drags and the right one does not.
void tst_PopupDialog::drag_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("drags");

    QTest::newRow("top edge") << Qt::LeftButton << 5 << 0 << true;
    QTest::newRow("last strip row in body area") << Qt::LeftButton << 200 << 47 << true;
    QTest::newRow("first row below strip") << Qt::LeftButton << 200 << 48 << false;
    QTest::newRow("deep in body") << Qt::LeftButton << 200 << 200 << false;
    QTest::newRow("right button in strip") << Qt::RightButton << 200 << 10 << false;
}

void tst_PopupDialog::drag()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, drags);

    PopupDialog dialog(QStringLiteral("T"), nullptr);
    dialog.resize(400, 300);
    dialog.move(50, 40);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Read back after exposure, because the window system may place the dialog elsewhere than
    // asked. The later checks are relative to this point.
    const QPoint start = dialog.pos();
    const QPoint press(x, y);
    const QPoint pressGlobal = dialog.mapToGlobal(press);

    sendMouse(&dialog, QEvent::MouseButtonPress, press, button, button);
    const QPoint delta(30, 20);
    // The pointer travels 30 px right and 20 px down from the press, for example from (200, 47) to
    // (230, 67), and a dragged dialog has to move by exactly that amount.
    QMouseEvent move(QEvent::MouseMove, QPointF(press + delta), QPointF(pressGlobal + delta), Qt::NoButton, button,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QCOMPARE(dialog.pos(), drags ? start + delta : start);

    // The release ends the drag: later moves leave the dialog where it is.
    const QPoint afterDrag = dialog.pos();
    // Based on pressGlobal and not sent through sendMouse(): the dialog may have moved by now, and
    // mapToGlobal() would then add the delta a second time.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(press + delta), QPointF(pressGlobal + delta), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);
    // Lies 90 px from the press in both directions, so a drag that was still active would shift
    // the dialog clearly.
    QMouseEvent later(QEvent::MouseMove, QPointF(press), QPointF(pressGlobal + QPoint(90, 90)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &later);
    QCOMPARE(dialog.pos(), afterDrag);
}

// The dialog may fill the available screen area less 24 px in each direction. With 1000 px of
// available height, a request for 977 (−23) is cut to 976, while 976 (−24) stays. Both directions
// are limited separately: the first row cuts just the height, the second just the width.
void tst_PopupDialog::fitsScreen_data()
{
    QTest::addColumn<int>("extraWidth"); // added to the available width; negative: smaller than the screen
    QTest::addColumn<int>("extraHeight");
    QTest::addColumn<bool>("withParent");

    QTest::newRow("taller than screen") << -300 << 200 << false;
    QTest::newRow("wider than screen") << 100 << -300 << false;
    QTest::newRow("just over the margin") << -300 << -23 << true;
    QTest::newRow("exactly the margin") << -24 << -24 << true;
    QTest::newRow("small keeps size") << -400 << -300 << true;
}

void tst_PopupDialog::fitsScreen()
{
    QFETCH(int, extraWidth);
    QFETCH(int, extraHeight);
    QFETCH(bool, withParent);

    QWidget window;
    window.resize(300, 200);
    if (withParent)
        window.show();
    PopupDialog dialog(QStringLiteral("T"), withParent ? &window : nullptr);
    // With a parent, the limit comes from the screen of the parent window; without one, from the
    // dialog's own screen.
    QScreen *screen = withParent ? window.screen() : dialog.screen();
    QVERIFY(screen);
    const QRect avail = screen->availableGeometry();
    const QSize asked(avail.width() + extraWidth, avail.height() + extraHeight);
    dialog.resize(asked);
    dialog.show();
    // Compared right after show() with no wait, so the size has to be cut by the time show()
    // returns.
    const QSize expected(qMin(asked.width(), avail.width() - 24), qMin(asked.height(), avail.height() - 24));
    QCOMPARE(dialog.size(), expected);
    dialog.hide();
}

void tst_PopupDialog::dimAndCentre()
{
    QWidget window;
    window.resize(640, 480);
    window.move(30, 20);
    auto *button = new QPushButton(QStringLiteral("Under"), &window);
    button->setGeometry(10, 10, 100, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The second round opens a new dialog on the same window, which shows that the first one left
    // nothing behind.
    for (int round = 0; round < 2; ++round) {
        PopupDialog dialog(QStringLiteral("T"), &window);
        dialog.resize(300, 200);
        QVERIFY(dimLayers(&window).isEmpty());
        dialog.show();
        const QList<QWidget *> dims = dimLayers(&window);
        QCOMPARE(dims.size(), 1);
        QWidget *dim = dims.first();
        QVERIFY(dim->isVisible());
        QCOMPARE(dim->geometry(), QRect(0, 0, 640, 480));
        // Raised over the window's own children.
        QCOMPARE(window.childAt(button->geometry().center()), dim);

        // rect().center() of 640 × 480 is (319, 239), and (150, 100) is half the dialog size, so
        // the dialog's corner belongs at (169, 139) within the window.
        const QPoint centre = window.mapToGlobal(window.rect().center());
        QCOMPARE(dialog.pos(), centre - QPoint(150, 100));

        dialog.hide();
        // Hiding the dialog has to hide the layer at once, even if its deletion is still pending.
        // The dim pointer must not be used after flushDeletes().
        QVERIFY(!dim->isVisible());
        flushDeletes();
        QVERIFY(dimLayers(&window).isEmpty());
        QCOMPARE(window.childAt(button->geometry().center()), button);
    }
}

void tst_PopupDialog::dimOnTopLevelOfChildParent()
{
    QWidget window;
    window.resize(500, 400);
    auto *inner = new QWidget(&window);
    inner->setGeometry(20, 20, 100, 100);
    window.show();
    // The parent given here is just a widget inside the window. The layer still belongs to the
    // top-level window and covers it whole, not only the 100 × 100 px of the inner widget.
    PopupDialog dialog(QStringLiteral("T"), inner);
    dialog.show();
    QCOMPARE(dimLayers(&window).size(), 1);
    QCOMPARE(dimLayers(&window).first()->geometry(), window.rect());
    QVERIFY(inner->findChildren<QWidget *>(QStringLiteral("popupDim")).isEmpty());
    dialog.hide();
    flushDeletes();
    QVERIFY(dimLayers(&window).isEmpty());
}

// Shown through exec() and closed by every route, the parent is dimmed exactly while it is open.
void tst_PopupDialog::dimWhileModal()
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    for (const char *route : {"cross", "escape", "accept"}) {
        PopupDialog dialog(QStringLiteral("T"), &window);
        // Stays −1 if the callback never runs, which tells that case apart from a dialog open
        // without a layer, counted as 0.
        int dimsWhileOpen = -1;
        const QString how = QString::fromLatin1(route);
        // Capturing by reference works because exec() returns while these locals are still alive.
        // The layers are counted first, since the chosen route then closes the dialog.
        ModalAnswerer::whenShown([&](QWidget *m) {
            dimsWhileOpen = dimLayers(&window).size();
            if (how == QLatin1String("cross"))
                ModalAnswerer::clickClose(m);
            else if (how == QLatin1String("escape"))
                ModalAnswerer::pressEscape(m);
            else
                static_cast<QDialog *>(m)->accept();
        });
        dialog.exec();
        QCOMPARE(dimsWhileOpen, 1);
        flushDeletes();
        QVERIFY2(dimLayers(&window).isEmpty(), route);
    }
}

// The dialog is deleted while open, with no hide() or close() from the test, so its destruction
// alone has to remove the layer.
void tst_PopupDialog::dimRemovedWhenDestroyedShown()
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    auto *dialog = new PopupDialog(QStringLiteral("T"), &window);
    dialog->show();
    QCOMPARE(dimLayers(&window).size(), 1);
    delete dialog;
    flushDeletes();
    QVERIFY(dimLayers(&window).isEmpty());
}

void tst_PopupDialog::paintsRoundedPanel()
{
    PopupDialog dialog(QStringLiteral("T"), nullptr);
    dialog.resize(300, 200);
    QImage image(dialog.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Rendered without being shown. The image starts transparent, so alpha 0 in a corner means
    // that nothing was drawn there.
    dialog.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Corners outside the rounded panel stay transparent; the inside is painted.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(299, 199).alpha(), 0);
    QVERIFY(image.pixelColor(150, 120).alpha() > 200);
    // The border along the top edge is in the accent colour.
    const QColor edge = image.pixelColor(150, 1);
    const QColor accent = Theme::tokens(Theme::current()).accent;
    // The wide tolerance leaves room for the border blending with what surrounds it; on a mismatch
    // the colour found is printed.
    QVERIFY2(qAbs(edge.red() - accent.red()) < 60 && qAbs(edge.green() - accent.green()) < 60,
             qPrintable(edge.name()));
}

QV_TEST_MAIN(tst_PopupDialog)
#include "tst_PopupDialog.moc"
