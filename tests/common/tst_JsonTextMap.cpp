/*
 * Checks that a map of text to text, which also hands out its content as JSON text, produces
 * exactly the bytes Qt's own JSON writer would. Each test keeps a plain QHash beside the map,
 * applies the same change to both and compares the map's text with a fresh rendering of the hash.
 * One test walks short, named cases and compares after each step; the other makes 400 random
 * changes and compares now and then. Since the comparison is byte for byte, member order and
 * escaping count as much as the values.
 */
#include "common/JsonTextMap.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {
using Values = QHash<QString, QString>;

// Decodes as UTF-8, so literals such as "中文" or "😀" become the intended characters, the emoji as
// two UTF-16 units.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The text the JSON writer makes of the whole object: what the in-place changes must match.
QByteArray written(const Values &values)
{
    // QJsonObject keeps its keys sorted, so the random iteration order of the hash leaves no trace
    // in the text.
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Keys that sort, escape and encode in every way that matters, and values that look like JSON.
const QStringList kKeys = {
    s("Scene 1"), s("Scene 10"), s("Scene 1_2"), s("scene 1"), s(""), s("a\"b"), s("a\\b"), s("a,\"b\":"),
    s("tab\there"), QString(QChar(0x01)), s("é"), s("中文"), s("😀"), QString(QChar(0xFFFD)), s("ÿ"), s("{"),
};
// The third value, once unescaped, reads like the end of one member and the start of "Scene 10",
// so a search for a bare key in the text could land inside a value.
const QStringList kValues = {s("fp"), s(""), s("\",\"Scene 10\":\""), s("\\"), s("中"), s("x}")};
} // namespace

class TestJsonTextMap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each step sets one member of a map that already holds `start`; after each the text is the
    // writer's text of the whole map.
    void setKeepsWriterText_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("steps"); // key, value, key, value...
        QTest::newRow("empty, then one") << QStringList() << QStringList{s("b"), s("1")};
        QTest::newRow("before the first") << QStringList{s("b"), s("c")} << QStringList{s("a"), s("1")};
        QTest::newRow("between") << QStringList{s("a"), s("c")} << QStringList{s("b"), s("1")};
        QTest::newRow("after the last") << QStringList{s("a"), s("b")} << QStringList{s("c"), s("1")};
        QTest::newRow("replace first, middle, last")
            << QStringList{s("a"), s("b"), s("c")}
            << QStringList{s("a"), s("new a"), s("b"), s("new b"), s("c"), s("new c")};
        QTest::newRow("replace the only one") << QStringList{s("a")} << QStringList{s("a"), s("x"), s("a"), s("yy")};
        QTest::newRow("same value again") << QStringList{s("a"), s("b")} << QStringList{s("a"), s("a")};
        // "Scene 1" is new on the first step and replaced on the second; a match on the key's
        // first letters alone would hit "Scene 10" instead.
        QTest::newRow("key that is a prefix of its neighbour")
            << QStringList{s("Scene 10"), s("Scene 1_2")} << QStringList{s("Scene 1"), s("1"), s("Scene 1"), s("2")};
        QTest::newRow("a value holding the next member's text")
            << QStringList{s("a"), s("b")} << QStringList{s("a"), s(",\"b\":\"x\""), s("b"), s("2"), s("a"), s("3")};
        QTest::newRow("quotes, backslashes and control characters in keys")
            << QStringList{s("a\"b"), s("a\\b")}
            << QStringList{QString(QChar(0x01)), s("c"), s("a\"b"), s("q"), s("tab\there"), s("t"), s("a\\b"), s("\\")};
        // U+FFFD and the emoji sort differently by encoding: in UTF-16 the emoji's first unit
        // 0xD83D comes before 0xFFFD, but in UTF-8 its first byte 0xF0 comes after 0xEF.
        QTest::newRow("letters beyond ASCII")
            << QStringList{s("é"), s("😀")} << QStringList{s("中文"), s("z"), QString(QChar(0xFFFD)), s("r"), s("😀"), s("e")};
        QTest::newRow("empty key") << QStringList{s("a")} << QStringList{s(""), s("e"), s(""), s("f")};
    }
    void setKeepsWriterText()
    {
        QFETCH(QStringList, start);
        QFETCH(QStringList, steps);
        Values values;
        for (const QString &key : std::as_const(start))
            values.insert(key, s("start ") + key);
        // The text is read once before the first set(), so each step below changes a map whose
        // text has already been asked for.
        JsonTextMap map(values);
        QCOMPARE(map.text(), written(values));
        // Steps go in pairs, and `i + 1` keeps both reads in range: six entries give i = 0, 2, 4.
        for (int i = 0; i + 1 < steps.size(); i += 2) {
            map.set(steps.at(i), steps.at(i + 1));
            values.insert(steps.at(i), steps.at(i + 1));
            QCOMPARE(map.values(), values);
            QCOMPARE(map.text(), written(values));
        }
    }

    // Members set before the text is first asked for, and many changes in random order.
    void manyChangesInAnyOrder()
    {
        // The seed differs on each run and is put in the failure message, so a failing sequence
        // can be repeated by fixing the seed to that number.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        Values values;
        JsonTextMap map;
        for (int i = 0; i < 400; ++i) {
            // 16 base keys with 30 suffixes give 480 possible pairs for 400 draws, so the run
            // mixes new keys with replacements of earlier ones.
            const QString key = kKeys.at(random.bounded(int(kKeys.size()))) + QString::number(random.bounded(30));
            const QString value = kValues.at(random.bounded(int(kValues.size())));
            map.set(key, value);
            values.insert(key, value);
            if (i % 37 == 0)
                QVERIFY2(map.text() == written(values), qPrintable(QStringLiteral("seed %1, step %2").arg(seed).arg(i)));
        }
        QVERIFY2(map.text() == written(values), qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
};

QV_TEST_GUILESS_MAIN(TestJsonTextMap)
#include "tst_JsonTextMap.moc"
