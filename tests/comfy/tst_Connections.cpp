#include "comfy/Connections.h"
#include "model/AppSettings.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QSettings &raw()
{
    static QSettings settings(s("Quorvantel"), s("Quorvantel"));
    return settings;
}

ComfyConnection pc(const char *id, const char *url = "http://10.0.0.2:8188", bool enabled = true)
{
    ComfyConnection c;
    c.id = s(id);
    c.name = s("PC ") + s(id);
    c.url = s(url);
    c.enabled = enabled;
    return c;
}

// "id|name|url|onFail|on" per connection, to compare whole lists in one go.
QStringList describe(const QList<ComfyConnection> &list)
{
    QStringList out;
    for (const ComfyConnection &c : list)
        out << QStringList{c.id, c.name, c.url, c.onFail, c.enabled ? s("on") : s("off")}.join(QLatin1Char('|'));
    return out;
}

QStringList ids(const QList<ComfyConnection> &list)
{
    QStringList out;
    for (const ComfyConnection &c : list)
        out << c.id;
    return out;
}
} // namespace

class TestConnections : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        raw().remove(s("connections"));
        raw().remove(s("general/comfyUrl"));
        raw().sync();
    }

    void normalizeUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");

        QTest::newRow("shared PC, code in small letters") << s("192.168.1.20:8189/k/abcd1234")
                                                          << s("http://192.168.1.20:8189/k/ABCD1234");
        QTest::newRow("host only") << s("localhost") << s("http://localhost:8188");
        QTest::newRow("https with path and query") << s("https://10.0.0.5:9000/some/page?x=1")
                                                   << s("https://10.0.0.5:9000");
        QTest::newRow("spaces around") << s("  10.0.0.7 \t") << s("http://10.0.0.7:8188");
        QTest::newRow("space inside the host") << s("10.0.0 .7") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces only") << s("   ") << QString();
        QTest::newRow("scheme alone") << s("http://") << QString();
        QTest::newRow("IPv6 keeps brackets") << s("[::1]:8190") << s("http://[::1]:8190");
        QTest::newRow("IPv6 without port") << s("http://[fe80::1]") << s("http://[fe80::1]:8188");
        QTest::newRow("user and password dropped") << s("http://user:secret@10.0.0.2:8000/x")
                                                   << s("http://10.0.0.2:8000");
        QTest::newRow("other path dropped") << s("10.0.0.2/api/k/abcd") << s("http://10.0.0.2:8188");
        QTest::newRow("capital K") << s("10.0.0.2/K/abcd") << s("http://10.0.0.2:8188/k/ABCD");
        QTest::newRow("trailing slash after code") << s("10.0.0.4:8189/k/ab-cd/") << s("http://10.0.0.4:8189/k/AB-CD");
        QTest::newRow("query and fragment after code") << s("10.0.0.4/k/abcd?x=1#top")
                                                       << s("http://10.0.0.4:8188/k/ABCD");
        QTest::newRow("percent-encoded code") << s("10.0.0.4/k/%61bcd") << s("http://10.0.0.4:8188/k/ABCD");
        QTest::newRow("three code signs") << s("10.0.0.4:8189/k/abc") << s("http://10.0.0.4:8189");
        QTest::newRow("four code signs") << s("10.0.0.4:8189/k/abcd") << s("http://10.0.0.4:8189/k/ABCD");
        QTest::newRow("24 code signs") << s("10.0.0.4/k/abcdefghijklmnopqrstuvwx")
                                       << s("http://10.0.0.4:8188/k/ABCDEFGHIJKLMNOPQRSTUVWX");
        QTest::newRow("25 code signs") << s("10.0.0.4/k/abcdefghijklmnopqrstuvwxy") << s("http://10.0.0.4:8188");
        QTest::newRow("other sign in code") << s("10.0.0.4/k/ab_cd") << s("http://10.0.0.4:8188");
        QTest::newRow("code with more path") << s("10.0.0.4/k/abcd/system_stats") << s("http://10.0.0.4:8188");
        QTest::newRow("scheme and host in capitals") << s("HTTPS://Host.Example") << s("https://host.example:8188");
        QTest::newRow("port out of range") << s("10.0.0.4:99999") << QString();
        QTest::newRow("ftp") << s("ftp://10.0.0.4:21") << QString();
        QTest::newRow("file") << s("file://server/share/comfy") << QString();
        QTest::newRow("websocket") << s("ws://10.0.0.4:8188") << QString();
        QTest::newRow("javascript") << s("javascript://10.0.0.4/%0Aalert(1)") << QString();
    }
    void normalizeUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const QString out = Connections::normalizeUrl(typed);
        QCOMPARE(out, expected);
        if (!out.isEmpty())
            QCOMPARE(Connections::normalizeUrl(out), out); // the stored form stays as it is
    }

    void mainConnectionComesFirst()
    {
        QList<ComfyConnection> list = Connections::allWithOff();
        QCOMPARE(describe(list), QStringList{s("main|This PC|http://127.0.0.1:8188|any|on")});
        QCOMPARE(describe(Connections::all()), describe(list));

        AppSettings::instance().setComfyUrl(s("http://127.0.0.1:8190"));
        Connections::setMainOnFail(s("whatever was chosen"));
        Connections::setExtras({pc("c1", "http://10.0.0.2:8188", false), pc("c2")});
        list = Connections::allWithOff();
        QCOMPARE(describe(list), (QStringList{s("main|This PC|http://127.0.0.1:8190|whatever was chosen|on"),
                                              s("c1|PC c1|http://10.0.0.2:8188|any|off"),
                                              s("c2|PC c2|http://10.0.0.2:8188|any|on")}));
        QCOMPARE(ids(Connections::all()), (QStringList{s("main"), s("c2")}));
    }

    void extrasReadLeniently_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");

        const QStringList none;
        QTest::newRow("missing") << QVariant() << none;
        QTest::newRow("damaged text") << QVariant(QByteArray("[{\"id\":\"c1\",\"url\":")) << none;
        QTest::newRow("object, not array") << QVariant(QByteArray("{\"id\":\"c1\",\"url\":\"http://a:1\"}")) << none;
        QTest::newRow("number") << QVariant(QByteArray("42")) << none;
        QTest::newRow("elements that are no objects")
            << QVariant(QByteArray("[1,\"c1\",null,[],{\"id\":\"c2\",\"url\":\"http://b:2\"}]"))
            << QStringList{s("c2||http://b:2|any|on")};
        QTest::newRow("main, empty id or url skipped")
            << QVariant(QByteArray("[{\"id\":\"main\",\"url\":\"http://a:1\"},{\"id\":\"\",\"url\":\"http://a:1\"},"
                                   "{\"id\":\"c1\",\"url\":\"\"},{\"id\":\"c2\"},{\"id\":\"Main\",\"url\":\"http://a:1\"}]"))
            << QStringList{s("Main||http://a:1|any|on")};
        QTest::newRow("mistyped values")
            << QVariant(QByteArray("[{\"id\":7,\"url\":\"http://a:1\"},{\"id\":\"c1\",\"name\":3,\"url\":\"http://a:1\","
                                   "\"onFail\":5,\"enabled\":\"no\"}]"))
            << QStringList{s("c1||http://a:1||on")};
        QTest::newRow("all keys, order kept")
            << QVariant(QByteArray("[{\"id\":\"c9\",\"name\":\"Studio\",\"url\":\"http://s:8188\",\"onFail\":\"stop\","
                                   "\"enabled\":false},{\"id\":\"c2\",\"name\":\"Den\",\"url\":\"http://d:8188\","
                                   "\"onFail\":\"main\",\"enabled\":true,\"extra\":1}]"))
            << QStringList{s("c9|Studio|http://s:8188|stop|off"), s("c2|Den|http://d:8188|main|on")};
        QTest::newRow("stored as text") << QVariant(s("[{\"id\":\"c1\",\"url\":\"http://a:1\"}]"))
                                        << QStringList{s("c1||http://a:1|any|on")};
    }
    void extrasReadLeniently()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        if (stored.isValid())
            raw().setValue(s("connections/extra"), stored);
        QCOMPARE(describe(Connections::extras()), expected);
        QCOMPARE(Connections::allWithOff().size(), expected.size() + 1);
        QCOMPARE(Connections::allWithOff().constFirst().id, s("main"));
    }

    void setExtrasWritesCompactArray()
    {
        ComfyConnection a = pc("c3", "http://10.0.0.3:8188/k/ABCD", false);
        a.name = s("Büro \"oben\"");
        a.onFail = s("stop");
        Connections::setExtras({a, pc("c1")});
        const QByteArray bytes = raw().value(s("connections/extra")).toByteArray();
        QVERIFY(!bytes.contains('\n'));
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject first = array.at(0).toObject();
        QCOMPARE(first.keys(), (QStringList{s("enabled"), s("id"), s("name"), s("onFail"), s("url")}));
        QCOMPARE(first.value(s("enabled")), QJsonValue(false));
        QCOMPARE(first.value(s("name")).toString(), a.name);
        QCOMPARE(describe(Connections::extras()), describe({a, pc("c1")}));

        Connections::setExtras({});
        QCOMPARE(raw().value(s("connections/extra")).toByteArray(), QByteArray("[]"));
        QVERIFY(Connections::extras().isEmpty());
    }

    void setEnabled()
    {
        // The element with id "main" is not listed, so writing the list back drops it.
        raw().setValue(s("connections/extra"),
                       QByteArray("[ {\"id\": \"c1\", \"url\": \"http://a:1\"},\n {\"id\": \"main\", \"url\": \"http://b:2\"},"
                                  " {\"id\": \"c2\", \"url\": \"http://c:3\"}, {\"id\": \"c1\", \"url\": \"http://d:4\"} ]"));
        const QStringList before = describe(Connections::extras());
        Connections::setEnabled(s("C1"), false);
        QCOMPARE(describe(Connections::extras()), before);
        QCOMPARE(raw().value(s("connections/extra")).toByteArray(),
                 QByteArray("[{\"enabled\":true,\"id\":\"c1\",\"name\":\"\",\"onFail\":\"any\",\"url\":\"http://a:1\"},"
                            "{\"enabled\":true,\"id\":\"c2\",\"name\":\"\",\"onFail\":\"any\",\"url\":\"http://c:3\"},"
                            "{\"enabled\":true,\"id\":\"c1\",\"name\":\"\",\"onFail\":\"any\",\"url\":\"http://d:4\"}]"));

        Connections::setEnabled(s("c1"), false);
        QCOMPARE(describe(Connections::extras()),
                 (QStringList{s("c1||http://a:1|any|off"), s("c2||http://c:3|any|on"), s("c1||http://d:4|any|off")}));
        QCOMPARE(ids(Connections::all()), (QStringList{s("main"), s("c2")}));
        Connections::setEnabled(s("main"), false); // this PC cannot be switched off
        QCOMPARE(ids(Connections::all()), (QStringList{s("main"), s("c2")}));
    }

    void nextIdNeverReusesAnId()
    {
        QCOMPARE(Connections::nextId(), s("c1"));
        Connections::setExtras({pc("c1")});
        QCOMPARE(Connections::nextId(), s("c2"));
        Connections::setExtras({pc("c1"), pc("c2")});

        // A profile that chose c1 must not end up on the PC added after c1 was removed.
        Connections::setExtras({pc("c2")});
        QCOMPARE(Connections::nextId(), s("c3"));
        Connections::setExtras({});
        QCOMPARE(Connections::nextId(), s("c4"));

        // Handed out twice before the list is written again: still two ids.
        QCOMPARE(Connections::nextId(), s("c5"));
    }

    void nextIdFromOlderSettings_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QVariant>("highest");
        QTest::addColumn<QString>("expected");

        const QByteArray gap = "[{\"id\":\"c1\",\"url\":\"http://a:1\"},{\"id\":\"c3\",\"url\":\"http://a:1\"}]";
        QTest::newRow("no number kept, gap in the list") << gap << QVariant() << s("c4");
        QTest::newRow("number below the list") << gap << QVariant(2) << s("c4");
        QTest::newRow("number above the list") << gap << QVariant(17) << s("c18");
        QTest::newRow("damaged number") << gap << QVariant(s("lots")) << s("c4");
        QTest::newRow("negative number") << gap << QVariant(-5) << s("c4");
        QTest::newRow("ids of another form")
            << QByteArray("[{\"id\":\"pc-x\",\"url\":\"http://a:1\"},{\"id\":\"c2b\",\"url\":\"http://a:1\"}]")
            << QVariant() << s("c1");
        QTest::newRow("nothing stored") << QByteArray() << QVariant() << s("c1");
    }
    void nextIdFromOlderSettings()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, highest);
        QFETCH(QString, expected);
        if (!stored.isEmpty())
            raw().setValue(s("connections/extra"), stored);
        if (highest.isValid())
            raw().setValue(s("connections/highestId"), highest);
        QCOMPARE(Connections::nextId(), expected);
    }

    void removingTheHighestOfAnOlderListRetiresIt()
    {
        // Written before the highest number was kept: c3 was handed out, then removed.
        raw().setValue(s("connections/extra"),
                       QByteArray("[{\"id\":\"c1\",\"url\":\"http://a:1\"},{\"id\":\"c3\",\"url\":\"http://a:1\"}]"));
        Connections::setExtras({pc("c1")});
        QCOMPARE(Connections::nextId(), s("c4"));
    }
};

QV_TEST_GUILESS_MAIN(TestConnections)
#include "tst_Connections.moc"
