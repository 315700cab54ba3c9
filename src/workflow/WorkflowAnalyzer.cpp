/*
 * Works out what a ComfyUI API-format graph produces and which inputs hold its prompts.
 * analyzeFile and analyzeJson reduce their input to a JSON object for analyze, which adds save
 * nodes and runs analyzeCore without node definitions and, if that fails and definitions were
 * given, once more with them. analyzeCore finds the output nodes, has StageAnalyzer build an image
 * stage, a video stage or both, applies a manual override and then orders the prompt targets. The
 * node information in GraphVocabulary outlives a single call, so each pass sets it through its own
 * InfoScope. Failures come back as a WorkflowInfo with an error text.
 */
#include "workflow/WorkflowAnalyzer.h"

#include "common/BoundedFile.h"
#include "common/NaturalOrder.h"
#include "workflow/GraphVocabulary.h"
#include "workflow/PromptOrder.h"
#include "workflow/PromptOverride.h"
#include "workflow/StageAnalyzer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using V = GraphVocabulary;

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("Workflow", text);
}

// Input names that make a string input a prompt candidate whatever the node's class.
bool isPromptName(const QString &name)
{
    static const QSet<QString> names{QStringLiteral("text"),
                                     QStringLiteral("prompt"),
                                     QStringLiteral("value"),
                                     QStringLiteral("string"),
                                     QStringLiteral("text_g"),
                                     QStringLiteral("text_l"),
                                     QStringLiteral("positive_prompt"),
                                     QStringLiteral("negative_prompt"),
                                     QStringLiteral("caption"),
                                     QStringLiteral("description"),
                                     QStringLiteral("instruction"),
                                     QStringLiteral("input_text")};
    return names.contains(name);
}

// Line breaks and runs of spaces are collapsed before the length is measured. A text of 75
// characters then gives its first 60 plus three dots, 63 in all; one of exactly 60 is returned
// whole.
QString previewOf(const QString &text)
{
    const QString simple = text.simplified();
    if (simple.size() > 60)
        return simple.left(60) + QStringLiteral("...");
    return simple;
}

QList<WorkflowCandidate> collectCandidates(const QJsonObject &graph)
{
    QStringList ids = graph.keys();
    NaturalOrder::sort(ids);
    QList<WorkflowCandidate> out;
    for (const QString &id : ids) {
        const QString cls = V::classOf(graph, id);
        const QJsonValue titleValue =
            graph.value(id).toObject().value(QLatin1String("_meta")).toObject().value(QLatin1String("title"));
        const QString title = titleValue.isString() ? titleValue.toString() : QString();
        const bool textClass = V::has(cls, QLatin1String("Text")) || V::has(cls, QLatin1String("Prompt"))
                               || V::has(cls, QLatin1String("String"));
        const QJsonObject inputs = V::inputsOf(graph, id);
        for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
            // A linked input is an array of node id and slot, so only text held by the node itself
            // gets through.
            if (!it.value().isString())
                continue;
            const QString name = it.key();
            // A known prompt name passes in any class. Other names pass only in a text class, and
            // the exclusions for prefixes, names, paths and formats apply to them alone.
            const bool candidate =
                isPromptName(name)
                || (textClass && !V::has(name, QLatin1String("prefix")) && !V::has(name, QLatin1String("name"))
                    && !V::has(name, QLatin1String("path")) && !V::has(name, QLatin1String("format")));
            if (!candidate)
                continue;
            out.append(
                WorkflowCandidate{id, name, cls, title.isEmpty() ? cls : title, previewOf(it.value().toString())});
        }
    }
    return out;
}

// Builds a link as the API format writes it: source node id, then output slot. The slot is fixed
// at 0, so this suits only a source whose wanted output is its first.
QJsonArray linkTo(const QString &node)
{
    return QJsonArray{node, 0};
}

