/*
 * Checks the result records mostly on their own: tests fill WorkflowInfo and WorkflowStage by hand
 * and compare the text made from them, besides default values and target equality. Only the
 * preview test runs an analysis, on a tiny graph built in memory, and the last test checks the
 * form of the build stamp. Texts are compared exactly, so a change to wording or spacing in the
 * records has to be repeated here. Every test builds its own data, and none depends on another
 * having run.
 */
#include "support/TestMain.h"
#include "workflow/WorkflowAnalyzer.h"
#include "workflow/WorkflowInfo.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {
// The braces fill the fields in declaration order, so reordering the strings in WorkflowTarget
// would swap values without a compile error.
WorkflowTarget t(const QString &node, const QString &input, const QString &cls = QStringLiteral("CLIPTextEncode"))
{
    return WorkflowTarget{node, input, cls};
}

// Built from code points, so the expected text does not depend on how this source file is encoded.
const QString kCheck = QString(QChar(0x2714));
const QString kCross = QString(QChar(0x2716));
} // namespace

class TestWorkflowRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultsAreEmpty()
    {
        // A const object without an initializer compiles only if the type sets up its own plain
        // members, so this line also guards the default initializers.
        const WorkflowInfo info;
        QVERIFY(!info.ok);
        QCOMPARE(info.type, 0);
        QCOMPARE(info.nodeCount, 0);
        QVERIFY(!info.manual);
        QVERIFY(info.stages.isEmpty() && info.candidates.isEmpty() && info.error.isEmpty());
        const WorkflowStage stage;
        QVERIFY(!stage.video && !stage.usesImageStage);
    }

    // Two targets are equal when node and input match. The class type does not count, and the
    // input name is case-sensitive.
    void targetEquality()
    {
        QVERIFY(t(QStringLiteral("6"), QStringLiteral("text"), QStringLiteral("A"))
                == t(QStringLiteral("6"), QStringLiteral("text"), QStringLiteral("B")));
        QVERIFY(t(QStringLiteral("6"), QStringLiteral("text")) != t(QStringLiteral("6"), QStringLiteral("Text")));
        QVERIFY(t(QStringLiteral("6"), QStringLiteral("text")) != t(QStringLiteral("7"), QStringLiteral("text")));
    }

    // Types 1 to 5 have names and anything outside that range gives "Unknown". The row for 6 sits
    // just past the end, so it has to change if a sixth type is added.
    void typeName_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("undetermined") << 0 << QStringLiteral("Unknown");
        QTest::newRow("negative") << -1 << QStringLiteral("Unknown");
        QTest::newRow("six") << 6 << QStringLiteral("Unknown");
        QTest::newRow("t2i") << 1 << QStringLiteral("Text to image");
        QTest::newRow("t2v") << 2 << QStringLiteral("Text to video");
        QTest::newRow("i2i") << 3 << QStringLiteral("Image to image");
        QTest::newRow("i2v") << 4 << QStringLiteral("Image to video");
        QTest::newRow("both") << 5 << QStringLiteral("Image + video");
    }
    void typeName()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        WorkflowInfo info;
        info.type = type;
        QCOMPARE(info.typeName(), name);
    }

    // ok stays false here, so the summary must be the bare error even though a type and a stage
    // are filled in.
    void summaryOfFailureIsTheError()
    {
        WorkflowInfo info;
        info.error = QStringLiteral("Something went wrong.");
        info.type = WorkflowType::TextToImage;
        info.stages.append(WorkflowStage());
        QCOMPARE(info.summary(), info.error);
    }

    void summaryLines()
    {
        WorkflowInfo info;
        info.ok = true;
        info.type = WorkflowType::ImageToImage;
        WorkflowStage stage;
        stage.positive = {t(QStringLiteral("6"), QStringLiteral("text"))};
        stage.images = {t(QStringLiteral("10"), QStringLiteral("image"), QStringLiteral("LoadImage")),
                        t(QStringLiteral("11"), QStringLiteral("image"), QStringLiteral("LoadImage"))};
        info.stages.append(stage);
        // Splitting keeps empty parts, so the blank separator lines count: heading, blank, two
        // lines for the stage, blank, closing line make 6.
        const QStringList lines = info.summary().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(0), QStringLiteral("Workflow type: Image to image"));
        QCOMPARE(lines.at(1), QString());
        QCOMPARE(lines.at(2), QStringLiteral("Image:  Prompt  ") + kCheck + QStringLiteral("  |  Negative prompt  none"));
        // The number is the size of the images list, two targets here.
        QCOMPARE(lines.at(3), QStringLiteral("      (needs 2 input image(s))"));
        QCOMPARE(lines.at(4), QString());
        QCOMPARE(lines.at(5), QStringLiteral("Everything was detected automatically."));
    }

    // A missing positive prompt gets the cross, while a missing negative one reads "none" as in
    // summaryLines(). The type is left at 0, hence "Unknown", and manual selects the other closing
    // sentence.
    void emptyPositiveIsMarked()
    {
        WorkflowInfo info;
        info.ok = true;
        info.manual = true;
        WorkflowStage stage;
        stage.video = true;
        stage.usesImageStage = true;
        stage.negative = {t(QStringLiteral("7"), QStringLiteral("text")), t(QStringLiteral("8:2"), QStringLiteral("prompt"), QStringLiteral("X"))};
        info.stages.append(stage);
        QCOMPARE(info.summary(),
                 QStringLiteral("Workflow type: Unknown\n\nVideo:  Prompt  ") + kCross
                     + QStringLiteral("  |  Negative prompt  ") + kCheck
                     + QStringLiteral("\n      (uses the image from the image step)\n\nThese prompt fields were chosen by hand."));
        // Targets of one list are joined with "; ", each written as class, input and node. A node
        // id such as 8:2 is printed as it is.
        QCOMPARE(info.details(), QStringLiteral("Video stage\n  Positive: not found\n  Negative: CLIPTextEncode \u2192 text "
                                                "(node 7); X \u2192 prompt (node 8:2)"));
    }

    void detailsWithoutStagesIsEmpty()
    {
        WorkflowInfo info;
        info.ok = true;
        QCOMPARE(info.details(), QString());
        info.stages = {WorkflowStage(), WorkflowStage()};
        // Each stage takes three lines, a title, the positives and the negatives, with no blank
        // line between stages: 2 x 3 = 6.
        QCOMPARE(info.details().split(QLatin1Char('\n')).size(), 6);
    }

    // The limit of 60 applies to the text after white space is simplified, and the dots come on
    // top, so a cut preview is 63 characters long. In the last row the raw text has 66 characters
    // but 60 once trimmed, so it must stay whole.
    void candidatePreview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        const QString sixty(60, QLatin1Char('a'));
        QTest::newRow("sixty stays") << sixty << sixty;
        QTest::newRow("sixty-one is cut") << (sixty + QLatin1Char('b')) << (sixty + QStringLiteral("..."));
        QTest::newRow("white space simplified") << QStringLiteral("  a\n\tb   c  ") << QStringLiteral("a b c");
        QTest::newRow("simplified before cutting") << (QStringLiteral("   ") + sixty + QStringLiteral("   "))
                                                   << sixty;
    }
    void candidatePreview()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        const QJsonObject graph = QJsonDocument::fromJson(R"({
            "1": {"class_type": "CLIPTextEncode", "inputs": {"text": ""}},
            "2": {"class_type": "SaveImage", "inputs": {"images": ["1", 0]}}})").object();
        // Values read from a QJsonObject are copies, so the changed node has to be inserted back
        // into the graph. Setting the text this way also avoids escaping its tabs and line breaks
        // inside the JSON literal.
        QJsonObject node = graph.value(QLatin1String("1")).toObject();
        node.insert(QStringLiteral("inputs"), QJsonObject{{QStringLiteral("text"), text}});
        QJsonObject g = graph;
        g.insert(QStringLiteral("1"), node);
        const WorkflowInfo info = WorkflowAnalyzer::analyze(g, {}, {});
        // Only the text node may count: the SaveImage input is a link to another node, not text.
        QCOMPARE(info.candidates.size(), 1);
        QCOMPARE(info.candidates.first().preview, preview);
        QCOMPARE(info.candidates.first().label, QStringLiteral("CLIPTextEncode"));
        QCOMPARE(info.candidates.first().classType, QStringLiteral("CLIPTextEncode"));
    }

    void buildStampHasCompilerForm()
    {
        const QString stamp = WorkflowAnalyzer::buildStamp();
        // Month, day and year take 11 characters, the space one and the time 8, which makes 20.
        // The day is padded with a space rather than a zero, so the pattern allows a space as its
        // first character.
        QCOMPARE(stamp.size(), 20);
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$"))
                     .match(stamp)
                     .hasMatch(),
                 qPrintable(stamp));
    }
};

QV_TEST_GUILESS_MAIN(TestWorkflowRecords)
#include "tst_WorkflowRecords.moc"
