/*
 * Runs the control behind the Connect button against fake servers on loopback ports, and checks
 * what it shows, which address it stores and when it scans, connects or holds back. A Rig gives it
 * a made-up table of listening ports, so a scan finds just the servers a test names. A user's scan
 * goes from the click to the finder, drops servers already added, asks the chooser if several are
 * left, and connects; a successful connection stores the address. Settings, added PCs and the time
 * scale are shared by the whole process, so they are set before a Rig is built.
 */
#include "app/ComfyLinkControl.h"
#include "app/ConnectMenu.h"
#include "comfy/Connections.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "share/ShareTestTools.h"
#include "support/FakeComfyUi.h"
#include "support/ReservedPort.h"
#include "support/TestMain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {
// The rescan every 80 ms, heartbeats every 50 ms; probe time-outs keep their 2 s floor.
constexpr double kScale = 0.01;
// An upper bound, not a delay: the waits end as soon as their condition holds. It must stay well
// above the 2 s floor of a probe, or a slow but correct run would fail.
constexpr int kWaitMs = 15000;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Takes a fresh id for each entry. The name is the same every time, so the tests can tell entries
// apart by address alone.
ComfyConnection addedPc(const QString &url)
{
    ComfyConnection c;
    c.id = Connections::nextId();
    c.name = s("PC 2");
    c.url = url;
    return c;
}

// A link control whose finder sees exactly the given ports listening on this PC.
struct Rig
{
    // Stands in for the system root: list() writes the table of listening ports here and points
    // the finder at it.
    QTemporaryDir root;
    ReservedPort closed; // listed when no server is to be found: nothing answers there
    // Must be declared before the spies, which take its address. Members are destroyed in reverse
    // order, so the spies go first, then the control, and the folder it reads from last.
    ComfyLinkControl control;
    QSignalSpy scans{&control.finder(), &ComfyFinder::finished};
    QSignalSpy logs{&control, &ComfyLinkControl::pageLog};
    QSignalSpy disconnects{&control, &ComfyLinkControl::comfyDisconnected};
    QList<QList<ComfyFound>> offered; // what the chooser was asked
    // By default nothing is picked: -1 is what a menu closed without a choice gives. A test may
    // put in its own answer before it starts a scan.
    std::function<int(const QList<ComfyFound> &, quint16)> answer = [](const QList<ComfyFound> &, quint16) {
        return -1;
    };

    // Prepares the finder and the chooser, so it has to run before anything can start a scan. It
    // returns false if the setup failed, and callers must check that.
    bool list(const QList<quint16> &ports)
    {
        control.finder().setSystemRoot(root.path());
        // Records the question before answering it, so a test can also prove that the chooser was
        // never asked.
        control.setChooser([this](const QList<ComfyFound> &found, quint16 current) {
            offered.append(found);
            return answer(found, current);
        });
        // If another program could take the closed port, something might answer there. An empty
        // list is replaced by that port, so the finder still has an entry to probe and gets no
        // server from it.
        return closed.isHeld()
               && ShareTestTools::writeListeningTable(root.path(),
                                                      ports.isEmpty() ? QList<quint16>{closed.port()} : ports);
    }

    // Clicks Connect and waits for the end of the scan it starts.
    bool clickAndScan()
    {
        // The count is taken before the click, so a scan that ends at once is noticed too and
        // earlier scans are not mistaken for this one.
        const int before = scans.count();
        control.connectClicked();
        return QTest::qWaitFor([&] { return scans.count() > before; }, kWaitMs);
    }

    // Returns at once if the state is already reached, and false when the time runs out.
    bool waitFor(ComfyUiClient::State state)
    {
        return QTest::qWaitFor([&] { return control.client().state == state; }, kWaitMs);
    }

    // The text is the first argument of the signal; lines come in the order they were sent.
    QStringList logLines() const
    {
        QStringList lines;
        for (const QList<QVariant> &args : logs)
            lines << args.at(0).toString();
        return lines;
    }
};

