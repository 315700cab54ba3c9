/*
 * Runs the workflow analyzer over case folders on disk and compares its results with what each
 * folder expects. One data function turns the folders into rows, and both tests use it: the first
 * checks the analysis against expected.json, the second checks that analysing the bytes agrees
 * with analysing the file. Small helpers flatten targets and JSON arrays to the same string form
 * so that the two sides can be compared directly.
 */
#include "support/TestMain.h"
#include "workflow/GraphVocabulary.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// Every folder below workflows/ is one case: graph.json (absent for the missing-file case),
// optional override.json and nodeinfo.json, and expected.json naming what must hold. Targets
// are written "node/input"; only the keys present in expected.json are compared.
namespace {
QString dataDir()
{
    return QStringLiteral(QV_TEST_DATA_DIR "/workflows");
}

// An unreadable file, malformed JSON and a top level that is not an object all give an empty
// object, so the optional files need no existence check. A caller that requires the file has to
// test for emptiness itself.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Order is kept, so comparisons depend on it. The class type is left out: a target's class is not
// checked through this string.
QStringList names(const QList<WorkflowTarget> &targets)
{
    QStringList out;
    for (const WorkflowTarget &t : targets)
        out.append(t.node + QLatin1Char('/') + t.input);
    return out;
}

// Keeps the nesting, so groups {6/text, 7/text} and {9/text} become
// [["6/text","7/text"],["9/text"]].
QJsonArray groupNames(const QList<QList<WorkflowTarget>> &groups)
{
    QJsonArray out;
    for (const QList<WorkflowTarget> &g : groups)
        out.append(QJsonArray::fromStringList(names(g)));
    return out;
}

// A missing key arrives as an undefined value and gives an empty list, which means a list left out
// of a stage must be empty in the result.
QStringList texts(const QJsonValue &v)
{
    QStringList out;
    const QJsonArray array = v.toArray();
    for (const QJsonValue &e : array)
        out.append(e.toString());
    return out;
}

// The stamp differs between builds, so expected texts hold a placeholder instead. Text without it
// comes back unchanged.
QString withStamp(QString text)
{
    return text.replace(QStringLiteral("{build}"), WorkflowAnalyzer::buildStamp());
}
} // namespace

