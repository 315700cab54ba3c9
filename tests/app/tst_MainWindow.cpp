// The main window's frame: what it builds from the profiles file, the selection it remembers, the
// keys and the look toggle, and what the 400 ms tick shows of the pages' runs in the sidebar dots,
// the logo and the header strip.
#include "app/BottomBar.h"
#include "app/MiniBar.h"
#include "app/StatusStrip.h"
#include "app/WindowFixture.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"
#include "support/TestMain.h"
#include "widgets/ElidedLabel.h"
#include "widgets/LogoWidget.h"
#include "widgets/RefreshButton.h"
#include "widgets/Theme.h"

#include <QPushButton>
#include <QStackedWidget>

using namespace WindowTools;

namespace {
// What a dot shows after each of two ticks.
QStringList twoTicks(WindowFixture &f, const QString &id)
{
    QStringList out;
    for (int i = 0; i < 2; ++i) {
        // The tick comes before the reading, so the first entry is the look after one tick and the
        // second the look after the next.
        f.window->updateHeaderProgress();
        out << f.dotState(id);
    }
    return out;
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and each data row. The theme is global, so a test
    // that leaves it light would otherwise change the captions the next one expects.
    void init() { Theme::apply(ThemeMode::Dark); }

    void buildsTheRowsAndPagesOfTheFile()
    {
        WindowFixture f;
        const QString a = f.h.addProfile(s("Harbor"), 1);
        const QString b = f.h.addProfile(s("Forest"), 1);
        const QString c = f.h.addProfile(s("Desert"), 1);
        // Stored before the window is made, since the window picks its starting row while it is
        // built. The middle row is used so that neither a first-row nor a last-row default could
        // pass.
        ProfileSettings::setLastProfile(b);
        MainWindow &w = f.make();
        QCOMPARE(f.rowIds(), (QStringList{a, b, c}));
        QCOMPARE(f.rowNames(), (QStringList{s("Harbor"), s("Forest"), s("Desert")}));
        QCOMPARE(f.sidebar().currentId(), b);
        QCOMPARE(w.pageStack()->currentWidget(), f.page(b));
        QCOMPARE(w.pageStack()->pageCount(), 3);
        QVERIFY(!w.isFirstStart());
        QCOMPARE(f.sidebar().list()->item(0)->sizeHint().height(), 42);

        // Choosing another row shows its page and is remembered for the next start.
        f.sidebar().list()->setCurrentRow(2);
        QCOMPARE(w.pageStack()->currentWidget(), f.page(c));
        QCOMPARE(ProfileSettings::lastProfile(), c);
    }

    void aLastProfileThatIsGoneSelectsTheFirstRow()
    {
        WindowFixture f;
        const QString a = f.h.addProfile(s("Harbor"), 1);
        f.h.addProfile(s("Forest"), 1);
        // An id that matches no row must not leave the window without a selection or a page; the
        // first row takes over.
        ProfileSettings::setLastProfile(s("no-such-profile"));
        MainWindow &w = f.make();
        QCOMPARE(f.sidebar().currentId(), a);
        QCOMPARE(w.pageStack()->currentWidget(), f.page(a));
    }

    void withoutProfilesItInvitesToAddOne()
    {
        WindowFixture f;
        MainWindow &w = f.make();
        QCOMPARE(f.sidebar().rowCount(), 0);
        QVERIFY(w.isFirstStart());
        // With no page to show, the stack falls back to its own label instead of staying blank.
        QCOMPARE(w.pageStack()->currentWidget(), w.pageStack()->emptyLabel());
        QCOMPARE(w.pageStack()->emptyLabel()->text(), s("Add a profile to get started."));
    }

    void theFrame()
    {
        WindowFixture f;
        f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.make();
        QCOMPARE(w.windowTitle(), s("Quorvantel"));
        HeaderBar &header = f.header();
        QCOMPARE(header.objectName(), s("header"));
        QCOMPARE(header.height(), 67);
        QCOMPARE(f.sidebar().objectName(), s("sidebar"));
        QCOMPARE(f.sidebar().width(), 236);
        QCOMPARE(f.sidebar().addButton()->text(), s("+ Add profile"));
        QCOMPARE(f.sidebar().importButton()->text(), s("Import profile..."));
        QCOMPARE(header.connectButton()->text(), s("Connect to ComfyUI"));
        QCOMPARE(header.connectButton()->property("state").toString(), s("idle"));
        QCOMPARE(header.addPcButton()->text(), s("+"));
        QCOMPARE(header.addPcButton()->toolTip(), s("Add another ComfyUI (another PC) to run profiles on"));
        // isHidden() tells whether the widget itself was hidden, so it works here although the
        // window is only made and not shown. isVisible() would be false for every child of an
        // unshown window.
        QVERIFY(header.hintLabel()->isHidden());
        QVERIFY(header.updateButton()->isHidden());
        QCOMPARE(header.updateButton()->text(), s("Update available"));
        QCOMPARE(header.themeButton()->text(), s("Light mode"));
        QCOMPARE(header.fullScreenButton()->text(), s("Full screen"));
        // No profile name follows here, because the strip is read before any tick has filled it
        // in.
        QCOMPARE(header.strip()->textLabel()->text(), s("Ready"));
        QVERIFY(!header.logo()->showsTagline());
        QCOMPARE(w.bottomBar()->height(), 46);
        QCOMPARE(w.bottomBar()->hardwareButton()->text(), s("Hardware"));
        QCOMPARE(w.bottomBar()->settingsButton()->text(), s("\u2699"));
        QCOMPARE(w.bottomBar()->settingsButton()->toolTip(), s("Settings"));
        // The tests that count ticks depend on this timer running from the start: they have to
        // stop it and call updateHeaderProgress() themselves.
        QVERIFY(w.progressTimer().isActive());
    }

    void theWindowComesBackWhereItWasClosed()
    {
        WindowFixture f;
        f.h.addProfile(s("Harbor"), 1);
        QByteArray geometry;
        {
            // The block confines this reference to the first window, as the fixture is asked for
            // another one below. The size 1111 x 777 differs from the default, so a restored size
            // can't be mistaken for it.
            MainWindow &w = f.show();
            w.resize(1111, 777);
            geometry = w.saveGeometry();
        }
        // The geometry goes into the settings by hand and before make(), so this covers the
        // restoring half: the window must read the stored bytes while it is built.
        AppSettings::instance().setWindowGeometry(geometry);
        MainWindow &again = f.make();
        QCOMPARE(again.size(), QSize(1111, 777));
        // Bytes that restoreGeometry() can't read must leave the window at its default size of
        // 1320 x 820.
        AppSettings::instance().setWindowGeometry(QByteArray("not a geometry"));
        QCOMPARE(f.make().size(), QSize(1320, 820));
    }

    // F11 toggles, Escape only leaves full screen, and the button follows every change of the
    // window state, also one the platform makes.
    void fullScreenKeys()
    {
        WindowFixture f;
        f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.show();
        QPushButton *button = f.header().fullScreenButton();
        // Escape in a normal window must change nothing; if it shared F11's toggle, it would enter
        // full screen here.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isFullScreen());
        QTest::keyClick(&w, Qt::Key_F11);
        // The platform may apply a window state change later, so the test waits for it before it
        // reads the caption.
        QTRY_VERIFY(w.isFullScreen());
        QCOMPARE(button->text(), s("Exit full screen"));
        QTest::keyClick(&w, Qt::Key_F11);
        QTRY_VERIFY(!w.isFullScreen());
        QCOMPARE(button->text(), s("Full screen"));

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(w.isFullScreen());
        QTest::keyClick(&w, Qt::Key_Escape);
        QTRY_VERIFY(!w.isFullScreen());
        QCOMPARE(button->text(), s("Full screen"));

        // This goes round the button and the keys. The caption can only follow if it is driven by
        // the window's state change and not by the click handler.
        w.setWindowState(Qt::WindowFullScreen);
        QTRY_COMPARE(button->text(), s("Exit full screen"));
    }

    void theLookToggleIsNotStored()
    {
        WindowFixture f;
        f.h.addProfile(s("Harbor"), 1);
        f.make();
        QPushButton *button = f.header().themeButton();
        QCOMPARE(button->toolTip(), s("Switch between dark and light mode"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Theme::current(), ThemeMode::Light);
        QCOMPARE(button->text(), s("Dark mode"));
        // The theme in use is Light at this point while the setting still says dark: the toggle
        // lasts for the session and the next start uses the stored look.
        QCOMPARE(AppSettings::instance().startupTheme(), s("dark"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Theme::current(), ThemeMode::Dark);
        QCOMPARE(button->text(), s("Light mode"));
    }

    // The dot of each run state over two ticks: only a generating profile blinks.
    void sidebarDots_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("ticks");
        // Each expected entry reads state/phase/glyph, as dotState() returns it. "running/off/"
        // followed by the dot is the dark half of a blink; a steady dot reads "on" in both ticks.
        const QString dot = s("\u25CF");
        QTest::newRow("never run") << s("idle") << QStringList{s("idle/on/") + dot, s("idle/on/") + dot};
        QTest::newRow("generating") << s("running") << QStringList{s("running/on/") + dot, s("running/off/") + dot};
        QTest::newRow("paused") << s("paused") << QStringList{s("paused/on/") + dot, s("paused/on/") + dot};
        // A failure changes the state to error but doesn't stop the blinking while the run goes
        // on; the next row has the same state, steady, because its run has ended.
        QTest::newRow("generating after a failure")
            << s("failing") << QStringList{s("error/on/") + dot, s("error/off/") + dot};
        QTest::newRow("ended with a failure") << s("failed") << QStringList{s("error/on/") + dot, s("error/on/") + dot};
        QTest::newRow("every scene done") << s("done") << QStringList{s("done/on/\u2713"), s("done/on/\u2713")};
    }
    void sidebarDots()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, ticks);
        WindowFixture f(1, 5);
        FakeComfyUi &comfy = f.h.server(0);
        // The live situations need a second scene: after one scene has failed or the run is
        // paused, work must remain, or the run would simply end. The idle and failed rows start no
        // run, so one scene will do.
        const int scenes = situation == QLatin1String("idle") || situation == QLatin1String("failed") ? 1 : 2;
        const QString id = f.h.addProfile(s("Harbor"), scenes);
        const QString other = f.h.addProfile(s("Forest"), 1);
        // A failure is remembered past the run's end, as the page keeps it.
        if (situation == QLatin1String("failed"))
            ProfileSettings::setFailedNames(id, {s("Scene 1")});
        MainWindow &w = f.make();
        // Stopped before anything runs, because a tick of the timer between the two in twoTicks()
        // would flip the phase and swap "on" and "off".
        w.progressTimer().stop();
        ProfilePage *page = f.page(id);

        if (situation == QLatin1String("running") || situation == QLatin1String("paused")) {
            // Held jobs don't finish by themselves, which keeps the profile generating for as long
            // as the test looks at it.
            comfy.setHoldJobs(true);
            f.startRun(id);
            QVERIFY(comfy.waitForRequest("POST", s("/prompt")));
            QTRY_COMPARE(page->runState(), ComfyRunner::Running);
            if (situation == QLatin1String("paused")) {
                // The pause is requested while a job is in progress. That job is then let go, and
                // the page is expected to reach Paused after it.
                page->group()->pause();
                comfy.finishRunningJob();
                QTRY_COMPARE(page->runState(), ComfyRunner::Paused);
            }
        } else if (situation == QLatin1String("failing")) {
            comfy.setHoldJobs(true);
            // Armed before the run starts, so that the first prompt is the one that fails.
            comfy.failNextPrompt();
            f.startRun(id, false);
            QVERIFY(comfy.waitForRequest("POST", s("/prompt")));
            comfy.finishRunningJob();
            QTRY_COMPARE(page->failedCount(), 1);
            // Waiting for a second prompt shows that the run moved on to the next scene. Without
            // it the ticks could fall between the two scenes.
            QVERIFY(comfy.waitForRequest("POST", s("/prompt"), 2));
            QCOMPARE(page->runState(), ComfyRunner::Running);
        } else if (situation == QLatin1String("failed")) {
            // No waiting is needed: the failed name was stored before make(), so the page has it
            // from the moment it is built.
            QCOMPARE(page->failedCount(), 1);
        } else if (situation == QLatin1String("done")) {
            f.startRun(id);
            // Running has to be seen first. The page is Idle before the run starts as well, so
            // waiting for Idle alone could succeed at once.
            QTRY_COMPARE(page->runState(), ComfyRunner::Running);
            QTRY_COMPARE(page->runState(), ComfyRunner::Idle);
            QTRY_COMPARE(page->doneCount(), scenes);
        }
        // Exactly two manual ticks from a fresh window, which is why the blinking rows begin with
        // "on" and then show "off".
        QCOMPARE(twoTicks(f, id), ticks);
        // The other profile keeps its own look.
        QCOMPARE(f.dotState(other), s("idle/on/\u25CF"));
        comfy.setHoldJobs(false);
    }

