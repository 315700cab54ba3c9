/*
 * Feeds the workflow analyzer oversized files, very deep or cyclic graphs and malformed JSON, and
 * checks that it returns a result or a clear error. Input comes from generated graphs, fixture
 * directories or inline JSON, and goes in through the file, byte or object entry point. Several
 * tests analyze the same graph more than once and compare the results, which shows that no state
 * passes from one call to the next. The default locale is process-wide, so the test that changes
 * it sets it again before its checks.
 */
#include "support/TestMain.h"
#include "workflow/GraphVocabulary.h"
#include "workflow/WorkflowAnalyzer.h"
#include "workflow/WorkflowGraphMaker.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>

namespace {
// A file that can't be opened and text that isn't a JSON object both give an empty object, so
// callers that depend on a fixture check isEmpty().
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// QV_TEST_DATA_DIR has to be a string literal, because it is joined with the rest of the path at
// compile time. The result may name a directory, to which callers add the file name.
QString fixture(const char *name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/workflows/") + QString::fromUtf8(name);
}

// Keeps the order and any duplicates, so comparing two of these lists also compares the order of
// the candidates.
QStringList candidateNodes(const WorkflowInfo &info)
{
    QStringList out;
    for (const WorkflowCandidate &c : info.candidates)
        out.append(c.node);
    return out;
}
} // namespace

