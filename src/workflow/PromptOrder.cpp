/*
 * Orders prompt targets by how deep in the graph the first sampler they feed lies, and merges
 * groups that share a target. linksOf turns the input links round into a map from a node to its
 * consumers and notes whether the graph has cycles. orderByGeneration gives each target's node a
 * number, the depth of the earliest sampler it feeds or else its own depth, and sorts by it.
 * mergeGroups takes an already ordered list, whose positions decide the order within and between
 * the merged groups; it tries a one-pass merge first and merges group by group when that refuses
 * the input.
 */
#include "workflow/PromptOrder.h"

#include "common/NaturalOrder.h"
#include "workflow/GraphVocabulary.h"

#include <QHash>
#include <QPair>
#include <QQueue>
#include <QSet>

#include <algorithm>
#include <climits>
#include <vector>

using V = GraphVocabulary;

namespace {
// Longest chain of links ending at a node, memoised for one ordering call. Iterative, so a
// chain of any length is safe; a node met again while it is being worked out counts 0.
class Generations
{
public:
    explicit Generations(const QJsonObject &graph) : m_graph(graph) {}

    // Depth-first walk with its own stack. A node without links counts 0 and each link adds 1, so
    // in a chain of loader, encoder and sampler the sampler gets 2. The longest input path wins.
    qint32 of(const QString &start)
    {
        qint32 returned = 0;
        if (!enter(start, returned))
            return returned;
        while (!m_stack.empty()) {
            Frame &top = m_stack.back();
            if (top.next < top.sources.size()) {
                // The source is copied and next moved on before enter, because a push can
                // reallocate the stack and leave top dangling.
                const QString source = top.sources.at(top.next++);
                qint32 value = 0;
                if (enter(source, value))
                    continue; // top may be invalid now; the child reports when done
                top.best = std::max(top.best, value + 1);
                continue;
            }
            // The sources are all worked out. The value is copied and the memo filled before the
            // pop, which destroys the frame top refers to.
            const qint32 value = top.best;
            m_inProgress.remove(top.node);
            m_memo.insert(top.node, value);
            m_stack.pop_back();
            if (m_stack.empty())
                return value;
            // The parent skipped its own update when it pushed this node, so the child's result is
            // added here.
            Frame &parent = m_stack.back();
            parent.best = std::max(parent.best, value + 1);
        }
        return returned;
    }

private:
    struct Frame
    {
        QString node;
        QStringList sources;
        qsizetype next = 0;
        qint32 best = 0;
    };

    // True when a frame was pushed; otherwise value holds the known result.
    bool enter(const QString &node, qint32 &value)
    {
        const auto memo = m_memo.constFind(node);
        if (memo != m_memo.constEnd()) {
            value = memo.value();
            return false;
        }
        // With A and B linked to each other, starting at A gives B 1 and A 2, and starting at B
        // gives the reverse. This is why cyclic graphs are walked differently below.
        if (m_inProgress.contains(node)) {
            value = 0;
            return false;
        }
        m_inProgress.insert(node);
        Frame frame;
        frame.node = node;
        // A node the graph lacks has no inputs here and so ends up with 0.
        const QJsonObject inputs = V::inputsOf(m_graph, node);
        for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
            if (V::isLink(it.value()))
                frame.sources.append(V::linkNode(it.value()));
        }
        m_stack.push_back(frame);
        return true;
    }

    const QJsonObject &m_graph;
    QHash<QString, qint32> m_memo;
    QSet<QString> m_inProgress;
    std::vector<Frame> m_stack;
};

// The smallest generation of the samplers a node reaches downstream without passing another
// sampler, memoised per strongly connected component (iterative Tarjan), so the walks of
// all targets together stay linear in the graph. -1: no sampler is reached. Only for graphs
// without cycles: there generations do not depend on the order they are worked out in.
class DownstreamSamplers
{
public:
    DownstreamSamplers(const QJsonObject &graph, const QHash<QString, QStringList> &consumers, Generations &generations)
        : m_graph(graph), m_consumers(consumers), m_generations(generations)
    {
    }

    bool isSampler(const QString &node)
    {
        const auto found = m_isSampler.constFind(node);
        if (found != m_isSampler.constEnd())
            return found.value();
        const bool sampler = V::isSampler(V::classOf(m_graph, node));
        m_isSampler.insert(node, sampler);
        return sampler;
    }

