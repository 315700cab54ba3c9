/*
 * Tables of inputs and results for the page arithmetic of ScenePager, which works on plain numbers
 * and scene lists and needs no window. Starts and targets are zero-based indexes, a start is a
 * multiple of the page size of 15, and -1 means that there is nowhere to go. The jump cases look
 * for a scene by the number in its name before they count positions.
 */
#include "scenes/ScenePager.h"
#include "support/TestMain.h"

namespace {

QList<Scene> named(const QStringList &names)
{
    QList<Scene> out;
    for (const QString &n : names) {
        Scene s;
        s.name = n;
        out.append(s);
    }
    return out;
}

QList<Scene> count(int n)
{
    QStringList names;
    // Names run from "Scene 001" upwards, so for these lists the number in a name and the position
    // in the list agree.
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("Scene %1").arg(i + 1, 3, 10, QLatin1Char('0'));
    return named(names);
}

} // namespace

class TestScenePager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A start of 15 with 31 scenes is the middle page, the one row where both directions are open.
    void pager_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("scenes");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        QTest::newRow("15") << 0 << 15 << false << QStringLiteral("Scenes 1 to 15 of 15  (page 1 of 1)") << false
                            << false;
        QTest::newRow("16 first page") << 0 << 16 << true << QStringLiteral("Scenes 1 to 15 of 16  (page 1 of 2)")
                                       << false << true;
        QTest::newRow("16 second page") << 15 << 16 << true
                                        << QStringLiteral("Scenes 16 to 16 of 16  (page 2 of 2)") << true << false;
        QTest::newRow("31 middle") << 15 << 31 << true << QStringLiteral("Scenes 16 to 30 of 31  (page 2 of 3)")
                                   << true << true;
        QTest::newRow("31 last") << 30 << 31 << true << QStringLiteral("Scenes 31 to 31 of 31  (page 3 of 3)")
                                 << true << false;
    }
    void pager()
    {
        QFETCH(int, start);
        QFETCH(int, scenes);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        QCOMPARE(ScenePager::visible(scenes), visible);
        QCOMPARE(ScenePager::text(start, scenes), text);
        QCOMPARE(ScenePager::canGoBack(start), back);
        QCOMPARE(ScenePager::canGoForward(start, scenes), forward);
    }

    // A start is rounded down to its page, so 17 becomes 15, and then held to the last page: with
    // 30 scenes that is 15, because index 30 no longer exists. An empty list and a negative start
    // both give 0.
    void clamp_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("scenes");
        QTest::addColumn<int>("clamped");
        QTest::newRow("in range") << 15 << 31 << 15;
        QTest::newRow("not a multiple") << 17 << 31 << 15;
        QTest::newRow("past the end: last page") << 45 << 31 << 30;
        QTest::newRow("only scene of the last page deleted") << 30 << 30 << 15;
        QTest::newRow("no scenes") << 30 << 0 << 0;
        QTest::newRow("negative") << -3 << 10 << 0;
    }
    void clamp()
    {
        QFETCH(int, start);
        QFETCH(int, scenes);
        QFETCH(int, clamped);
        QCOMPARE(ScenePager::clampStart(start, scenes), clamped);
    }

    // The delta counts pages, not scenes: +1 from 0 leads to 15. A step off either end gives -1
    // and not the nearest page.
    void step_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("scenes");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("target");
        QTest::newRow("next") << 0 << 16 << 1 << 15;
        QTest::newRow("next past the end") << 15 << 16 << 1 << -1;
        QTest::newRow("next with exactly one page") << 0 << 15 << 1 << -1;
        QTest::newRow("previous") << 30 << 31 << -1 << 15;
        QTest::newRow("previous at the start") << 0 << 31 << -1 << -1;
    }
    void step()
    {
        QFETCH(int, start);
        QFETCH(int, scenes);
        QFETCH(int, delta);
        QFETCH(int, target);
        QCOMPARE(ScenePager::step(start, scenes, delta), target);
    }

    // The last number in a name decides, so "Shot 3-1" answers to 1 and not to 3. Without a
    // matching name the number is taken as a position: 3 gives index 2, and 99 is cut to the last
    // scene.
    void jump_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("target");
        const QStringList three{QStringLiteral("Scene 7"), QStringLiteral("Scene 12 (copy)"),
                                QStringLiteral("Shot 3-1")};
        QTest::newRow("12 by name") << three << 12 << 1;
        // Position alone would give index 0; the name match takes precedence and gives 2.
        QTest::newRow("1 by the last digits") << three << 1 << 2;
        QTest::newRow("7 by name") << three << 7 << 0;
        QTest::newRow("3: no name, third in the list") << three << 3 << 2;
        QTest::newRow("99: the last") << three << 99 << 2;
        QTest::newRow("2: no name, second") << three << 2 << 1;
        // Numbers count from one, so zero has no scene and is not moved up to the first.
        QTest::newRow("zero") << three << 0 << -1;
        QTest::newRow("empty list") << QStringList() << 4 << -1;
        QTest::newRow("leading zeros") << QStringList{QStringLiteral("a"), QStringLiteral("Scene 004")} << 4 << 1;
        // Position 5 would be cut to the last scene, index 1, so the 0 shows that the first name
        // match was used.
        QTest::newRow("first match wins") << QStringList{QStringLiteral("x 5"), QStringLiteral("y 5")} << 5 << 0;
        // A run of digits this long must not upset the search: no name matches 1, so it falls back
        // to the first position.
        QTest::newRow("digits too long for a number")
            << QStringList{QStringLiteral("Scene 99999999999999999999999")} << 1 << 0;
    }
    void jump()
    {
        QFETCH(QStringList, names);
        QFETCH(int, number);
        QFETCH(int, target);
        QCOMPARE(ScenePager::jumpTarget(named(names), number), target);
    }

    void jumpOnLongLists()
    {
        // Jump and page start are used together: number 16 is index 15, which opens the second
        // page, and 31 is index 30, which opens the third.
        QCOMPARE(ScenePager::jumpTarget(count(31), 16), 15);
        QCOMPARE(ScenePager::pageStartOf(15), 15);
        QCOMPARE(ScenePager::jumpTarget(count(31), 31), 30);
        QCOMPARE(ScenePager::pageStartOf(30), 30);
    }
};

QV_TEST_GUILESS_MAIN(TestScenePager)
#include "tst_ScenePager.moc"