class TestWorkflowFixtures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void analyzeFile_data()
    {
        QTest::addColumn<QString>("folder");
        const QStringList cases = QDir(dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // A wrong data directory yields an empty list, and without this floor the tests would pass
        // while checking little or nothing.
        QVERIFY(cases.size() >= 20);
        for (const QString &c : cases)
            QTest::newRow(c.toUtf8().constData()) << QDir(dataDir()).filePath(c);
    }

    void analyzeFile()
    {
        QFETCH(QString, folder);
        const QDir dir(folder);
        const QJsonObject expected = readObject(dir.filePath(QStringLiteral("expected.json")));
        // With an empty object the optional checks below would all be skipped, so the row has to
        // stop here.
        QVERIFY2(!expected.isEmpty(), "expected.json is missing or empty");
        const QJsonObject override = readObject(dir.filePath(QStringLiteral("override.json")));
        const QJsonObject nodeInfo = readObject(dir.filePath(QStringLiteral("nodeinfo.json")));

        const WorkflowInfo info =
            WorkflowAnalyzer::analyzeFile(dir.filePath(QStringLiteral("graph.json")), override, nodeInfo);
        // The node info handed in must not stay installed after the call. This stands before the
        // check of ok, so it covers failed analyses too.
        QVERIFY(GraphVocabulary::nodeInfo() == nullptr);

        // These two are compared in every case: a missing "ok" reads as false and a missing
        // "error" as empty, so a successful case must state ok but may omit error.
        QCOMPARE(info.ok, expected.value(QLatin1String("ok")).toBool());
        QCOMPARE(info.error, withStamp(expected.value(QLatin1String("error")).toString()));
        if (!info.ok)
            QCOMPARE(info.type, 0);
        if (expected.contains(QLatin1String("type")))
            QCOMPARE(info.type, expected.value(QLatin1String("type")).toInt());
        if (expected.contains(QLatin1String("nodeCount")))
            QCOMPARE(info.nodeCount, expected.value(QLatin1String("nodeCount")).toInt());
        if (expected.contains(QLatin1String("manual")))
            QCOMPARE(info.manual, expected.value(QLatin1String("manual")).toBool());

        if (expected.contains(QLatin1String("stages"))) {
            const QJsonArray stages = expected.value(QLatin1String("stages")).toArray();
            // QCOMPARE leaves the function on a mismatch, which keeps at(i) below within range.
            QCOMPARE(info.stages.size(), stages.size());
            for (qsizetype i = 0; i < stages.size(); ++i) {
                const QJsonObject want = stages.at(i).toObject();
                const WorkflowStage &got = info.stages.at(i);
                // Inside a stage no key is optional: one left out is compared as false or as an
                // empty list.
                QCOMPARE(got.video, want.value(QLatin1String("video")).toBool());
                QCOMPARE(names(got.positive), texts(want.value(QLatin1String("positive"))));
                QCOMPARE(names(got.negative), texts(want.value(QLatin1String("negative"))));
                QCOMPARE(groupNames(got.positiveGroups), want.value(QLatin1String("positiveGroups")).toArray());
                QCOMPARE(groupNames(got.negativeGroups), want.value(QLatin1String("negativeGroups")).toArray());
                QCOMPARE(names(got.images), texts(want.value(QLatin1String("images"))));
                QCOMPARE(got.usesImageStage, want.value(QLatin1String("usesImageStage")).toBool());
            }
        }
        if (expected.contains(QLatin1String("candidates"))) {
            QStringList got, labels;
            for (const WorkflowCandidate &c : info.candidates) {
                got.append(c.node + QLatin1Char('/') + c.input);
                labels.append(c.label);
            }
            QCOMPARE(got, texts(expected.value(QLatin1String("candidates"))));
            // Labels are looked at only when "candidates" is present as well.
            if (expected.contains(QLatin1String("labels")))
                QCOMPARE(labels, texts(expected.value(QLatin1String("labels"))));
        }
        if (expected.contains(QLatin1String("summary")))
            QCOMPARE(info.summary(), expected.value(QLatin1String("summary")).toString());
        if (expected.contains(QLatin1String("details")))
            QCOMPARE(info.details(), expected.value(QLatin1String("details")).toString());
    }

    // The bytes path gives what the file path gives, and analysing twice gives the same.
    void analyzeJsonMatchesFile_data() { analyzeFile_data(); }
    void analyzeJsonMatchesFile()
    {
        QFETCH(QString, folder);
        const QDir dir(folder);
        QFile file(dir.filePath(QStringLiteral("graph.json")));
        // The rows come from all folders, including those without a graph, which have no bytes to
        // compare.
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("no graph file in this case");
        const QByteArray bytes = file.readAll();
        const QJsonObject override = readObject(dir.filePath(QStringLiteral("override.json")));
        const QJsonObject nodeInfo = readObject(dir.filePath(QStringLiteral("nodeinfo.json")));
        const WorkflowInfo a = WorkflowAnalyzer::analyzeJson(bytes, override, nodeInfo);
        const WorkflowInfo b = WorkflowAnalyzer::analyzeFile(file.fileName(), override, nodeInfo);
        QCOMPARE(a.ok, b.ok);
        QCOMPARE(a.error, b.error);
        QCOMPARE(a.summary(), b.summary());
        QCOMPARE(a.details(), b.details());
        QCOMPARE(a.candidates.size(), b.candidates.size());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to be built.
QV_TEST_GUILESS_MAIN(TestWorkflowFixtures)
#include "tst_WorkflowFixtures.moc"