// Clicks the entry `index` of the next pop-up menu, or closes it when `index` is -1.
void answerMenu(int index)
{
    // The menu runs its own event loop and holds up the caller until it closes, so the answer has
    // to be set up beforehand. The timer keeps firing inside that loop and finds the menu there.
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, index] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // The menu is not open yet; the timer tries again 5 ms later.
        if (!menu || !menu->isVisible())
            return;
        // Stopped before acting, so that another tick during the click cannot answer twice. It is
        // deleted later because this code runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        if (index < 0) {
            menu->close();
            return;
        }
        QAction *entry = menu->actions().value(index);
        // A real click on the middle of the entry takes the way a user's click takes, which
        // triggering the action directly would skip.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    });
    poll->start();
}
} // namespace

Q_DECLARE_METATYPE(ComfyUiClient::State)

class TestComfyLinkControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Set once before the first test, so every Rig builds its control with the short times already
    // in force.
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }
    void init()
    {
        // Off by default, so a failed link starts no rescans behind a test's back. Tests that need
        // them switch this on themselves.
        AppSettings::instance().setAutoConnect(false);
        AppSettings::instance().setComfyUrl(s("http://127.0.0.1:8188"));
        // An added PC left over from an earlier row would hide a server from the next scan.
        Connections::setExtras({});
    }

    void display_data();
    void display();
    void candidates_data();
    void candidates();
    void userScan_data();
    void userScan();
    void severalServersOpenTheMenu_data();
    void severalServersOpenTheMenu();
    void clicksDuringAScanAreIgnored();
    void connectWhileConnectedDisconnects();
    void connectedStoresTheAddressWithoutTrailingSlashes();
    void automaticScan_data();
    void automaticScan();
    void rescanRunsOnlyForAFailedLinkOnThisPc_data();
    void rescanRunsOnlyForAFailedLinkOnThisPc();
};

// Display is worked out from the state and the address alone, so no server is needed. A hint
// appears just in the failed rows.
void TestComfyLinkControl::display_data()
{
    QTest::addColumn<ComfyUiClient::State>("state");
    QTest::addColumn<QString>("watched");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("hint");

    QTest::newRow("disconnected") << ComfyUiClient::Disconnected << s("http://127.0.0.1:8188")
                                  << s("Connect to ComfyUI") << s("idle") << QString();
    QTest::newRow("connecting") << ComfyUiClient::Connecting << s("http://127.0.0.1:8188") << s("Connecting...")
                                << s("connecting") << QString();
    QTest::newRow("connected") << ComfyUiClient::Connected << s("http://127.0.0.1:8188") << s("Disconnect ComfyUI")
                               << s("connected") << QString();
    QTest::newRow("failed") << ComfyUiClient::Failed << s("http://127.0.0.1:8190") << s("Connect to ComfyUI")
                            << s("failed") << s("Make sure ComfyUI is opened (port 8190)");
    // An address without a port means the standard port of http, which is 80.
    QTest::newRow("failed, no port") << ComfyUiClient::Failed << s("http://127.0.0.1") << s("Connect to ComfyUI")
                                     << s("failed") << s("Make sure ComfyUI is opened (port 80)");
    // The hint names the port alone, never the pairing code.
    QTest::newRow("failed, shared PC") << ComfyUiClient::Failed << s("http://192.168.1.20:8189/k/K7QM-2XWP")
                                       << s("Connect to ComfyUI") << s("failed")
                                       << s("Make sure ComfyUI is opened (port 8189)");
}

void TestComfyLinkControl::display()
{
    QFETCH(ComfyUiClient::State, state);
    QFETCH(QString, watched);
    const ComfyLinkControl::Display d = ComfyLinkControl::display(state, QUrl(watched));
    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH.
    QTEST(d.caption, "caption");
    QTEST(d.state, "property");
    QTEST(d.hint, "hint");
}

