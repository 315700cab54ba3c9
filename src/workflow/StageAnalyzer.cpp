/*
 * Collects the nodes upstream of a stage's outputs and derives the stage's prompt targets, image
 * inputs and sampler names from them. The walk gives a sorted id list; each sampler in it is then
 * traced through its conditioning links with PromptTracer. If no positive target turns up, or some
 * sampler lacks one, a fallback pass picks conditioning links by input name instead. Flat target
 * lists and groups per sampler are filled side by side, and both end up in the returned stage.
 */
#include "workflow/StageAnalyzer.h"

#include "workflow/GraphVocabulary.h"
#include "workflow/PromptTracer.h"
#include "workflow/TargetSet.h"

#include <QCoreApplication>
#include <QHash>
#include <QQueue>
#include <QSet>

#include <algorithm>

using V = GraphVocabulary;

namespace {
using Groups = QList<QList<WorkflowTarget>>;

// Ids whose output feeds a node turning a picture into a video: where the video stage meets
// the image stage.
QSet<QString> feedersOfToVideo(const QJsonObject &graph)
{
    QSet<QString> out;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QString cls = V::classOf(graph, it.key());
        if (!V::turnsPictureIntoVideo(cls))
            continue;
        const QJsonObject inputs = V::inputsOf(graph, it.key());
        for (auto in = inputs.constBegin(); in != inputs.constEnd(); ++in) {
            if (V::isLink(in.value()))
                out.insert(V::linkNode(in.value()));
        }
    }
    return out;
}

// The nodes upstream of the outputs; a video stage stops where it reaches the image stage.
QStringList walkStage(const QJsonObject &graph, const QStringList &outputs, bool video, bool &stopped)
{
    const QSet<QString> outputSet(outputs.constBegin(), outputs.constEnd());
    QSet<QString> feeders;
    bool feedersKnown = false;
    QSet<QString> visited;
    QQueue<QString> queue;
    for (const QString &id : outputs)
        queue.enqueue(id);
    while (!queue.isEmpty()) {
        const QString id = queue.dequeue();
        // A node can be queued once for each link to it, but only its first turn counts. Links to
        // ids that the graph lacks end here.
        if (visited.contains(id) || !graph.contains(id))
            continue;
        const QString cls = V::classOf(graph, id);
        // The outputs themselves are exempt, or a video stage would stop at its own video output.
        if (video && !outputSet.contains(id)) {
            if (V::isVideoOutput(cls) || V::isImageOutput(cls)) {
                // The node stays out of the result and its inputs are not queued from here.
                stopped = true;
                continue;
            }
            if (cls.contains(QLatin1String("VAEDecode"))) {
                // The search scans the whole graph, so it waits for the first decoder and runs
                // only once per walk.
                if (!feedersKnown) {
                    feeders = feedersOfToVideo(graph);
                    feedersKnown = true;
                }
                // Only a decoder that feeds a picture-to-video node marks the border; other
                // decoders are walked through as part of this stage.
                if (feeders.contains(id)) {
                    stopped = true;
                    continue;
                }
            }
        }
        visited.insert(id);
        const QJsonObject inputs = V::inputsOf(graph, id);
        for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
            if (V::isLink(it.value()))
                queue.enqueue(V::linkNode(it.value()));
        }
    }
    QStringList sorted(visited.constBegin(), visited.constEnd());
    // A hash set has no fixed order, so sorting gives the later passes a repeatable one. Ids
    // compare as text: "10" comes before "9".
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Traces one sampler into the stage's lists, kept as sets while the pass runs so that a
// graph with thousands of samplers stays linear; returns false when it has no positive target.
bool traceSampler(const QJsonObject &graph, const QString &id, TargetSet &stagePositive, TargetSet &stageNegative,
                  Groups &posGroups, Groups &negGroups)
{
    const QJsonObject inputs = V::inputsOf(graph, id);
    QJsonValue positive = inputs.value(QLatin1String("positive"));
    QJsonValue negative = inputs.value(QLatin1String("negative"));
    const QJsonValue guider = inputs.value(QLatin1String("guider"));
    // A guider is used only if the sampler has no linked positive, and it then replaces the
    // negative value as well.
    if (!V::isLink(positive) && V::isLink(guider)) {
        const QJsonObject g = V::inputsOf(graph, V::linkNode(guider));
        positive = g.contains(QLatin1String("positive")) ? g.value(QLatin1String("positive"))
                                                         : g.value(QLatin1String("conditioning"));
        negative = g.value(QLatin1String("negative"));
    }
    // If none of these names is linked either, positive stays a non-link and resolves to no
    // targets.
    if (!V::isLink(positive)) {
        for (const QLatin1String name : {QLatin1String("conditioning"), QLatin1String("text_embeds"),
                                         QLatin1String("cond")}) {
            if (V::isLink(inputs.value(name))) {
                positive = inputs.value(name);
                break;
            }
        }
    }
    // Two sets, because a slot reached from both sides has to be walked for each; with a shared
    // set the negative walk would stop there.
    QSet<QString> posVisited, negVisited;
    const TargetSet posSet(PromptTracer::resolveCond(graph, positive, posVisited, false));
    const QList<WorkflowTarget> pos = posSet.list();
    TargetSet negSet;
    for (const WorkflowTarget &t : PromptTracer::resolveCond(graph, negative, negVisited, true)) {
        // A target found on both sides counts as positive only.
        if (!posSet.contains(t))
            negSet.add(t);
    }
    const QList<WorkflowTarget> neg = negSet.list();
    // Empty groups are left out, so the two group lists can differ in length and equal indexes
    // need not mean the same sampler.
    if (!pos.isEmpty())
        posGroups.append(pos);
    if (!neg.isEmpty())
        negGroups.append(neg);
    stagePositive.addAll(pos);
    stageNegative.addAll(neg);
    return !pos.isEmpty();
}