    // For a start node that is no sampler.
    qint32 from(const QString &start)
    {
        // Nodes closed by an earlier call keep their result, so a second target on the same path
        // costs little.
        const auto known = m_reach.constFind(start);
        if (known != m_reach.constEnd())
            return known.value();
        struct Frame
        {
            QString node;
            qsizetype next = 0;
        };
        std::vector<Frame> work;
        visit(start);
        work.push_back(Frame{start, 0});
        while (!work.empty()) {
            Frame &top = work.back();
            const QStringList &next = consumersOf(top.node);
            if (top.next < next.size()) {
                const QString c = next.at(top.next++);
                // Both names are copied, since pushing a frame below invalidates top.
                const QString v = top.node;
                if (isSampler(c)) {
                    // A sampler ends the path: its generation is noted, but its consumers are not
                    // visited.
                    lower(m_local[v], m_generations.of(c));
                } else if (m_reach.contains(c)) {
                    lower(m_local[v], m_reach.value(c));
                } else if (!m_index.contains(c)) {
                    visit(c);
                    work.push_back(Frame{c, 0}); // top is invalid from here
                } else if (m_onStack.contains(c)) {
                    // The consumer is still open, so both belong to one component and v takes over
                    // the lower index.
                    m_low[v] = std::min(m_low.value(v), m_index.value(c));
                }
                continue;
            }
            const QString v = top.node;
            work.pop_back();
            // No path from v leads back to an earlier open node, so v is the root and its
            // component is complete. In the graphs without cycles this class is used for, that
            // component is v alone.
            if (m_low.value(v) == m_index.value(v))
                closeComponent(v);
            if (!work.empty()) {
                const QString parent = work.back().node;
                m_low[parent] = std::min(m_low.value(parent), m_low.value(v));
                // A closed child passes on its final result; an open one only has its own findings
                // so far, and closeComponent evens those out later.
                lower(m_local[parent], m_reach.contains(v) ? m_reach.value(v) : m_local.value(v));
            }
        }
        return m_reach.value(start, -1);
    }

private:
    static void lower(qint32 &best, qint32 value)
    {
        // Negative values mean no sampler and never replace a result: -1 gives way to 3, and 3
        // stays when 5 or -1 follows.
        if (value >= 0 && (best < 0 || value < best))
            best = value;
    }

    const QStringList &consumersOf(const QString &node) const
    {
        static const QStringList none;
        const auto found = m_consumers.constFind(node);
        return found == m_consumers.constEnd() ? none : found.value();
    }

    void visit(const QString &node)
    {
        m_index.insert(node, m_counter);
        m_low.insert(node, m_counter);
        ++m_counter;
        m_stack.append(node);
        m_onStack.insert(node);
        m_local.insert(node, -1);
    }

    void closeComponent(const QString &root)
    {
        qint32 best = -1;
        qsizetype first = m_stack.size();
        // The root must be on the stack; the members of its component are the entries from it to
        // the top.
        while (first > 0 && m_stack.at(first - 1) != root)
            --first;
        --first;
        // The minimum over the whole component has to be known before any member is given it,
        // hence two loops.
        for (qsizetype i = first; i < m_stack.size(); ++i)
            lower(best, m_local.value(m_stack.at(i)));
        for (qsizetype i = first; i < m_stack.size(); ++i) {
            m_reach.insert(m_stack.at(i), best);
            m_onStack.remove(m_stack.at(i));
        }
        m_stack.resize(first);
    }

    // The graph, the consumers and the generations are borrowed and must outlive this object.
    const QJsonObject &m_graph;
    const QHash<QString, QStringList> &m_consumers;
    Generations &m_generations;
    QHash<QString, bool> m_isSampler;
    QHash<QString, qint32> m_reach;
    QHash<QString, int> m_index, m_low;
    QHash<QString, qint32> m_local;
    QSet<QString> m_onStack;
    QStringList m_stack;
    int m_counter = 0;
};

// The walk itself: breadth first from the start, which is always walked through, up to the
// first sampler on every path.
qint32 plainWalk(const QHash<QString, QStringList> &consumers, DownstreamSamplers &reach, Generations &generations,
                    const QString &start)
{
    qint32 best = -1;
    // Nodes are marked when queued, so none is queued twice and a cycle comes to an end.
    QSet<QString> visited{start};
    QQueue<QString> queue;
    queue.enqueue(start);
    while (!queue.isEmpty()) {
        const QString node = queue.dequeue();
        // The start is exempt, so a target on a sampler looks for the samplers after it.
        if (node != start && reach.isSampler(node)) {
            const qint32 g = generations.of(node);
            best = best == -1 ? g : std::min(best, g);
            continue;
        }
        const auto found = consumers.constFind(node);
        if (found == consumers.constEnd())
            continue;
        for (const QString &next : found.value()) {
            if (!visited.contains(next)) {
                visited.insert(next);
                queue.enqueue(next);
            }
        }
    }
    return best;
}

