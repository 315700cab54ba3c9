/*
 * Tests where a notice ends up: in the tray, in the window or nowhere. The decision is a static
 * function of a Situation, so it is checked as a plain table. The other tests go through notify()
 * on a real window and read the outcome from the shown and windowNotice signals. Tray availability
 * is injected and the on/off switch lives in AppSettings, while the active and minimised states
 * come from the window system and have to be waited for.
 */
#include "app/TrayNotifier.h"
#include "model/AppSettings.h"
#include "support/TestMain.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QWidget>

// Needed to keep a Route in a QVariant, both for the table column and for the third argument that
// the shown spy records.
Q_DECLARE_METATYPE(TrayNotifier::Route)

namespace {
using Route = TrayNotifier::Route;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What a test window offers: a notifier on it and a record of every notice shown.
struct Rig
{
    // The order of the members matters: the notifier takes the address of the window and the spies
    // attach to the notifier. Destruction runs the other way, so the spies go before the window.
    QWidget window;
    TrayNotifier *notifier = new TrayNotifier(&window);
    QSignalSpy shown{notifier, &TrayNotifier::shown};
    QSignalSpy toWindow{notifier, &TrayNotifier::windowNotice};

    explicit Rig(bool trayAvailable)
    {
        // Replaces the question to the desktop with a fixed answer, so the result does not depend
        // on whether the machine has a tray.
        notifier->setTrayCheck([trayAvailable] { return trayAvailable; });
        window.resize(320, 200);
    }

    // Activation is granted asynchronously by the window system. The result is false if it does
    // not come in time, so callers have to verify it.
    bool activate()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};
} // namespace

class TestTrayNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The switch is a shared setting that one test turns off, so it is turned on again before each
    // test.
    void init() { AppSettings::instance().setNotificationsEnabled(true); }

    void route_data();
    void route();
    void firstMessageCreatesTheTray();
    void activeWindowShowsOnlyUrgentNotices();
    void withoutTrayTheWindowGetsTheNotice();
    void notificationsOffDropEverything();
    void clickingAMessageBringsTheWindowBack();
};

// The rows follow one order of rules. Switched off drops the notice; so does an ordinary notice
// while the window is active and not minimised. What remains goes to the tray, or to the window
// when there is no tray.
void TestTrayNotifier::route_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<Route>("route");
    //                                          on     tray   urgent active minimised
    QTest::newRow("looking, not urgent") << true << true << false << true << false << Route::Drop;
    QTest::newRow("looking, urgent") << true << true << true << true << false << Route::Tray;
    QTest::newRow("other window active") << true << true << false << false << false << Route::Tray;
    // A minimised window cannot be read, so it counts as not being looked at even while the active
    // flag is set.
    QTest::newRow("minimised while active") << true << true << false << true << true << Route::Tray;
    QTest::newRow("minimised") << true << true << false << false << true << Route::Tray;
    QTest::newRow("no tray, other window active") << true << false << false << false << false << Route::Window;
    QTest::newRow("no tray, urgent") << true << false << true << true << false << Route::Window;
    QTest::newRow("no tray, looking") << true << false << false << true << false << Route::Drop;
    // The switch outranks urgency: this row would go to the tray if notifications were on.
    QTest::newRow("off, urgent") << false << true << true << false << true << Route::Drop;
    QTest::newRow("off, no tray") << false << false << true << false << false << Route::Drop;
}

void TestTrayNotifier::route()
{
    QFETCH(bool, on);
    QFETCH(bool, tray);
    QFETCH(bool, urgent);
    QFETCH(bool, active);
    QFETCH(bool, minimised);
    QFETCH(Route, route);
    TrayNotifier::Situation situation;
    situation.notificationsOn = on;
    situation.trayAvailable = tray;
    situation.urgent = urgent;
    situation.windowActive = active;
    situation.windowMinimised = minimised;
    QCOMPARE(TrayNotifier::route(situation), route);
}

