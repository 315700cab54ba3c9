// Figures for the editor-to-API conversion: a workflow of about 500 API nodes built from three
// levels of nested subgraphs, a flat workflow of the same size, and both at 2x, 4x and 8x, to show
// how the cost grows with nodes and links.
// Usage: bench_EditorConverter [repetitions, default 25] [nested|flat, default both]
#include "workflow/UiConverter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

// One level of an editor graph: nodes and links, with each input's "link" kept in step.
struct Level
{
    // Node ids and link ids are unique within one level only; the levels here reuse the same small
    // numbers.
    QJsonArray nodes;
    QJsonArray links;
    // Selects how links are written: objects with named fields for subgraph definitions, plain
    // arrays for the top level of a workflow. definition() reads the named fields, so a level that
    // becomes a definition needs this set to true before its first link.
    bool linkObjects = false;
    int nextLink = 1;
    // Position in the nodes array by node id, so that link() finds its target without a search.
    QHash<int, qsizetype> indexOf;

    // Appends a node whose inputs all start with a null link, which link() fills in later. Mode 0
    // is a normal node and 4 a bypassed one.
    void node(int id, const QString &type, const QList<QPair<QString, QString>> &inputs, const QJsonArray &values = {},
              int mode = 0)
    {
        QJsonArray in;
        for (const auto &input : inputs) {
            QJsonObject o{{s("name"), input.first}, {s("type"), input.second}, {s("link"), QJsonValue()}};
            // The editor marks an input that also exists as a widget with a "widget" entry
            // carrying its name. Here INT, STRING and FLOAT inputs get one, COMBO inputs do not.
            if (input.second == s("INT") || input.second == s("STRING") || input.second == s("FLOAT"))
                o.insert(s("widget"), QJsonObject{{s("name"), input.first}});
            in.append(o);
        }
        indexOf.insert(id, nodes.size());
        nodes.append(QJsonObject{{s("id"), id},
                                 {s("type"), type},
                                 {s("mode"), mode},
                                 {s("inputs"), in},
                                 {s("outputs"), QJsonArray()},
                                 {s("properties"), QJsonObject{{s("Node name for S&R"), type}}},
                                 {s("widgets_values"), values}});
    }
    // Records a connection in both places where the editor format keeps it: in the list of links
    // and as the link id on the target's input. The target has to be added first, and targetSlot
    // has to be one of its inputs.
    void link(int origin, int originSlot, int target, int targetSlot, const QString &type)
    {
        const int id = nextLink++;
        if (linkObjects) {
            links.append(QJsonObject{{s("id"), id},
                                     {s("origin_id"), origin},
                                     {s("origin_slot"), originSlot},
                                     {s("target_id"), target},
                                     {s("target_slot"), targetSlot},
                                     {s("type"), type}});
        } else {
            links.append(QJsonArray{id, origin, originSlot, target, targetSlot, type});
        }
        // The subgraph's output boundary, -20, is not a node, so a link to it has no input to
        // update and ends here.
        const auto at = indexOf.constFind(target);
        if (at == indexOf.constEnd())
            return;
        // Qt's JSON types hand out copies, so the changed slot has to be written back step by
        // step: into the inputs, the node and then the nodes array. Leaving out one step would
        // lose the link id.
        QJsonObject n = nodes.at(at.value()).toObject();
        QJsonArray in = n.value(s("inputs")).toArray();
        QJsonObject slot = in.at(targetSlot).toObject();
        slot.insert(s("link"), id);
        in[targetSlot] = slot;
        n.insert(s("inputs"), in);
        nodes[at.value()] = n;
    }
    // Wraps the level as a subgraph definition. Each declared input lists the links that leave the
    // input boundary, -10, from the slot of the same position. In the leaf, "model" (slot 0) gets
    // link 3, "clip" (slot 1) gets links 1 and 2, and "seed" (slot 2) gets link 8.
    QJsonObject definition(const QString &id, const QList<QPair<QString, QString>> &inputs) const
    {
        QJsonArray defInputs;
        for (int k = 0; k < inputs.size(); ++k) {
            QJsonArray ids;
            for (const QJsonValue &l : links) {
                const QJsonObject o = l.toObject();
                if (o.value(s("origin_id")).toInt() == -10 && o.value(s("origin_slot")).toInt() == k)
                    ids.append(o.value(s("id")));
            }
            defInputs.append(QJsonObject{{s("name"), inputs.at(k).first}, {s("type"), inputs.at(k).second}, {s("linkIds"), ids}});
        }
        return QJsonObject{{s("id"), id}, {s("name"), id}, {s("inputs"), defInputs}, {s("nodes"), nodes}, {s("links"), links}};
    }
};