// Kahn's algorithm over every link of the graph.
bool isAcyclic(const QJsonObject &graph, const QHash<QString, QStringList> &consumers)
{
    QHash<QString, int> indegree;
    for (auto node = graph.constBegin(); node != graph.constEnd(); ++node)
        indegree.insert(node.key(), 0);
    for (auto it = consumers.constBegin(); it != consumers.constEnd(); ++it) {
        // A link can name a node the graph lacks. It needs an entry too, or it would never become
        // ready and its consumers would look like part of a cycle.
        indegree.insert(it.key(), indegree.value(it.key()));
        // A node linked twice to the same source is listed twice, counted twice and later taken
        // down twice.
        for (const QString &c : it.value())
            ++indegree[c];
    }
    QStringList ready;
    for (auto it = indegree.constBegin(); it != indegree.constEnd(); ++it) {
        if (it.value() == 0)
            ready.append(it.key());
    }
    qsizetype done = 0;
    while (!ready.isEmpty()) {
        const QString node = ready.takeLast();
        ++done;
        const auto found = consumers.constFind(node);
        if (found == consumers.constEnd())
            continue;
        for (const QString &c : found.value()) {
            if (--indegree[c] == 0)
                ready.append(c);
        }
    }
    // Nodes on a cycle, or behind one, never reach 0 and stay uncounted.
    return done == indegree.size();
}

using Key = QPair<QString, QString>;

Key keyOf(const WorkflowTarget &t)
{
    return Key(t.node, t.input);
}

bool sharesTarget(const QList<WorkflowTarget> &a, const QList<WorkflowTarget> &b)
{
    for (const WorkflowTarget &t : a) {
        if (V::contains(b, t))
            return true;
    }
    return false;
}

// Union-find over group indices, for merges of thousands of groups.
class GroupUnion
{
public:
    explicit GroupUnion(qsizetype count) : m_parent(static_cast<size_t>(count))
    {
        for (size_t i = 0; i < m_parent.size(); ++i)
            m_parent[i] = static_cast<qsizetype>(i);
    }
    qsizetype find(qsizetype i)
    {
        while (m_parent[static_cast<size_t>(i)] != i) {
            // Each step points the entry at its grandparent, which shortens later searches.
            qsizetype &up = m_parent[static_cast<size_t>(i)];
            up = m_parent[static_cast<size_t>(up)];
            i = up;
        }
        return i;
    }
    void join(qsizetype a, qsizetype b)
    {
        a = find(a);
        b = find(b);
        // The smaller index becomes the parent, so a root is the first group of its component.
        if (a != b)
            m_parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<qsizetype> m_parent;
};

// The merge when every target has a place in the ordered list and no group names a target
// twice (as the stage analysis guarantees): the result is then fixed by the connected groups
// and the positions alone, so it is built in one pass. False, and nothing written, otherwise.
bool mergeByPosition(const QList<QList<WorkflowTarget>> &groups, const QHash<Key, qsizetype> &position,
                     QList<QList<WorkflowTarget>> &result)
{
    GroupUnion unions(groups.size());
    // The first and the latest group that names each target.
    QHash<Key, QPair<qsizetype, qsizetype>> seenIn;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        for (const WorkflowTarget &t : groups.at(g)) {
            const Key key = keyOf(t);
            if (!position.contains(key))
                return false;
            const auto seen = seenIn.find(key);
            if (seen == seenIn.end()) {
                seenIn.insert(key, qMakePair(g, g));
                continue;
            }
            // The same group has already named this target, so it is a repeat within one group,
            // which the caller's slower merge handles.
            if (seen.value().second == g)
                return false;
            seen.value().second = g;
            // With groups {a, b}, {b, c} and {d}, b joins groups 0 and 1, which leaves two
            // components.
            unions.join(seen.value().first, g);
        }
    }
    // Each target once, in the component of its first group; empty groups stay, last.
    QHash<qsizetype, qsizetype> slotOfRoot;
    QList<QList<WorkflowTarget>> components;
    QList<QList<WorkflowTarget>> empty;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (groups.at(g).isEmpty()) {
            empty.append(QList<WorkflowTarget>());
            continue;
        }
        const qsizetype root = unions.find(g);
        auto slot = slotOfRoot.constFind(root);
        if (slot == slotOfRoot.constEnd()) {
            slot = slotOfRoot.insert(root, components.size());
            components.append(QList<WorkflowTarget>());
        }
        for (const WorkflowTarget &t : groups.at(g)) {
            // In that example b is taken from group 0 and skipped in group 1, giving {a, b, c}.
            if (seenIn.value(keyOf(t)).first == g)
                components[slot.value()].append(t);
        }
    }
    const auto pos = [&position](const WorkflowTarget &t) { return position.value(keyOf(t)); };
    for (QList<WorkflowTarget> &component : components) {
        // Each target occurs once and has its own position, so there are no ties and a plain sort
        // is enough.
        std::sort(component.begin(), component.end(),
                  [&pos](const WorkflowTarget &a, const WorkflowTarget &b) { return pos(a) < pos(b); });
    }
    std::sort(components.begin(), components.end(),
              [&pos](const QList<WorkflowTarget> &a, const QList<WorkflowTarget> &b) {
                  // A component starts with the targets of its root group, which is not empty, so
                  // first() is valid.
                  return pos(a.first()) < pos(b.first());
              });
    result = components + empty;
    return true;
}
} // namespace