    // A steady dot is not restyled at every tick; a blinking one is, and only it.
    void steadyDotsStayAlone()
    {
        WindowFixture f;
        const QString id = f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.make();
        w.progressTimer().stop();
        w.updateHeaderProgress();
        // Taken after one tick, so the first styling is already in the number. The four ticks that
        // follow pass through both blink phases and must add nothing for an idle profile.
        const int restyled = f.sidebar().entryFor(id)->restyleCount();
        for (int i = 0; i < 4; ++i)
            w.updateHeaderProgress();
        QCOMPARE(f.sidebar().entryFor(id)->restyleCount(), restyled);
    }

    // Ready with the selected profile's name; while profiles generate, the one whose id sorts
    // first, not the selected one, with its count; names as typed.
    void theHeaderStrip()
    {
        WindowFixture f(1, 5);
        FakeComfyUi &comfy = f.h.server(0);
        // The first name carries markup and an ampersand, to show that labels print it as typed
        // and don't interpret it.
        QString first = f.h.addProfile(s("<b>Harbor</b> & co"), 3);
        QString second = f.h.addProfile(s("Forest"), 2);
        // The test doesn't assume how ids compare with the order of creation. After the swap
        // "first" holds the smaller id, whichever name it has, so names and scene counts are
        // looked up in the store below.
        if (second < first)
            std::swap(first, second);
        // The selected profile is the one whose id sorts second, so a strip that followed the
        // selection would show the wrong name later on.
        ProfileSettings::setLastProfile(second);
        MainWindow &w = f.make();
        w.progressTimer().stop();
        StatusStrip *strip = f.header().strip();
        const QString secondName = f.h.store.copyOf(second).name;
        const QString firstName = f.h.store.copyOf(first).name;

        w.updateHeaderProgress();
        QCOMPARE(strip->textLabel()->text(), s("Ready  \u00b7  ") + secondName);
        QVERIFY(strip->miniBar()->isHidden());
        QVERIFY(strip->countLabel()->isHidden());
        QVERIFY(!f.header().logo()->isRunning());

        comfy.setHoldJobs(true);
        // The second profile is started first, so the order of starting can't explain why the
        // strip picks the other one.
        f.startRun(second);
        f.startRun(first);
        QTRY_COMPARE(f.page(first)->runState(), ComfyRunner::Running);
        QTRY_COMPARE(f.page(second)->runState(), ComfyRunner::Running);
        // The expected text contains the total, so the tick must wait until the page has counted
        // its scenes; before that it could still read 0 / 0.
        QTRY_COMPARE(f.page(first)->totalCount(), f.h.store.copyOf(first).scenes.size());
        w.updateHeaderProgress();
        QCOMPARE(strip->textLabel()->text(), s("Generating  \u00b7  ") + firstName);
        // With automatic detection a QLabel would take the <b> in the name for rich text and
        // swallow the tags.
        QCOMPARE(strip->textLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!strip->miniBar()->isHidden());
        // Only the beginning is compared, since a finish time may follow the count. For the
        // profile with three scenes it begins "0 / 3 scenes".
        QVERIFY(strip->countLabel()->text().startsWith(s("0 / %1 scenes").arg(f.h.store.copyOf(first).scenes.size())));
        QVERIFY(f.header().logo()->isRunning());
        QCOMPARE(f.sidebar().entryFor(first)->nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(f.sidebar().entryFor(first)->name(), firstName);

        // Both runs are stopped before the held jobs are released, so that releasing them doesn't
        // let the runs carry on with more scenes.
        f.page(first)->group()->stop();
        f.page(second)->group()->stop();
        comfy.setHoldJobs(false);
        QTRY_COMPARE(f.page(first)->runState(), ComfyRunner::Idle);
        QTRY_COMPARE(f.page(second)->runState(), ComfyRunner::Idle);
        // The strip doesn't change when a run ends, only at a tick, and the timer is off in this
        // test.
        w.updateHeaderProgress();
        QVERIFY(strip->textLabel()->text().startsWith(s("Ready")));
        QVERIFY(strip->miniBar()->isHidden());
        QVERIFY(!f.header().logo()->isRunning());
    }

    // With automatic connection the window links to this PC's ComfyUI at the stored address and
    // the pages may run there; the user's disconnect stops a running page, and a page asked while
    // the link is down hears that it is not connected.
    void theLinkToThisPc()
    {
        WindowFixture f(1, 5);
        FakeComfyUi &comfy = f.h.server(0);
        const QString id = f.h.addProfile(s("Harbor"), 2);
        AppSettings::instance().setAutoConnect(true);
        // The trailing slash is added on purpose, to check further down that it is removed. Both
        // settings must be in place before show(), as the window connects by itself.
        AppSettings::instance().setComfyUrl(comfy.url() + s("/"));
        MainWindow &w = f.show();
        QPushButton *button = f.header().connectButton();
        // The link is made asynchronously: right after show() the page must still count as
        // unconnected, and the wait on the next line lets the events through that complete it.
        QVERIFY(!f.page(id)->context().comfyConnected());
        QTRY_COMPARE(button->property("state").toString(), s("connected"));
        QCOMPARE(button->text(), s("Disconnect ComfyUI"));
        QVERIFY(f.page(id)->context().comfyConnected());
        // Stored without the trailing slash.
        QCOMPARE(AppSettings::instance().comfyUrl(), comfy.url());
        QVERIFY(f.logLines(id).contains(s("Connected to ComfyUI.")));

        comfy.setHoldJobs(true);
        f.startRun(id);
        QTRY_COMPARE(f.page(id)->runState(), ComfyRunner::Running);
        QTest::mouseClick(button, Qt::LeftButton);
        // The button and the page's context change within the click itself, so they are compared
        // directly. The run needs the event loop to wind down, so its end is waited for.
        QCOMPARE(button->property("state").toString(), s("idle"));
        QCOMPARE(button->text(), s("Connect to ComfyUI"));
        QVERIFY(!f.page(id)->context().comfyConnected());
        QTRY_COMPARE(f.page(id)->runState(), ComfyRunner::Idle);
        QVERIFY(f.logLines(id).contains(s("Disconnected from ComfyUI.")));
        QVERIFY(f.logLines(id).contains(
            s("ComfyUI was disconnected: the run is stopped. Connect again and press Continue.")));
        // A disconnect the user asked for is not a failure, so no hint may appear.
        QVERIFY(f.header().hintLabel()->isHidden());
        comfy.setHoldJobs(false);

        // Nothing listens there: the hint names the port.
        AppSettings::instance().setComfyUrl(s("http://127.0.0.1:1"));
        // The address was changed after the window had been built, so a new attempt is needed to
        // use it. The port in the hint is taken from that address: ":1" gives "port 1".
        w.startConnect();
        QTRY_COMPARE(button->property("state").toString(), s("failed"));
        QCOMPARE(button->text(), s("Connect to ComfyUI"));
        QVERIFY(!f.header().hintLabel()->isHidden());
        QCOMPARE(f.header().hintLabel()->text(), s("Make sure ComfyUI is opened (port 1)"));
    }

    // The refresh button spins while every page lists its workflows again; a second click while
    // it spins starts nothing more.
    void refreshingEveryPage()
    {
        WindowFixture f;
        const QString a = f.h.addProfile(s("Harbor"), 1);
        const QString b = f.h.addProfile(s("Forest"), 1);
        f.show();
        RefreshButton *button = f.header().refreshButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isSpinning());
        // This click lands while the first refresh is still under way. Had it started another, the
        // count below would be 2 for each page.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!button->isSpinning());
        // The spinning must not end before the last page has finished, so by now each page has its
        // line, exactly once.
        for (const QString &id : {a, b})
            QCOMPARE(f.logLines(id).count(s("Workflows refreshed.")), 1);
    }