// The order matters, since links address inputs by position: 0 to 3 are the connections from other
// nodes and 4 is the seed.
const QList<QPair<QString, QString>> kSamplerInputs{{s("model"), s("MODEL")},     {s("positive"), s("CONDITIONING")},
                                                    {s("negative"), s("CONDITIONING")}, {s("latent_image"), s("LATENT")},
                                                    {s("seed"), s("INT")},        {s("steps"), s("INT")},
                                                    {s("cfg"), s("FLOAT")},       {s("sampler_name"), s("COMBO")},
                                                    {s("scheduler"), s("COMBO")}, {s("denoise"), s("FLOAT")}};
// Seven values for six widget inputs: "randomize" is the editor's control setting that follows the
// seed and has no input of its own. The steps value, 20, is therefore third in the list.
const QJsonArray kSamplerValues{7, s("randomize"), 20, 8.0, s("euler"), s("normal"), 1.0};
// Shared by the leaf and middle definitions and by the nodes that place them, so slots 0, 1 and 2
// mean model, clip and seed on both sides of the boundary.
const QList<QPair<QString, QString>> kModelClipSeed{{s("model"), s("MODEL")}, {s("clip"), s("CLIP")}, {s("seed"), s("INT")}};

// Leaf: two prompts, a latent, a reroute and a sampler (4 API nodes). Middle: a set/get pair, two
// leaves and a blend (9). Top: two middles, a blend, a decode, a bypassed scale and a save (21).
QJsonArray definitions()
{
    Level leaf;
    leaf.linkObjects = true;
    leaf.node(1, s("CLIPTextEncode"), {{s("clip"), s("CLIP")}, {s("text"), s("STRING")}}, {s("a lighthouse")});
    leaf.node(2, s("CLIPTextEncode"), {{s("clip"), s("CLIP")}, {s("text"), s("STRING")}}, {s("blurry")});
    leaf.node(3, s("EmptyLatentImage"), {{s("width"), s("INT")}, {s("height"), s("INT")}, {s("batch_size"), s("INT")}}, {512, 512, 1});
    // The reroute's input has no name and the type "*", so just its link tells what passes through
    // it.
    leaf.node(4, s("Reroute"), {{QString(), s("*")}});
    leaf.node(5, s("KSampler"), kSamplerInputs, kSamplerValues);
    leaf.node(6, s("Note"), {}, {s("tuned for speed")});
    leaf.link(-10, 1, 1, 0, s("CLIP"));
    leaf.link(-10, 1, 2, 0, s("CLIP"));
    // The model goes through the reroute, node 4, on its way to the sampler instead of straight
    // from the boundary.
    leaf.link(-10, 0, 4, 0, s("MODEL"));
    leaf.link(4, 0, 5, 0, s("MODEL"));
    leaf.link(1, 0, 5, 1, s("CONDITIONING"));
    leaf.link(2, 0, 5, 2, s("CONDITIONING"));
    leaf.link(3, 0, 5, 3, s("LATENT"));
    leaf.link(-10, 2, 5, 4, s("INT"));
    leaf.link(5, 0, -20, 0, s("LATENT"));

    Level mid;
    mid.linkObjects = true;
    // The set and get nodes belong together through the value "model" alone; no link joins them.
    // Both leaves take their model from the get node.
    mid.node(1, s("SetNode"), {{s("MODEL"), s("MODEL")}}, {s("model")});
    mid.node(2, s("GetNode"), {}, {s("model")});
    // The type of a placed subgraph is the id of its definition. Placing "leaf" twice here and
    // "mid" twice in the top level makes four leaves per block.
    mid.node(3, s("leaf"), kModelClipSeed);
    mid.node(4, s("leaf"), kModelClipSeed);
    mid.node(5, s("LatentBlend"), {{s("samples1"), s("LATENT")}, {s("samples2"), s("LATENT")}, {s("blend_factor"), s("FLOAT")}}, {0.5});
    mid.link(-10, 0, 1, 0, s("MODEL"));
    for (int inst : {3, 4}) {
        mid.link(2, 0, inst, 0, s("MODEL"));
        mid.link(-10, 1, inst, 1, s("CLIP"));
        mid.link(-10, 2, inst, 2, s("INT"));
    }
    mid.link(3, 0, 5, 0, s("LATENT"));
    mid.link(4, 0, 5, 1, s("LATENT"));
    mid.link(5, 0, -20, 0, s("LATENT"));

    Level top;
    top.linkObjects = true;
    top.node(1, s("mid"), kModelClipSeed);
    top.node(2, s("mid"), kModelClipSeed);
    top.node(3, s("LatentBlend"), {{s("samples1"), s("LATENT")}, {s("samples2"), s("LATENT")}, {s("blend_factor"), s("FLOAT")}}, {0.3});
    top.node(4, s("VAEDecode"), {{s("samples"), s("LATENT")}, {s("vae"), s("VAE")}});
    top.node(5, s("ImageScale"), {{s("image"), s("IMAGE")}}, {s("bilinear"), 1024, 1024, s("disabled")}, 4);
    top.node(6, s("SaveImage"), {{s("images"), s("IMAGE")}, {s("filename_prefix"), s("STRING")}}, {s("bench")});
    for (int inst : {1, 2}) {
        top.link(-10, 0, inst, 0, s("MODEL"));
        top.link(-10, 1, inst, 1, s("CLIP"));
        // The top level has a VAE input at slot 2, so its seed comes in at slot 3 and moves to
        // slot 2 of the middle level.
        top.link(-10, 3, inst, 2, s("INT"));
    }
    top.link(1, 0, 3, 0, s("LATENT"));
    top.link(2, 0, 3, 1, s("LATENT"));
    top.link(3, 0, 4, 0, s("LATENT"));
    top.link(-10, 2, 4, 1, s("VAE"));
    top.link(4, 0, 5, 0, s("IMAGE"));
    // The save node hangs behind the bypassed scale, so its image has to be traced back through
    // node 5 to the decode, node 4. The block's own output takes the decode directly.
    top.link(5, 0, 6, 0, s("IMAGE"));
    top.link(4, 0, -20, 0, s("IMAGE"));

    return QJsonArray{leaf.definition(s("leaf"), kModelClipSeed), mid.definition(s("mid"), kModelClipSeed),
                      top.definition(s("top"), {{s("model"), s("MODEL")}, {s("clip"), s("CLIP")}, {s("vae"), s("VAE")}, {s("seed"), s("INT")}})};
}