// Node ids that some input of the graph links from.
QSet<QString> linkSources(const QJsonObject &graph)
{
    QSet<QString> out;
    for (auto node = graph.constBegin(); node != graph.constEnd(); ++node) {
        const QJsonObject inputs = V::inputsOf(graph, node.key());
        for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
            if (V::isLink(it.value()))
                out.insert(V::linkNode(it.value()));
        }
    }
    return out;
}

// A value that is no object or has no class_type gives empty text. The save steps rely on this,
// since they run before analyzeCore filters such entries out.
QString classText(const QJsonValue &node)
{
    return node.toObject().value(QLatin1String("class_type")).toString();
}

// Adds a SaveImage node behind each picture decoder that feeds a video node directly. A single
// existing image output is enough to get the graph back unchanged.
QJsonObject addImageSaves(const QJsonObject &graph)
{
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        if (V::isImageOutput(classText(it.value())))
            return graph;
    }
    // Holds the ids linked straight into a picture-to-video node. A decoder that reaches one only
    // through another node is not in the set and gets no save node.
    QSet<QString> feedsVideo;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QString cls = classText(it.value());
        if (!V::turnsPictureIntoVideo(cls))
            continue;
        const QJsonObject inputs = it.value().toObject().value(QLatin1String("inputs")).toObject();
        for (auto in = inputs.constBegin(); in != inputs.constEnd(); ++in) {
            if (V::isLink(in.value()))
                feedsVideo.insert(V::linkNode(in.value()));
        }
    }
    // Insertions go to this copy while the loop reads graph, so the iterator stays valid and added
    // nodes are not visited.
    QJsonObject out = graph;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QString cls = classText(it.value());
        if (!cls.startsWith(QLatin1String("VAEDecode")) || cls.contains(QLatin1String("Audio"))
            || !feedsVideo.contains(it.key()))
            continue;
        // The new id is derived from the decoder's: node 8 gets qv_saveimage_8. Two decoders
        // therefore cannot collide, and the same graph gives the same ids on each run.
        out.insert(
            QStringLiteral("qv_saveimage_") + it.key(),
            QJsonObject{{QStringLiteral("class_type"), QStringLiteral("SaveImage")},
                        {QStringLiteral("inputs"),
                         QJsonObject{{QStringLiteral("images"), linkTo(it.key())},
                                     {QStringLiteral("filename_prefix"), QStringLiteral("image/Quorvantel")}}},
                        {QStringLiteral("_meta"),
                         QJsonObject{{QStringLiteral("title"), QStringLiteral("Save Image (added by Quorvantel)")}}}});
    }
    return out;
}

// Adds a SaveVideo node behind each CreateVideo that no input links from. As with pictures, one
// existing video output leaves the graph unchanged.
QJsonObject addVideoSaves(const QJsonObject &graph)
{
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        if (V::isVideoOutput(classText(it.value())))
            return graph;
    }
    const QSet<QString> used = linkSources(graph);
    QJsonObject out = graph;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        if (classText(it.value()) != QLatin1String("CreateVideo") || used.contains(it.key()))
            continue;
        out.insert(
            QStringLiteral("qv_savevideo_") + it.key(),
            QJsonObject{{QStringLiteral("class_type"), QStringLiteral("SaveVideo")},
                        {QStringLiteral("inputs"),
                         QJsonObject{{QStringLiteral("video"), linkTo(it.key())},
                                     {QStringLiteral("filename_prefix"), QStringLiteral("video/Quorvantel")},
                                     {QStringLiteral("format"), QStringLiteral("auto")},
                                     {QStringLiteral("codec"), QStringLiteral("auto")}}},
                        {QStringLiteral("_meta"),
                         QJsonObject{{QStringLiteral("title"), QStringLiteral("Save Video (added by Quorvantel)")}}}});
    }
    return out;
}

WorkflowInfo failure(const QString &error)
{
    WorkflowInfo info;
    info.error = error;
    return info;
}
} // namespace

// The compiler fills in both macros when it compiles this source file, so rebuilding only other
// files does not change the stamp.
QString WorkflowAnalyzer::buildStamp()
{
    return QStringLiteral(__DATE__ " " __TIME__);
}

