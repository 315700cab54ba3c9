/*
 * Walks backwards through a workflow graph from a conditioning or text link to the node inputs
 * that hold prompt texts. A conditioning walk runs in CondWalk, which keeps its own stack of
 * frames and merges the targets of finished children into their parent. Where it reaches a text
 * encoder it picks the prompt field, and a linked field goes on to resolveText, which expands text
 * nodes until it meets string inputs. Those inner text walks start with a fresh visited set, while
 * the conditioning walk uses the caller's set throughout.
 */
#include "workflow/PromptTracer.h"

#include "workflow/GraphVocabulary.h"
#include "workflow/NodeInfo.h"
#include "workflow/TargetSet.h"

#include <vector>

using V = GraphVocabulary;

namespace {
WorkflowTarget target(const QString &node, const QString &input, const QString &classType)
{
    return WorkflowTarget{node, input, classType};
}

// One pending piece of a text walk: a finished target or a value still to resolve.
struct TextItem
{
    // Selects which of the other two fields counts: target when true, value when false.
    bool isTarget = false;
    WorkflowTarget target;
    QJsonValue value;
};

// Reading an input by name: a link is followed, a string is the target itself.
void readInput(std::vector<TextItem> &out, const QJsonObject &inputs, const QString &node,
               const QString &classType, const QString &name)
{
    // An absent input adds nothing, and neither does a number or a boolean, so the caller can end
    // up with no pieces.
    if (!inputs.contains(name))
        return;
    const QJsonValue v = inputs.value(name);
    if (V::isLink(v))
        out.push_back(TextItem{false, WorkflowTarget(), v});
    else if (v.isString())
        out.push_back(TextItem{true, target(node, name, classType), QJsonValue()});
}

// The pieces one text node expands into, in result order.
std::vector<TextItem> expandText(const QJsonObject &graph, const QString &node)
{
    std::vector<TextItem> out;
    const QString cls = V::classOf(graph, node);
    const QJsonObject inputs = V::inputsOf(graph, node);
    const QString onFalse = QStringLiteral("on_false"), onTrue = QStringLiteral("on_true");
    const bool hasFalse = inputs.contains(onFalse), hasTrue = inputs.contains(onTrue);
    // With both branches present the switch setting is not consulted: the targets of on_false come
    // first, then those of on_true.
    if (hasFalse && hasTrue) {
        readInput(out, inputs, node, cls, onFalse);
        readInput(out, inputs, node, cls, onTrue);
        return out;
    }
    if ((hasFalse || hasTrue) && inputs.contains(QLatin1String("switch"))) {
        // With only on_true present, the target names an on_false input that the node does not
        // have in the graph, and it comes before whatever on_true leads to.
        if (hasFalse) {
            readInput(out, inputs, node, cls, onFalse);
        } else {
            // The missing branch is where the text goes when the switch is off.
            out.push_back(TextItem{true, target(node, onFalse, cls), QJsonValue()});
            readInput(out, inputs, node, cls, onTrue);
        }
        return out;
    }
    if (V::has(cls, QLatin1String("TextGenerate"))) {
        readInput(out, inputs, node, cls, QStringLiteral("prompt"));
        return out;
    }
    // The first literal string wins, in this order: if "value" is a link and "text" a string, the
    // target is "text". Links under these names are not followed here; only "source" is.
    for (const QLatin1String name : {QLatin1String("value"), QLatin1String("string"), QLatin1String("text"),
                                     QLatin1String("prompt")}) {
        if (inputs.value(name).isString()) {
            out.push_back(TextItem{true, target(node, name, cls), QJsonValue()});
            return out;
        }
    }
    const QJsonValue source = inputs.value(QLatin1String("source"));
    if (V::isLink(source))
        out.push_back(TextItem{false, WorkflowTarget(), source});
    return out;
}

// Targets of an encoder's prompt fields: a linked field is followed as text, a literal is kept.
QList<WorkflowTarget> fieldTargets(const QJsonObject &graph, const QString &node, const QString &cls,
                                   const QJsonObject &inputs, const QStringList &names)
{
    TargetSet out;
    for (const QString &name : names) {
        const QJsonValue v = inputs.value(name);
        if (V::isLink(v)) {
            // Each field gets its own set, so a node already seen through one field does not cut
            // short the walk of the next.
            QSet<QString> fresh;
            out.addAll(PromptTracer::resolveText(graph, v, fresh));
        } else {
            // Reached for anything that is not a link, so the field is kept without checking that
            // it holds a string.
            out.add(target(node, name, cls));
        }
    }
    return out.takeList();
}

bool beginsWithAny(const QString &name, std::initializer_list<QLatin1String> prefixes)
{
    for (const QLatin1String p : prefixes) {
        if (name.startsWith(p, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// One conditioning node whose result depends on the links it follows.
struct CondFrame
{
    QString node;
    QString classType;
    QJsonObject inputs;
    // Links to resolve, in order; next is the index of the first one not yet started.
    QList<QJsonValue> children;
    qsizetype next = 0;
    // Targets merged so far from the children that have finished.
    TargetSet acc;
    bool fromInfo = false; // an empty result still falls through to the text fallback
};

// Depth-first walk over conditioning links. The begin step looks at one link and either fills in a
// result or pushes a frame; run resumes the top frame whenever a result comes back, and afterInfo
// gives a frame a second list of children when the first found nothing. The graph and the visited
// set are held by reference, so both must outlive the object.
class CondWalk
{
public:
    CondWalk(const QJsonObject &graph, QSet<QString> &visited, bool negative)
        : m_graph(graph), m_visited(visited), m_negative(negative)
    {
    }

    QList<WorkflowTarget> run(const QJsonValue &value)
    {
        // Carries the result of the step just finished to the frame on top of the stack. When
        // begin pushes a frame it leaves this empty, so the merge on that frame's first turn adds
        // nothing.
        TargetSet returned;
        begin(value, returned);
        while (!m_stack.empty()) {
            {
                CondFrame &top = m_stack.back();
                top.acc.merge(std::move(returned));
                returned = TargetSet();
                if (top.next < top.children.size()) {
                    const QJsonValue child = top.children.at(top.next++);
                    begin(child, returned); // may push, invalidating top
                    continue;
                }
                if (top.fromInfo && top.acc.isEmpty()) {
                    // Clearing the flag lets the fallback run only once per frame; otherwise a
                    // frame whose new children also find nothing would loop forever.
                    top.fromInfo = false;
                    // On true the frame is finished and its result goes to the parent. On false it
                    // stays on the stack with new children and starts again from the first.
                    if (afterInfo(top, returned)) {
                        m_stack.pop_back();
                    }
                    continue;
                }
                // The result has to leave the frame before the pop destroys it.
                returned = std::move(top.acc);
            }
            m_stack.pop_back();
        }
        // Once the stack is empty this is the answer for the starting value, also when begin
        // settled it without pushing a frame.
        return returned.takeList();
    }

private:
    // Either gives an immediate result or pushes a frame that will give it.
    void begin(const QJsonValue &value, TargetSet &result)
    {
        result = TargetSet();
        if (!V::isLink(value))
            return;
        const QString node = V::linkNode(value);
        const qint32 slot = V::linkSlot(value);
        // The slot is part of the key because one node can pass positive conditioning on slot 0
        // and negative on slot 1: "12#0" and "12#1" are separate visits.
        const QString key = node + QLatin1Char('#') + QString::number(slot);
        if (m_visited.contains(key) || !m_graph.contains(node))
            return;
        // Marked before the inputs are followed, so a cycle leading back to this slot gets an
        // empty result.
        m_visited.insert(key);
        const QString cls = V::classOf(m_graph, node);
        const QJsonObject inputs = V::inputsOf(m_graph, node);

        if (V::has(cls, QLatin1String("TextEncode"))) {
            result = TargetSet(encoderTargets(node, cls, inputs, slot));
            return;
        }
        // Nothing upstream of such a node is followed, so this branch gives no targets.
        if (V::has(cls, QLatin1String("ZeroOut")))
            return;

        if (inputs.contains(QLatin1String("positive")) || inputs.contains(QLatin1String("negative"))) {
            // A node with either input is taken to pass positive through on slot 0 and negative on
            // slot 1. Slot 2 therefore gives nothing, and so does slot 1 when only "positive" is
            // present.
            if (slot != 0 && slot != 1)
                return;
            const QString followed = slot == 0 ? QStringLiteral("positive") : QStringLiteral("negative");
            if (!inputs.contains(followed))
                return;
            push(node, cls, inputs, {inputs.value(followed)}, false);
            return;
        }

        const QJsonObject *info = V::nodeInfo();
        // The node info can be null or lack the class; the walk then goes straight to the search
        // by input names below.
        if (info && NodeInfo::hasClass(*info, cls)) {
            const QStringList outputs = NodeInfo::outputTypes(*info, cls);
            if (slot >= 0 && slot < outputs.size() && outputs.at(slot) == QLatin1String("CONDITIONING")) {
                result = TargetSet(fieldTargets(m_graph, node, cls, inputs,
                                                PromptTracer::promptFields(cls, inputs, m_negative)));
                // Prompt texts held by the node itself win, and its conditioning links are then
                // left alone.
                if (!result.isEmpty())
                    return;
                QList<QJsonValue> children;
                for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
                    if (V::isLink(it.value())
                        && NodeInfo::specHasType(V::inputSpec(cls, it.key()), QStringLiteral("CONDITIONING")))
                        children.append(it.value());
                }
                // Pushed even without children: the frame then finishes empty and, as fromInfo is
                // set, run turns to the fallback.
                push(node, cls, inputs, children, true);
                return;
            }
        }

        CondFrame frame{node, cls, inputs, {}, 0, {}, false};
        // A true return means the result is already final, possibly empty, so there is nothing to
        // push.
        if (!afterInfo(frame, result))
            m_stack.push_back(std::move(frame));
    }

    // The text fallback and the generic conditioning inputs. True when the result is final.
    bool afterInfo(CondFrame &frame, TargetSet &result)
    {
        result = TargetSet();
        // Skipped on the negative side, so a plain "prompt" or "text" input is not reported as a
        // negative prompt.
        if (!m_negative) {
            for (const QLatin1String name :
                 {QLatin1String("prompt"), QLatin1String("text"), QLatin1String("positive_prompt")}) {
                if (frame.inputs.value(name).isString()) {
                    result.add(target(frame.node, name, frame.classType));
                    return true;
                }
            }
        }
        QStringList names;
        for (auto it = frame.inputs.constBegin(); it != frame.inputs.constEnd(); ++it) {
            if (V::has(it.key(), QLatin1String("condition")))
                names.append(it.key());
        }
        // Without an input named after "condition", every input is a candidate except those with
        // these prefixes: "cond" is followed, "clip_vision" is not.
        if (names.isEmpty()) {
            for (auto it = frame.inputs.constBegin(); it != frame.inputs.constEnd(); ++it) {
                if (!beginsWithAny(it.key(), {QLatin1String("clip"), QLatin1String("model"), QLatin1String("vae"),
                                              QLatin1String("image"), QLatin1String("latent"), QLatin1String("mask"),
                                              QLatin1String("noise"), QLatin1String("sigmas"),
                                              QLatin1String("sampler"), QLatin1String("guider")}))
                    names.append(it.key());
            }
        }
        // The frame may already have run through a first list of children, so the list and its
        // index are both reset.
        frame.children.clear();
        frame.next = 0;
        for (const QString &name : names) {
            const QJsonValue v = frame.inputs.value(name);
            if (V::isLink(v))
                frame.children.append(v);
        }
        if (frame.children.isEmpty())
            return true;
        return false;
    }

    QList<WorkflowTarget> encoderTargets(const QString &node, const QString &cls, const QJsonObject &inputs,
                                         qint32 slot) const
    {
        QString chosen;
        // Slot 1 takes "negative_prompt" if the encoder has it. In all other cases the first name
        // present wins, so an encoder with "text" and "text_g" gives only "text".
        if (slot == 1 && inputs.contains(QLatin1String("negative_prompt"))) {
            chosen = QStringLiteral("negative_prompt");
        } else {
            for (const QLatin1String name : {QLatin1String("text"), QLatin1String("prompt"), QLatin1String("text_g"),
                                             QLatin1String("positive_prompt")}) {
                if (inputs.contains(name)) {
                    chosen = name;
                    break;
                }
            }
        }
        // None of the usual names is present, so promptFields decides, and it may name several
        // fields or none.
        if (chosen.isEmpty())
            return fieldTargets(m_graph, node, cls, inputs, PromptTracer::promptFields(cls, inputs, m_negative));
        const QJsonValue v = inputs.value(chosen);
        if (V::isLink(v)) {
            QSet<QString> fresh;
            return PromptTracer::resolveText(m_graph, v, fresh);
        }
        return {target(node, chosen, cls)};
    }

    void push(const QString &node, const QString &cls, const QJsonObject &inputs, const QList<QJsonValue> &children,
              bool fromInfo)
    {
        m_stack.push_back(CondFrame{node, cls, inputs, children, 0, TargetSet(), fromInfo});
    }

    const QJsonObject &m_graph;
    // Belongs to the caller and keeps its keys after the walk, so a later walk given the same set
    // skips those slots.
    QSet<QString> &m_visited;
    const bool m_negative;
    std::vector<CondFrame> m_stack;
};
} // namespace

QStringList PromptTracer::promptFields(const QString &classType, const QJsonObject &inputs, bool negative)
{
    const QJsonObject *info = V::nodeInfo();
    const bool useInfo = info && NodeInfo::hasClass(*info, classType);
    QStringList counted;
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
        const QJsonValue v = it.value();
        if (!v.isString() && !V::isLink(v))
            continue;
        const QString name = it.key();
        // With node info the multiline flag decides; without it only the two names below count.
        if (useInfo) {
            if (NodeInfo::isMultilineString(V::inputSpec(classType, name)))
                counted.append(name);
        } else if (name == QLatin1String("t5xxl") || name == QLatin1String("clip_l")) {
            counted.append(name);
        }
    }
    // A single field is not sorted by its name: a lone "text" field is returned for the negative
    // side too.
    if (counted.size() < 2)
        return counted;
    QStringList neg, other;
    for (const QString &name : counted)
        (V::has(name, QLatin1String("neg")) ? neg : other).append(name);
    // This can be empty: with "clip_l" and "t5xxl" the negative side gets nothing, while the
    // positive side gets both.
    if (negative)
        return neg;
    return other.isEmpty() ? counted : other;
}

QList<WorkflowTarget> PromptTracer::resolveText(const QJsonObject &graph, const QJsonValue &value,
                                                QSet<QString> &visited)
{
    TargetSet out;
    // Depth first in the order a recursive walk would take: children pushed in reverse.
    std::vector<TextItem> stack;
    stack.push_back(TextItem{false, WorkflowTarget(), value});
    while (!stack.empty()) {
        const TextItem item = stack.back();
        stack.pop_back();
        if (item.isTarget) {
            out.add(item.target);
            continue;
        }
        if (!V::isLink(item.value))
            continue;
        const QString node = V::linkNode(item.value);
        // Visited by node id alone, so a second link to the same node adds nothing, even from
        // another slot.
        if (visited.contains(node) || !graph.contains(node))
            continue;
        visited.insert(node);
        std::vector<TextItem> pieces = expandText(graph, node);
        // For pieces A and B, B is pushed first, so A is popped first and all it expands to comes
        // out before B.
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            stack.push_back(*it);
    }
    return out.takeList();
}

QList<WorkflowTarget> PromptTracer::resolveCond(const QJsonObject &graph, const QJsonValue &value,
                                                QSet<QString> &visited, bool negative)
{
    return CondWalk(graph, visited, negative).run(value);
}