void TestTrayNotifier::firstMessageCreatesTheTray()
{
    Rig rig(true);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    const QIcon icon(picture);
    rig.window.setWindowIcon(icon);
    // No tray icon exists until a notice is routed there.
    QVERIFY(!rig.notifier->tray());

    // The window is not shown, so not active: an ordinary notice goes to the tray.
    rig.notifier->notify(s("Studio"), s("All scenes are done."));
    QCOMPARE(rig.shown.size(), 1);
    QCOMPARE(rig.shown.at(0).at(0).toString(), s("Studio"));
    QCOMPARE(rig.shown.at(0).at(1).toString(), s("All scenes are done."));
    QCOMPARE(rig.shown.at(0).at(2).value<Route>(), Route::Tray);
    QCOMPARE(rig.toWindow.size(), 0);
    QSystemTrayIcon *tray = rig.notifier->tray();
    QVERIFY(tray);
    QCOMPARE(tray->parent(), &rig.window);
    QCOMPARE(tray->toolTip(), s("Quorvantel"));
    // Copies of a QIcon share their cache key, so equal keys show that the tray took over the
    // window's icon.
    QCOMPARE(tray->icon().cacheKey(), icon.cacheKey());
    QVERIFY(tray->isVisible());

    rig.notifier->notify(s("Studio"), s("Again."), true);
    QCOMPARE(rig.shown.size(), 2);
    // The same pointer again: a second notice reuses the tray icon and does not add another.
    QCOMPARE(rig.notifier->tray(), tray);
}

void TestTrayNotifier::activeWindowShowsOnlyUrgentNotices()
{
    Rig rig(true);
    QVERIFY(rig.activate());
    rig.notifier->notify(s("Studio"), s("Scene 004 is done."));
    QCOMPARE(rig.shown.size(), 0);
    // A dropped notice must not leave a tray icon behind.
    QVERIFY(!rig.notifier->tray());
    rig.notifier->notify(s("Studio"), s("A PC stopped answering"), true);
    QCOMPARE(rig.shown.size(), 1);
    QVERIFY(rig.notifier->tray());

    rig.window.showMinimized();
    // Minimising takes effect through the event loop, so the state is polled before the next
    // notice depends on it.
    QTRY_VERIFY(rig.window.isMinimized());
    rig.notifier->notify(s("Studio"), s("Scene 005 is done."));
    QCOMPARE(rig.shown.size(), 2);
}

void TestTrayNotifier::withoutTrayTheWindowGetsTheNotice()
{
    Rig rig(false);
    rig.notifier->notify(s("Studio"), s("All scenes are done."));
    QCOMPARE(rig.toWindow.size(), 1);
    QCOMPARE(rig.toWindow.at(0).at(1).toString(), s("All scenes are done."));
    // A notice to the window is reported twice, by windowNotice with its text and by shown with
    // the route.
    QCOMPARE(rig.shown.size(), 1);
    QCOMPARE(rig.shown.at(0).at(2).value<Route>(), Route::Window);
    QVERIFY(!rig.notifier->tray());

    // The same rule as for the tray: nothing while the user looks at the window.
    QVERIFY(rig.activate());
    rig.notifier->notify(s("Studio"), s("Scene 004 is done."));
    QCOMPARE(rig.toWindow.size(), 1);
}

void TestTrayNotifier::notificationsOffDropEverything()
{
    AppSettings::instance().setNotificationsEnabled(false);
    // Tries both routes with an urgent notice, so that neither the missing tray nor the urgency
    // gets round the switch.
    for (const bool tray : {true, false}) {
        Rig rig(tray);
        rig.notifier->notify(s("Studio"), s("A PC stopped answering"), true);
        QCOMPARE(rig.shown.size(), 0);
        QCOMPARE(rig.toWindow.size(), 0);
        QVERIFY(!rig.notifier->tray());
    }
}

void TestTrayNotifier::clickingAMessageBringsTheWindowBack()
{
    Rig rig(true);
    QVERIFY(rig.activate());
    rig.window.showMinimized();
    QTRY_VERIFY(rig.window.isMinimized());
    // The window is minimised, so this ordinary notice takes the tray route and creates the icon
    // whose signal is emitted below.
    rig.notifier->notify(s("Studio"), s("All scenes are done."));
    QVERIFY(rig.notifier->tray());

    // Stands in for the user's click on the message. The window must be restored as soon as the
    // signal returns; only its activation needs waiting for.
    Q_EMIT rig.notifier->tray()->messageClicked();
    QVERIFY(!rig.window.isMinimized());
    QVERIFY(rig.window.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
}

QV_TEST_MAIN(TestTrayNotifier)
#include "tst_TrayNotifier.moc"