// A found server is dropped when an added address means this PC and the same port. Number, name
// and IPv6 form of the loopback address all count as this PC.
void TestComfyLinkControl::candidates_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QList<int>>("offered");

    QTest::newRow("nothing added") << QStringList() << QList<int>{8000, 8188, 8190};
    QTest::newRow("this PC by number") << QStringList{s("http://127.0.0.1:8188")} << QList<int>{8000, 8190};
    QTest::newRow("this PC by name") << QStringList{s("http://localhost:8190")} << QList<int>{8000, 8188};
    QTest::newRow("this PC, IPv6") << QStringList{s("http://[::1]:8000")} << QList<int>{8188, 8190};
    // The port alone must not decide: 8188 on another machine is a different server, so all three
    // stay on offer.
    QTest::newRow("another PC on the same port")
        << QStringList{s("http://192.168.1.20:8188")} << QList<int>{8000, 8188, 8190};
    QTest::newRow("all of them") << QStringList{s("127.0.0.1:8000"), s("http://127.0.0.1:8188"), s("localhost:8190")}
                                 << QList<int>();
}

void TestComfyLinkControl::candidates()
{
    QFETCH(QStringList, added);
    QList<ComfyConnection> extras;
    for (const QString &url : added)
        extras << addedPc(url);
    // One entry has no version, which must not keep it off the list. The order of the found
    // servers is kept.
    const QList<ComfyFound> found{{8000, s("0.3.1")}, {8188, QString()}, {8190, s("0.3.64")}};
    QList<int> ports;
    for (const ComfyFound &f : ComfyLinkControl::candidates(found, extras))
        ports << f.port;
    QTEST(ports, "offered");
}

void TestComfyLinkControl::userScan_data()
{
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("added"); // index of the server an added PC's address uses, -1 for none
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("usedServer"); // -1: nothing connects

    QTest::newRow("none found") << 0 << -1 << s("No ComfyUI found on this PC. Open ComfyUI first.") << -1;
    // A server was found here, so the "none found" hint would be wrong; this one tells the user
    // why nothing happens.
    QTest::newRow("only one, already added")
        << 1 << 0 << s("The ComfyUI on this PC is already added with the \"+\" button.") << -1;
    QTest::newRow("one") << 1 << -1 << QString() << 0;
    // Two are found, but one is left after the added one is dropped, so it is used without asking.
    QTest::newRow("two, the first added") << 2 << 0 << QString() << 1;
}

// A scan by the Connect button: the hint says why nothing connects, one server is used at once.
void TestComfyLinkControl::userScan()
{
    QFETCH(int, servers);
    QFETCH(int, added);
    QFETCH(QString, hint);
    QFETCH(int, usedServer);

    // Held by pointer, so a server stays where it is while the list grows.
    std::vector<std::unique_ptr<FakeComfyUi>> comfy;
    QList<quint16> ports;
    for (int i = 0; i < servers; ++i) {
        comfy.push_back(std::make_unique<FakeComfyUi>());
        QVERIFY(comfy.back()->isListening());
        ports << comfy.back()->port();
    }
    if (added >= 0)
        Connections::setExtras({addedPc(s("http://localhost:%1").arg(ports.at(added)))});
    // The address that init() stored. It must still be there when the scan leads to no connection.
    const QString stored = s("http://127.0.0.1:8188");
    Rig rig;
    QVERIFY(rig.list(ports));
    // Has to watch before the click, because the caption it looks for is sent as the scan starts.
    QSignalSpy captions(&rig.control, &ComfyLinkControl::captionChanged);

    QVERIFY(rig.clickAndScan());
    // value() gives an empty result if no signal came, so the test fails with a message instead of
    // reading past the end.
    QCOMPARE(captions.value(0).value(0).toString(), s("Looking for ComfyUI..."));
    QVERIFY(rig.offered.isEmpty());
    if (usedServer < 0) {
        QCOMPARE(rig.control.shown().caption, s("Connect to ComfyUI"));
        QCOMPARE(rig.control.shown().state, s("idle"));
        QCOMPARE(rig.control.shown().hint, hint);
        QCOMPARE(AppSettings::instance().comfyUrl(), stored);
        QCOMPARE(rig.control.client().state, ComfyUiClient::Disconnected);
        return;
    }
    QVERIFY(rig.waitFor(ComfyUiClient::Connected));
    QCOMPARE(AppSettings::instance().comfyUrl(), s("http://127.0.0.1:%1").arg(ports.at(usedServer)));
    QCOMPARE(rig.control.shown().caption, s("Disconnect ComfyUI"));
    QCOMPARE(rig.control.shown().state, s("connected"));
    QVERIFY(rig.control.shown().hint.isEmpty());
    // Chosen by the user: no announcement, only the link's own lines.
    QCOMPARE(rig.logLines(), (QStringList{s("Connecting..."), s("Connected to ComfyUI.")}));
}