// `instances` placements of the three-level block, each with a preview of its own (22 API nodes).
QJsonObject nestedWorkflow(int instances)
{
    Level root;
    root.node(1, s("CheckpointLoaderSimple"), {{s("ckpt_name"), s("COMBO")}}, {s("v1-5-pruned-emaonly.safetensors")});
    // One primitive supplies the seed to every block, so its value has to be carried down three
    // levels to each sampler.
    root.node(2, s("PrimitiveNode"), {}, {1234, s("fixed")});
    for (int i = 0; i < instances; ++i) {
        // Even ids are blocks and the odd ids after them their previews, starting at 10 to stay
        // clear of the loader and the primitive: 10 and 11 for the first pair, 54 and 55 for the
        // 23rd.
        const int inst = 10 + 2 * i;
        root.node(inst, s("top"), {{s("model"), s("MODEL")}, {s("clip"), s("CLIP")}, {s("vae"), s("VAE")}, {s("seed"), s("INT")}});
        root.node(inst + 1, s("PreviewImage"), {{s("images"), s("IMAGE")}});
    }
    // Links are added after all nodes so that each one finds its target.
    for (int i = 0; i < instances; ++i) {
        const int inst = 10 + 2 * i;
        root.link(1, 0, inst, 0, s("MODEL"));
        root.link(1, 1, inst, 1, s("CLIP"));
        root.link(1, 2, inst, 2, s("VAE"));
        root.link(2, 0, inst, 3, s("INT"));
        root.link(inst, 0, inst + 1, 0, s("IMAGE"));
    }
    return QJsonObject{{s("nodes"), root.nodes}, {s("links"), root.links},
                       {s("definitions"), QJsonObject{{s("subgraphs"), definitions()}}}};
}

// `chains` text-to-image chains of seven nodes each behind one loader, all on the top level.
QJsonObject flatWorkflow(int chains)
{
    Level root;
    root.node(1, s("CheckpointLoaderSimple"), {{s("ckpt_name"), s("COMBO")}}, {s("v1-5-pruned-emaonly.safetensors")});
    for (int c = 0; c < chains; ++c) {
        // Ten ids are set aside per chain and seven used: 10 to 16 for the first chain, 20 to 26
        // for the second.
        const int b = 10 + 10 * c;
        root.node(b, s("CLIPTextEncode"), {{s("clip"), s("CLIP")}, {s("text"), s("STRING")}}, {s("a lighthouse")});
        root.node(b + 1, s("CLIPTextEncode"), {{s("clip"), s("CLIP")}, {s("text"), s("STRING")}}, {s("blurry")});
        root.node(b + 2, s("EmptyLatentImage"), {{s("width"), s("INT")}, {s("height"), s("INT")}, {s("batch_size"), s("INT")}}, {512, 512, 1});
        root.node(b + 3, s("Reroute"), {{QString(), s("*")}});
        root.node(b + 4, s("KSampler"), kSamplerInputs, kSamplerValues);
        root.node(b + 5, s("VAEDecode"), {{s("samples"), s("LATENT")}, {s("vae"), s("VAE")}});
        root.node(b + 6, s("SaveImage"), {{s("images"), s("IMAGE")}, {s("filename_prefix"), s("STRING")}}, {s("flat")});
    }
    for (int c = 0; c < chains; ++c) {
        const int b = 10 + 10 * c;
        // Four of a chain's ten links start at the shared loader, so 72 chains put 288 links on
        // that one node.
        root.link(1, 1, b, 0, s("CLIP"));
        root.link(1, 1, b + 1, 0, s("CLIP"));
        root.link(1, 0, b + 3, 0, s("MODEL"));
        root.link(b + 3, 0, b + 4, 0, s("MODEL"));
        root.link(b, 0, b + 4, 1, s("CONDITIONING"));
        root.link(b + 1, 0, b + 4, 2, s("CONDITIONING"));
        root.link(b + 2, 0, b + 4, 3, s("LATENT"));
        root.link(b + 4, 0, b + 5, 0, s("LATENT"));
        root.link(1, 2, b + 5, 1, s("VAE"));
        root.link(b + 5, 0, b + 6, 0, s("IMAGE"));
    }
    return QJsonObject{{s("nodes"), root.nodes}, {s("links"), root.links}};
}

