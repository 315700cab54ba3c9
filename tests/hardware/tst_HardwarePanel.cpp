/*
 * Opens the hardware card from a test window and checks where it appears beside its anchor button,
 * how it closes and what its five rows show. Each test builds its own Window, whose panel is
 * pointed at a fixture tree and opened through toggle(). Opening and closing are animated, so
 * state that must change at once is checked right after the call, while end states are awaited
 * with the event loop running. The row test rewrites a counter file between two readings, because
 * processor load is a difference.
 */
#include "support/TestMain.h"
#include "widgets/HardwarePanel.h"
#include "widgets/MeterBar.h"
#include "widgets/Theme.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/hardware/") + name;
}

// Keeps the layout below from: with from "/a", the file "/a/proc/stat" lands at to + "/proc/stat".
// It stops at the first failure and leaves what was copied so far; a tree with no files counts as
// success.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// Replaces the whole content, so a shorter text leaves no old tail. True needs every byte
// accepted; the file is closed on return, which flushes the data before the panel reads it.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Counts the Escape presses that reach it, to show the card does not swallow them.
class KeyTarget : public QWidget
{
public:
    using QWidget::QWidget;
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QWidget::keyPressEvent(event);
    }
};

// A main window of 800 x 400 with the card, two anchor buttons and a keyboard target.
struct Window
{
    // The child widgets belong to top and go with it, so the raw pointers must not be deleted. The
    // data sources are set before any toggle, since opening takes the first reading.
    explicit Window(const QString &root = fixture(QStringLiteral("no-gpu")), const QString &nvml = QString())
    {
        top.resize(800, 400);
        panel = new HardwarePanel(&top);
        HardwareMonitor::Sources sources;
        sources.root = root;
        sources.nvmlLibrary = nvml;
        panel->setSources(sources);
        leftButton = new QPushButton(QStringLiteral("HW"), &top);
        leftButton->setGeometry(20, 300, 100, 30);
        rightButton = new QPushButton(QStringLiteral("HW"), &top);
        rightButton->setGeometry(680, 300, 100, 30);
        keys = new KeyTarget(&top);
        // Lies below y = 330, the bottom of the card when it is opened from either button, so a
        // click here is outside the card.
        keys->setGeometry(300, 360, 50, 30);
        keys->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(leftButton, &QPushButton::clicked, panel, [this] { panel->toggle(leftButton); });
        QObject::connect(rightButton, &QPushButton::clicked, panel, [this] { panel->toggle(rightButton); });
        top.show();
    }

    // Expects a closed card, since toggle() would close an open one. The content is checked
    // without a further wait, so it has to be shown by the time the height reaches 250.
    bool openFully(QWidget *anchor)
    {
        panel->toggle(anchor);
        return QTest::qWaitFor([this] { return panel->geometry().height() == 250; })
            && !panel->contentWidget()->isHidden();
    }

    // Waits for a close that has already been started. The panel hides when the animation ends,
    // whereas isOpen() turns false as soon as closing begins.
    bool closedFully()
    {
        return QTest::qWaitFor([this] { return panel->isHidden(); }) && !panel->isOpen()
            && panel->contentWidget()->isHidden();
    }

    QWidget top;
    HardwarePanel *panel = nullptr;
    QPushButton *leftButton = nullptr;
    QPushButton *rightButton = nullptr;
    KeyTarget *keys = nullptr;
};

} // namespace

class TestHardwarePanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(ThemeMode::Dark); }

    void startsHidden()
    {
        Window w;
        QVERIFY(w.panel->isHidden());
        QVERIFY(!w.panel->isOpen());
        // No reading has been taken yet: the text is a dash and the bar holds -1, which stays
        // distinct from a real 0.
        QCOMPARE(w.panel->row(0).valueLabel->text(), QStringLiteral("-"));
        QCOMPARE(w.panel->row(4).bar->value(), -1.0);
    }

    // The card starts 0 px wide 8 px from the anchor and ends 330 x 250 with its bottom on the
    // anchor's bottom; an anchor centred exactly on the middle opens it to the left.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("start");
        QTest::addColumn<QRect>("end");

        // The anchor's centre is left of the middle at 400, so x = 20 + 100 + 8 = 128; its bottom
        // is 300 + 30 = 330, which puts the final top at 330 - 250 = 80.
        QTest::newRow("left half: opens right") << QRect(20, 300, 100, 30) << QRect(128, 300, 0, 30)
                                                << QRect(128, 80, 330, 250);
        // Here the right edge stays at 680 - 8 = 672 and the card grows leftwards to 672 - 330 =
        // 342.
        QTest::newRow("right half: opens left") << QRect(680, 300, 100, 30) << QRect(672, 300, 0, 30)
                                                << QRect(342, 80, 330, 250);
        // The odd width gives a whole-pixel centre: 350 + 50 = 400, exactly the middle. One pixel
        // less in the next row gives 399 and the other side, with x = 349 + 101 + 8 = 458.
        QTest::newRow("centre on the middle: opens left") << QRect(350, 300, 101, 30) << QRect(342, 300, 0, 30)
                                                          << QRect(12, 80, 330, 250);
        QTest::newRow("centre just left of the middle: opens right")
            << QRect(349, 300, 101, 30) << QRect(458, 300, 0, 30) << QRect(458, 80, 330, 250);
    }

    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QRect, start);
        QFETCH(QRect, end);
        Window w;
        w.leftButton->setGeometry(anchor);
        w.panel->toggle(w.leftButton);
        QVERIFY(w.panel->isOpen());
        // Checked before the event loop runs again, so toggle() itself must set the start
        // geometry.
        QCOMPARE(w.panel->geometry(), start);
        QVERIFY(w.panel->contentWidget()->isHidden());
        QTRY_COMPARE(w.panel->geometry(), end);
        QVERIFY(!w.panel->contentWidget()->isHidden());
        QCOMPARE(w.panel->contentWidget()->geometry(), QRect(0, 0, 330, 250));
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("second toggle") << QStringLiteral("toggle");
        QTest::newRow("click on the anchor") << QStringLiteral("anchor");
        QTest::newRow("click elsewhere") << QStringLiteral("outside");
        QTest::newRow("Escape") << QStringLiteral("escape");
    }

    // Every animated way of closing ends hidden and stays closed: the anchor's own click
    // closes it once instead of closing and opening again.
    void closing()
    {
        QFETCH(QString, how);
        Window w;
        QVERIFY(w.openFully(w.leftButton));
        if (how == QLatin1String("toggle")) {
            w.panel->toggle(w.leftButton);
        } else if (how == QLatin1String("anchor")) {
            // The press lands outside the card and the button's clicked signal calls toggle() as
            // well, so both ways of closing meet in this one click.
            QTest::mouseClick(w.leftButton, Qt::LeftButton);
        } else if (how == QLatin1String("outside")) {
            QTest::mouseClick(w.keys, Qt::LeftButton);
        } else {
            w.keys->setFocus();
            QTest::keyClick(w.keys, Qt::Key_Escape);
            // The card has to react to a key sent to another widget and still let it through.
            QCOMPARE(w.keys->escapes, 1);
        }
        QVERIFY(!w.panel->isOpen());
        QVERIFY(w.closedFully());
        QTest::qWait(50);
        QVERIFY(w.panel->isHidden());
    }

    void clickInsideKeepsItOpen()
    {
        Window w;
        QVERIFY(w.openFully(w.leftButton));
        QTest::mouseClick(w.panel, Qt::LeftButton, {}, QPoint(30, 30));
        // This click lands on a child label, which must count as inside the card too.
        QTest::mouseClick(w.panel->row(2).valueLabel, Qt::LeftButton);
        QVERIFY(w.panel->isOpen());
        QVERIFY(w.panel->isVisible());
    }

    void otherKeysKeepItOpen()
    {
        Window w;
        QVERIFY(w.openFully(w.leftButton));
        w.keys->setFocus();
        QTest::keyClick(w.keys, Qt::Key_A);
        QVERIFY(w.panel->isOpen());
    }

    // Hiding (or minimising) the window closes at once, without the animation.
    void parentHidingClosesAtOnce()
    {
        Window w;
        w.panel->toggle(w.leftButton);
        w.top.hide();
        QVERIFY(!w.panel->isOpen());
        QVERIFY(w.panel->isHidden());
        QVERIFY(w.panel->contentWidget()->isHidden());
        w.top.show();
        // Time for a leftover animation to bring the card back, if hiding had not stopped it.
        QTest::qWait(600);
        QVERIFY(w.panel->isHidden());
    }

    // A toggle while closing opens again from zero width; one while opening turns back.
    void reversing()
    {
        Window w;
        QVERIFY(w.openFully(w.leftButton));
        w.panel->toggle(w.leftButton);
        QTest::qWait(30);
        w.panel->toggle(w.leftButton);
        QVERIFY(w.panel->isOpen());
        // The reopened card starts over from the anchor instead of continuing from its half-closed
        // size.
        QCOMPARE(w.panel->geometry(), QRect(128, 300, 0, 30));
        QTRY_COMPARE(w.panel->geometry(), QRect(128, 80, 330, 250));

        Window v;
        v.panel->toggle(v.leftButton);
        QTest::qWait(30);
        v.panel->toggle(v.leftButton);
        QVERIFY(!v.panel->isOpen());
        QVERIFY(v.closedFully());
    }

    void toggleWithoutAnchorDoesNothing()
    {
        Window w;
        w.panel->toggle(nullptr);
        QVERIFY(!w.panel->isOpen());
        QVERIFY(w.panel->isHidden());
    }

    // Refresh fills the rows; numbers keep a decimal point in any locale.
    void rows_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("nvml");
        QTest::addColumn<QStringList>("texts"); // CPU, RAM, VRAM, Shared memory, GPU temp
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QString>("title");

        const QString na = QStringLiteral("not available");
        const QString degrees62 = QStringLiteral("62 \u00B0C");
        const QString degrees71 = QStringLiteral("71 \u00B0C");
        // The video memory quotient is exactly 25, although the label rounds: 4290772992 bytes are
        // 3.996 GiB, shown as 4.0, and the total of 15.98 is shown as 16.0.
        QTest::newRow("AMD card") << "amd" << QString()
                                  << QStringList{QStringLiteral("25 %"), QStringLiteral("8.0 / 32.0"),
                                                 QStringLiteral("4.0 / 16.0"), QStringLiteral("0.5 GB"), degrees62}
                                  << QList<double>{25.0, 25.0, 100.0 * 4290772992.0 / 17163091968.0, 3.125, 62.0}
                                  << QStringLiteral("Hardware  -  AMD Radeon RX 7800 XT");
        QTest::newRow("no graphics card")
            << "no-gpu" << QString()
            << QStringList{QStringLiteral("25 %"), QStringLiteral("12.0 / 16.0"), na, na, na}
            << QList<double>{25.0, 75.0, -1.0, -1.0, -1.0} << QStringLiteral("Hardware");
        // The tree has no card, so the name and the video memory (3 of 12, or 25 %) come from the
        // library; a missing temperature must leave those readings in place.
        QTest::newRow("NVIDIA library without temperature")
            << "no-gpu" << QStringLiteral(QV_FAKE_NVML_NO_TEMPERATURE)
            << QStringList{QStringLiteral("25 %"), QStringLiteral("12.0 / 16.0"), QStringLiteral("3.0 / 12.0"), na, na}
            << QList<double>{25.0, 75.0, 25.0, -1.0, -1.0} << QStringLiteral("Hardware  -  NVIDIA GeForce RTX 4070");
        QTest::newRow("NVIDIA library")
            << "no-gpu" << QStringLiteral(QV_FAKE_NVML)
            << QStringList{QStringLiteral("25 %"), QStringLiteral("12.0 / 16.0"), QStringLiteral("3.0 / 12.0"), na,
                           degrees71}
            << QList<double>{25.0, 75.0, 25.0, -1.0, 71.0} << QStringLiteral("Hardware  -  NVIDIA GeForce RTX 4070");
    }

    void rows()
    {
        QFETCH(QString, tree);
        QFETCH(QString, nvml);
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, levels);
        QFETCH(QString, title);
        // A private copy, because proc/stat is rewritten while the shared fixture has to stay
        // unchanged.
        QTemporaryDir root;
        QVERIFY(copyTree(fixture(tree), root.path()));
        const QString stat = root.filePath(QStringLiteral("proc/stat"));
        QVERIFY(writeFile(stat, "cpu  4000 0 1000 20000 0 0 0 0 0 0\n"));

        // A default-constructed QLocale takes the current default, kept here to put it back later;
        // German would write 8,0 where the rows expect 8.0.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Window w(root.path(), nvml);
        w.panel->toggle(w.leftButton); // the opening reading is the processor baseline
        // Between the readings the busy counters grow by 200 + 50 and idle by 750, so the load is
        // 250 of 1000, or 25 %.
        QVERIFY(writeFile(stat, "cpu  4200 0 1050 20750 0 0 0 0 0 0\n"));
        // Processor load needs two readings, so once its text is there the other rows are filled
        // and can be compared without waiting.
        QTRY_COMPARE(w.panel->row(0).valueLabel->text(), texts.at(0));
        QLocale::setDefault(previous);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w.panel->row(i).valueLabel->text(), texts.at(i));
            QVERIFY2(qAbs(w.panel->row(i).bar->value() - levels.at(i)) < 0.001,
                     qPrintable(QString::number(w.panel->row(i).bar->value())));
        }
        QCOMPARE(w.panel->title()->text(), title);
    }
};

QV_TEST_MAIN(TestHardwarePanel)
#include "tst_HardwarePanel.moc"