PromptOrder::Links PromptOrder::linksOf(const QJsonObject &graph)
{
    Links links;
    for (auto node = graph.constBegin(); node != graph.constEnd(); ++node) {
        const QJsonObject inputs = V::inputsOf(graph, node.key());
        for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
            if (V::isLink(it.value()))
                links.consumers[V::linkNode(it.value())].append(node.key());
        }
    }
    links.acyclic = isAcyclic(graph, links.consumers);
    return links;
}

void PromptOrder::orderByGeneration(const QJsonObject &graph, QList<WorkflowTarget> &targets)
{
    if (targets.size() < 2)
        return;
    orderByGeneration(graph, targets, linksOf(graph));
}

void PromptOrder::orderByGeneration(const QJsonObject &graph, QList<WorkflowTarget> &targets, const Links &links)
{
    if (targets.size() < 2)
        return;
    const QHash<QString, QStringList> &consumers = links.consumers;
    Generations generations(graph);
    DownstreamSamplers reach(graph, consumers, generations);
    // With a cycle, generations depend on the order of the walks: walk each target plainly.
    const bool acyclic = links.acyclic;
    // Targets on one node share a number, so each node is worked out once.
    QHash<QString, qint32> genOf;
    for (const WorkflowTarget &t : targets) {
        if (genOf.contains(t.node))
            continue;
        // The earliest sampler downstream decides; the walk does not pass a sampler.
        qint32 best = acyclic && !reach.isSampler(t.node) ? reach.from(t.node)
                                                          : plainWalk(consumers, reach, generations, t.node);
        // Without a sampler downstream, the node's own depth stands in.
        if (best == -1)
            best = generations.of(t.node);
        genOf.insert(t.node, best);
    }

    // Equal numbers fall back to the node and then the input, so the incoming order matters only
    // for targets that agree in both.
    std::stable_sort(targets.begin(), targets.end(), [&genOf](const WorkflowTarget &a, const WorkflowTarget &b) {
        const qint32 ga = genOf.value(a.node), gb = genOf.value(b.node);
        if (ga != gb)
            return ga < gb;
        const int byNode = NaturalOrder::compare(a.node, b.node);
        if (byNode != 0)
            return byNode < 0;
        return a.input < b.input;
    });
}

QList<QList<WorkflowTarget>> PromptOrder::mergeGroups(const QList<QList<WorkflowTarget>> &groups,
                                                      const QList<WorkflowTarget> &ordered)
{
    QHash<Key, qsizetype> position;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        // A target listed twice keeps its first position.
        if (!position.contains(keyOf(ordered.at(i))))
            position.insert(keyOf(ordered.at(i)), i);
    }
    QList<QList<WorkflowTarget>> result;
    if (mergeByPosition(groups, position, result))
        return result;

    // The groups in result share no target with each other, so absorbing one cannot create an
    // overlap with those already passed, and one scan per group is enough.
    for (const QList<WorkflowTarget> &group : groups) {
        QList<WorkflowTarget> merged = group;
        for (qsizetype i = 0; i < result.size();) {
            if (sharesTarget(result.at(i), merged)) {
                // takeAt moves the next group to index i, so i stays.
                V::addUnique(merged, result.takeAt(i));
                continue;
            }
            ++i;
        }
        result.append(merged);
    }

    // A target missing from ordered gets -1 and sorts to the front; the stable sort keeps the
    // order among several of them.
    const auto pos = [&position](const WorkflowTarget &t) { return position.value(keyOf(t), -1); };
    for (QList<WorkflowTarget> &group : result) {
        std::stable_sort(group.begin(), group.end(),
                         [&pos](const WorkflowTarget &a, const WorkflowTarget &b) { return pos(a) < pos(b); });
    }
    const auto first = [&pos](const QList<WorkflowTarget> &g) {
        // Empty groups go last, as in the one-pass merge.
        return g.isEmpty() ? qsizetype(LLONG_MAX) : pos(g.first());
    };
    std::stable_sort(result.begin(), result.end(),
                     [&first](const QList<WorkflowTarget> &a, const QList<WorkflowTarget> &b) {
                         return first(a) < first(b);
                     });
    return result;
}
