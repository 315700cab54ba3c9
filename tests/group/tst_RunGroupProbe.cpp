/*
 * Checks how a run group finds out what a server lacks for a workflow. One table feeds pairs of
 * JSON text, a workflow graph and the server's node description, to RunGroup::missingOn and
 * compares the ordered list it returns. The other builds item lists of a given length and compares
 * the single line RunGroupProbe::missingMessage makes of them. Both calls are static, so no
 * server, group or event loop is needed and the rows do not depend on each other.
 */
#include "support/TestMain.h"

#include "comfy/RunGroup.h"
#include "comfy/RunGroupProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// What a server lacks for a workflow, in both choice forms ComfyUI answers with.
class TestRunGroupProbe : public QObject
{
    Q_OBJECT
private:
    static QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

private Q_SLOTS:
    void missingOn_data()
    {
        QTest::addColumn<QByteArray>("graph");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QStringList>("missing");

        // In the raw string the doubled backslash is a JSON escape, so the workflow asks for
        // sub\m.safetensors with one backslash. The servers below list it with a forward slash and
        // it must still match. The number input n is no file name and is never reported.
        const QByteArray loader = R"({"1":{"class_type":"Loader","inputs":{"ckpt":"sub\\m.safetensors","n":3}}})";
        QTest::newRow("list form, present") << loader
            << QByteArray(R"({"Loader":{"input":{"required":{"ckpt":[["a.ckpt","sub/m.safetensors"]]}}}})")
            << QStringList();
        QTest::newRow("combo form, present") << loader
            << QByteArray(R"({"Loader":{"input":{"required":{"ckpt":["COMBO",{"options":["sub/m.safetensors"]}]}}}})")
            << QStringList();
        QTest::newRow("combo form, absent") << loader
            << QByteArray(R"({"Loader":{"input":{"required":{"ckpt":["COMBO",{"options":["x.safetensors"]}]}}}})")
            << QStringList{QStringLiteral("model sub\\m.safetensors")};
        // Only the separator is forgiven, not the letter case. The choice sits under "optional"
        // here, so that section has to be searched as well as "required".
        QTest::newRow("letter case differs") << loader
            << QByteArray(R"({"Loader":{"input":{"optional":{"ckpt":[["SUB/M.safetensors"]]}}}})")
            << QStringList{QStringLiteral("model sub\\m.safetensors")};
        QTest::newRow("no declaration") << loader << QByteArray(R"({"Loader":{"input":{"required":{}}}})")
                                          << QStringList();
        QTest::newRow("combo without options object") << loader
            << QByteArray(R"({"Loader":{"input":{"required":{"ckpt":["COMBO"]}}}})") << QStringList();
        QTest::newRow("plain type") << loader << QByteArray(R"({"Loader":{"input":{"required":{"ckpt":["STRING",{}]}}}})")
                                    << QStringList();
        // QJsonObject walks its keys in sorted order, so Loader's inputs come as b, c, ckpt: b.pth
        // is found first, then a.GGUF, and its second use under ckpt adds nothing. Odd is used by
        // two nodes but listed once, after the models although its nodes come first. The node with
        // an empty class is passed over.
        QTest::newRow("unknown class once, models first")
            << QByteArray(R"({"1":{"class_type":"Odd","inputs":{}},"2":{"class_type":"Odd","inputs":{}},)"
                          R"("3":{"class_type":"Loader","inputs":{"ckpt":"a.GGUF","b":"b.pth","c":"a.GGUF"}},)"
                          R"("4":{"class_type":"","inputs":{}}})")
            << QByteArray(R"({"Loader":{"input":{"required":{"ckpt":[[]],"b":[[]],"c":[[]]}}}})")
            << QStringList{QStringLiteral("model b.pth"), QStringLiteral("model a.GGUF"), QStringLiteral("node Odd")};
        QTest::newRow("not a model file") << QByteArray(R"({"1":{"class_type":"L","inputs":{"t":"a cat.png"}}})")
                                          << QByteArray(R"({"L":{"input":{"required":{"t":[[]]}}}})") << QStringList();
    }
    void missingOn()
    {
        QFETCH(QByteArray, graph);
        QFETCH(QByteArray, info);
        QFETCH(QStringList, missing);
        QCOMPARE(RunGroup::missingOn(QJsonDocument::fromJson(graph).object(), QJsonDocument::fromJson(info).object()),
                 missing);
    }

    void message_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << QStringLiteral("B is missing: i1");
        QTest::newRow("six") << 6 << QStringLiteral("B is missing: i1, i2, i3, i4, i5, i6");
        // Six items are spelled out and the rest are counted: 9 - 6 = 3. The row with exactly six
        // guards the edge, where no "and 0 more" may appear.
        QTest::newRow("nine") << 9 << QStringLiteral("B is missing: i1, i2, i3, i4, i5, i6, and 3 more");
    }
    void message()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QStringList items;
        for (int i = 1; i <= count; ++i)
            items << QStringLiteral("i%1").arg(i);
        QCOMPARE(RunGroupProbe::missingMessage(QStringLiteral("B"), items), text);
    }
};

QV_TEST_GUILESS_MAIN(TestRunGroupProbe)
#include "tst_RunGroupProbe.moc"
