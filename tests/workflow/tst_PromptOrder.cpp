/*
 * Checks the order in which prompt targets are listed and the merging of target groups, with
 * hand-made graphs and seeded random ones. A node's generation is the longest chain of links
 * leading into it. A target sorts by the smallest generation among the samplers it reaches first
 * downstream, or by its own if it reaches none, then by node number and input name. The random
 * tests compare PromptOrder with referenceOrder and referenceMerge, plain versions kept here, so a
 * change to the rules has to be made on both sides.
 */
#include "support/TestMain.h"
#include "workflow/PromptOrder.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>

namespace {
// A graph that doesn't parse ends the process, because an empty object in its place would be
// ordered without complaint and the test would then report a wrong order instead of the typo.
QJsonObject g(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test graph: %s", qPrintable(error.errorString()));
    return doc.object();
}

WorkflowTarget t(const char *node, const char *input = "text")
{
    return WorkflowTarget{QString::fromUtf8(node), QString::fromUtf8(input), QString()};
}

QStringList names(const QList<WorkflowTarget> &targets)
{
    QStringList out;
    for (const WorkflowTarget &x : targets)
        out.append(x.node + QLatin1Char('/') + x.input);
    return out;
}

// A chain of n plain nodes ending in a sampler: the sampler's generation is n.
void addChain(QJsonObject &graph, const QString &prefix, int length, const QString &sampler)
{
    // prev is the link source for the next node. With length 5 and prefix a, the nodes a0 to a4
    // get generations 0 to 4 and the sampler 5. A length of 0 would link the sampler to an empty
    // id.
    QString prev;
    for (int i = 0; i < length; ++i) {
        const QString id = prefix + QString::number(i);
        QJsonObject inputs;
        if (!prev.isEmpty())
            inputs.insert(QStringLiteral("in"), QJsonArray{prev, 0});
        graph.insert(id, QJsonObject{{QStringLiteral("class_type"), QStringLiteral("Step")}, {QStringLiteral("inputs"), inputs}});
        prev = id;
    }
    graph.insert(sampler, QJsonObject{{QStringLiteral("class_type"), QStringLiteral("KSampler")},
                                      {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("latent_image"), QJsonArray{prev, 0}}}}});
}

// The group merge done step by step: each group absorbs every earlier group it shares a
// target with, then targets and groups are sorted stably by their place in the order.
QList<QList<WorkflowTarget>> referenceMerge(const QList<QList<WorkflowTarget>> &groups,
                                            const QList<WorkflowTarget> &ordered)
{
    // The groups in result share no target with each other: a new group swallows each one it
    // touches before it is appended. That is why one pass is enough, as swallowing a group can't
    // create a tie to one already passed over.
    QList<QList<WorkflowTarget>> result;
    for (const QList<WorkflowTarget> &group : groups) {
        QList<WorkflowTarget> merged = group;
        // i moves on only when the group stays; takeAt pulls the next group into the same
        // position.
        for (qsizetype i = 0; i < result.size();) {
            bool shares = false;
            for (const WorkflowTarget &x : result.at(i))
                shares = shares || merged.contains(x);
            if (!shares) {
                ++i;
                continue;
            }
            for (const WorkflowTarget &x : result.takeAt(i)) {
                // Repeats already in the new group stay, while those of an absorbed group collapse
                // to one.
                if (!merged.contains(x))
                    merged.append(x);
            }
        }
        result.append(merged);
    }
    // indexOf gives -1 for a target the order lacks, so such targets sort to the front.
    const auto pos = [&ordered](const WorkflowTarget &x) { return ordered.indexOf(x); };
    for (QList<WorkflowTarget> &group : result) {
        std::stable_sort(group.begin(), group.end(),
                         [&pos](const WorkflowTarget &a, const WorkflowTarget &b) { return pos(a) < pos(b); });
    }
    // Each group is sorted by now, so its first target is its earliest. Empty groups get the
    // largest key and end up last.
    std::stable_sort(result.begin(), result.end(), [&pos](const QList<WorkflowTarget> &a, const QList<WorkflowTarget> &b) {
        return (a.isEmpty() ? LLONG_MAX : pos(a.first())) < (b.isEmpty() ? LLONG_MAX : pos(b.first()));
    });
    return result;
}

