/*
 * Checks the question whether a ComfyUI answers at an address. AddressCheck asks for /system_stats
 * and emits finished with true or false; true needs a JSON object with a "system" object in it, in
 * at most 1 MiB. runCheck() starts a check and waits for that signal, while fake servers on
 * loopback addresses play the other PCs and return scripted answers. Two static helpers are tested
 * without a network: the url that is asked and the advice for an address without an answer.
 */
#include "comfy/AddressCheck.h"
#include "common/Timing.h"
#include "support/FakeComfyBodies.h"
#include "support/FakeComfyUi.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>

// Lets a Response be a column type for addColumn and QFETCH. The macro has to stand outside of any
// namespace, so it comes before the unnamed one.
Q_DECLARE_METATYPE(FakeComfyUi::Response)

namespace {
using Response = FakeComfyUi::Response;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Waits for the one answer of a check of `url`; false when none came.
bool runCheck(QNetworkAccessManager &network, const QString &url, bool *answers)
{
    AddressCheck check(&network);
    QSignalSpy spy(&check, &AddressCheck::finished);
    check.start(url);
    // wait() counts only signals that come after it is called, so the check has to answer from the
    // event loop and not inside start(), also for an address it cannot ask. On failure *answers
    // stays untouched.
    if (!spy.wait(20000) || spy.size() != 1)
        return false;
    *answers = spy.first().first().toBool();
    return true;
}

QByteArray statsBody()
{
    return QJsonDocument(FakeComfyBodies::systemStats()).toJson(QJsonDocument::Compact);
}

// A real answer padded with blanks, which JSON allows, to `size` bytes.
Response paddedStats(qint64 size)
{
    QByteArray body = statsBody();
    body.append(QByteArray(int(size - body.size()), ' '));
    return Response::text(200, body, "application/json");
}

Response redirectTo(const QString &target)
{
    Response r = Response::empty(302);
    r.headers.append({"Location", target.toUtf8()});
    return r;
}
} // namespace

class TestAddressCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
    void redirectIsNotFollowed();
    void silentServerEndsWithTheTimeOut();
    void sharedAddressCarriesTheCode();
    void unaskableAddress_data();
    void unaskableAddress();
    void requestUrl_data();
    void requestUrl();
    void advice_data();
    void advice();

private:
    QNetworkAccessManager network;
};

void TestAddressCheck::answers_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<bool>("answers");
    QTest::newRow("ComfyUI") << Response::json(FakeComfyBodies::systemStats()) << true;
    QTest::newRow("HTTP error") << Response::text(500, "500: Internal Server Error") << false;
    QTest::newRow("not found") << Response::text(404, "404: Not Found") << false;
    QTest::newRow("garbage") << Response::text(200, "\x01\xfe<html>not json") << false;
    // Valid JSON is not enough: this row lacks the key, the next has a number under it and the one
    // after is an array.
    QTest::newRow("JSON without system") << Response::json(QJsonObject{{s("devices"), QJsonArray{}}}) << false;
    QTest::newRow("system that is no object") << Response::json(QJsonObject{{s("system"), 1}}) << false;
    QTest::newRow("JSON array") << Response::json(QJsonArray{s("system")}) << false;
    QTest::newRow("empty 200") << Response::empty(200) << false;
    QTest::newRow("connection dropped") << Response::drop() << false;
    // This body and the next hold the same valid JSON and differ by one blank, so only the size
    // decides.
    QTest::newRow("answer of exactly 1 MiB") << paddedStats(AddressCheck::kMaxBodyBytes) << true;
    QTest::newRow("answer one byte over 1 MiB") << paddedStats(AddressCheck::kMaxBodyBytes + 1) << false;
    QTest::newRow("endless body") << Response::streamed(64LL * 1024 * 1024, "application/json") << false;
}

void TestAddressCheck::answers()
{
    QFETCH(Response, response);
    QFETCH(bool, answers);
    // Another PC of the network.
    FakeComfyUi comfy(QHostAddress(s("127.0.0.2")));
    QVERIFY(comfy.isListening());
    // Both tries of a dropped request get the same answer.
    comfy.script("GET", s("/system_stats"), response, 2);
    // Starts with the opposite of the expected value, so a result that was never written cannot
    // pass.
    bool answered = !answers;
    QVERIFY(runCheck(network, comfy.url(), &answered));
    QCOMPARE(answered, answers);
    QCOMPARE(comfy.lastRequest().path, s("/system_stats"));
}

void TestAddressCheck::redirectIsNotFollowed()
{
    FakeComfyUi elsewhere(QHostAddress(s("127.0.0.3")));
    FakeComfyUi comfy(QHostAddress(s("127.0.0.2")));
    comfy.script("GET", s("/system_stats"), redirectTo(elsewhere.url() + s("/system_stats")));
    bool answered = true;
    QVERIFY(runCheck(network, comfy.url(), &answered));
    QVERIFY(!answered);
    // A false answer alone could also come from a followed redirect that failed; the count of 0
    // shows that the second server was not asked.
    QCOMPARE(elsewhere.requestCount(), 0);
}