    // A long name while it generates: the header's buttons keep the width their captions need,
    // the name ends in an ellipsis where there is room for part of it, and in the smallest window
    // the strip gives up its room rather than cover or cut a button.
    void aLongNameGivesWayInTheHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stripShown");
        // The same long name is tried at both widths: at 1320 part of it must still be readable,
        // while at 980 only the buttons are held to their size.
        QTest::newRow("default width") << 1320 << true;
        QTest::newRow("smallest window") << 980 << false;
    }
    void aLongNameGivesWayInTheHeader()
    {
        QFETCH(int, width);
        QFETCH(bool, stripShown);
        WindowFixture f(1, 5);
        FakeComfyUi &comfy = f.h.server(0);
        const QString name = s("Harbor at dawn with the fishing boats coming home through the morning mist");
        const QString id = f.h.addProfile(name, 3);
        MainWindow &w = f.show();
        // The strip should change only at the one tick made below, so that the layout is measured
        // in a known state.
        w.progressTimer().stop();
        w.resize(width, 820);
        // Puts the button into its connected look directly, so that its caption takes part in the
        // layout without a real link being made.
        f.header().showConnect(s("Disconnect ComfyUI"), s("connected"));
        comfy.setHoldJobs(true);
        f.startRun(id);
        QTRY_COMPARE(f.page(id)->runState(), ComfyRunner::Running);
        w.updateHeaderProgress();
        QTRY_COMPARE(w.width(), width);
        // Changing the strip's text and the window's size only posts layout requests; they have to
        // be handled before positions are read.
        QApplication::processEvents();

        // The cast gives access to shownText(), the shortened text on screen, whereas text() keeps
        // the full one. The name must be shortened only in the painting.
        auto *text = qobject_cast<ElidedLabel *>(f.header().strip()->textLabel());
        QVERIFY(text);
        QCOMPARE(text->text(), s("Generating  \u00b7  ") + name);
        // The tool group's frame takes 2 px of its buttons' hint at any width; a cut caption is far more.
        for (QPushButton *button :
             {f.header().themeButton(), f.header().fullScreenButton(), f.header().connectButton()})
            QVERIFY2(button->width() >= button->sizeHint().width() - 2, qPrintable(button->text()));
        QCOMPARE(f.header().addPcButton()->width(), 34);
        // The button's right edge is mapped into the header's coordinates, since its own geometry
        // is relative to its direct parent. It may touch the header's edge but not pass it.
        QVERIFY(f.header().connectButton()->mapTo(&f.header(), QPoint(f.header().connectButton()->width(), 0)).x()
                <= f.header().width());
        // Two steps up from the button lies the widget that holds the tool buttons. The strip has
        // to end to the left of it, at both widths.
        const QWidget *tools = f.header().themeButton()->parentWidget()->parentWidget();
        QVERIFY(f.header().strip()->geometry().right() < tools->geometry().left());
        // Only the wide window promises readable text and a progress bar with some width; in the
        // narrow one the strip may shrink to nothing, so its contents aren't checked.
        if (stripShown) {
            QVERIFY2(text->shownText().endsWith(QChar(0x2026)), qPrintable(text->shownText()));
            QVERIFY(text->shownText().startsWith(s("Generating")));
            QVERIFY(f.header().strip()->miniBar()->width() > 0);
        }

        // The run is ended, and its end waited for, while the window and the fake server still
        // exist.
        f.page(id)->group()->stop();
        comfy.setHoldJobs(false);
        QTRY_COMPARE(f.page(id)->runState(), ComfyRunner::Idle);
    }
};

QV_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