// The number is the position in the menu; -1 closes it.
void TestComfyLinkControl::severalServersOpenTheMenu_data()
{
    QTest::addColumn<int>("pick");
    QTest::newRow("the other one") << 1;
    QTest::newRow("the stored one") << 0;
    QTest::newRow("closed without a choice") << -1;
}

// Two servers found by the user's scan: a menu with both, the one on the stored port checked.
void TestComfyLinkControl::severalServersOpenTheMenu()
{
    QFETCH(int, pick);
    FakeComfyUi first;
    FakeComfyUi second;
    QVERIFY(first.isListening() && second.isListening());
    // The system hands out ports in no set order. Sorting them makes entry 0 the lower port, which
    // is stored below and must therefore be the checked one.
    const QList<quint16> ports{std::min(first.port(), second.port()), std::max(first.port(), second.port())};
    const QString stored = s("http://127.0.0.1:%1").arg(ports.at(0));
    AppSettings::instance().setComfyUrl(stored);

    QPushButton button(s("Connect to ComfyUI"));
    button.show();
    // The menu opens at this button, so its window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    Rig rig;
    QVERIFY(rig.list(ports));
    QStringList entries;
    QList<bool> checks;
    // Called while the scan result is being handled. It first builds a menu just to read its
    // entries, then lets choose() open one and wait for the answer.
    rig.answer = [&](const QList<ComfyFound> &found, quint16 current) {
        QPointer<QMenu> menu = ConnectMenu::build(found, current, &button);
        for (QAction *a : menu->actions()) {
            entries << a->text();
            checks << (a->isCheckable() && a->isChecked());
        }
        // Removed before choose() opens its own menu, so a single menu is left for the click to
        // find.
        delete menu;
        // Must come before choose(), which does not return until its menu is closed.
        answerMenu(pick);
        return ConnectMenu::choose(&button, found, current);
    };

    QVERIFY(rig.clickAndScan());
    QCOMPARE(rig.offered.size(), 1);
    QCOMPARE(entries, (QStringList{s("ComfyUI on port %1 (version 0.3.64)").arg(ports.at(0)),
                                   s("ComfyUI on port %1 (version 0.3.64)").arg(ports.at(1))}));
    QCOMPARE(checks, (QList<bool>{true, false}));
    // Closing the menu must change nothing: the stored address stays and no connection starts.
    if (pick < 0) {
        QCOMPARE(AppSettings::instance().comfyUrl(), stored);
        QCOMPARE(rig.control.shown().caption, s("Connect to ComfyUI"));
        QCOMPARE(rig.control.client().state, ComfyUiClient::Disconnected);
        return;
    }
    QVERIFY(rig.waitFor(ComfyUiClient::Connected));
    QCOMPARE(AppSettings::instance().comfyUrl(), s("http://127.0.0.1:%1").arg(ports.at(pick)));
    // QUrl::port() returns an int and QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(rig.control.client().base.port(), int(ports.at(pick)));
}