// Counts nodes as stored, with each definition once however often it is placed. The nested
// workflow with 23 blocks has 48 nodes on its top level and 17 in the definitions, 65 in all. A
// workflow without definitions adds nothing in the loop, because a missing key reads as an empty
// array.
int countNodes(const QJsonObject &workflow)
{
    int n = workflow.value(s("nodes")).toArray().size();
    for (const QJsonValue &d : workflow.value(s("definitions")).toObject().value(s("subgraphs")).toArray())
        n += d.toObject().value(s("nodes")).toArray().size();
    return n;
}

// Counts the same way as countNodes(): 115 links on the top level and 32 in the definitions make
// 147 for 23 blocks, while 72 flat chains have 720.
int countLinks(const QJsonObject &workflow)
{
    int n = workflow.value(s("links")).toArray().size();
    for (const QJsonValue &d : workflow.value(s("definitions")).toObject().value(s("subgraphs")).toArray())
        n += d.toObject().value(s("links")).toArray().size();
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Zero, a negative number or text that is not a number becomes one repetition, so the list of
    // times is not empty when the median is taken.
    const int repetitions = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 25;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QFile file(QStringLiteral(QV_RECORDED_API_DIR) + QStringLiteral("/object_info.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        out << "cannot read the node definitions\n";
        return 1;
    }
    // Parsed once, outside the timed part, and shared by all the runs.
    const QJsonObject objectInfo = QJsonDocument::fromJson(file.readAll()).object();

    out << "editor-to-API conversion, median of " << repetitions << " runs\n";
    // The workflow is built before the call, so the time covers the converter alone.
    const auto run = [&](const char *label, const QJsonObject &workflow) {
        std::vector<double> times;
        int apiNodes = 0;
        for (int r = 0; r < repetitions; ++r) {
            QElapsedTimer timer;
            timer.start();
            // A new converter for each repetition keeps results of one run from helping the next,
            // and puts its construction into the measured time.
            UiConverter converter(objectInfo);
            apiNodes = converter.convert(workflow).size();
            times.push_back(timer.nsecsElapsed() / 1.0e6);
        }
        std::sort(times.begin(), times.end());
        // The middle of the sorted times, which a few slow runs hardly move: index 12 of 25. An
        // even count takes the upper of the two middle values.
        const double median = times.at(times.size() / 2);
        // The last figure shows the growth: 12.5 ms for 500 API nodes is 25 us per node, and it
        // stays level across the scales if the cost is linear. The floor of 1 avoids dividing by
        // zero when nothing was converted.
        out << QStringLiteral("  %1: %2 API nodes (%3 editor nodes, %4 links): %5 ms, %6 us per API node\n")
                   .arg(QString::fromLatin1(label))
                   .arg(apiNodes)
                   .arg(countNodes(workflow))
                   .arg(countLinks(workflow))
                   .arg(median, 0, 'f', 2)
                   .arg(median * 1000.0 / qMax(1, apiNodes), 0, 'f', 2);
    };
    for (int scale : {1, 2, 4, 8}) {
        const QByteArray label = "nested x" + QByteArray::number(scale);
        // 23 blocks of 22 API nodes and the loader make 507, the size of about 500 at scale 1.
        if (only.isEmpty() || only == QLatin1String("nested"))
            run(label.constData(), nestedWorkflow(23 * scale));
    }
    for (int scale : {1, 2, 4, 8}) {
        const QByteArray label = "flat x" + QByteArray::number(scale);
        // 72 chains of seven nodes and the loader make 505 editor nodes at scale 1.
        if (only.isEmpty() || only == QLatin1String("flat"))
            run(label.constData(), flatWorkflow(72 * scale));
    }
    return 0;
}
