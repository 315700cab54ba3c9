#include "support/TestMain.h"

#include "model/SceneTools.h"
#include "scenes/PromptApplier.h"
#include "scenes/SceneBuild.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <optional>

namespace {

const QString kKey = QStringLiteral("0|p|auto");

QList<Scene> scenes(int count)
{
    QList<Scene> out;
    for (int i = 0; i < count; ++i) {
        Scene s;
        s.id = QStringLiteral("id%1").arg(i);
        s.name = i == 1 ? QStringLiteral("Scene %1").arg(count + 2, 3, 10, QLatin1Char('0')) : QStringLiteral("mine %1").arg(i);
        s.prompts.insert(kKey, QStringLiteral("kept %1").arg(i));
        out << s;
    }
    return out;
}

QStringList blocks(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("block %1").arg(i);
    return out;
}

// Everything of a scene but its id, which is new and random for every scene made.
QStringList described(const QList<Scene> &list)
{
    QStringList out;
    for (const Scene &s : list)
        out << s.name + QLatin1Char('|') + s.prompts.value(kKey) + QLatin1Char('|') + (s.selected ? QLatin1Char('1') : QLatin1Char('0'));
    return out;
}

// Holds the thread pool's only thread until opened, so that a build on the pool cannot end
// before the event loop has run what the test scheduled for the time meanwhile.
class PoolGate
{
public:
    PoolGate()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { m_open.acquire(); });
    }
    ~PoolGate()
    {
        open();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    void open()
    {
        if (!m_opened.exchange(true))
            m_open.release();
    }

private:
    int m_threads;
    QSemaphore m_open;
    std::atomic<bool> m_opened{false};
};

} // namespace

class TestSceneBuild : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Small or large, the scenes are the ones PromptApplier::build makes; only a large build lets
    // the event loop run meanwhile.
    void sameScenesEitherWay_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("forAll");
        QTest::addColumn<bool>("onPool");
        QTest::newRow("a few") << 3 << 1 << 6 << false << false;
        QTest::newRow("just below the pool") << 0 << 0 << SceneBuild::kPoolFrom - 1 << false << false;
        QTest::newRow("from the pool on") << 0 << 0 << SceneBuild::kPoolFrom << false << true;
        QTest::newRow("many after existing ones") << 5 << 2 << 3000 << false << true;
        QTest::newRow("one text for many existing") << 2500 << 0 << 2500 << true << true;
        QTest::newRow("one text for a few") << 4 << 0 << 4 << true << false;
    }
    void sameScenesEitherWay()
    {
        QFETCH(int, existing);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, forAll);
        QFETCH(bool, onPool);
        const QList<Scene> list = scenes(existing);
        const PromptApplier::Plan plan{start, end, forAll};
        const QStringList texts = blocks(forAll ? 1 : end - start);
        QCOMPARE(SceneBuild::onPool(list, plan), onPool);
        PoolGate gate;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            gate.open();
        });
        const QList<Scene> made = SceneBuild::make([&list] { return &list; }, plan, kKey, texts);
        QCOMPARE(ran, onPool);
        QCOMPARE(described(made),
                 described(PromptApplier::build(list, plan, kKey, texts, SceneTools::sceneNamePattern())));
        for (int i = 0; i < existing; ++i)
            QCOMPARE(made.at(i).id, list.at(i).id);
        QVERIFY(!made.constLast().id.isEmpty());
        QTest::qWait(0);
    }

    // Whatever changed the list while the pool was at work is kept: the decision goes onto the
    // list as it is then. A list that is gone gives nothing.
    void changeMeanwhileIsKept()
    {
        QList<Scene> list = scenes(2);
        const PromptApplier::Plan plan{2, 2 + SceneBuild::kPoolFrom, false};
        const QStringList texts = blocks(SceneBuild::kPoolFrom);
        std::optional<PoolGate> gate(std::in_place);
        QTimer::singleShot(0, [&] {
            list[0].name = QStringLiteral("renamed meanwhile");
            gate->open();
        });
        const QList<Scene> made = SceneBuild::make([&list] { return &list; }, plan, kKey, texts);
        gate.reset();
        QCOMPARE(made.size(), 2 + SceneBuild::kPoolFrom);
        QCOMPARE(made.at(0).name, QStringLiteral("renamed meanwhile"));
        QCOMPARE(described(made), described(PromptApplier::build(list, plan, kKey, texts, SceneTools::sceneNamePattern())));

        gate.emplace();
        bool gone = false;
        QTimer::singleShot(0, [&] {
            gone = true;
            gate->open();
        });
        const QList<Scene> none = SceneBuild::make([&] { return gone ? nullptr : &list; }, plan, kKey, texts);
        QVERIFY(gone);
        QVERIFY(none.isEmpty());
    }
};

QV_TEST_MAIN(TestSceneBuild)
#include "tst_SceneBuild.moc"