void TestComfyLinkControl::clicksDuringAScanAreIgnored()
{
    FakeComfyUi comfy;
    // The probe waits, so the scan is still running at the second click.
    comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::delayed(300), 1);
    Rig rig;
    QVERIFY(rig.list({comfy.port()}));
    rig.control.connectClicked();
    // The flag is set by the click itself, not by the end of the scan, so it already holds here.
    QVERIFY(rig.control.isUserScan());
    rig.control.connectClicked();
    QVERIFY(rig.waitFor(ComfyUiClient::Connected));
    // A second scan would have raised this to 2. The flag must also be down again once the scan is
    // over.
    QCOMPARE(rig.scans.count(), 1);
    QVERIFY(!rig.control.isUserScan());

    // While connecting, a click does nothing either.
    rig.control.client().disconnectFrom();
    // Delays the reply again, so that Connecting lasts long enough for the click below.
    comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::delayed(300), 1);
    // Goes straight to the stored address without a scan. That is this server's address, because
    // the first connection stored it.
    rig.control.startConnect();
    QCOMPARE(rig.control.client().state, ComfyUiClient::Connecting);
    rig.control.connectClicked();
    QVERIFY(!rig.control.isUserScan());
    QVERIFY(!rig.control.finder().isScanning());
    QVERIFY(rig.waitFor(ComfyUiClient::Connected));
}

void TestComfyLinkControl::connectWhileConnectedDisconnects()
{
    FakeComfyUi comfy;
    AppSettings::instance().setComfyUrl(comfy.url());
    Rig rig;
    QVERIFY(rig.list({comfy.port()}));
    rig.control.startConnect();
    QVERIFY(rig.waitFor(ComfyUiClient::Connected));
    QCOMPARE(rig.disconnects.count(), 0);
    // Created after the connection is up, so it counts the signals of the click alone.
    QSignalSpy buttons(&rig.control, &ComfyLinkControl::buttonChanged);

    rig.control.connectClicked();
    QCOMPARE(rig.control.client().state, ComfyUiClient::Disconnected);
    QCOMPARE(rig.disconnects.count(), 1);
    // One signal means the button goes directly to its idle look, with no state in between.
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.at(0), (QList<QVariant>{s("Connect to ComfyUI"), s("idle")}));
    QCOMPARE(rig.logLines().last(), s("Disconnected from ComfyUI."));
    // A disconnect is no scan.
    QCOMPARE(rig.scans.count(), 0);
}

void TestComfyLinkControl::connectedStoresTheAddressWithoutTrailingSlashes()
{
    FakeComfyUi comfy;
    Rig rig;
    // Connects through the client, past the button and the finder, so no port table is needed. The
    // control still has to notice the connection and store its address without the two slashes.
    rig.control.client().connectTo(QUrl(comfy.url() + s("//")));
    QVERIFY(rig.waitFor(ComfyUiClient::Connected));
    QCOMPARE(AppSettings::instance().comfyUrl(), comfy.url());
}

void TestComfyLinkControl::automaticScan_data()
{
    QTest::addColumn<bool>("storedPortFound");
    QTest::newRow("the stored port among the found") << true;
    QTest::newRow("another port") << false;
}