void TestAddressCheck::silentServerEndsWithTheTimeOut()
{
    FakeComfyUi comfy(QHostAddress(s("127.0.0.2")));
    comfy.script("GET", s("/system_stats"), Response::hang());
    Timing::setScale(0.05);
    bool answered = true;
    const bool ended = runCheck(network, comfy.url(), &answered);
    // The scale is put back before the checks, because a failing QVERIFY returns at once and would
    // leave the short times to the tests that follow.
    Timing::setScale(1.0);
    QVERIFY(ended);
    QVERIFY(!answered);
}

void TestAddressCheck::sharedAddressCarriesTheCode()
{
    FakeComfyUi comfy(QHostAddress(s("127.0.0.4")));
    comfy.setRequiredCode(s("ABCD-EFGH"));
    bool answered = false;
    QVERIFY(runCheck(network, comfy.url(s("ABCD-EFGH")), &answered));
    QVERIFY(answered);
    QCOMPARE(comfy.lastRequest().code, s("ABCD-EFGH"));
    // An old code is refused by the proxy.
    QVERIFY(runCheck(network, comfy.url(s("WXYZ-2345")), &answered));
    // The variable is still true from the first check, so the false has to come from the second.
    QVERIFY(!answered);
}

void TestAddressCheck::unaskableAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << QString();
    QTest::newRow("no host") << s("http://");
    QTest::newRow("file") << s("file:///etc/passwd");
    QTest::newRow("ftp") << s("ftp://10.0.0.2:21");
}

void TestAddressCheck::unaskableAddress()
{
    QFETCH(QString, url);
    bool answered = true;
    // Even without a request the signal must come; a check that stayed silent would fail here
    // after 20 seconds.
    QVERIFY(runCheck(network, url, &answered));
    QVERIFY(!answered);
}

void TestAddressCheck::requestUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("request");
    QTest::newRow("stored form") << s("http://10.0.0.2:8188") << s("http://10.0.0.2:8188/system_stats");
    QTest::newRow("share form") << s("http://10.0.0.2:8189/k/ABCD-EFGH")
                                << s("http://10.0.0.2:8189/k/ABCD-EFGH/system_stats");
    // Trailing slashes are removed before the path is added, or the path would begin with several.
    QTest::newRow("settings address with slashes") << s("http://127.0.0.1:8188//")
                                                   << s("http://127.0.0.1:8188/system_stats");
    QTest::newRow("https without port") << s("https://comfy.lan") << s("https://comfy.lan/system_stats");
    // QUrl alone would read "localhost" as the scheme, so http has to be put in front first.
    QTest::newRow("no scheme") << s("localhost:8188") << s("http://localhost:8188/system_stats");
    QTest::newRow("query dropped") << s("http://10.0.0.2:8188/?a=b") << s("http://10.0.0.2:8188/system_stats");
    QTest::newRow("other scheme") << s("file:///tmp/x") << QString();
}

void TestAddressCheck::requestUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, request);
    const QUrl out = AddressCheck::requestUrl(url);
    // An address that cannot be asked gives an invalid QUrl, which the table writes as an empty
    // string.
    QCOMPARE(out.isValid() ? out.toString() : QString(), request);
}

void TestAddressCheck::advice_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("advice");
    const QString shared = s("No answer. Check: Share this PC is on, ComfyUI is running, the code is current, same "
                             "network. Blocked after wrong codes? Wait 5 minutes, or switch sharing off and on.");
    const QString remote = s("%1 does not answer. Check: ComfyUI runs there with --listen, the firewall allows it, "
                             "same network, address and port right.");
    QTest::newRow("shared PC") << s("http://10.0.0.2:8189/k/ABCD-EFGH") << shared;
    // The share path decides before the host: this PC's own address gets the shared text here, but
    // no advice in the row "this PC".
    QTest::newRow("shared through this PC") << s("http://127.0.0.1:8189/k/ABCD-EFGH") << shared;
    QTest::newRow("other PC") << s("http://10.0.0.2:8188") << remote.arg(s("http://10.0.0.2:8188"));
    // A different loopback address counts as another PC, so the text names it in place of %1.
    QTest::newRow("other loopback address") << s("http://127.0.0.2:8190") << remote.arg(s("http://127.0.0.2:8190"));
    QTest::newRow("this PC") << s("http://127.0.0.1:8188") << QString();
    QTest::newRow("localhost") << s("http://localhost:8190") << QString();
}

void TestAddressCheck::advice()
{
    QFETCH(QString, url);
    QFETCH(QString, advice);
    QCOMPARE(AddressCheck::adviceFor(url), advice);
}

QV_TEST_GUILESS_MAIN(TestAddressCheck)
#include "tst_AddressCheck.moc"
