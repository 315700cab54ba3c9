/*
 * Checks the label height pass of LayoutFix: run() works at once on the labels below a widget, and
 * schedule() leaves the work to the event loop. The tests build small widget trees, let a pass
 * happen and read back each label's minimumHeight(), where 0 means the pass left the label alone.
 * Wrapped labels depend on their current width, so the tests set or wait for a width before they
 * call run(). The scheduled cases need a turning event loop, which QTRY_VERIFY and qWait provide.
 */
#include "support/TestMain.h"
#include "widgets/LayoutFix.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Long enough to take more than two lines at 200 and 160 px, which pass() checks before it
// compares heights.
const char *kLong = "A label with a long text that has to wrap over several lines once it is given a narrow width, "
                    "and so needs much more than one line of height.";

} // namespace

// Qt Test runs the private slots in the order declared and feeds pass() with the rows of
// pass_data(), matched by name.
class tst_LayoutFix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pass_data();
    void pass();
    void neverLowers();
    void anyDepthAndHiddenTabs();
    void wrappedOnAHiddenTabWaitsForIt();
    void scheduledPasses();
    void droppedWithWidget();
};

void tst_LayoutFix::pass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("expect"); // "hfw", "line" or "none"

    const QString longText = QString::fromLatin1(kLong);
    QTest::newRow("wrapped gets its height for width") << longText << true << 200 << 0 << false << "hfw";
    QTest::newRow("wrapped with margin") << longText << true << 160 << 4 << false << "hfw";
    // At 40 px the width is taken as not yet real, so the label keeps its minimum of 0.
    QTest::newRow("wrapped 40 px or less") << longText << true << 40 << 0 << false << "none";
    QTest::newRow("single line") << "One line" << false << 200 << 0 << false << "line";
    QTest::newRow("single line with margin") << "One line" << false << 200 << 3 << false << "line";
    // A line break in unwrapped text rules out the one-line formula, and without wrap there is no
    // height for width either.
    QTest::newRow("two lines without wrap") << "a\nb" << false << 200 << 0 << false << "none";
    QTest::newRow("empty") << "" << false << 200 << 0 << false << "none";
    QTest::newRow("empty wrapped") << "" << true << 200 << 0 << false << "none";
    QTest::newRow("picture") << "" << false << 200 << 0 << true << "none";
}

void tst_LayoutFix::pass()
{
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(int, width);
    QFETCH(int, margin);
    QFETCH(bool, picture);
    QFETCH(QString, expect);

    QWidget host;
    auto *label = new QLabel(&host);
    if (picture) {
        QPixmap pm(30, 30);
        pm.fill(Qt::red);
        label->setPixmap(pm);
    } else {
        label->setText(text);
    }
    label->setWordWrap(wrap);
    label->setMargin(margin);
    // The host has no layout, so this width stays as set and is what the pass sees. The height of
    // 10 is too small on purpose.
    label->resize(width, 10);

    LayoutFix::run(&host);

    // A fresh label has a minimum height of 0, so "none" rows fall through with this value.
    int expected = 0;
    if (expect == QLatin1String("hfw")) {
        expected = label->heightForWidth(width);
        // Guards the row itself: if the text fitted on one or two lines, the comparison below
        // would prove little about wrapping.
        QVERIFY(expected > 2 * label->fontMetrics().lineSpacing());
    } else if (expect == QLatin1String("line")) {
        // One line, the margin above and below, and 2 px extra: a margin of 3 gives lineSpacing +
        // 8.
        expected = label->fontMetrics().lineSpacing() + 2 * margin + 2;
    }
    QCOMPARE(label->minimumHeight(), expected);
}

