/*
 * Pins down how Scene is read from JSON, written back and addressed by image index. The
 * table-driven tests feed small JSON texts through parse() and Scene::fromJson(), then check
 * members of the result; the round trips send a Scene through toJson() and back and hand both
 * copies to compareScenes(). Reading is expected to be forgiving, with a wrong type falling back
 * to a default, while writing leaves out some members that hold their default. The last tests
 * cover imageAt() for reading and imageRef() for writing, which share one numbering across image
 * and more.
 */
#include "model/Scene.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Malformed text gives a null document and so an empty object, which means a typo in a row's JSON
// shows up as a Scene full of defaults and not as a parse error.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A member added to Scene has to be added here too, or the round trips won't notice its loss. A
// failing QCOMPARE returns from this helper only: the test is marked failed, yet its caller runs
// on.
void compareScenes(const Scene &a, const Scene &b)
{
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.name, b.name);
    QCOMPARE(a.image, b.image);
    QCOMPARE(a.more, b.more);
    QCOMPARE(a.prompts, b.prompts);
    QCOMPARE(a.selected, b.selected);
}
} // namespace

class TestScene : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyObjectGivesDefaults()
    {
        const Scene scene = Scene::fromJson(QJsonObject());
        QVERIFY(scene.id.isEmpty());
        QVERIFY(scene.name.isEmpty());
        QVERIFY(scene.image.isEmpty());
        QVERIFY(scene.more.isEmpty());
        QVERIFY(scene.prompts.isEmpty());
        QVERIFY(scene.selected);

        const QJsonObject json = scene.toJson();
        // keys() comes back sorted, so the expected list is alphabetical. These three are written
        // even when empty, while image, more and selected are absent at their defaults.
        QCOMPARE(json.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("prompts")}));
        QCOMPARE(json.value(QStringLiteral("id")), QJsonValue(QString()));
        QCOMPARE(json.value(QStringLiteral("name")), QJsonValue(QString()));
        QCOMPARE(json.value(QStringLiteral("prompts")), QJsonValue(QJsonObject()));
    }

    // Only a real JSON false clears the flag. Values of another type, such as 0, "false" and null,
    // leave it at its default of true.
    void selectedReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("selected");
        QTest::newRow("false") << QByteArray(R"({"selected":false})") << false;
        QTest::newRow("true") << QByteArray(R"({"selected":true})") << true;
        QTest::newRow("zero") << QByteArray(R"({"selected":0})") << true;
        QTest::newRow("one") << QByteArray(R"({"selected":1})") << true;
        QTest::newRow("string false") << QByteArray(R"({"selected":"false"})") << true;
        QTest::newRow("null") << QByteArray(R"({"selected":null})") << true;
    }
    void selectedReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, selected);
        QCOMPARE(Scene::fromJson(parse(json)).selected, selected);
    }

    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("promptCount");
        // The 5 becomes an empty entry instead of being dropped. Dropping it would move C:/b.png
        // from image index 3 to 2.
        QTest::newRow("mixed more") << QByteArray(R"({"id":"x","more":["",5,"C:/b.png"]})") << "x" << ""
                                    << QStringList{QString(), QString(), QStringLiteral("C:/b.png")} << 0;
        QTest::newRow("mistyped fields") << QByteArray(R"({"id":7,"image":true,"more":"a.png","prompts":[1]})")
                                         << "" << "" << QStringList() << 0;
        // A prompt whose value isn't text keeps its key and gets an empty string, hence 2 prompts
        // and not 1.
        QTest::newRow("non-string prompt") << QByteArray(R"({"image":"a.png","prompts":{"0|p|auto":3,"k":"t"}})")
                                           << "" << "a.png" << QStringList() << 2;
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"id":"y","images":["a"],"prompt":"x"})") << "y" << ""
                                              << QStringList() << 0;
    }
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QFETCH(QString, image);
        QFETCH(QStringList, more);
        QFETCH(int, promptCount);
        const Scene scene = Scene::fromJson(parse(json));
        QCOMPARE(scene.id, id);
        QCOMPARE(scene.image, image);
        QCOMPARE(scene.more, more);
        QCOMPARE(scene.prompts.size(), promptCount);
        for (const QString &text : scene.prompts)
            QVERIFY(text.isEmpty() || text == QStringLiteral("t"));
    }

    void writesOnlyWhatDiffersFromDefaults()
    {
        Scene scene;
        // Two empty entries still differ from an empty list, so more is written with its length
        // intact.
        scene.more = QStringList{QString(), QString()};
        scene.selected = false;
        const QJsonObject json = scene.toJson();
        QVERIFY(!json.contains(QStringLiteral("image")));
        QCOMPARE(json.value(QStringLiteral("more")).toArray(), (QJsonArray{QString(), QString()}));
        QCOMPARE(json.value(QStringLiteral("selected")), QJsonValue(false));
        compareScenes(Scene::fromJson(json), scene);

        scene.selected = true;
        QVERIFY(!scene.toJson().contains(QStringLiteral("selected")));
    }

    // fromJson() gets no workflow, so it can't tell which prompt keys are in use and has to keep
    // them all, here 1|n|12:5:text.
    void roundTripKeepsUnusedKeys()
    {
        QFile file(QStringLiteral(QV_TEST_DATA_DIR "/scenes/scene-full.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Scene scene = Scene::fromJson(QJsonDocument::fromJson(file.readAll()).object());
        QCOMPARE(scene.id, QStringLiteral("2f0c6d1e-6a51-4c8e-9d3b-7f1a2b3c4d5e"));
        QCOMPARE(scene.prompts.value(QStringLiteral("1|n|12:5:text")), QStringLiteral("old slot"));
        QCOMPARE(scene.more.size(), 2);
        QVERIFY(!scene.selected);

        const QByteArray written = QJsonDocument(scene.toJson()).toJson(QJsonDocument::Compact);
        compareScenes(Scene::fromJson(QJsonDocument::fromJson(written).object()), scene);
    }

    // Index 0 and below mean image; index n from 1 up means more[n - 1]. With one entry in more, 1
    // gives b.png and 3 lies past the end, which gives an empty path.
    void imageAt_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("path");
        QTest::newRow("-1 like 0") << -1 << "a.png";
        QTest::newRow("0") << 0 << "a.png";
        QTest::newRow("1") << 1 << "b.png";
        QTest::newRow("beyond more") << 3 << "";
    }
    void imageAt()
    {
        QFETCH(int, index);
        QFETCH(QString, path);
        Scene scene;
        scene.image = QStringLiteral("a.png");
        scene.more = QStringList{QStringLiteral("b.png")};
        QCOMPARE(scene.imageAt(index), path);
        // Unlike imageRef(), reading past the end must not pad the list.
        QCOMPARE(scene.more.size(), 1);
    }

    void imageRefGrowsMore()
    {
        Scene scene;
        scene.imageRef(0) = QStringLiteral("a.png");
        QCOMPARE(scene.image, QStringLiteral("a.png"));
        QVERIFY(scene.more.isEmpty());
        scene.imageRef(-2) = QStringLiteral("z.png");
        QCOMPARE(scene.image, QStringLiteral("z.png"));

        // Index 3 maps to more[2], so the list grows to three entries and the skipped indexes 1
        // and 2 become empty strings. The reference is used at once because later growth can move
        // the elements.
        scene.imageRef(3) = QStringLiteral("c.png");
        QCOMPARE(scene.more, (QStringList{QString(), QString(), QStringLiteral("c.png")}));
        scene.imageRef(1) = QStringLiteral("b.png");
        QCOMPARE(scene.more.size(), 3);
        QCOMPARE(scene.imageAt(1), QStringLiteral("b.png"));
    }
};

QV_TEST_GUILESS_MAIN(TestScene)
#include "tst_Scene.moc"
