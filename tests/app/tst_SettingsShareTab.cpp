/*
 * Tests the "Share this PC" tab together with a real ShareGuard, and first the plain function that
 * turns a sharing state into a text and a colour. Each test gets its own guard from init() and
 * builds the tab itself with makeTab(), so that it can occupy the port or change the stored
 * settings beforehand. The guard does the sharing and the tab only shows and switches it, so the
 * tab is deleted first and sharing can go on without it. Real sockets and a fake ComfyUI supply
 * the events, and the tests wait for the status text to follow.
 */
#include "support/FakeComfyUi.h"
#include "support/TestMain.h"

#include "app/SettingsShareTab.h"
#include "app/SettingsTestTools.h"
#include "app/ShareStatus.h"
#include "comfy/ShareGuard.h"
#include "common/Timing.h"
#include "model/AppSettings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace SettingsTestTools;

namespace {

// The list shows this in place of a connection string when the guard has none to offer. It must
// match the tab's text exactly.
const char kNoAddress[] = "No network address found: is this PC connected to a network?";

// The last two arguments may be left out, so most table rows name only what they are about. With
// an error and no blocked peers, an empty list has to stand in between.
ShareStatus::State state(bool listening, int clients, quint16 comfyPort, const QString &comfyStatus,
                         const QStringList &blocked = {}, const QString &error = {})
{
    ShareStatus::State s;
    s.listening = listening;
    s.clients = clients;
    s.comfyPort = comfyPort;
    s.comfyStatus = comfyStatus;
    s.blockedPeers = blocked;
    s.error = error;
    return s;
}

} // namespace

// Test tables keep their values by meta type, so State must be declared as one before addColumn()
// and QFETCH can use it. The macro has to stand at global scope, hence after the unnamed
// namespace.
Q_DECLARE_METATYPE(ShareStatus::State)