void tst_LayoutFix::neverLowers()
{
    QWidget host;
    auto *single = new QLabel(QStringLiteral("Short"), &host);
    // Well above the height of one line, so a pass that simply assigned its own result would lower
    // it.
    single->setMinimumHeight(100);
    auto *wrapped = new QLabel(QString::fromLatin1(kLong), &host);
    wrapped->setWordWrap(true);
    wrapped->resize(200, 10);
    LayoutFix::run(&host);
    QCOMPARE(single->minimumHeight(), 100);
    const int first = wrapped->minimumHeight();
    QVERIFY(first > 0);
    // Wider now, it would need less; the earlier minimum stays.
    wrapped->resize(600, first);
    LayoutFix::run(&host);
    QCOMPARE(wrapped->minimumHeight(), first);
}

void tst_LayoutFix::anyDepthAndHiddenTabs()
{
    QWidget host;
    auto *outer = new QVBoxLayout(&host);
    auto *tabs = new QTabWidget;
    outer->addWidget(tabs);
    auto *first = new QWidget;
    auto *second = new QWidget;
    // Puts the label two levels below the host's tab page, so looking at direct children would
    // miss it.
    auto *deep = new QWidget(second);
    auto *label = new QLabel(QStringLiteral("On a tab never shown"), deep);
    tabs->addTab(first, QStringLiteral("One"));
    tabs->addTab(second, QStringLiteral("Two"));
    host.show();
    QVERIFY(second->isHidden() || !second->isVisible());

    // An unwrapped line needs no width to know its height, so it is handled even while its tab is
    // hidden.
    LayoutFix::run(&host);
    QCOMPARE(label->minimumHeight(), label->fontMetrics().lineSpacing() + 2);
}

// A tab never shown has not been given its width: a wrapped label there would get the height of
// a narrow column and keep it. It gets its height once its tab shows.
void tst_LayoutFix::wrappedOnAHiddenTabWaitsForIt()
{
    QWidget host;
    auto *outer = new QVBoxLayout(&host);
    auto *tabs = new QTabWidget;
    outer->addWidget(tabs);
    auto *first = new QWidget;
    auto *second = new QWidget;
    auto *inner = new QVBoxLayout(second);
    auto *label = new QLabel(QString::fromLatin1(kLong));
    label->setWordWrap(true);
    inner->addWidget(label);
    tabs->addTab(first, QStringLiteral("One"));
    tabs->addTab(second, QStringLiteral("Two"));
    // Wide enough that the label gets more than 600 px once its tab is shown.
    host.resize(700, 400);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    LayoutFix::run(&host);
    QCOMPARE(label->minimumHeight(), 0);

    tabs->setCurrentIndex(1);
    // The layout gives the label its width only after the tab is shown, so this has to come before
    // the next pass.
    QTRY_VERIFY(label->width() > 600);
    LayoutFix::run(second);
    QCOMPARE(label->minimumHeight(), label->heightForWidth(label->width()));
    // A height worked out for a narrow column would be more than four lines, so this tells the two
    // widths apart.
    QVERIFY(label->minimumHeight() < 4 * label->fontMetrics().lineSpacing());
}

// The first pass follows on the event loop; a later one also finds labels added meanwhile.
void tst_LayoutFix::scheduledPasses()
{
    QWidget host;
    auto *early = new QLabel(QStringLiteral("Early"), &host);
    LayoutFix::schedule(&host);
    // schedule() must return before any pass has run.
    QCOMPARE(early->minimumHeight(), 0);
    QTRY_VERIFY(early->minimumHeight() > 0);
    auto *late = new QLabel(QStringLiteral("Late"), &host);
    QCOMPARE(late->minimumHeight(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(late->minimumHeight() > 0, 5000);
}

void tst_LayoutFix::droppedWithWidget()
{
    auto *host = new QWidget;
    new QLabel(QStringLiteral("Gone soon"), host);
    LayoutFix::schedule(host);
    // A null widget has to be accepted and ignored.
    LayoutFix::schedule(nullptr);
    // Deleted before the event loop turns, so even the first pass is still pending. The label goes
    // with its parent.
    delete host;
    // Every pass would have run by now; none may touch the destroyed widget.
    QTest::qWait(1700);
}

QV_TEST_MAIN(tst_LayoutFix)
#include "tst_LayoutFix.moc"