// Conditioning consumers the sampler test does not know: only the last node of each
// conditioning chain is traced.
void fallbackPass(const QJsonObject &graph, const QStringList &sorted, WorkflowStage &stage, Groups &posGroups,
                  Groups &negGroups, bool missing)
{
    // With missing set, the samplers' results must survive: the search below works on the stage's
    // lists, then these copies are put back and only the new positive targets are added. Negative
    // targets found by that search are dropped.
    const WorkflowStage before = stage;
    const Groups posBefore = posGroups, negBefore = negGroups;
    // No sampler gave a positive target, so the groups are discarded; analyzeStage later makes one
    // group from each non-empty list.
    if (!missing) {
        posGroups.clear();
        negGroups.clear();
    }

    QHash<QString, StageAnalyzer::CondInputs> cond;
    QSet<QString> feedsOther;
    for (const QString &id : sorted) {
        const StageAnalyzer::CondInputs ci = StageAnalyzer::conditioningInputs(graph, id);
        cond.insert(id, ci);
        const QJsonObject inputs = V::inputsOf(graph, id);
        for (const QStringList *names : {&ci.positive, &ci.negative}) {
            for (const QString &name : *names) {
                const QString source = V::linkNode(inputs.value(name));
                // A node linked to itself must not count as feeding another, or it would be passed
                // over as the middle of a chain.
                if (source != id)
                    feedsOther.insert(source);
            }
        }
    }

    TargetSet positive(stage.positive), negative(stage.negative);
    for (const QString &id : sorted) {
        const QString cls = V::classOf(graph, id);
        // An encoder with a linked "prompt" input would pass the name test for conditioning, so
        // encoders are ruled out first.
        if (V::has(cls, QLatin1String("CLIPTextEncode")) || V::has(cls, QLatin1String("TextEncode")))
            continue;
        const StageAnalyzer::CondInputs &ci = cond[id];
        // In a chain where A feeds B, A is in feedsOther, so only B is traced and the walk from B
        // goes back through A.
        if (ci.positive.isEmpty() || feedsOther.contains(id))
            continue;
        const QJsonObject inputs = V::inputsOf(graph, id);
        for (const QString &name : ci.positive) {
            QSet<QString> visited;
            positive.addAll(PromptTracer::resolveCond(graph, inputs.value(name), visited, false));
        }
        for (const QString &name : ci.negative) {
            QSet<QString> visited;
            for (const WorkflowTarget &t : PromptTracer::resolveCond(graph, inputs.value(name), visited, true)) {
                if (!positive.contains(t))
                    negative.add(t);
            }
        }
    }
    stage.positive = positive.list();
    stage.negative = negative.list();

    if (missing) {
        const TargetSet found(before.positive);
        QList<WorkflowTarget> extra;
        for (const WorkflowTarget &t : stage.positive) {
            if (!found.contains(t))
                extra.append(t);
        }
        stage.positive = before.positive;
        stage.negative = before.negative;
        posGroups = posBefore;
        negGroups = negBefore;
        // Each added target becomes a group of its own, since no sampler ties it to the others.
        for (const WorkflowTarget &t : extra) {
            stage.positive.append(t); // new by construction
            posGroups.append(QList<WorkflowTarget>{t});
        }
    }
}
} // namespace