WorkflowInfo WorkflowAnalyzer::analyzeFile(const QString &path, const QJsonObject &override,
                                           const QJsonObject &nodeInfo)
{
    QByteArray json;
    switch (BoundedFile::read(path, &json, kMaxFileBytes)) {
    case BoundedFile::Result::CannotOpen:
        return failure(tr("The workflow file could not be opened."));
    case BoundedFile::Result::TooLarge:
        return failure(tr("The workflow file is too large (over 64 MiB)."));
    case BoundedFile::Result::Ok:
        break;
    }
    return analyzeJson(json, override, nodeInfo);
}

WorkflowInfo WorkflowAnalyzer::analyzeJson(const QByteArray &json, const QJsonObject &override,
                                           const QJsonObject &nodeInfo)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // fromJson returns a null document on a parse error, and isObject is false for that as well as
    // for a top-level array, so one test covers both.
    if (!doc.isObject())
        return failure(tr("This file is not a valid workflow (JSON error)."));
    return analyze(doc.object(), override, nodeInfo);
}

WorkflowInfo WorkflowAnalyzer::analyze(const QJsonObject &api, const QJsonObject &override, const QJsonObject &nodeInfo)
{
    const QJsonObject graph = withVideoSave(api);
    WorkflowInfo first;
    {
        // Always start without node information, whatever an earlier caller left behind.
        const GraphVocabulary::InfoScope scope(nullptr);
        first = analyzeCore(graph, override);
    }
    // The pass without definitions has priority: once it succeeds, nodeInfo has no influence. If
    // both passes fail, the first one's result is returned.
    if (first.ok || nodeInfo.isEmpty())
        return first;
    WorkflowInfo second;
    {
        const GraphVocabulary::InfoScope scope(&nodeInfo);
        second = analyzeCore(graph, override);
    }
    return second.ok ? second : first;
}

