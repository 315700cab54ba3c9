/*
 * Checks how NodeInfo reduces the server's description of a node class to a small stored form and
 * how it answers lookups on that form. The conversion cases compare compact JSON text, so a
 * leftover key or a changed shape shows as a difference. The lookups start from a stored form
 * written by hand and don't depend on the conversion.
 */
#include "support/TestMain.h"
#include "workflow/NodeInfo.h"

#include <QJsonDocument>

namespace {
// The text is wrapped in brackets and unwrapped again so that a bare value such as "STRING" can be
// parsed as well as an array or object.
QJsonValue v(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}
} // namespace

class TestNodeInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void specFromServer_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("stored");
        // A list of choices in first place becomes the single word COMBO; the choices and the
        // default are dropped.
        QTest::newRow("choices") << QByteArray(R"([["euler", "dpm"], {"default": "euler"}])") << QByteArray(R"(["COMBO"])");
        QTest::newRow("multiline") << QByteArray(R"(["STRING", {"multiline": true, "default": ""}])")
                                   << QByteArray(R"(["STRING",{"multiline":true}])");
        QTest::newRow("single line") << QByteArray(R"(["STRING", {"multiline": false}])") << QByteArray(R"(["STRING"])");
        // Only a JSON true counts as multiline, so the number 1 leaves the bare type.
        QTest::newRow("multiline not a bool") << QByteArray(R"(["STRING", {"multiline": 1}])") << QByteArray(R"(["STRING"])");
        QTest::newRow("type only") << QByteArray(R"(["CONDITIONING"])") << QByteArray(R"(["CONDITIONING"])");
        QTest::newRow("empty") << QByteArray("[]") << QByteArray("[]");
        QTest::newRow("not an array") << QByteArray(R"("STRING")") << QByteArray("[]");
    }
    void specFromServer()
    {
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, stored);
        QCOMPARE(QJsonDocument(NodeInfo::specFromServer(v(server.constData()))).toJson(QJsonDocument::Compact), stored);
    }

    void classEntry()
    {
        // Hidden inputs, name and category are left out, and so is bad, whose spec comes out
        // empty. The optional group is written even though the server sent none.
        const QJsonObject entry = NodeInfo::classEntryFromServer(v(R"({
            "input": {"required": {"text": ["STRING", {"multiline": true}], "clip": ["CLIP"], "bad": []},
                      "hidden": {"id": ["UNIQUE_ID"]}},
            "output": ["CONDITIONING"], "name": "CLIPTextEncode", "category": "x"})").toObject());
        QCOMPARE(QJsonDocument(entry).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"input":{"optional":{},"required":{"clip":["CLIP"],"text":["STRING",{"multiline":true}]}},)"
                            R"("output":["CONDITIONING"]})"));
        QCOMPARE(NodeInfo::classEntryFromServer(QJsonObject()).value(QLatin1String("output")).toArray(), QJsonArray());
    }

    void lookups()
    {
        // The input a stands in both groups with different types: the required one has to win, or
        // the multiline check below would see INT.
        const QJsonObject info = v(R"({"Enc": {"input": {"required": {"a": ["STRING", {"multiline": true}]},
                                                         "optional": {"a": ["INT"], "b": ["CONDITIONING"]}},
                                               "output": ["CONDITIONING", 3]}})").toObject();
        QVERIFY(NodeInfo::hasClass(info, QStringLiteral("Enc")));
        QVERIFY(!NodeInfo::hasClass(QJsonObject(), QStringLiteral("Enc")));
        QVERIFY(NodeInfo::isMultilineString(NodeInfo::inputSpec(info, QStringLiteral("Enc"), QStringLiteral("a"))));
        QVERIFY(NodeInfo::specHasType(NodeInfo::inputSpec(info, QStringLiteral("Enc"), QStringLiteral("b")),
                                      QStringLiteral("CONDITIONING")));
        QVERIFY(NodeInfo::inputSpec(info, QStringLiteral("Enc"), QStringLiteral("c")).isNull());
        QVERIFY(NodeInfo::inputSpec(info, QStringLiteral("Other"), QStringLiteral("a")).isNull());
        // The output 3 is no string but keeps its place as an empty entry, so list positions still
        // match output slots.
        QCOMPARE(NodeInfo::outputTypes(info, QStringLiteral("Enc")), (QStringList{QStringLiteral("CONDITIONING"), QString()}));
        QVERIFY(!NodeInfo::isMultilineString(v(R"(["string", {"multiline": true}])")));
        QVERIFY(!NodeInfo::isMultilineString(v(R"(["STRING"])")));
    }
};

QV_TEST_GUILESS_MAIN(TestNodeInfo)
#include "tst_NodeInfo.moc"