WorkflowStage StageAnalyzer::analyzeStage(const QJsonObject &graph, const QStringList &outputs, bool video,
                                          QStringList &samplerNames, QString &videoError)
{
    WorkflowStage stage;
    stage.video = video;
    bool stopped = false;
    const QStringList sorted = walkStage(graph, outputs, video, stopped);
    stage.usesImageStage = video && stopped;

    Groups posGroups, negGroups;
    bool missing = false;
    TargetSet positive, negative;
    for (const QString &id : sorted) {
        const QString cls = V::classOf(graph, id);
        if (V::isSampler(cls)) {
            // Appended to the caller's list, so one list can gather several stages. A KSampler
            // with id 3 is entered as "KSampler 3".
            samplerNames.append(cls + QLatin1Char(' ') + id);
            if (!traceSampler(graph, id, positive, negative, posGroups, negGroups))
                missing = true;
        } else if (V::has(cls, QLatin1String("LoadImage")) && !V::has(cls, QLatin1String("Mask"))) {
            // A class such as LoadImageMask fails the second test, so its input is not listed
            // among the images.
            stage.images.append(WorkflowTarget{id, QStringLiteral("image"), cls});
        } else if (V::has(cls, QLatin1String("LoadVideo")) || V::has(cls, QLatin1String("VideoLoad"))) {
            // The analysis carries on and still returns a stage, so the caller has to look at
            // videoError itself.
            videoError = QCoreApplication::translate("Workflow", "Workflows that load a video are not supported yet.");
        }
    }

    stage.positive = positive.takeList();
    stage.negative = negative.takeList();

    // An empty list calls for a full search; if only some samplers lack a positive target, the
    // found ones are kept and added to.
    if (stage.positive.isEmpty())
        fallbackPass(graph, sorted, stage, posGroups, negGroups, false);
    else if (missing)
        fallbackPass(graph, sorted, stage, posGroups, negGroups, true);

    // Keeps the rule that a non-empty target list has at least one group, whichever pass filled
    // it.
    if (posGroups.isEmpty() && !stage.positive.isEmpty())
        posGroups.append(stage.positive);
    if (negGroups.isEmpty() && !stage.negative.isEmpty())
        negGroups.append(stage.negative);
    stage.positiveGroups = posGroups;
    stage.negativeGroups = negGroups;
    return stage;
}

StageAnalyzer::CondInputs StageAnalyzer::conditioningInputs(const QJsonObject &graph, const QString &nodeId)
{
    CondInputs out;
    const QJsonObject inputs = V::inputsOf(graph, nodeId);
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
        // Literal values are passed over, so every name returned belongs to a link and can be
        // given to linkNode directly.
        if (!V::isLink(it.value()))
            continue;
        const QString name = it.key();
        // Tested first, so "negative_prompt" counts as negative although it also contains
        // "prompt".
        if (V::has(name, QLatin1String("neg")))
            out.negative.append(name);
        else if (V::has(name, QLatin1String("pos")) || V::has(name, QLatin1String("cond"))
                 || V::has(name, QLatin1String("embed")) || V::has(name, QLatin1String("prompt")))
            out.positive.append(name);
    }
    return out;
}