WorkflowInfo WorkflowAnalyzer::analyzeCore(const QJsonObject &api, const QJsonObject &override)
{
    WorkflowInfo info;
    // Has to come before the filter below, which would drop these entries and end in the vaguer
    // message that no nodes were found.
    if (api.contains(QLatin1String("nodes")) && api.contains(QLatin1String("links"))) {
        info.error = tr("This workflow was saved in the editor format. In ComfyUI use \"Save (API Format)\" and "
                        "choose that file.");
        return info;
    }

    QJsonObject graph;
    for (auto it = api.constBegin(); it != api.constEnd(); ++it) {
        const QJsonObject node = it.value().toObject();
        if (node.contains(QLatin1String("class_type")))
            graph.insert(it.key(), node);
    }
    info.nodeCount = qint32(graph.size());
    if (graph.isEmpty()) {
        info.error = tr("No nodes were found. Use \"Save (API Format)\" in ComfyUI.");
        return info;
    }

    QStringList imageOutputs, videoOutputs;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QString cls = V::classOf(graph, it.key());
        // Video is tested first, so a class that counts as both lands in videoOutputs alone.
        if (V::isVideoOutput(cls))
            videoOutputs.append(it.key());
        else if (V::isImageOutput(cls))
            imageOutputs.append(it.key());
    }
    if (imageOutputs.isEmpty() && videoOutputs.isEmpty()) {
        info.error = tr("The workflow has no output node (Save Image, Save Video, Video Combine...).");
        return info;
    }

    // Index 0 belongs to the image stage and index 1 to the video stage; the error text further
    // down picks its names by the same rule.
    QStringList samplerNames[2];
    QString videoError;
    if (!imageOutputs.isEmpty())
        info.stages.append(StageAnalyzer::analyzeStage(graph, imageOutputs, false, samplerNames[0], videoError));
    if (!videoOutputs.isEmpty())
        info.stages.append(StageAnalyzer::analyzeStage(graph, videoOutputs, true, samplerNames[1], videoError));

    info.candidates = collectCandidates(graph);

    for (WorkflowStage &stage : info.stages) {
        const QString key = stage.video ? QStringLiteral("video") : QStringLiteral("image");
        // A key replaces both lists of its stage at once. A stage without a key keeps the targets
        // StageAnalyzer found, yet manual is set for the whole result.
        if (!override.contains(key))
            continue;
        const QJsonObject chosen = override.value(key).toObject();
        stage.positive = PromptOverride::targetsFromJson(graph, chosen.value(QLatin1String("positive")));
        stage.negative = PromptOverride::targetsFromJson(graph, chosen.value(QLatin1String("negative")));
        info.manual = true;
    }

    PromptOrder::Links links;
    // The links are worked out at most once, and not at all when no list has two targets, since a
    // shorter list has nothing to order.
    bool linksKnown = false;
    for (WorkflowStage &stage : info.stages) {
        for (QList<WorkflowTarget> *list : {&stage.positive, &stage.negative}) {
            if (list->size() < 2)
                continue;
            if (!linksKnown) {
                links = PromptOrder::linksOf(graph);
                linksKnown = true;
            }
            PromptOrder::orderByGeneration(graph, *list, links);
        }
    }
    // Must follow the ordering above, because mergeGroups is given the ordered targets. After an
    // override the groups of all stages are cleared, including those of a stage that kept its own
    // targets.
    for (WorkflowStage &stage : info.stages) {
        if (info.manual) {
            stage.positiveGroups.clear();
            stage.negativeGroups.clear();
        } else {
            stage.positiveGroups = PromptOrder::mergeGroups(stage.positiveGroups, stage.positive);
            stage.negativeGroups = PromptOrder::mergeGroups(stage.negativeGroups, stage.negative);
        }
    }

    // Stages and candidates are already filled here, so a result that fails from this point on
    // still carries them.
    if (!videoError.isEmpty()) {
        info.error = videoError;
        return info;
    }

    // Each stage needs a positive prompt, and the first one without it ends the analysis; an empty
    // negative list is accepted.
    for (const WorkflowStage &stage : info.stages) {
        if (!stage.positive.isEmpty())
            continue;
        const QStringList &names = samplerNames[stage.video ? 1 : 0];
        // The arg overload with several strings replaces all markers in one pass, so a sampler
        // name that happens to contain %3 is not expanded again.
        info.error = tr("No positive prompt was found in the %1 part (samplers: %2). Build %3.")
                         .arg(stage.video ? tr("video") : tr("image"),
                              names.isEmpty() ? tr("none found") : names.join(QStringLiteral(", ")), buildStamp());
        return info;
    }

    // Input images decide the type only when there is one kind of output: a video-only graph whose
    // stage has an image becomes ImageToVideo. With both kinds the type is ImageAndVideo either
    // way.
    bool images = false;
    for (const WorkflowStage &stage : info.stages)
        images = images || !stage.images.isEmpty();
    if (!imageOutputs.isEmpty() && !videoOutputs.isEmpty())
        info.type = WorkflowType::ImageAndVideo;
    else if (!imageOutputs.isEmpty())
        info.type = images ? WorkflowType::ImageToImage : WorkflowType::TextToImage;
    else
        info.type = images ? WorkflowType::ImageToVideo : WorkflowType::TextToVideo;
    info.ok = true;
    return info;
}

// Writes the shape that analyzeCore reads as its override. Passing the result back in marks the
// analysis as manual for a stage it names, even if no target was changed.
QJsonObject WorkflowAnalyzer::overrideToJson(const QList<WorkflowStage> &stages)
{
    QJsonObject out;
    for (const WorkflowStage &stage : stages) {
        out.insert(stage.video ? QStringLiteral("video") : QStringLiteral("image"),
                   QJsonObject{{QStringLiteral("positive"), PromptOverride::targetsToJson(stage.positive)},
                               {QStringLiteral("negative"), PromptOverride::targetsToJson(stage.negative)}});
    }
    return out;
}

QJsonObject WorkflowAnalyzer::withVideoSave(const QJsonObject &graph)
{
    return addVideoSaves(addImageSaves(graph));
}
