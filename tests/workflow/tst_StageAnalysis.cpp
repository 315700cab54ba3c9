/*
 * Runs StageAnalyzer on small workflow graphs written as JSON and checks which prompts, samplers
 * and picture loaders it finds behind an output node. In most tests g parses the graph, stageOf
 * runs the analysis and gathers its results in a Run, and names or groups turns the targets into
 * "node/input" strings to compare with a list from l. The comparisons are ordered, so they also
 * pin the sequence of the results. The tests share no state.
 */
#include "support/TestMain.h"
#include "workflow/StageAnalyzer.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// A parse error ends the whole run. Without that, a broken literal would give an empty object, and
// checks that expect empty lists could pass on it.
QJsonObject g(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test graph: %s", qPrintable(error.errorString()));
    return doc.object();
}

QStringList names(const QList<WorkflowTarget> &targets)
{
    QStringList out;
    for (const WorkflowTarget &t : targets)
        out.append(t.node + QLatin1Char('/') + t.input);
    return out;
}

// Keeps one inner list per group, so an empty group would differ from having no group.
QList<QStringList> groups(const QList<QList<WorkflowTarget>> &in)
{
    QList<QStringList> out;
    for (const QList<WorkflowTarget> &group : in)
        out.append(names(group));
    return out;
}

struct Run
{
    WorkflowStage stage;
    QStringList samplers;
    QString videoError;
};

// analyzeStage returns the stage and writes the sampler names and the video error into its last
// two arguments, so the Run must exist before the call.
Run stageOf(const QJsonObject &graph, const QStringList &outputs, bool video)
{
    Run run;
    run.stage = StageAnalyzer::analyzeStage(graph, outputs, video, run.samplers, run.videoError);
    return run;
}

QStringList l(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}
} // namespace

