#include "comfy/ComfyUiClient.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "support/FakeComfyUi.h"
#include "support/TestMain.h"

#include <QMetaEnum>
#include <QSignalSpy>

namespace {
// Heartbeats every 150 ms; probe time-outs keep the floor of scaled time-outs (2 s).
constexpr double kScale = 0.03;
constexpr int kWaitMs = 10000;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

int beatMs()
{
    return Timing::ms(Intervals::kHeartbeatMs);
}

// "State: message" per signal, oldest first.
QStringList steps(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        const auto state = args.at(0).value<ComfyUiClient::State>();
        out << s(QMetaEnum::fromType<ComfyUiClient::State>().valueToKey(state)) + s(": ") + args.at(1).toString();
    }
    return out;
}

const QString kConnecting = s("Connecting: Connecting...");
const QString kConnected = s("Connected: Connected to ComfyUI.");
const QString kAgain = s("Connected: Connected to ComfyUI again.");
const QString kUnreachable = s("Failed: Could not reach ComfyUI. Make sure ComfyUI is opened.");
const QString kLost = s("Failed: The connection to ComfyUI was lost. Make sure ComfyUI is opened.");
const QString kInvalid = s("Failed: The ComfyUI address is not valid. Check it in Settings.");
const QString kDisconnected = s("Disconnected: Disconnected from ComfyUI.");

QStringList g_logLines;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_logLines << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

class TestComfyUiClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Timing::setScale(kScale);
        g_previousHandler = qInstallMessageHandler(captureMessage);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
        Timing::setScale(1.0);
    }
    void init()
    {
        AppSettings::instance().setAutoConnect(false);
        g_logLines.clear();
    }

    void constructionSendsNothing()
    {
        FakeComfyUi comfy;
        ComfyUiClient client;
        QCOMPARE(client.state, ComfyUiClient::Disconnected);
        QVERIFY(client.base.isEmpty());
        QTest::qWait(3 * beatMs());
        QCOMPARE(comfy.requestCount(), 0);
    }

    void goesDownAndComesBack_data()
    {
        QTest::addColumn<bool>("autoConnect");
        QTest::newRow("automatic connection on") << true;
        QTest::newRow("automatic connection off") << false;
    }
    void goesDownAndComesBack()
    {
        QFETCH(bool, autoConnect);
        AppSettings::instance().setAutoConnect(autoConnect);
        FakeComfyUi comfy;
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);

        client.connectTo(QUrl(comfy.url()));
        QCOMPARE(steps(spy), QStringList{kConnecting});
        QCOMPARE(client.state, ComfyUiClient::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);
        QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 3, kWaitMs)); // two heartbeats, no signal
        QCOMPARE(spy.count(), 2);

        comfy.goDown();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, kWaitMs);
        QCOMPARE(client.state, ComfyUiClient::Failed);
        QTest::qWait(3 * beatMs()); // a Failed link stays Failed without saying so again
        QCOMPARE(spy.count(), 3);

        comfy.clearRequests();
        QVERIFY(comfy.comeBack());
        if (autoConnect) {
            QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 4, kWaitMs);
            QCOMPARE(steps(spy), (QStringList{kConnecting, kConnected, kLost, kAgain}));
            QCOMPARE(client.state, ComfyUiClient::Connected);
            QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 3, kWaitMs)); // beating again
        } else {
            QTest::qWait(3 * beatMs());
            QCOMPARE(comfy.requestCount(), 0);
            QCOMPARE(steps(spy), (QStringList{kConnecting, kConnected, kLost}));
            // Only a new connect brings it back.
            client.connectTo(QUrl(comfy.url()));
            QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 5, kWaitMs);
            QCOMPARE(steps(spy).mid(3), (QStringList{kConnecting, kConnected}));
        }
    }

    void firstProbeFails_data()
    {
        QTest::addColumn<bool>("autoConnect");
        QTest::newRow("automatic connection on") << true;
        QTest::newRow("automatic connection off") << false;
    }
    void firstProbeFails()
    {
        QFETCH(bool, autoConnect);
        AppSettings::instance().setAutoConnect(autoConnect);
        FakeComfyUi comfy;
        const QUrl url(comfy.url());
        comfy.goDown();
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);

        client.connectTo(url);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);
        QCOMPARE(steps(spy), (QStringList{kConnecting, kUnreachable}));
        QTest::qWait(2 * beatMs());
        QCOMPARE(spy.count(), 2);

        QVERIFY(comfy.comeBack());
        if (autoConnect) {
            // Came back by itself: "again", not the first-connect message.
            QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, kWaitMs);
            QCOMPARE(steps(spy).constLast(), kAgain);
        } else {
            QTest::qWait(3 * beatMs());
            QCOMPARE(comfy.requestCount(), 0);
            QCOMPARE(spy.count(), 2);
        }
    }

    void firstProbeAnswers_data()
    {
        QTest::addColumn<int>("kind"); // 0 status, 1 dropped connection, 2 no answer
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");

        QTest::newRow("200") << 0 << 200 << kConnected;
        QTest::newRow("204 is no answer") << 0 << 204 << kUnreachable;
        QTest::newRow("404") << 0 << 404 << kUnreachable;
        QTest::newRow("500") << 0 << 500 << kUnreachable;
        QTest::newRow("dropped connection") << 1 << 0 << kUnreachable;
        QTest::newRow("no answer within the time-out") << 2 << 0 << kUnreachable;
    }
    void firstProbeAnswers()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, expected);
        FakeComfyUi comfy;
        if (kind == 0)
            comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::empty(status), 1);
        else if (kind == 1)
            comfy.dropCalls("GET", s("/system_stats"));
        else
            comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::hang(), 1);
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(comfy.url()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);
        QCOMPARE(steps(spy), (QStringList{kConnecting, expected}));
    }

    void missedHeartbeats()
    {
        FakeComfyUi comfy;
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(comfy.url()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);

        // One miss, then a good beat: the count starts again and nothing is said.
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::empty(503), 1);
        QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 3, kWaitMs));
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::empty(503), 1);
        QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 5, kWaitMs));
        QCOMPARE(steps(spy), (QStringList{kConnecting, kConnected}));

        // Two in a row (the second one timed out): lost once; with automatic connection off
        // probing stops.
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::empty(503), 1);
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::hang(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, kWaitMs);
        QCOMPARE(steps(spy), (QStringList{kConnecting, kConnected, kLost}));
        const int sent = comfy.requestCount();
        QTest::qWait(3 * beatMs());
        QCOMPARE(comfy.requestCount(), sent);
        QCOMPARE(spy.count(), 3);
    }

    void connectWhileConnectingIsDropped()
    {
        FakeComfyUi comfy;
        FakeComfyUi other;
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::delayed(100), 1);
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(comfy.url()));
        client.connectTo(QUrl(other.url()));
        client.connectTo(QUrl());
        QCOMPARE(steps(spy), QStringList{kConnecting});
        QCOMPARE(client.base, QUrl(comfy.url()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);
        QCOMPARE(steps(spy).constLast(), kConnected);
        QCOMPARE(other.requestCount(), 0);
    }

    void invalidAddress_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("path only") << QUrl(s("just/a/path"));
        QTest::newRow("from user input, empty") << QUrl::fromUserInput(QString());
        QTest::newRow("scheme without host") << QUrl(s("http://"));
        QTest::newRow("unparsable") << QUrl(s("http://[::1"));
    }
    void invalidAddress()
    {
        QFETCH(QUrl, url);
        FakeComfyUi comfy;
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(comfy.url()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);
        // The first heartbeat is held unanswered, so that none is on its way while the count is taken.
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::hang(), 1);
        QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 2, kWaitMs));

        // Fails at once, keeps the old address, sends nothing and stops the heartbeat.
        client.connectTo(url);
        QCOMPARE(steps(spy), (QStringList{kConnecting, kConnected, kInvalid}));
        QCOMPARE(client.state, ComfyUiClient::Failed);
        QCOMPARE(client.base, QUrl(comfy.url()));
        const int sent = comfy.requestCount();
        QTest::qWait(3 * beatMs());
        QCOMPARE(comfy.requestCount(), sent);
        QCOMPARE(spy.count(), 3);
    }

    void invalidAddressWithAutoConnect()
    {
        AppSettings::instance().setAutoConnect(true);
        FakeComfyUi comfy;
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(s("just/a/path")));
        QCOMPARE(steps(spy), QStringList{kInvalid});
        QTest::qWait(3 * beatMs());
        QCOMPARE(comfy.requestCount(), 0);
        QCOMPARE(spy.count(), 1);
    }

    void probePath_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("target");

        QTest::newRow("server root") << QString() << s("/system_stats");
        QTest::newRow("root slash") << s("/") << s("/system_stats");
        QTest::newRow("shared PC") << s("/k/QV7K2M9") << s("/k/QV7K2M9/system_stats");
        QTest::newRow("shared PC, trailing slashes") << s("/k/QV7K2M9//") << s("/k/QV7K2M9/system_stats");
        QTest::newRow("query kept") << s("/?probe=1") << s("/system_stats?probe=1");
    }
    void probePath()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, target);
        FakeComfyUi comfy;
        comfy.setRequiredCode(s("QV7K2M9"));
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(comfy.url() + suffix));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);
        QCOMPARE(comfy.requests().constFirst().target, target);
    }

    void pairingCodeStaysOutOfMessagesAndLogs()
    {
        AppSettings::instance().setAutoConnect(true);
        const QString code = s("QV7K2M9");
        FakeComfyUi comfy;
        comfy.setRequiredCode(code);
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);

        client.connectTo(QUrl(comfy.url(code)));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);
        QCOMPARE(steps(spy).constLast(), kConnected);
        QCOMPARE(comfy.lastRequest().code, code);

        comfy.goDown();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, kWaitMs);
        QVERIFY(comfy.comeBack());
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 4, kWaitMs);
        client.disconnectFrom();
        client.connectTo(QUrl(s("http:/k/") + code)); // no host: refused
        QCOMPARE(steps(spy), (QStringList{kConnecting, kConnected, kLost, kAgain, kDisconnected, kInvalid}));

        QVERIFY(!steps(spy).join(QLatin1Char('\n')).contains(code, Qt::CaseInsensitive));
        const QString logs = g_logLines.join(QLatin1Char('\n'));
        QVERIFY2(logs.contains(comfy.url()), qPrintable(logs)); // the link does log, with host and port
        QVERIFY2(!logs.contains(code, Qt::CaseInsensitive), qPrintable(logs));
    }

    void disconnectDuringFirstProbe()
    {
        FakeComfyUi comfy;
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::delayed(150), 1);
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(comfy.url()));
        QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 1, kWaitMs));
        client.disconnectFrom();
        QCOMPARE(steps(spy), (QStringList{kConnecting, kDisconnected}));
        QCOMPARE(client.state, ComfyUiClient::Disconnected);

        // The late answer changes nothing and no heartbeat follows.
        QTest::qWait(150 + 3 * beatMs());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(comfy.requestCount(), 1);

        // Said again when already disconnected; a new connect works as before.
        client.disconnectFrom();
        client.connectTo(QUrl(comfy.url()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 5, kWaitMs);
        QCOMPARE(steps(spy).mid(2), (QStringList{kDisconnected, kConnecting, kConnected}));
    }

    void reconnectDropsHeartbeatInFlight()
    {
        FakeComfyUi comfy;
        ComfyUiClient client;
        QSignalSpy spy(&client, &ComfyUiClient::stateChanged);
        client.connectTo(QUrl(comfy.url()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kWaitMs);

        // A heartbeat that would fail is under way when the user connects again.
        comfy.script("GET", s("/system_stats"), FakeComfyUi::Response::hang(), 1);
        QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 2, kWaitMs));
        client.connectTo(QUrl(comfy.url()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 4, kWaitMs);
        QVERIFY(comfy.waitForRequest("GET", s("/system_stats"), 5, kWaitMs));
        QCOMPARE(steps(spy), (QStringList{kConnecting, kConnected, kConnecting, kConnected}));
        QCOMPARE(client.state, ComfyUiClient::Connected);
    }
};

QV_TEST_GUILESS_MAIN(TestComfyUiClient)
#include "tst_ComfyUiClient.moc"