// A scan of the rescan timer: a server on the stored port is left to the link's heartbeat,
// one on another port is used and announced on every page.
void TestComfyLinkControl::automaticScan()
{
    QFETCH(bool, storedPortFound);
    AppSettings::instance().setAutoConnect(true);
    // A port that is held but not served: nothing else can take it, and the link to it is sure to
    // fail.
    ReservedPort gone;
    QVERIFY(gone.isHeld());
    FakeComfyUi comfy;
    AppSettings::instance().setComfyUrl(gone.url());
    Rig rig;
    QVERIFY(rig.list({}));
    rig.control.startConnect();
    QVERIFY(rig.waitFor(ComfyUiClient::Failed));
    // Drops the lines of the failed attempt, so the checks below see what the found servers cause.
    rig.logs.clear();

    QList<ComfyFound> found{{comfy.port(), s("0.3.64")}};
    if (storedPortFound)
        found.prepend({gone.port(), QString()});
    // Hands the result in directly instead of waiting for a rescan. No click came before it, so
    // the control must treat it as an automatic scan.
    rig.control.comfyFound(found);
    // The link tries its own address again by itself. Connecting here as well would interfere with
    // that, so state, address and log must stay as they were.
    if (storedPortFound) {
        QCOMPARE(AppSettings::instance().comfyUrl(), gone.url());
        QCOMPARE(rig.control.client().state, ComfyUiClient::Failed);
        QVERIFY(rig.logLines().isEmpty());
        return;
    }
    QVERIFY(rig.waitFor(ComfyUiClient::Connected));
    QCOMPARE(AppSettings::instance().comfyUrl(), comfy.url());
    // The announcement has to come before the link's own lines, since the user did not ask for
    // this change of address.
    QCOMPARE(rig.logLines().value(0),
             s("ComfyUI on port %1 (version 0.3.64) found. Connecting to it.").arg(comfy.port()));
    // A timer still running after the connection would go on scanning for nothing.
    QVERIFY(!rig.control.rescanTimer().isActive());
    QVERIFY(rig.offered.isEmpty());
}

// Both conditions are needed: automatic connection must be on, and the failed address must be on
// this PC, since the finder sees local ports only.
void TestComfyLinkControl::rescanRunsOnlyForAFailedLinkOnThisPc_data()
{
    QTest::addColumn<bool>("autoConnect");
    QTest::addColumn<bool>("otherPc");
    QTest::addColumn<bool>("rescans");
    QTest::newRow("this PC, automatic connection on") << true << false << true;
    QTest::newRow("automatic connection off") << false << false << false;
    QTest::newRow("another PC") << true << true << false;
}

void TestComfyLinkControl::rescanRunsOnlyForAFailedLinkOnThisPc()
{
    QFETCH(bool, autoConnect);
    QFETCH(bool, otherPc);
    QFETCH(bool, rescans);
    AppSettings::instance().setAutoConnect(autoConnect);
    ReservedPort gone;
    QVERIFY(gone.isHeld());
    // Nothing can listen on another loopback address at a port held on 127.0.0.1.
    AppSettings::instance().setComfyUrl(otherPc ? s("http://127.0.0.2:%1").arg(gone.port()) : gone.url());
    Rig rig;
    QVERIFY(rig.list({}));
    rig.control.startConnect();
    QVERIFY(rig.waitFor(ComfyUiClient::Failed));
    // The hint is the same in all three rows; the timer is what tells them apart.
    QCOMPARE(rig.control.rescanTimer().isActive(), rescans);
    QCOMPARE(rig.control.shown().hint, s("Make sure ComfyUI is opened (port %1)").arg(gone.port()));
    if (!rescans)
        return;
    // Every round is an automatic scan: it finds nothing and leaves the hint alone.
    QVERIFY(QTest::qWaitFor([&] { return rig.scans.count() >= 2; }, kWaitMs));
    // If a timer's scan counted as a user's, it would replace the hint with "No ComfyUI found on
    // this PC" every round.
    QVERIFY(!rig.control.isUserScan());
    QCOMPARE(rig.control.shown().hint, s("Make sure ComfyUI is opened (port %1)").arg(gone.port()));
    // Disconnecting by choice ends the search too, or the app would connect again against the
    // user's wish.
    rig.control.client().disconnectFrom();
    QVERIFY(!rig.control.rescanTimer().isActive());
}

QV_TEST_MAIN(TestComfyLinkControl)
#include "tst_ComfyLinkControl.moc"
