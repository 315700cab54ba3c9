/*
 * Builds ComfyUI-style API graphs as JSON objects that map a node id to its class and inputs. The
 * graph builders share two small helpers, one that shapes a link and one that shapes a node, and
 * they keep no state, so equal arguments give equal graphs. Each builder tracks the id of the last
 * node in a chain and links the next node to it, except the tangled one, which computes its link
 * targets from the node number. Each graph ends in a save node, which is where a walk back along
 * the links can start.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Generated API graphs for the robustness tests and the benchmark.
namespace WorkflowGraphMaker {

// A link is a two-element array of source node id and output slot, so link("1", 2) gives ["1", 2].
// The id is not checked against any graph, so it may name a node that is added later or not at
// all.
inline QJsonArray link(const QString &node, int slot = 0)
{
    return QJsonArray{node, slot};
}

// Passing {} as inputs still writes an "inputs" key with an empty object, so the key is present in
// each node built here.
inline QJsonObject node(const QString &cls, const QJsonObject &inputs)
{
    return QJsonObject{{QStringLiteral("class_type"), cls}, {QStringLiteral("inputs"), inputs}};
}

// A first pass and refining passes: each sampler takes the previous latent, and each prompt
// reaches its sampler through a long conditioning chain. Ids look like subgraph ids
// ("<pass>:<chain>:<step>"). About samplers * (2 * chain + 5) + 3 nodes.
inline QJsonObject layered(int samplers, int chain)
{
    // One pass adds 2 * chain + 3 nodes: an encoder and chain steps on each side, plus the
    // sampler. With samplers at 0 the decoder reads node "2" directly.
    QJsonObject g;
    g.insert(QStringLiteral("1"), node(QStringLiteral("CheckpointLoaderSimple"),
                                       {{QStringLiteral("ckpt_name"), QStringLiteral("m.safetensors")}}));
    g.insert(QStringLiteral("2"), node(QStringLiteral("EmptyLatentImage"), {{QStringLiteral("width"), 512}}));
    // Holds the node whose latent the next sampler takes. It starts at the empty latent and moves
    // to each new sampler, which is what links the passes in a row.
    QString latent = QStringLiteral("2");
    for (int s = 0; s < samplers; ++s) {
        // Counting from 100 keeps the pass ids at three digits for up to 900 passes, so string
        // order and numeric order agree among them.
        const QString pass = QString::number(100 + s);
        // Last node of each conditioning chain: index 0 feeds the positive input, index 1 the
        // negative. The same index is the middle part of the ids, as in "100:0:enc".
        QString ends[2];
        for (int side = 0; side < 2; ++side) {
            const QString prefix = pass + QLatin1Char(':') + QString::number(side) + QLatin1Char(':');
            const QString enc = prefix + QStringLiteral("enc");
            g.insert(enc, node(QStringLiteral("CLIPTextEncode"),
                               {{QStringLiteral("text"), QStringLiteral("prompt %1 %2").arg(s).arg(side)},
                                {QStringLiteral("clip"), link(QStringLiteral("1"), 1)}}));
            QString prev = enc;
            for (int i = 0; i < chain; ++i) {
                const QString id = prefix + QString::number(i);
                // Steps 2, 5, 8 and so on combine the chain so far with the encoder itself, so the
                // same encoder is reached by several paths. With chain at 97 there are 32 such
                // steps and therefore 33 paths to one encoder, which a reader must count as a
                // single prompt.
                if (i % 3 == 2)
                    g.insert(id, node(QStringLiteral("ConditioningCombine"),
                                      {{QStringLiteral("conditioning_1"), link(prev)},
                                       {QStringLiteral("conditioning_2"), link(enc)}}));
                else
                    g.insert(id, node(QStringLiteral("ConditioningSetTimestepRange"),
                                      {{QStringLiteral("conditioning"), link(prev)},
                                       {QStringLiteral("start"), 0.0}, {QStringLiteral("end"), 1.0}}));
                prev = id;
            }
            // With chain at 0 this is the encoder itself, and the sampler links straight to it.
            ends[side] = prev;
        }
        const QString sampler = pass + QStringLiteral(":ks");
        g.insert(sampler, node(QStringLiteral("KSampler"),
                               {{QStringLiteral("model"), link(QStringLiteral("1"))},
                                {QStringLiteral("positive"), link(ends[0])},
                                {QStringLiteral("negative"), link(ends[1])},
                                {QStringLiteral("latent_image"), link(latent)},
                                {QStringLiteral("sampler_name"), QStringLiteral("euler")}}));
        latent = sampler;
    }
    g.insert(QStringLiteral("8"), node(QStringLiteral("VAEDecode"),
                                       {{QStringLiteral("samples"), link(latent)}, {QStringLiteral("vae"), link(QStringLiteral("1"), 2)}}));
    g.insert(QStringLiteral("9"), node(QStringLiteral("SaveImage"),
                                       {{QStringLiteral("images"), link(QStringLiteral("8"))},
                                        {QStringLiteral("filename_prefix"), QStringLiteral("x")}}));
    return g;
}

// Sampler -> depth reroutes -> encoder whose text comes through depth text nodes, with a
// latent chain of depth nodes in front of the sampler.
inline QJsonObject deepChains(int depth)
{
    // Depth 2 gives ks -> r1 -> r0 -> enc -> t2 -> t1 -> t0 on the prompt side and ks -> l2 -> l1
    // -> l0 on the latent side. The total is 3 * depth + 5 nodes, and the only literal text sits
    // in t0, at the far end.
    QJsonObject g;
    g.insert(QStringLiteral("t0"), node(QStringLiteral("PrimitiveString"), {{QStringLiteral("value"), QStringLiteral("deep")}}));
    for (int i = 1; i <= depth; ++i)
        g.insert(QStringLiteral("t%1").arg(i), node(QStringLiteral("TextPass"),
                                                    {{QStringLiteral("source"), link(QStringLiteral("t%1").arg(i - 1))}}));
    g.insert(QStringLiteral("enc"), node(QStringLiteral("CLIPTextEncode"),
                                         {{QStringLiteral("text"), link(QStringLiteral("t%1").arg(depth))}}));
    // The first reroute reads the encoder and each later one reads the reroute before it, so after
    // the loop prev names the last. With depth at 0 it stays on the encoder.
    QString prev = QStringLiteral("enc");
    for (int i = 0; i < depth; ++i) {
        const QString id = QStringLiteral("r%1").arg(i);
        g.insert(id, node(QStringLiteral("Reroute"), {{QStringLiteral("input"), link(prev)}}));
        prev = id;
    }
    QString latent = QStringLiteral("l0");
    g.insert(latent, node(QStringLiteral("EmptyLatentImage"), {}));
    for (int i = 1; i <= depth; ++i) {
        const QString id = QStringLiteral("l%1").arg(i);
        g.insert(id, node(QStringLiteral("LatentUpscale"), {{QStringLiteral("samples"), link(latent)}}));
        latent = id;
    }
    g.insert(QStringLiteral("ks"), node(QStringLiteral("KSampler"),
                                        {{QStringLiteral("positive"), link(prev)}, {QStringLiteral("latent_image"), link(latent)}}));
    g.insert(QStringLiteral("save"), node(QStringLiteral("SaveImage"), {{QStringLiteral("images"), link(QStringLiteral("ks"))}}));
    return g;
}

// count nodes whose links point all over the graph, cycles included, with a few samplers.
inline QJsonObject tangled(int count)
{
    QJsonObject g;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i);
        // The targets are computed, so the graph is the same on each run. With count at 10000,
        // node 1 links to 10, 2, 13 and 32. The "positive" links form one ring through all
        // numbered nodes, and node 0 links to itself through "negative". The products are int,
        // which bounds count; at 10000 the largest is 309,969.
        QJsonObject inputs{{QStringLiteral("conditioning"), link(QString::number((i * 7 + 3) % count))},
                           {QStringLiteral("positive"), link(QString::number((i + 1) % count), i % 3)},
                           {QStringLiteral("negative"), link(QString::number((i * 13) % count), 1)},
                           {QStringLiteral("source"), link(QString::number((i * 31 + 1) % count))},
                           {QStringLiteral("text"), QStringLiteral("n%1").arg(i)}};
        QString cls = QStringLiteral("Mixer");
        // The sampler test comes first and wins when two tests match: 1002 % 997 is 5 and 1002 %
        // 10 is 2, so node 1002 becomes a sampler and keeps its literal text. A plain match on 2
        // replaces the literal with a link, as in node 12, whose text comes from node 36.
        if (i % 997 == 5)
            cls = QStringLiteral("KSampler");
        else if (i % 10 == 1)
            cls = QStringLiteral("CLIPTextEncode");
        else if (i % 10 == 2)
            inputs.insert(QStringLiteral("text"), link(QString::number((i * 3) % count)));
        g.insert(id, node(cls, inputs));
    }
    // Node 5 is the first sampler, since 5 % 997 is 5. The count must be at least 6 for this link
    // to reach a node.
    g.insert(QStringLiteral("out"), node(QStringLiteral("SaveImage"), {{QStringLiteral("images"), link(QStringLiteral("5"))}}));
    return g;
}

// count text encoders folded into one conditioning by a chain of combine nodes.
inline QJsonObject combineLadder(int count)
{
    // Count 3 gives c1 from e0 and e1, then c2 from c1 and e2, and the sampler reads c2. There are
    // count - 1 combine nodes and no c0.
    QJsonObject g;
    QString prev;
    for (int i = 0; i < count; ++i) {
        const QString enc = QStringLiteral("e%1").arg(i);
        g.insert(enc, node(QStringLiteral("CLIPTextEncode"), {{QStringLiteral("text"), QStringLiteral("part %1").arg(i)}}));
        // The first encoder has nothing to combine with, so it becomes the start of the chain.
        // With count at 1 the sampler links straight to e0.
        if (prev.isEmpty()) {
            prev = enc;
            continue;
        }
        const QString c = QStringLiteral("c%1").arg(i);
        g.insert(c, node(QStringLiteral("ConditioningCombine"),
                         {{QStringLiteral("conditioning_1"), link(prev)}, {QStringLiteral("conditioning_2"), link(enc)}}));
        prev = c;
    }
    g.insert(QStringLiteral("ks"), node(QStringLiteral("KSampler"), {{QStringLiteral("positive"), link(prev)}}));
    g.insert(QStringLiteral("save"), node(QStringLiteral("SaveImage"), {{QStringLiteral("images"), link(QStringLiteral("ks"))}}));
    return g;
}

} // namespace WorkflowGraphMaker