// Qt Test runs the private slots one after another in one process, and a slot with a matching
// _data slot runs once per row.
class TestAnalyzerRobustness : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A file over the bound is refused without being read; one at the bound is read whole.
    void fileSizeIsBounded_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        // The two messages tell the cases apart: a JSON error means that the content got as far as
        // the parser, while the size message means that the file was turned down for its length.
        QTest::newRow("at the bound") << WorkflowAnalyzer::kMaxFileBytes
                                      << "This file is not a valid workflow (JSON error).";
        QTest::newRow("one byte over") << WorkflowAnalyzer::kMaxFileBytes + 1
                                       << "The workflow file is too large (over 64 MiB).";
    }
    void fileSizeIsBounded()
    {
        QFETCH(qint64, size);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("big.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These six bytes open an object that is never closed, so the padded file can't parse as
        // JSON at any size.
        QVERIFY(file.write("{\"1\": ") == 6);
        // Growing the file by resize avoids building 64 MiB of content in memory just to write it.
        QVERIFY(file.resize(size)); // the rest reads as zero bytes
        file.close();
        const WorkflowInfo info = WorkflowAnalyzer::analyzeFile(file.fileName(), {}, {});
        QVERIFY(!info.ok);
        QCOMPARE(info.error, error);
    }

    // Node information used by one analysis never reaches the next one.
    void analysisIsAPureFunction()
    {
        const QString dir = fixture("needs_node_information");
        const QJsonObject graph = readObject(dir + QStringLiteral("/graph.json"));
        const QJsonObject info = readObject(dir + QStringLiteral("/nodeinfo.json"));
        QVERIFY(!graph.isEmpty() && !info.isEmpty());

        // The order matters: fail without node information, succeed with it, then fail again. The
        // success in the middle shows that the information decides the outcome, so a leak would
        // turn the third call into a success.
        const WorkflowInfo without = WorkflowAnalyzer::analyze(graph, {}, {});
        QVERIFY(!without.ok);
        QVERIFY(GraphVocabulary::nodeInfo() == nullptr);
        const WorkflowInfo with = WorkflowAnalyzer::analyze(graph, {}, info);
        QVERIFY(with.ok);
        QVERIFY(GraphVocabulary::nodeInfo() == nullptr);
        const WorkflowInfo again = WorkflowAnalyzer::analyze(graph, {}, {});
        QVERIFY(!again.ok);
        QCOMPARE(again.error, without.error);

        // Even node information left behind by someone else is not used.
        const GraphVocabulary::InfoScope leftOver(&info);
        // The scope object is still alive here, and info was declared before it and so outlives
        // it. The call passes empty node information and must fail as before, despite what the
        // scope has set.
        QVERIFY(!WorkflowAnalyzer::analyze(graph, {}, {}).ok);
    }

    // A failing second pass returns the first pass, with its error, stages and candidates.
    void failedSecondPassKeepsTheFirst()
    {
        const QString dir = fixture("error_no_positive_zeroed");
        const QJsonObject graph = readObject(dir + QStringLiteral("/graph.json"));
        // Not empty, so this call differs from the first one, but its single entry describes
        // nothing.
        const QJsonObject unrelated{{QStringLiteral("SomeClass"), QJsonObject()}};
        const WorkflowInfo first = WorkflowAnalyzer::analyze(graph, {}, {});
        const WorkflowInfo both = WorkflowAnalyzer::analyze(graph, {}, unrelated);
        QVERIFY(!both.ok);
        QCOMPARE(both.error, first.error);
        QCOMPARE(both.stages.size(), first.stages.size());
        QCOMPARE(candidateNodes(both), candidateNodes(first));
        QVERIFY(GraphVocabulary::nodeInfo() == nullptr);
    }

    void naturalOrderInEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("en_US") << QStringLiteral("en_US");
        QTest::newRow("de_DE") << QStringLiteral("de_DE");
    }
    void naturalOrderInEveryLocale()
    {
        QFETCH(QString, locale);
        // This changes the default for the whole process, not just for this test.
        QLocale::setDefault(locale == QLatin1String("C") ? QLocale::c() : QLocale(locale));
        QJsonObject graph;
        // QJsonObject sorts its keys as strings, so the insertion order is lost and the keys come
        // back as 10, 100, 1:10, 1:9, 2, 9. The expected order below therefore has to come from
        // the analyzer.
        for (const char *id : {"10", "9", "100", "2", "1:10", "1:9"}) {
            graph.insert(QString::fromUtf8(id), WorkflowGraphMaker::node(QStringLiteral("CLIPTextEncode"),
                                                                         {{QStringLiteral("text"), QStringLiteral("x")}}));
        }
        graph.insert(QStringLiteral("s"), WorkflowGraphMaker::node(QStringLiteral("KSampler"),
                                                                    {{QStringLiteral("positive"), WorkflowGraphMaker::link(QStringLiteral("10"))},
                                                                     {QStringLiteral("negative"), WorkflowGraphMaker::link(QStringLiteral("9"))}}));
        graph.insert(QStringLiteral("o"), WorkflowGraphMaker::node(QStringLiteral("SaveImage"),
                                                                    {{QStringLiteral("images"), WorkflowGraphMaker::link(QStringLiteral("s"))}}));
        const WorkflowInfo info = WorkflowAnalyzer::analyze(graph, {}, {});
        // Done before the first check because a failing QVERIFY or QCOMPARE returns from the
        // function at once, and the tests after it would then run in this row's locale.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QVERIFY(info.ok);
        // Numbers compare by value within each part of an id, so 1:9 comes before 1:10 and both
        // before 2. All six encoders are listed, although the sampler links only to 10 and 9.
        QCOMPARE(candidateNodes(info), (QStringList{QStringLiteral("1:9"), QStringLiteral("1:10"), QStringLiteral("2"),
                                                   QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}));
    }

    void largeAndDeepGraphs_data()
    {
        QTest::addColumn<QJsonObject>("graph");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("positives");
        // One positive prompt for each of the 10 passes, all in the first stage, even though each
        // encoder can be reached by many paths.
        QTest::newRow("2,000-node layered") << WorkflowGraphMaker::layered(10, 97) << true << 10;
        // From the sampler to the text there are about 20,000 links in a row, so a walk that used
        // one call frame per node would go that deep.
        QTest::newRow("10,000 deep chains") << WorkflowGraphMaker::deepChains(10000) << true << 1;
        // The -1 means that the number of positive prompts is not checked for this graph.
        QTest::newRow("10,000 tangled") << WorkflowGraphMaker::tangled(10000) << true << -1;
        QTest::newRow("5,000-step combine ladder") << WorkflowGraphMaker::combineLadder(5000) << true << 5000;
    }
    void largeAndDeepGraphs()
    {
        QFETCH(QJsonObject, graph);
        QFETCH(bool, ok);
        QFETCH(int, positives);
        const WorkflowInfo info = WorkflowAnalyzer::analyze(graph, {}, {});
        QCOMPARE(info.ok, ok);
        QCOMPARE(info.nodeCount, qint32(graph.size()));
        // The first stage is read only when a count is expected, since first() needs a list that
        // is not empty.
        if (positives >= 0)
            QCOMPARE(info.stages.first().positive.size(), positives);
        // The same again: nothing carried over between analyses.
        QCOMPARE(WorkflowAnalyzer::analyze(graph, {}, {}).summary(), info.summary());
    }

    void deepChainFindsTheFarText()
    {
        const WorkflowInfo info = WorkflowAnalyzer::analyze(WorkflowGraphMaker::deepChains(3000), {}, {});
        QVERIFY(info.ok);
        // The prompt is reported where its literal text is stored, the "value" of t0, and not at
        // the encoder, whose text input is only a link.
        QCOMPARE(info.stages.first().positive.first().node, QStringLiteral("t0"));
        QCOMPARE(info.stages.first().positive.first().input, QStringLiteral("value"));
    }

    void layeredPromptsInPassOrder()
    {
        const WorkflowInfo info = WorkflowAnalyzer::analyze(WorkflowGraphMaker::layered(3, 4), {}, {});
        QVERIFY(info.ok);
        // Following the links back from the save node meets pass 102 first and pass 100 last. The
        // expected order is the other way round, the order in which the passes run, with one group
        // per pass.
        const WorkflowStage &stage = info.stages.first();
        QCOMPARE(stage.positiveGroups.size(), 3);
        QCOMPARE(stage.positive.first().node, QStringLiteral("100:0:enc"));
        QCOMPARE(stage.positive.last().node, QStringLiteral("102:0:enc"));
        QCOMPARE(stage.negative.first().node, QStringLiteral("100:1:enc"));
    }

    void oddTopLevelsNeverCrash_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("number") << QByteArray("12");
        QTest::newRow("empty") << QByteArray();
        // Closed correctly, but the top level is an array and not an object, so it has to be
        // refused however deep the parser goes.
        QTest::newRow("deep nesting") << (QByteArray(5000, '[') + QByteArray(5000, ']'));
        // Both nodes link to themselves, so a walk has to notice nodes it has already visited or
        // it would never end. The sampler is reachable through "x", but no prompt text exists.
        QTest::newRow("self links") << QByteArray(R"({"1": {"class_type": "KSampler", "inputs": {"positive": ["1", 0], "negative": ["1", 1]}},
                                                     "2": {"class_type": "SaveImage", "inputs": {"images": ["2", 0], "x": ["1", 0]}}})");
        QTest::newRow("save links to itself only") << QByteArray(R"({"2": {"class_type": "SaveVideo", "inputs": {"video": ["2", 0]}}})");
        QTest::newRow("inputs null") << QByteArray(R"({"1": {"class_type": "SaveImage", "inputs": null, "_meta": 3}})");
    }
    void oddTopLevelsNeverCrash()
    {
        QFETCH(QByteArray, json);
        const WorkflowInfo info = WorkflowAnalyzer::analyzeJson(json, {}, {});
        // Each row must fail with a message and leave the type at 0, so a caller never gets a
        // failure without a reason.
        QVERIFY(!info.ok);
        QVERIFY(!info.error.isEmpty());
        QCOMPARE(info.type, 0);
    }
};

QV_TEST_GUILESS_MAIN(TestAnalyzerRobustness)
#include "tst_AnalyzerRobustness.moc"
