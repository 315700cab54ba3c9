// Grabs the header's Connect button in its four link states with the hint beside it, and the
// menu it opens when several ComfyUI servers run on this PC, in each look:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_ConnectMenuGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "app/ComfyLinkControl.h"
#include "app/ConnectMenu.h"
#include "support/GalleryOutput.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

// Dresses plain labels and buttons with the captions, hints and state names that ComfyLinkControl
// gives for hand-picked states, then opens a real ConnectMenu under the first of those buttons.
// Each look is one data row, applied before its widgets are made. A row yields two pictures: the
// grid of states, and the button with its menu painted into one image, because a popup is a window
// of its own and a grab of the main window leaves it out. Between showing and grabbing, the test
// waits for exposure and runs the event loop, so that layout and painting are done.
Q_DECLARE_METATYPE(ThemeMode)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool save(const QImage &image, const QString &file)
{
    return GalleryOutput::saveImage(image, file);
}
} // namespace

class TestConnectMenuGallery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        // mkpath also succeeds when the folder exists, so a second run into the same folder
        // passes.
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    void grab_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }

    void grab()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        const QString suffix = Theme::toString(mode) + s(".png");

        // The four states as the header shows them: the hint left of the button.
        // On a main window, whose background the header shows through.
        QMainWindow states;
        auto *host = new QWidget;
        states.setCentralWidget(host);
        auto *grid = new QGridLayout(host);
        grid->setContentsMargins(24, 16, 24, 16);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(12);
        // Column 0 takes all the spare width, so the right-aligned hints end beside the buttons
        // and the button column stays narrow.
        grid->setColumnStretch(0, 1);
        const QUrl watched(s("http://127.0.0.1:8188"));
        int row = 0;
        QPushButton *first = nullptr;
        for (const ComfyUiClient::State state : {ComfyUiClient::Disconnected, ComfyUiClient::Connecting,
                                                 ComfyUiClient::Connected, ComfyUiClient::Failed}) {
            const ComfyLinkControl::Display d = ComfyLinkControl::display(state, watched);
            auto *hint = new QLabel(d.hint);
            hint->setObjectName(s("hint"));
            // An explicit hide outlasts the later show() of the window, so a state without a hint
            // leaves its cell blank.
            hint->setVisible(!d.hint.isEmpty());
            auto *button = new QPushButton(d.caption);
            button->setObjectName(s("connectBtn"));
            // Set before the button is first shown: a style sheet rule on a property is not
            // evaluated again by itself when the property changes later.
            button->setProperty("state", d.state);
            button->setMinimumWidth(170);
            grid->addWidget(hint, row, 0, Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(button, row, 1);
            // Keeps the button of row 0, the Disconnected one; the menu opens under it further
            // down.
            first = first ? first : button;
            ++row;
        }
        // A fifth row, below the four states: the caption while looking for servers and the hint
        // that all are added, with the state name given by hand.
        auto *looking = new QPushButton(ComfyLinkControl::lookingCaption());
        looking->setObjectName(s("connectBtn"));
        looking->setProperty("state", s("idle"));
        looking->setMinimumWidth(170);
        auto *noneHint = new QLabel(ComfyLinkControl::allAddedHint());
        noneHint->setObjectName(s("hint"));
        grid->addWidget(noneHint, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(looking, row, 1);
        states.resize(760, states.sizeHint().height());
        states.show();
        QVERIFY(QTest::qWaitForWindowExposed(&states));
        QCoreApplication::processEvents();
        // The explicit minimum of 170 replaces the button's own minimum, so the layout could
        // squeeze a longer caption; a button narrower than its size hint fails here with its
        // caption as the message.
        for (QPushButton *b : states.findChildren<QPushButton *>())
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        QVERIFY(save(states.grab().toImage(), s("connect-states-") + suffix));

        // The menu under the first button, one server checked.
        const QList<ComfyFound> found{{8000, s("0.3.60")}, {8188, s("0.3.64")}, {8190, QString()}};
        // 8188 is the second of the three ports, so the check mark lands on the middle entry.
        QMenu *menu = ConnectMenu::build(found, 8188, first);
        // popup() returns at once, where exec() would block until the menu closes and leave
        // nothing to grab.
        menu->popup(first->mapToGlobal(QPoint(0, first->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QCoreApplication::processEvents();
        const QImage buttonImage = first->grab().toImage();
        const QImage menuImage = menu->grab().toImage();
        // 12 pixels of margin on each side: a button of 170 x 30 and a menu of 200 x 90 give an
        // image of 224 x 144, with the menu drawn from y = 42.
        QImage both(qMax(buttonImage.width(), menuImage.width()) + 24, buttonImage.height() + menuImage.height() + 24,
                    QImage::Format_ARGB32);
        // Pixel (2, 2) lies inside the layout margins of 24 and 16, so it is plain window
        // background in the current look.
        both.fill(states.grab().toImage().pixelColor(2, 2));
        QPainter painter(&both);
        painter.drawImage(12, 12, buttonImage);
        painter.drawImage(12, 12 + buttonImage.height(), menuImage);
        painter.end();
        // One action for each server found, with no separator or extra entry.
        QCOMPARE(menu->actions().size(), 3);
        QVERIFY(save(both, s("connect-menu-") + suffix));
        menu->close();
        delete menu;
    }
};

QV_TEST_MAIN(TestConnectMenuGallery)
#include "tst_ConnectMenuGallery.moc"