class TestSettingsShareTab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root;
    // A pointer and not a member, so that codes, blocked peers and an open port do not carry over
    // from one test to the next.
    ShareGuard *guard = nullptr;
    SettingsShareTab *tab = nullptr;

    void makeTab()
    {
        tab = new SettingsShareTab(*guard);
        tab->resize(700, 600);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab));
    }
    void clickShare()
    {
        QCheckBox *box = tab->shareBox();
        // Clicks near the left edge, on the check mark, since the middle of a wide box may not
        // react.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // Runs the event loop until the text appears, for at most 10 seconds, and returns at once if
    // it is already there. It returns a bool so that the QVERIFY stands in the test itself and
    // ends it on failure.
    bool statusContains(const QString &text)
    {
        return QTest::qWaitFor([&] { return tab->statusLabel()->text().contains(text); }, 10000);
    }
    QStringList comboTexts() const
    {
        QStringList out;
        for (int i = 0; i < tab->codeCombo()->count(); ++i)
            out << tab->codeCombo()->itemText(i);
        return out;
    }
    void checkCodeRow(bool enabled)
    {
        // The casts give the list one common element type, as a label, a combo box and buttons
        // would not agree on one by themselves.
        for (QWidget *w : {static_cast<QWidget *>(tab->codeLabel()), static_cast<QWidget *>(tab->codeCombo()),
                           static_cast<QWidget *>(tab->copyButton()), static_cast<QWidget *>(tab->newCodeButton())})
            QCOMPARE(w->isEnabled(), enabled);
    }

private Q_SLOTS:
    void init()
    {
        resetAll();
        Timing::setScale(1.0);
        guard = new ShareGuard;
        // Done here for each test and not once for the class, because every test has a new guard.
        QVERIFY(isolate(*guard, root.path()));
    }
    void cleanup()
    {
        // The tab was built on the guard, so it has to go first. Deleting a null pointer does
        // nothing, which covers texts() and sharingOutlivesTheTab().
        delete tab;
        tab = nullptr;
        delete guard;
        guard = nullptr;
        // The scale is global. It is reset here as well, because cleanup() also runs after a test
        // that failed halfway.
        Timing::setScale(1.0);
    }

    // The rows fix which message wins. An error is shown even though sharing is off; otherwise
    // "off" hides everything else, the blocked peers included. While sharing is on, blocked peers
    // replace both the client line and the ComfyUI line. Without them the colour depends on
    // ComfyUI and not on the clients: port 0 gives orange, port 8188 gives green even with no
    // client.
    void texts_data()
    {
        QTest::addColumn<ShareStatus::State>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        const QString looking = QStringLiteral("Looking for ComfyUI on this PC...");
        const QString found = QStringLiteral("ComfyUI found on port 8188.");
        QTest::newRow("off") << state(false, 0, 0, looking) << "Sharing is off." << "";
        QTest::newRow("port in use") << state(false, 0, 0, looking, {}, QStringLiteral("The port 8189 is already used by another program."))
                                     << "The port 8189 is already used by another program." << "color:#e5484d;";
        QTest::newRow("on, no client, looking") << state(true, 0, 0, looking)
                                                << "Sharing is on. Waiting for the other PC.\nLooking for ComfyUI on this PC..."
                                                << "color:#f0883e;";
        QTest::newRow("on, no client, found") << state(true, 0, 8188, found)
                                              << "Sharing is on. Waiting for the other PC.\nComfyUI found on port 8188."
                                              << "color:#2fa84f;";
        QTest::newRow("on, one client") << state(true, 1, 8188, found)
                                        << "Sharing is on. 1 PC(s) connected right now.\nComfyUI found on port 8188."
                                        << "color:#2fa84f;";
        QTest::newRow("on, two clients") << state(true, 2, 8188, found)
                                         << "Sharing is on. 2 PC(s) connected right now.\nComfyUI found on port 8188."
                                         << "color:#2fa84f;";
        QTest::newRow("blocked peers") << state(true, 1, 8188, found, {QStringLiteral("192.168.0.9 (5 min)"), QStringLiteral("10.0.0.7 (1 min)")})
                                       << "Blocked after too many wrong codes: 192.168.0.9 (5 min), 10.0.0.7 (1 min). Wait 5 "
                                          "minutes, or switch Share this PC off and on."
                                       << "color:#f0883e;";
        QTest::newRow("blocks do not show while off") << state(false, 0, 0, looking, {QStringLiteral("192.168.0.9 (5 min)")})
                                                      << "Sharing is off." << "";
    }
    void texts()
    {
        QFETCH(ShareStatus::State, state);
        QFETCH(QString, text);
        QFETCH(QString, style);
        const ShareStatus::Shown shown = ShareStatus::describe(state);
        QCOMPARE(shown.text, text);
        QCOMPARE(shown.styleSheet, style);
    }

    // "share/enabled" stored on, but the port was taken when the application started sharing.
    void portTakenAtStart()
    {
        QTcpServer taken;
        // Port 0 lets the system pick a free port, which is then stored as the sharing port. The
        // server must stay alive until the end of the test, or the port would be free again.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        raw().setValue(QStringLiteral("share/port"), taken.serverPort());
        AppSettings::instance().setShareEnabled(true);
        QVERIFY(!guard->start());
        makeTab();
        // The box shows whether the guard is really listening and not what is stored: the setting
        // is on, but the start failed.
        QVERIFY(!tab->shareBox()->isChecked());
        QCOMPARE(tab->statusLabel()->text(),
                 QStringLiteral("The port %1 is already used by another program.").arg(taken.serverPort()));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#e5484d;"));
        QCOMPARE(tab->codeCombo()->count(), 0);
        checkCodeRow(false);
    }


    void switchOnWithThePortTaken()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        raw().setValue(QStringLiteral("share/port"), taken.serverPort());
        makeTab();
        clickShare();
        QVERIFY(!tab->shareBox()->isChecked());
        // A failed switch-on must not be remembered, so the setting stays off along with the box.
        QCOMPARE(AppSettings::instance().shareEnabled(), false);
        QVERIFY(tab->statusLabel()->text().contains(QStringLiteral("is already used by another program.")));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#e5484d;"));
    }

    void onWithoutClientsThenFound()
    {
        FakeComfyUi comfy;
        // The fake's port is put in the table before sharing starts, so the search has something
        // to find.
        QVERIFY(writeListeningTable(root.path(), {comfy.port()}));
        makeTab();
        QCOMPARE(tab->statusLabel()->text(), QStringLiteral("Sharing is off."));
        clickShare();
        QVERIFY(guard->isListening());
        QVERIFY(tab->shareBox()->isChecked());
        QCOMPARE(AppSettings::instance().shareEnabled(), true);
        // The search for ComfyUI has only begun.
        QCOMPARE(tab->statusLabel()->text(),
                 QStringLiteral("Sharing is on. Waiting for the other PC.\nLooking for ComfyUI on this PC..."));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#f0883e;"));
        checkCodeRow(true);
        QVERIFY(statusContains(QStringLiteral("ComfyUI found on port %1.").arg(comfy.port())));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#2fa84f;"));

        // Two PCs connect.
        QTcpSocket a;
        QTcpSocket b;
        // connectToHost() only starts the connection; both are completed while statusContains()
        // waits. Neither socket sends a code, so the 2 counts open connections. Both must stay in
        // scope until the text has been checked.
        a.connectToHost(QStringLiteral("127.0.0.1"), guard->listeningPort());
        b.connectToHost(QStringLiteral("127.0.0.1"), guard->listeningPort());
        QVERIFY(statusContains(QStringLiteral("Sharing is on. 2 PC(s) connected right now.\nComfyUI found on port %1.")
                                   .arg(comfy.port())));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#2fa84f;"));
    }

    void searchesAgainWhileComfyIsMissing()
    {
        // Set before sharing starts, so that the search timer begins with the short interval.
        Timing::setScale(0.01); // the 5000 ms search interval becomes 50 ms
        makeTab();
        clickShare();
        QVERIFY(statusContains(QStringLiteral("ComfyUI was not found on this PC. Open ComfyUI here; it is found by itself.")));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#f0883e;"));
        // ComfyUI appears only after the first search has failed. The status must turn to found
        // without another click, which only a repeated search can bring about.
        FakeComfyUi comfy;
        QVERIFY(writeListeningTable(root.path(), {comfy.port()}));
        QVERIFY(statusContains(QStringLiteral("ComfyUI found on port %1.").arg(comfy.port())));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#2fa84f;"));
    }

    void blockedPeersThenOff()
    {
        makeTab();
        clickShare();
        QVERIFY(guard->isListening());
        // Uses the guard's own limit, so the test stays right if the number of allowed failures
        // changes.
        for (int i = 0; i < ShareGuard::kBlockAfterFailures; ++i)
            guard->failed(QStringLiteral("192.168.0.9"));
        QCOMPARE(tab->statusLabel()->text(),
                 QStringLiteral("Blocked after too many wrong codes: 192.168.0.9 (5 min). Wait 5 minutes, or switch "
                                "Share this PC off and on."));
        QCOMPARE(tab->statusLabel()->styleSheet(), QStringLiteral("color:#f0883e;"));

        // Off: no colour, empty list, the code row greyed out; off and on lifts the block.
        clickShare();
        QVERIFY(!guard->isListening());
        QCOMPARE(AppSettings::instance().shareEnabled(), false);
        QCOMPARE(tab->statusLabel()->text(), QStringLiteral("Sharing is off."));
        QCOMPARE(tab->statusLabel()->styleSheet(), QString());
        QCOMPARE(tab->codeCombo()->count(), 0);
        checkCodeRow(false);
        clickShare();
        // A block would push this text aside, as the table in texts_data() shows, so seeing it
        // means that switching off and on has lifted the block.
        QVERIFY(tab->statusLabel()->text().startsWith(QStringLiteral("Sharing is on.")));
    }

    void newCodeAndCopy()
    {
        makeTab();
        clickShare();
        const QString old = guard->code();
        const QStringList before = comboTexts();
        QVERIFY(!before.isEmpty());
        QTest::mouseClick(tab->newCodeButton(), Qt::LeftButton);
        const QString made = guard->code();
        QVERIFY(made != old);
        // Whether there are any strings depends on the network of the PC that runs the test, so
        // both outcomes are checked.
        const QStringList strings = guard->connectionStrings();
        if (strings.isEmpty()) {
            // This PC has no private address: one explanatory entry, which Copy ignores.
            QCOMPARE(comboTexts(), QStringList{QString::fromLatin1(kNoAddress)});
            QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
            QTest::mouseClick(tab->copyButton(), Qt::LeftButton);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
            QCOMPARE(tab->copyButton()->text(), QStringLiteral("Copy"));
        } else {
            QCOMPARE(comboTexts(), strings);
            QCOMPARE(tab->codeCombo()->currentIndex(), 0);
            // Each string ends in the new code, so a list that was not refilled would be caught
            // here.
            for (const QString &s : strings)
                QVERIFY(s.endsWith(QStringLiteral("/k/") + made));
        }

        // Copy puts a connection string on the clipboard and says so for a moment.
        Timing::setScale(0.01);
        const QString address = QStringLiteral("192.168.1.20:8189/k/") + made;
        // An entry of its own lets the rest run on a PC without a network address too. The scale
        // was lowered before the click, so that "Copied" gives way to "Copy" quickly.
        tab->codeCombo()->insertItem(0, address);
        tab->codeCombo()->setCurrentIndex(0);
        QTest::mouseClick(tab->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        QCOMPARE(tab->copyButton()->text(), QStringLiteral("Copied"));
        QVERIFY(QTest::qWaitFor([this] { return tab->copyButton()->text() == QLatin1String("Copy"); }, 5000));
    }

    void sharingOutlivesTheTab()
    {
        makeTab();
        clickShare();
        // Deleted here to stand for a closed dialog; the pointer is cleared so that cleanup() does
        // not delete it twice.
        delete tab;
        tab = nullptr;
        QVERIFY(guard->isListening());
        // The guard reports a new code while nothing is showing it. This must not reach the
        // deleted tab, and the stored setting stays on.
        guard->newCode(); // no tab left to refresh
        QCOMPARE(AppSettings::instance().shareEnabled(), true);
    }
};

QV_TEST_MAIN(TestSettingsShareTab)
#include "tst_SettingsShareTab.moc"