// Adds one link to a node that is already in the graph. Values read from a QJsonObject are copies,
// so the changed inputs have to be put back into the node and the node back into the graph. Call
// it after addChain, which inserts the sampler whole and would overwrite the link.
void feed(QJsonObject &graph, const QString &from, const QString &to, const QString &input)
{
    QJsonObject node = graph.value(to).toObject();
    QJsonObject inputs = node.value(QLatin1String("inputs")).toObject();
    inputs.insert(input, QJsonArray{from, 0});
    node.insert(QStringLiteral("inputs"), inputs);
    graph.insert(to, node);
}

// Has no links, so its generation is 0 and it can't raise that of the sampler it feeds above what
// the chain gives.
QJsonObject encoder()
{
    return QJsonObject{{QStringLiteral("class_type"), QStringLiteral("CLIPTextEncode")},
                       {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("text"), QStringLiteral("x")}}}};
}

// The ordering as first described: one breadth-first walk per target node and a recursive
// generation. The real one shares work between walks; on random graphs both must agree.
QList<WorkflowTarget> referenceOrder(const QJsonObject &graph, QList<WorkflowTarget> targets)
{
    const auto isLink = [](const QJsonValue &v) { return v.isArray() && v.toArray().size() == 2 && v.toArray().at(1).isDouble(); };
    const auto inputs = [&graph](const QString &id) { return graph.value(id).toObject().value(QLatin1String("inputs")).toObject(); };
    const auto sampler = [&graph](const QString &id) {
        return graph.value(id).toObject().value(QLatin1String("class_type")).toString() == QLatin1String("KSampler");
    };
    // Links are stored on the consuming node, so the downstream direction has to be built first. A
    // consumer linked twice to one source is listed twice, which visited evens out later.
    QHash<QString, QStringList> consumers;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QJsonObject in = inputs(it.key());
        for (auto i = in.constBegin(); i != in.constEnd(); ++i) {
            if (isLink(i.value()))
                consumers[i.value().toArray().at(0).toString()].append(it.key());
        }
    }
    QHash<QString, int> memo;
    QSet<QString> inProgress;
    // Longest path back to a node without links: no links give 0, otherwise one more than the
    // highest source. A source still being worked out counts as 0, which ends a cycle. The memo
    // lasts for all targets, so inside a cycle the values depend on which node was asked first,
    // and the target order matters there.
    std::function<int(const QString &)> gen = [&](const QString &id) -> int {
        if (memo.contains(id))
            return memo.value(id);
        if (inProgress.contains(id))
            return 0;
        inProgress.insert(id);
        int best = 0;
        const QJsonObject in = inputs(id);
        for (auto i = in.constBegin(); i != in.constEnd(); ++i) {
            if (isLink(i.value()))
                best = std::max(best, gen(i.value().toArray().at(0).toString()) + 1);
        }
        inProgress.remove(id);
        memo.insert(id, best);
        return best;
    };
    QHash<QString, int> genOf;
    for (const WorkflowTarget &t : targets) {
        // The generation belongs to the node, so several inputs on one node share a single walk.
        if (genOf.contains(t.node))
            continue;
        // -1 marks that no sampler has been reached, as 0 is a real generation.
        int best = -1;
        QSet<QString> visited{t.node};
        QList<QString> queue{t.node};
        while (!queue.isEmpty()) {
            const QString n = queue.takeFirst();
            // The walk stops at a sampler and doesn't look at what lies behind it, so later passes
            // fed by this one don't count. A target node that is itself a sampler is walked
            // through, not stopped at.
            if (n != t.node && sampler(n)) {
                best = best == -1 ? gen(n) : std::min(best, gen(n));
                continue;
            }
            for (const QString &c : consumers.value(n)) {
                if (!visited.contains(c)) {
                    visited.insert(c);
                    queue.append(c);
                }
            }
        }
        genOf.insert(t.node, best == -1 ? gen(t.node) : best);
    }
    // Node ids are compared as integers, so 9 comes before 10; toInt gives 0 for ids that aren't
    // numbers. Input names compare by character code. The stable sort keeps equal targets in their
    // given order.
    std::stable_sort(targets.begin(), targets.end(), [&genOf](const WorkflowTarget &a, const WorkflowTarget &b) {
        if (genOf.value(a.node) != genOf.value(b.node))
            return genOf.value(a.node) < genOf.value(b.node);
        if (a.node.toInt() != b.node.toInt())
            return a.node.toInt() < b.node.toInt();
        return a.input < b.input;
    });
    return targets;
}
} // namespace

class TestPromptOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Sampler s5 has generation 5 and s9 has 9. Encoder 3 feeds both and takes 5, so it ties with
    // 2 and follows it by number; 1 gets 9 and comes last.
    void earliestSamplerDecides()
    {
        QJsonObject graph;
        addChain(graph, QStringLiteral("a"), 5, QStringLiteral("s5"));
        addChain(graph, QStringLiteral("b"), 9, QStringLiteral("s9"));
        graph.insert(QStringLiteral("1"), encoder()); // feeds only the late sampler
        graph.insert(QStringLiteral("2"), encoder()); // feeds the early one
        graph.insert(QStringLiteral("3"), encoder()); // feeds both
        feed(graph, QStringLiteral("1"), QStringLiteral("s9"), QStringLiteral("positive"));
        feed(graph, QStringLiteral("2"), QStringLiteral("s5"), QStringLiteral("positive"));
        feed(graph, QStringLiteral("3"), QStringLiteral("s9"), QStringLiteral("negative"));
        feed(graph, QStringLiteral("3"), QStringLiteral("s5"), QStringLiteral("negative"));
        QList<WorkflowTarget> targets{t("1"), t("3"), t("2")};
        PromptOrder::orderByGeneration(graph, targets);
        QCOMPARE(names(targets), (QStringList{QStringLiteral("2/text"), QStringLiteral("3/text"), QStringLiteral("1/text")}));
    }

    void tiesByNaturalNodeThenInput()
    {
        QLocale::setDefault(QLocale::c()); // the order must not depend on the process locale
        const QJsonObject graph = g(R"({
            "10": {"class_type": "CLIPTextEncode", "inputs": {}},
            "9": {"class_type": "CLIPTextEncode", "inputs": {}},
            "s": {"class_type": "KSampler", "inputs": {"a": ["10", 0], "b": ["9", 0]}}})");
        // All four targets reach s, of generation 1, so only the tie-breaks decide. As text, 10
        // would come before 9, and a locale-aware comparison could put a before B.
        QList<WorkflowTarget> targets{t("10", "b"), t("10", "B"), t("10", "a"), t("9")};
        PromptOrder::orderByGeneration(graph, targets);
        QCOMPARE(names(targets), (QStringList{QStringLiteral("9/text"), QStringLiteral("10/B"), QStringLiteral("10/a"),
                                             QStringLiteral("10/b")}));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void promptWithoutSamplerUsesOwnGeneration()
    {
        const QJsonObject graph = g(R"({
            "1": {"class_type": "Base", "inputs": {}},
            "2": {"class_type": "Step", "inputs": {"in": ["1", 0]}},
            "3": {"class_type": "Step", "inputs": {"in": ["2", 0]}},
            "4": {"class_type": "CLIPTextEncode", "inputs": {"clip": ["3", 0]}},
            "5": {"class_type": "CLIPTextEncode", "inputs": {}},
            "6": {"class_type": "KSampler", "inputs": {"positive": ["5", 0]}}})");
        // 4 feeds no sampler: generation 3. 5 feeds sampler 6 of generation 1.
        QList<WorkflowTarget> targets{t("4"), t("5")};
        // 4 is listed first and has the lower number, so just the generation can put 5 ahead.
        PromptOrder::orderByGeneration(graph, targets);
        QCOMPARE(names(targets), (QStringList{QStringLiteral("5/text"), QStringLiteral("4/text")}));
    }

    void cyclesEnd()
    {
        const QJsonObject graph = g(R"({
            "1": {"class_type": "A", "inputs": {"x": ["2", 0]}},
            "2": {"class_type": "B", "inputs": {"x": ["1", 0], "y": ["2", 0]}},
            "3": {"class_type": "KSampler", "inputs": {"x": ["2", 0], "y": ["3", 0]}},
            "4": {"class_type": "C", "inputs": {"x": ["1", 0]}}})");
        // 4 has to stand first. By the rule in referenceOrder, starting with 1 or 2 would enter
        // the cycle through sampler 3 and give 1 = 1, 2 = 2 and 3 = 3; 4 would then be 2 and move
        // to the front.
        QList<WorkflowTarget> targets{t("4"), t("1"), t("2")};
        PromptOrder::orderByGeneration(graph, targets);
        // Working out 4 first: 4 -> 1 -> 2 -> (1 in progress: 0), so 2 = 1, 1 = 2, 4 = 3. Sampler 3
        // is then 2, and both 1 and 2 feed it; 4 feeds no sampler and keeps 3.
        QCOMPARE(names(targets), (QStringList{QStringLiteral("1/text"), QStringLiteral("2/text"), QStringLiteral("4/text")}));
    }

    void shortListsUntouched()
    {
        QList<WorkflowTarget> one{t("9")};
        PromptOrder::orderByGeneration(QJsonObject(), one);
        QCOMPARE(names(one), QStringList{QStringLiteral("9/text")});
        QList<WorkflowTarget> none;
        PromptOrder::orderByGeneration(QJsonObject(), none);
        QVERIFY(none.isEmpty());
    }

    void mergeGroups_data()
    {
        QTest::addColumn<QList<QList<WorkflowTarget>>>("groups");
        QTest::addColumn<QStringList>("ordered");
        QTest::addColumn<QList<QStringList>>("merged");
        const QStringList abc{QStringLiteral("A/text"), QStringLiteral("B/text"), QStringLiteral("C/text")};
        // The third group shares B with the first and C with the second, so it pulls together two
        // groups that have nothing in common.
        QTest::newRow("chain of shares") << QList<QList<WorkflowTarget>>{{t("A"), t("B")}, {t("C")}, {t("B"), t("C")}}
                                         << abc << QList<QStringList>{abc};
        // Both levels are sorted: B, A becomes A, B inside its group, and that group moves ahead
        // of C.
        QTest::newRow("reordered") << QList<QList<WorkflowTarget>>{{t("C")}, {t("B"), t("A")}} << abc
                                   << QList<QStringList>{{QStringLiteral("A/text"), QStringLiteral("B/text")},
                                                         {QStringLiteral("C/text")}};
        QTest::newRow("shared prompt") << QList<QList<WorkflowTarget>>{{t("A")}, {t("A")}} << abc
                                       << QList<QStringList>{{QStringLiteral("A/text")}};
        QTest::newRow("empty") << QList<QList<WorkflowTarget>>() << abc << QList<QStringList>();
    }
    void mergeGroups()
    {
        QFETCH(QList<QList<WorkflowTarget>>, groups);
        QFETCH(QStringList, ordered);
        QFETCH(QList<QStringList>, merged);
        QList<WorkflowTarget> order;
        // The order is given as names, so each is split at the first slash: A/text becomes node A
        // and input text.
        for (const QString &name : ordered)
            order.append(WorkflowTarget{name.section(QLatin1Char('/'), 0, 0), name.section(QLatin1Char('/'), 1), QString()});
        QList<QStringList> got;
        for (const QList<WorkflowTarget> &group : PromptOrder::mergeGroups(groups, order))
            got.append(names(group));
        QCOMPARE(got, merged);
    }

    void agreesWithPlainWalks()
    {
        // A fixed seed makes each run build the same graphs, so the round number in a failure
        // message leads back to the same case.
        QRandomGenerator random(20261221);
        for (int round = 0; round < 600; ++round) {
            const bool acyclic = round % 2 == 0; // links only to lower ids
            const int count = 2 + int(random.bounded(40));
            QJsonObject graph;
            for (int i = 0; i < count; ++i) {
                QJsonObject in;
                const int links = int(random.bounded(4));
                // Node 0 has no lower id to link to in an acyclic round, and bounded needs a limit
                // above 0. In the other rounds a node may link to itself or be part of a cycle.
                for (int k = 0; k < links && (!acyclic || i > 0); ++k) {
                    const int from = acyclic ? int(random.bounded(i)) : int(random.bounded(count));
                    in.insert(QStringLiteral("in%1").arg(k), QJsonArray{QString::number(from), 0});
                }
                const bool sampler = random.bounded(4) == 0;
                graph.insert(QString::number(i),
                             QJsonObject{{QStringLiteral("class_type"), sampler ? QStringLiteral("KSampler") : QStringLiteral("Node")},
                                         {QStringLiteral("inputs"), in}});
            }
            QList<WorkflowTarget> targets;
            const int n = 2 + int(random.bounded(10));
            for (int k = 0; k < n; ++k)
                targets.append(WorkflowTarget{QString::number(random.bounded(count)), QStringLiteral("t%1").arg(random.bounded(3)), QString()});
            // orderByGeneration sorts in place, so it works on a copy and the reference gets the
            // same unsorted list.
            QList<WorkflowTarget> got = targets;
            PromptOrder::orderByGeneration(graph, got);
            const QList<WorkflowTarget> want = referenceOrder(graph, targets);
            QVERIFY2(names(got) == names(want), qPrintable(QStringLiteral("round %1: %2 vs %3")
                                                               .arg(round)
                                                               .arg(names(got).join(QLatin1Char(' ')), names(want).join(QLatin1Char(' ')))));
        }
    }

    // Random groups over a small pool of targets, with and without targets the order lacks and
    // with repeats inside a group: the merge gives what the step-by-step merge gives.
    void mergeAgreesWithStepwiseMerge()
    {
        QRandomGenerator random(20261222);
        for (int round = 0; round < 800; ++round) {
            const int pool = 1 + int(random.bounded(12));
            QList<WorkflowTarget> ordered;
            for (int k = 0; k < pool; ++k)
                ordered.append(WorkflowTarget{QString::number(k), QStringLiteral("text"), QString()});
            std::shuffle(ordered.begin(), ordered.end(), std::mt19937(random.generate()));
            // Of four rounds, one may have targets missing from the order, one allows repeats in a
            // group and two are ordinary.
            const bool strayTargets = round % 4 == 1, repeats = round % 4 == 2;
            // Groups still draw from the whole pool, so the removed target can turn up in them.
            // With a pool of one nothing is removed, which keeps the order from being empty.
            if (strayTargets && ordered.size() > 1)
                ordered.removeLast();
            QList<QList<WorkflowTarget>> groups;
            const int count = int(random.bounded(9));
            for (int g = 0; g < count; ++g) {
                QList<WorkflowTarget> group;
                const int size = int(random.bounded(4));
                for (int k = 0; k < size; ++k) {
                    const WorkflowTarget x{QString::number(random.bounded(pool)), QStringLiteral("text"), QString()};
                    // Skipped duplicates aren't replaced, so a group can be smaller than size;
                    // size 0 gives the empty groups that must sort last.
                    if (repeats || !group.contains(x))
                        group.append(x);
                }
                groups.append(group);
            }
            QList<QStringList> got, want;
            for (const QList<WorkflowTarget> &group : PromptOrder::mergeGroups(groups, ordered))
                got.append(names(group));
            for (const QList<WorkflowTarget> &group : referenceMerge(groups, ordered))
                want.append(names(group));
            QString shown;
            for (const QList<WorkflowTarget> &group : groups)
                shown += QLatin1Char('[') + names(group).join(QLatin1Char(' ')) + QLatin1Char(']');
            QString gotText, wantText;
            for (const QStringList &group : got)
                gotText += QLatin1Char('[') + group.join(QLatin1Char(' ')) + QLatin1Char(']');
            for (const QStringList &group : want)
                wantText += QLatin1Char('[') + group.join(QLatin1Char(' ')) + QLatin1Char(']');
            QVERIFY2(got == want, qPrintable(QStringLiteral("round %1: groups %2 order %3 gave %4, not %5")
                                                 .arg(round)
                                                 .arg(shown, names(ordered).join(QLatin1Char(' ')), gotText, wantText)));
        }
    }

    void samplersSharingAPromptGiveOneGroup()
    {
        // Both samplers lead to encoder 6, giving two positive groups with the same target that
        // merge into one. Only sampler 2 has a negative input, and the sampler without one must
        // not add a group.
        const WorkflowInfo info = WorkflowAnalyzer::analyze(g(R"({
            "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "shared"}},
            "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "second"}},
            "1": {"class_type": "KSampler", "inputs": {"positive": ["6", 0]}},
            "2": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["7", 0], "latent_image": ["1", 0]}},
            "3": {"class_type": "SaveImage", "inputs": {"images": ["2", 0]}}})"), {}, {});
        QVERIFY(info.ok);
        QCOMPARE(info.stages.first().positiveGroups.size(), 1);
        QCOMPARE(info.stages.first().negativeGroups.size(), 1);
    }
};

QV_TEST_GUILESS_MAIN(TestPromptOrder)
#include "tst_PromptOrder.moc"