class TestStageAnalysis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The links lead from 9 over decoder 8 to sampler 3, whose positive input leads to text node 6
    // and whose negative input leads to 7.
    void textToImage()
    {
        const Run run = stageOf(g(R"({
            "3": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["7", 0], "model": ["4", 0], "latent_image": ["5", 0]}},
            "4": {"class_type": "CheckpointLoaderSimple", "inputs": {}},
            "5": {"class_type": "EmptyLatentImage", "inputs": {}},
            "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a", "clip": ["4", 1]}},
            "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "b", "clip": ["4", 1]}},
            "8": {"class_type": "VAEDecode", "inputs": {"samples": ["3", 0]}},
            "9": {"class_type": "SaveImage", "inputs": {"images": ["8", 0]}}})"),
                                l({"9"}), false);
        QCOMPARE(names(run.stage.positive), l({"6/text"}));
        QCOMPARE(names(run.stage.negative), l({"7/text"}));
        QCOMPARE(groups(run.stage.positiveGroups), QList<QStringList>{l({"6/text"})});
        QCOMPARE(groups(run.stage.negativeGroups), QList<QStringList>{l({"7/text"})});
        QVERIFY(run.stage.images.isEmpty());
        QVERIFY(!run.stage.usesImageStage && !run.stage.video);
        QCOMPARE(run.samplers, l({"KSampler 3"}));
        QVERIFY(run.videoError.isEmpty());
    }

    // From 12 the walk reaches sampler 11 and then, through latent_image, PreviewImage 9. For a
    // video stage that image output is the border: sampler 2 and prompt 1 behind it belong to the
    // image stage and must not be reported.
    void videoStageStopsAtImageOutput()
    {
        const QJsonObject graph = g(R"({
            "1": {"class_type": "CLIPTextEncode", "inputs": {"text": "image prompt"}},
            "2": {"class_type": "KSampler", "inputs": {"positive": ["1", 0]}},
            "9": {"class_type": "PreviewImage", "inputs": {"images": ["2", 0]}},
            "10": {"class_type": "CLIPTextEncode", "inputs": {"text": "video prompt"}},
            "11": {"class_type": "KSampler", "inputs": {"positive": ["10", 0], "latent_image": ["9", 0]}},
            "12": {"class_type": "VHS_VideoCombine", "inputs": {"images": ["11", 0]}}})");
        const Run video = stageOf(graph, l({"12"}), true);
        QVERIFY(video.stage.usesImageStage);
        QCOMPARE(names(video.stage.positive), l({"10/text"}));
        QCOMPARE(video.samplers, l({"KSampler 11"}));
        // The image stage walks the same kind of link without stopping.
        const Run image = stageOf(graph, l({"12"}), false);
        QVERIFY(!image.stage.usesImageStage);
        QCOMPARE(names(image.stage.positive), l({"10/text", "1/text"})); // sampler 11 before 2, as text
    }

    // A decoder whose picture goes into a node turning it into a video is where the video stage
    // ends; "ToVideo" and "ImgToVid" count in their own letter case, "img2vid" in any.
    void videoStageStopsAtPictureToVideoNode_data()
    {
        // QFETCH looks the columns up by name and type, so both must agree with the test below.
        QTest::addColumn<QString>("classType");
        QTest::addColumn<bool>("stops");
        QTest::newRow("ToVideo") << "WanImageToVideo" << true;
        QTest::newRow("ImgToVid") << "FirstLastFrameImgToVid" << true;
        QTest::newRow("img2vid, stable video conditioning") << "SVD_img2vid_Conditioning" << true;
        QTest::newRow("img2vid in capitals") << "StableVideo_IMG2VID" << true;
        QTest::newRow("ToVideo in lower case") << "imagetovideo" << false;
        QTest::newRow("ImgToVid in lower case") << "imgtovidloader" << false;
        QTest::newRow("picture to picture") << "Img2ImgConditioning" << false;
    }
    // The walk goes from 14 over decoder 13 and sampler 12 to node 11, whose class varies. Decoder
    // 13 does not end it, because SaveVideo is no picture-to-video class; decoder 3 does when the
    // class of 11 matches. Otherwise the walk goes on to sampler 2 and prompt 1.
    void videoStageStopsAtPictureToVideoNode()
    {
        QFETCH(QString, classType);
        QFETCH(bool, stops);
        // The temporary UTF-8 bytes live until the full expression ends, and g copies them, so the
        // pointer stays valid long enough.
        const QJsonObject graph = g(QStringLiteral(R"({
            "1": {"class_type": "CLIPTextEncode", "inputs": {"text": "image prompt"}},
            "2": {"class_type": "KSampler", "inputs": {"positive": ["1", 0]}},
            "3": {"class_type": "VAEDecode", "inputs": {"samples": ["2", 0]}},
            "10": {"class_type": "CLIPTextEncode", "inputs": {"text": "video prompt"}},
            "11": {"class_type": "%1", "inputs": {"positive": ["10", 0], "start_image": ["3", 0]}},
            "12": {"class_type": "KSampler", "inputs": {"positive": ["11", 0]}},
            "13": {"class_type": "VAEDecode", "inputs": {"samples": ["12", 0]}},
            "14": {"class_type": "SaveVideo", "inputs": {"video": ["13", 0]}}})")
                                        .arg(classType)
                                        .toUtf8()
                                        .constData());
        const Run video = stageOf(graph, l({"14"}), true);
        QCOMPARE(video.stage.usesImageStage, stops);
        QCOMPARE(video.samplers, stops ? l({"KSampler 12"}) : l({"KSampler 12", "KSampler 2"}));
        QCOMPARE(names(video.stage.positive), stops ? l({"10/text"}) : l({"10/text", "1/text"}));
    }

    // SamplerCustomAdvanced has no conditioning input of its own here, so the prompts come from
    // the node on its guider input, where "conditioning" counts as positive. Nodes 4 and 1 are
    // linked but absent, which must not disturb the result.
    void guiderGivesConditioning()
    {
        const Run run = stageOf(g(R"({
            "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "p"}},
            "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "n"}},
            "20": {"class_type": "DualCFGGuider", "inputs": {"conditioning": ["6", 0], "negative": ["7", 0], "model": ["4", 0]}},
            "13": {"class_type": "SamplerCustomAdvanced", "inputs": {"guider": ["20", 0], "noise": ["1", 0]}},
            "9": {"class_type": "SaveImage", "inputs": {"images": ["13", 0]}}})"),
                                l({"9"}), false);
        QCOMPARE(names(run.stage.positive), l({"6/text"}));
        QCOMPARE(names(run.stage.negative), l({"7/text"}));
    }

    // With no "positive" input, the sampler's other conditioning inputs are used. "conditioning"
    // holds a number and not a link, "cond" points to the absent node 7, and so text_embeds gives
    // the only prompt.
    void ownConditioningInputWhenNoPositive()
    {
        const Run run = stageOf(g(R"({
            "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "p"}},
            "13": {"class_type": "WanVideoSampler", "inputs": {"conditioning": 1, "text_embeds": ["6", 0], "cond": ["7", 0]}},
            "9": {"class_type": "SaveVideo", "inputs": {"video": ["13", 0]}}})"),
                                l({"9"}), true);
        QCOMPARE(names(run.stage.positive), l({"6/text"}));
    }

    // Both inputs lead to 6/text. A target reached both ways stays on the positive side and is
    // left out of the negative one, along with the group that would then be empty.
    void sameTargetBothWaysIsPositive()
    {
        const Run run = stageOf(g(R"({
            "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "p"}},
            "3": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["6", 0]}},
            "9": {"class_type": "SaveImage", "inputs": {"images": ["3", 0]}}})"),
                                l({"9"}), false);
        QCOMPARE(names(run.stage.positive), l({"6/text"}));
        QVERIFY(run.stage.negative.isEmpty());
        QVERIFY(run.stage.negativeGroups.isEmpty());
    }

    // As text "10" comes before "9", so sampler 10 with prompt 2 gives the first group. By number,
    // sampler 9 with prompt 1 would come first.
    void groupsFollowSamplerIdsAsText()
    {
        const Run run = stageOf(g(R"({
            "1": {"class_type": "CLIPTextEncode", "inputs": {"text": "first"}},
            "2": {"class_type": "CLIPTextEncode", "inputs": {"text": "second"}},
            "9": {"class_type": "KSampler", "inputs": {"positive": ["1", 0]}},
            "10": {"class_type": "KSampler", "inputs": {"positive": ["2", 0], "latent_image": ["9", 0]}},
            "11": {"class_type": "SaveImage", "inputs": {"images": ["10", 0]}}})"),
                                l({"11"}), false);
        QCOMPARE(run.samplers, l({"KSampler 10", "KSampler 9"}));
        // The outer parentheses keep the QCOMPARE macro from splitting its argument at the comma
        // between the two lists.
        QCOMPARE(groups(run.stage.positiveGroups), (QList<QStringList>{l({"2/text"}), l({"1/text"})}));
    }

    // The positive input of sampler 4 goes through ConditioningZeroOut and adds no group, so the
    // fallback also takes prompt 51 from FaceDetailer, which is not listed as a sampler. Its group
    // comes after that of sampler 3.
    void fallbackAddsGroupsWhenOneSamplerMisses()
    {
        const Run run = stageOf(g(R"({
            "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "p"}},
            "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "n"}},
            "51": {"class_type": "CLIPTextEncode", "inputs": {"text": "face"}},
            "52": {"class_type": "CLIPTextEncode", "inputs": {"text": "face negative"}},
            "40": {"class_type": "ConditioningZeroOut", "inputs": {"conditioning": ["6", 0]}},
            "3": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["7", 0]}},
            "4": {"class_type": "KSampler", "inputs": {"positive": ["40", 0], "latent_image": ["3", 0]}},
            "50": {"class_type": "FaceDetailer", "inputs": {"image": ["4", 0], "positive": ["51", 0], "negative": ["52", 0]}},
            "9": {"class_type": "SaveImage", "inputs": {"images": ["50", 0]}}})"),
                                l({"9"}), false);
        // The links from the output meet 4 before 3, yet 3 is listed first: the order comes from
        // the ids, not from the walk.
        QCOMPARE(run.samplers, l({"KSampler 3", "KSampler 4"}));
        QCOMPARE(names(run.stage.positive), l({"6/text", "51/text"}));
        QCOMPARE(names(run.stage.negative), l({"7/text"}));
        QCOMPARE(groups(run.stage.positiveGroups), (QList<QStringList>{l({"6/text"}), l({"51/text"})}));
        // Sampler 4 has no negative input, and 52 stays out although FaceDetailer links it just as
        // it links 51.
        QCOMPARE(groups(run.stage.negativeGroups), QList<QStringList>{l({"7/text"})});
    }

    // Conditioning that only an unknown node consumes; the combiner before it is passed over.
    void fallbackTracesTheLastConsumer()
    {
        // cond_a gives prompt 2, cond_b leads over combiner 10 to 1 and again to 2, and neg_c
        // gives 3 for the negative side because of its name.
        const Run run = stageOf(g(R"({
            "1": {"class_type": "CLIPTextEncode", "inputs": {"text": "one"}},
            "2": {"class_type": "CLIPTextEncode", "inputs": {"text": "two"}},
            "3": {"class_type": "CLIPTextEncode", "inputs": {"text": "neg"}},
            "10": {"class_type": "ConditioningCombine", "inputs": {"conditioning_1": ["1", 0], "conditioning_2": ["2", 0]}},
            "5": {"class_type": "CustomRender", "inputs": {"cond_a": ["2", 0], "cond_b": ["10", 0], "neg_c": ["3", 0]}},
            "9": {"class_type": "SaveImage", "inputs": {"images": ["5", 0]}}})"),
                                l({"9"}), false);
        QVERIFY(run.samplers.isEmpty());
        // Prompt 2 comes first through cond_a, and its second appearance through the combiner is
        // dropped.
        QCOMPARE(names(run.stage.positive), l({"2/text", "1/text"}));
        QCOMPARE(names(run.stage.negative), l({"3/text"}));
        QCOMPARE(groups(run.stage.positiveGroups), QList<QStringList>{l({"2/text", "1/text"})});
        QCOMPARE(groups(run.stage.negativeGroups), QList<QStringList>{l({"3/text"})});
    }

    // Mix is an unknown class, yet its links are followed to all three loaders. LoadImage counts
    // as a picture even with empty inputs in the graph; LoadImageMask does not, though it has an
    // "image" input.
    void loadersOfPicturesAndVideos()
    {
        const Run run = stageOf(g(R"({
            "1": {"class_type": "LoadImage", "inputs": {}},
            "2": {"class_type": "LoadImageMask", "inputs": {"image": "m.png"}},
            "3": {"class_type": "VHS_LoadVideo", "inputs": {}},
            "4": {"class_type": "Mix", "inputs": {"a": ["1", 0], "b": ["2", 0], "c": ["3", 0]}},
            "9": {"class_type": "SaveImage", "inputs": {"images": ["4", 0]}}})"),
                                l({"9"}), false);
        QCOMPARE(names(run.stage.images), l({"1/image"}));
        // A failed QCOMPARE returns from the test, so first() is not reached with an empty list.
        QCOMPARE(run.stage.images.first().classType, QStringLiteral("LoadImage"));
        QCOMPARE(run.videoError, QStringLiteral("Workflows that load a video are not supported yet."));
        QVERIFY(run.stage.positive.isEmpty());
    }

    // The graph lacks a prompt and also loads a video; the message about the video must be the one
    // reported, and the analysed stage is still returned.
    void videoLoaderErrorWinsOverNoPrompt()
    {
        const WorkflowInfo info = WorkflowAnalyzer::analyze(g(R"({
            "1": {"class_type": "LoadVideo", "inputs": {}},
            "2": {"class_type": "SaveVideo", "inputs": {"video": ["1", 0]}}})"), {}, {});
        QVERIFY(!info.ok);
        QCOMPARE(info.error, QStringLiteral("Workflows that load a video are not supported yet."));
        QCOMPARE(info.stages.size(), 1);
    }

    // Inputs are put on a side by name and kept only when they hold a link. "negative_cond"
    // contains "cond" but goes to the negative side, "Positive" matches despite its capital, and
    // "cond" is dropped because its value is text. Node 2 is absent, so a link is judged by its
    // form.
    void conditioningInputs()
    {
        const StageAnalyzer::CondInputs ci = StageAnalyzer::conditioningInputs(g(R"({
            "1": {"class_type": "X", "inputs": {"negative_cond": ["2", 0], "Positive": ["2", 0], "cond": "text",
                  "embeds": ["2", 0], "prompt_x": ["2", 0], "model": ["2", 0]}}})"), QStringLiteral("1"));
        QCOMPARE(ci.negative, l({"negative_cond"}));
        QCOMPARE(ci.positive, l({"Positive", "embeds", "prompt_x"}));
    }
};

QV_TEST_GUILESS_MAIN(TestStageAnalysis)
#include "tst_StageAnalysis.moc"
