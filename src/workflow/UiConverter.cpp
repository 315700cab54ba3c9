/*
 * Reads one saved workflow into scopes, then writes every node of a known class into a single flat
 * graph. convert() resets the state of the last run, indexes the subgraph definitions and fills
 * the root scope, and processScope() then walks that scope and descends into instances. For each
 * linked input of a written node, followInput() and resolve() call each other from node to node
 * until they reach a value or a node of a known class. Both the walk and link following create
 * child scopes through childOf(), which keeps one per prefixed instance id, so either may come
 * first. Promoted widget values are handed down while a child scope is made, so they are in place
 * before its inner nodes are written.
 */
#include "workflow/UiConverter.h"

#include "workflow/WidgetValues.h"

#include <QJsonDocument>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <utility>

namespace {

QString key(const char *text)
{
    return QString::fromLatin1(text);
}

// Kinds the editor keeps for itself; a queued graph never holds them.
bool isEditorOnly(const QString &type)
{
    return type == QLatin1String("Note") || type == QLatin1String("MarkdownNote") || type == QLatin1String("Reroute")
        || type == QLatin1String("PrimitiveNode") || type == QLatin1String("SetNode") || type == QLatin1String("GetNode");
}

// These ids stand for the subgraph's border, not for a node. resolve() tests for them only in a
// scope with a parent; at the top level they are looked up like other ids.
bool isInputSide(const QString &id)
{
    return id == QLatin1String("-10") || id == QLatin1String("-1");
}

bool isOutputSide(const QString &id)
{
    return id == QLatin1String("-20") || id == QLatin1String("-2");
}

// A proxy pair element as text: strings as they are, numbers in their shortest form.
QString pairText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return QString();
}

// A link saved without a type reads as an empty one and therefore fits every input.
bool isWildcard(const QString &type)
{
    return type.isEmpty() || type == QLatin1String("*");
}

// Takes both saved forms of a link. The array [7, 4, 0, 9, 1, "MODEL"] is link 7 from node 4, slot
// 0 to node 9, slot 1; the sixth element may be absent. Only an array of fewer than five elements
// clears ok; fields missing from an object become 0, and its node ids "0".
UiConverter::Link readLink(const QJsonValue &element, int &id, bool &ok)
{
    UiConverter::Link link;
    ok = true;
    if (element.isArray()) {
        const QJsonArray a = element.toArray();
        if (a.size() < 5) {
            ok = false;
            return link;
        }
        id = a.at(0).toInt(0);
        link.originId = UiConverter::nodeIdOf(a.at(1));
        link.originSlot = a.at(2).toInt(0);
        link.targetId = UiConverter::nodeIdOf(a.at(3));
        link.targetSlot = a.at(4).toInt(0);
        link.type = a.size() > 5 ? a.at(5).toString() : QString();
        return link;
    }
    const QJsonObject o = element.toObject();
    id = o.value(QLatin1String("id")).toInt(0);
    link.originId = UiConverter::nodeIdOf(o.value(QLatin1String("origin_id")));
    link.originSlot = o.value(QLatin1String("origin_slot")).toInt(0);
    link.targetId = UiConverter::nodeIdOf(o.value(QLatin1String("target_id")));
    link.targetSlot = o.value(QLatin1String("target_slot")).toInt(0);
    link.type = o.value(QLatin1String("type")).toString();
    return link;
}

// Gives a reference into the scope or to one shared empty record, so callers need no null check.
// The reference holds only while the scope's facts stay unchanged, which is the case once the
// scope has been filled.
const UiConverter::NodeFacts &factsAt(const UiConverter::Scope &scope, const QString &id)
{
    static const UiConverter::NodeFacts none;
    const auto it = scope.facts.constFind(id);
    return it == scope.facts.constEnd() ? none : it.value();
}

} // namespace

UiConverter::UiConverter(const QJsonObject &objectInfo)
    : objectInfo(objectInfo)
{
    // The wildcard counts as a link type even if no class outputs it. Outputs that are not plain
    // strings, such as lists of choices, add nothing. The set is built only here, so objectInfo
    // has to be complete at construction.
    m_linkTypes.insert(QStringLiteral("*"));
    for (auto it = objectInfo.constBegin(); it != objectInfo.constEnd(); ++it) {
        const QJsonArray outputs = it.value().toObject().value(QLatin1String("output")).toArray();
        for (const QJsonValue &output : outputs) {
            if (output.isString())
                m_linkTypes.insert(output.toString());
        }
    }
}

UiConverter::~UiConverter() = default;

QString UiConverter::nodeIdOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // 12.9 gives "12", and -0.5 gives "0" because the integer cast drops the sign of zero. A value
    // that is neither text nor number reads as 0.
    const double cut = std::trunc(value.toDouble());
    // Casting a double beyond the qint64 range, about 9.22e18, is undefined, so larger ids are
    // printed as fixed-point text instead.
    if (std::fabs(cut) < 9.0e18)
        return QString::number(static_cast<qint64>(cut));
    return QString::number(cut, 'f', 0);
}

bool UiConverter::typesFit(const QString &inputType, const QString &linkType)
{
    if (isWildcard(inputType) || isWildcard(linkType) || inputType == linkType)
        return true;
    // Without a comma on either side both types are single names, and the comparison above has
    // already settled them.
    if (!inputType.contains(QLatin1Char(',')) && !linkType.contains(QLatin1Char(',')))
        return false;
    // Two lists fit when they share one entry: "INT, FLOAT" accepts "FLOAT" once the blank is
    // trimmed. An empty entry, as in "INT,", acts as a wildcard.
    const QStringList accepted = inputType.split(QLatin1Char(','));
    const QStringList offered = linkType.split(QLatin1Char(','));
    for (const QString &a : accepted) {
        const QString at = a.trimmed();
        for (const QString &o : offered) {
            const QString ot = o.trimmed();
            if (isWildcard(at) || isWildcard(ot) || at == ot)
                return true;
        }
    }
    return false;
}

QJsonObject UiConverter::convert(const QJsonObject &workflow)
{
    // All of this belongs to one workflow. childScopes holds plain pointers into ownedScopes, so
    // the two must be emptied together, and m_filled is keyed by subgraph ids that another
    // workflow may reuse for different content.
    subgraphs.clear();
    childScopes.clear();
    ownedScopes.clear();
    proxyValues.clear();
    unknownClass.clear();
    m_filled.clear();
    m_valuesCache.clear();
    m_proxyNodes.clear();
    m_shells.clear();
    m_scopeNodes = 0;
    m_writeDepth = 0;

    const QJsonArray definitions =
        workflow.value(QLatin1String("definitions")).toObject().value(QLatin1String("subgraphs")).toArray();
    // The definitions have to be indexed before any scope is processed, because a node counts as
    // an instance only if its type is found in subgraphs. When an id repeats, the last definition
    // stays.
    for (const QJsonValue &element : definitions) {
        const QJsonObject definition = element.toObject();
        const QJsonValue id = definition.value(QLatin1String("id"));
        subgraphs.insert(id.isString() ? id.toString() : QString(), definition);
    }

    root = std::make_unique<Scope>();
    fill(*root, workflow.value(QLatin1String("nodes")).toArray(), workflow.value(QLatin1String("links")).toArray());

    QJsonObject graph;
    processScope(*root, graph);
    return graph;
}

UiConverter::NodeFacts UiConverter::factsOf(const QJsonObject &node)
{
    NodeFacts facts;
    // An element that is not an object arrives here empty; resolve() treats such a node as absent.
    facts.empty = node.isEmpty();
    facts.type = node.value(QLatin1String("type")).toString();
    facts.mode = node.value(QLatin1String("mode")).toInt(0);
    const QJsonArray values = node.value(QLatin1String("widgets_values")).toArray();
    if (!values.isEmpty())
        facts.firstValue = values.first();
    else
        facts.firstValue = QJsonValue(QJsonValue::Undefined);
    const QJsonArray inputs = node.value(QLatin1String("inputs")).toArray();
    facts.inputs.reserve(inputs.size());
    for (const QJsonValue &element : inputs) {
        const QJsonObject o = element.toObject();
        Input input;
        input.name = o.value(QLatin1String("name")).toString();
        input.type = o.value(QLatin1String("type")).toString();
        const QJsonValue link = o.value(QLatin1String("link"));
        // Presence decides, not the number, since 0 can be a real link id.
        input.linked = !link.isUndefined() && !link.isNull();
        input.link = link.toInt(0);
        // Unlinked inputs are kept too, so that an index in this list equals the input's slot
        // number.
        facts.inputs.append(input);
    }
    return facts;
}

void UiConverter::fill(Scope &scope, const QJsonArray &nodes, const QJsonArray &links)
{
    for (const QJsonValue &element : nodes) {
        const QJsonObject node = element.toObject();
        const QString id = nodeIdOf(node.value(QLatin1String("id")));
        // A repeated id replaces the earlier node in both maps, which keeps nodes and facts in
        // step.
        scope.nodes.insert(id, node);
        scope.facts.insert(id, factsOf(node));
    }
    for (const QJsonValue &element : links) {
        int id = 0;
        bool ok = false;
        const Link link = readLink(element, id, ok);
        if (ok)
            scope.links.insert(id, link);
    }
    // This runs after all links are in, because a later link with the same id replaces an earlier
    // one. The map iterates in rising id order: if links 9 and 4 both end at output slot 0, slot 0
    // gets 4.
    for (auto it = scope.links.cbegin(); it != scope.links.cend(); ++it) {
        if (isOutputSide(it.value().targetId) && !scope.outputLinks.contains(it.value().targetSlot))
            scope.outputLinks.insert(it.value().targetSlot, it.key());
    }
}

UiConverter::Scope *UiConverter::childOf(Scope &scope, const QString &nodeId)
{
    // The key is the full path of the instance, such as "12:5" for node 5 inside instance 12, so
    // two instances of one definition keep separate scopes.
    const QString childKey = scope.prefix + nodeId;
    const auto known = childScopes.constFind(childKey);
    if (known != childScopes.constEnd())
        return known.value();

    const QJsonObject node = scope.nodes.value(nodeId);
    const QString type = node.value(QLatin1String("type")).toString();

    // A definition that holds itself, directly or through others, would expand without end.
    bool refused = scope.level + 1 > kMaxNesting || static_cast<qsizetype>(ownedScopes.size()) >= kMaxScopes
        || m_scopeNodes >= kMaxScopeNodes;
    // The climb stops short of the root, which expands no definition. If A holds B and B holds A
    // again, the inner A meets its own id on the second step and is refused, while two B side by
    // side in one A both expand.
    for (const Scope *s = &scope; s && !refused; s = s->parent) {
        if (s->parent && s->definitionId == type)
            refused = true;
    }
    // The refusal is stored as a null entry, so later lookups return at once and the answer cannot
    // change during a run.
    if (refused) {
        childScopes.insert(childKey, nullptr);
        return nullptr;
    }

    auto made = std::make_unique<Scope>();
    Scope *child = made.get();
    child->definition = subgraphs.value(type);
    child->parent = &scope;
    child->instanceId = nodeId;
    // With scope prefix "12:" and instance 5 this becomes "12:5:", so inner node 3 is written as
    // "12:5:3". handDown() builds its keys from the prefix and must run after this.
    child->prefix = childKey + QLatin1Char(':');
    child->definitionId = type;
    child->level = scope.level + 1;
    // Every instance of a definition reads the same nodes and links; read them once and share.
    auto filled = m_filled.constFind(type);
    if (filled == m_filled.constEnd()) {
        Scope read;
        fill(read, child->definition.value(QLatin1String("nodes")).toArray(),
             child->definition.value(QLatin1String("links")).toArray());
        const QJsonArray defInputs = child->definition.value(QLatin1String("inputs")).toArray();
        read.definitionInputs.reserve(defInputs.size());
        for (const QJsonValue &element : defInputs) {
            const QJsonObject input = element.toObject();
            const QString name = input.value(QLatin1String("name")).toString();
            const QString inputType = input.value(QLatin1String("type")).toString();
            // Unnamed inputs are appended as well, so that the index stays equal to the slot
            // number.
            read.definitionInputs.append(name);
            if (inputType == QLatin1String("INT") || inputType == QLatin1String("FLOAT")
                || inputType == QLatin1String("STRING") || inputType == QLatin1String("BOOLEAN")
                || inputType == QLatin1String("COMBO"))
                read.widgetTypedInputs.append(name);
            // The lookup creates the entry, so an input without links still gets an empty list,
            // and inputs that share a name pool their links.
            QList<int> &ids = read.inputLinkIds[name];
            const QJsonArray linkIds = input.value(QLatin1String("linkIds")).toArray();
            for (const QJsonValue &linkId : linkIds)
                ids.append(linkId.toInt(0));
        }
        filled = m_filled.insert(type, read);
    }
    // Qt containers share their data until one side changes it, so these assignments do not
    // duplicate the nodes. Parent, prefix, input values and set nodes stay out of the shared form
    // because they belong to one instance.
    child->nodes = filled.value().nodes;
    child->links = filled.value().links;
    child->facts = filled.value().facts;
    child->outputLinks = filled.value().outputLinks;
    child->definitionInputs = filled.value().definitionInputs;
    child->widgetTypedInputs = filled.value().widgetTypedInputs;
    child->inputLinkIds = filled.value().inputLinkIds;
    // Shared nodes count for every instance, since each instance writes its own copies to the
    // graph. The limit is tested before an expansion, so the total can pass it by the nodes of one
    // definition.
    m_scopeNodes += child->nodes.size();

    handDown(*child, node);
    // The scope lives on the heap, so child and the parent pointers of deeper scopes stay valid
    // when the vector grows.
    ownedScopes.push_back(std::move(made));
    childScopes.insert(childKey, child);
    return child;
}

void UiConverter::handDown(Scope &child, const QJsonObject &instance)
{
    // Values pair with inner widgets by position. In instance 12, the pair ["5", "seed"] with
    // value 42 is stored as "12:5|seed" = 42, the key processScope() looks up when it writes node
    // 5.
    const QJsonArray values = instance.value(QLatin1String("widgets_values")).toArray();
    const QJsonArray pairs =
        instance.value(QLatin1String("properties")).toObject().value(QLatin1String("proxyWidgets")).toArray();
    // A promoted widget saved as null leaves the inner node its own value.
    for (qsizetype i = 0; i < pairs.size() && i < values.size(); ++i) {
        const QJsonArray pair = pairs.at(i).toArray();
        // A skipped pair still uses up its value, so the pairs after it keep their own.
        if (pair.size() < 2 || values.at(i).isNull())
            continue;
        const QString nodeKey = child.prefix + pairText(pair.at(0));
        m_proxyNodes.insert(nodeKey);
        proxyValues.insert(nodeKey + QLatin1Char('|') + pairText(pair.at(1)), values.at(i));
    }
    // Any proxy list, even one whose pairs were all skipped, rules out pairing by input name
    // below.
    if (!pairs.isEmpty() || values.isEmpty())
        return;

    const QStringList &widgetTyped = child.widgetTypedInputs;
    QStringList carried;
    const QJsonArray inputs = instance.value(QLatin1String("inputs")).toArray();
    for (const QJsonValue &element : inputs) {
        const QJsonObject input = element.toObject();
        if (input.value(QLatin1String("widget")).toObject().value(QLatin1String("name")).isString())
            carried.append(input.value(QLatin1String("name")).toString());
    }
    // Older saves list no widget inputs on the instance; then the definition's widget-typed
    // inputs give the pairing, but only when they account for every value.
    if (values.size() == widgetTyped.size() && carried.size() != values.size()) {
        // Three values, three widget-typed definition inputs and one widget input on the instance
        // end up here, matched in definition order. If the instance lists three widget inputs
        // itself, its own names are used below.
        for (qsizetype k = 0; k < widgetTyped.size(); ++k)
            assignInstanceValue(child, widgetTyped.at(k), values.at(k));
        return;
    }
    // Pairing stops at the shorter list; surplus names or values are ignored.
    for (qsizetype j = 0; j < carried.size() && j < values.size(); ++j)
        assignInstanceValue(child, carried.at(j), values.at(j));
}

void UiConverter::assignInstanceValue(Scope &child, const QString &name, const QJsonValue &value)
{
    if (value.isNull())
        return;
    // The value is kept in two places: here for resolve(), when a link inside reaches the border
    // and the instance's input is unlinked, and below as a proxy for each inner input it feeds.
    // The proxy still applies when the instance's input is linked but its link leads nowhere.
    child.inputValues.insert(name, value);
    const auto ids = child.inputLinkIds.constFind(name);
    if (ids == child.inputLinkIds.constEnd())
        return;
    // Link ids, targets and slots come from the saved file and need not match one another, so each
    // lookup that fails skips just that link. If link 7 ends at slot 2 of node 5 and that input is
    // called "seed", the key under prefix "12:" is "12:5|seed".
    for (int linkId : ids.value()) {
        const auto link = child.links.constFind(linkId);
        if (link == child.links.constEnd())
            continue;
        const auto target = child.facts.constFind(link.value().targetId);
        if (target == child.facts.constEnd())
            continue;
        const qint32 slot = link.value().targetSlot;
        if (slot < 0 || slot >= target.value().inputs.size())
            continue;
        const QString &inputName = target.value().inputs.at(slot).name;
        if (inputName.isEmpty())
            continue;
        const QString nodeKey = child.prefix + link.value().targetId;
        m_proxyNodes.insert(nodeKey);
        proxyValues.insert(nodeKey + QLatin1Char('|') + inputName, value);
    }
}

// Passes depth on unchanged; resolve() adds one for each hop. The type handed on is the link's,
// not the input's, because bypassInput() chooses by it.
bool UiConverter::followInput(Scope &scope, const Input &input, QJsonValue &out, int depth)
{
    if (!input.linked)
        return false;
    const auto link = scope.links.constFind(input.link);
    if (link == scope.links.constEnd())
        return false;
    return resolve(scope, link.value().originId, link.value().originSlot, link.value().type, out, depth);
}

// Considers linked inputs only. If none fits, the result is -1, the chain ends there and the input
// that asked for it gets nothing from the link.
int UiConverter::bypassInput(const QList<Input> &inputs, qint32 slot, const QString &linkType)
{
    // The editor first tries the input facing the output, then an exact type, then any that fits.
    if (slot >= 0 && slot < inputs.size() && inputs.at(slot).linked && typesFit(inputs.at(slot).type, linkType))
        return slot;
    // For a LATENT link from slot 0 and linked inputs IMAGE, "*" and LATENT, the facing IMAGE does
    // not fit and this pass picks index 2, although index 1 would fit too.
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (inputs.at(i).linked && inputs.at(i).type == linkType)
            return static_cast<int>(i);
    }
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (inputs.at(i).linked && typesFit(inputs.at(i).type, linkType))
            return static_cast<int>(i);
    }
    return -1;
}

// A leading letter marks the kind, so the text "1" becomes "s1" and the number 1 becomes "d1", and
// the two never match.
QString UiConverter::setNameKey(const QJsonValue &name)
{
    // Names match by JSON equality: the kind of value counts.
    switch (name.type()) {
    case QJsonValue::Null:
        return key("n");
    case QJsonValue::Bool:
        return name.toBool() ? key("b1") : key("b0");
    case QJsonValue::Double: {
        const double d = name.toDouble();
        // Zero is handled apart because -0 equals 0 but would print differently; 17 significant
        // digits keep unequal doubles distinct.
        return QLatin1Char('d') + (d == 0 ? key("0") : QString::number(d, 'g', 17));
    }
    case QJsonValue::String:
        return QLatin1Char('s') + name.toString();
    case QJsonValue::Array:
        return QLatin1Char('a') + QString::fromUtf8(QJsonDocument(name.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QLatin1Char('o') + QString::fromUtf8(QJsonDocument(name.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return key("u");
}

void UiConverter::buildSetNodes(Scope &scope)
{
    if (scope.setNodesBuilt)
        return;
    // Set before the scan, so a scope without set nodes is not scanned again.
    scope.setNodesBuilt = true;
    // Ids sort as text, so "10" comes before "9" and wins if both use the same name.
    for (auto it = scope.nodes.cbegin(); it != scope.nodes.cend(); ++it) {
        const NodeFacts &node = factsAt(scope, it.key());
        if (node.type != QLatin1String("SetNode") || node.mode == 2)
            continue;
        const QString name = setNameKey(node.firstValue);
        if (!scope.setNodes.contains(name))
            scope.setNodes.insert(name, it.key());
    }
}

bool UiConverter::resolve(Scope &scope, const QString &id, qint32 slot, const QString &linkType, QJsonValue &out,
                          int depth)
{
    // Each hop, whether through a node or across a subgraph border, adds one. Two reroutes that
    // feed each other therefore end here, and the input stays unresolved.
    if (depth >= kMaxLinkDepth)
        return false;

    if (scope.parent && isInputSide(id)) {
        const auto instance = scope.parent->facts.constFind(scope.instanceId);
        if (instance == scope.parent->facts.constEnd())
            return false;
        const QList<Input> &instanceInputs = instance.value().inputs;
        const QStringList &defInputs = scope.definitionInputs;
        QString name;
        if (slot >= 0 && slot < defInputs.size())
            name = defInputs.at(slot);
        qsizetype k = -1;
        // The name is tried first, because the instance may list its inputs in another order or
        // leave some out.
        if (!name.isEmpty()) {
            for (qsizetype i = 0; i < instanceInputs.size(); ++i) {
                if (instanceInputs.at(i).name == name) {
                    k = i;
                    break;
                }
            }
        }
        // Position is used only when both lists are equally long: slot 1 of definition inputs a, b
        // then means y among instance inputs x, y. With unequal lengths the slot could point at an
        // unrelated input.
        if (k < 0) {
            if (instanceInputs.size() != defInputs.size() || slot < 0 || slot >= instanceInputs.size())
                return false;
            k = slot;
        }
        const Input &outer = instanceInputs.at(k);
        if (!outer.linked) {
            // An unlinked promoted widget feeds its value to every inner input, of any type.
            auto value = scope.inputValues.constFind(outer.name);
            // handDown() files values under the instance's input names or under the definition's,
            // and these can differ when the input was matched by position.
            if (value == scope.inputValues.constEnd())
                value = scope.inputValues.constFind(name);
            if (value == scope.inputValues.constEnd())
                return false;
            out = value.value();
            return true;
        }
        // The outer link's id belongs to the parent's link map, so following continues in the
        // parent scope.
        return followInput(*scope.parent, outer, out, depth + 1);
    }

    const auto found = scope.facts.constFind(id);
    if (found == scope.facts.constEnd() || found.value().empty)
        return false;
    const NodeFacts &node = found.value();
    const QString &type = node.type;
    // Tested before the type, so a node in this mode ends the chain whatever it is. On every false
    // return out is left untouched.
    if (node.mode == 2)
        return false;

    if (type == QLatin1String("PrimitiveNode")) {
        // Only a missing value fails; a saved null is passed on as the result.
        if (node.firstValue.isUndefined())
            return false;
        out = node.firstValue;
        return true;
    }
    if (type == QLatin1String("GetNode")) {
        buildSetNodes(scope);
        const auto set = scope.setNodes.constFind(setNameKey(node.firstValue));
        if (set == scope.setNodes.constEnd())
            return false;
        const QList<Input> &inputs = factsAt(scope, set.value()).inputs;
        return !inputs.isEmpty() && followInput(scope, inputs.first(), out, depth + 1);
    }
    if (type == QLatin1String("SetNode")) {
        // The editor lets a set node's output carry what its input receives.
        return !node.inputs.isEmpty() && followInput(scope, node.inputs.first(), out, depth + 1);
    }
    // Tested before the subgraph case, so an instance in mode 4 is passed through by its own
    // inputs and not expanded. A reroute takes its first linked input regardless of type.
    if (type == QLatin1String("Reroute") || node.mode == 4) {
        int chosen = -1;
        if (type == QLatin1String("Reroute")) {
            for (qsizetype i = 0; i < node.inputs.size() && chosen < 0; ++i) {
                if (node.inputs.at(i).linked)
                    chosen = static_cast<int>(i);
            }
        } else {
            chosen = bypassInput(node.inputs, slot, linkType);
        }
        return chosen >= 0 && followInput(scope, node.inputs.at(chosen), out, depth + 1);
    }
    if (subgraphs.contains(type)) {
        Scope *child = childOf(scope, id);
        if (!child)
            return false;
        // Following enters the instance from its output side: the link that ends at this output
        // slot names the inner node to go on from, in the child's own ids.
        const auto inner = child->outputLinks.constFind(slot);
        if (inner == child->outputLinks.constEnd())
            return false;
        const auto link = child->links.constFind(inner.value());
        if (link == child->links.constEnd())
            return false;
        return resolve(*child, link.value().originId, link.value().originSlot, link.value().type, out, depth + 1);
    }
    if (objectInfo.contains(type)) {
        // The result is a reference such as ["12:5", 0]. Its id carries the scope's prefix and so
        // equals the key under which processScope() writes that node.
        out = QJsonArray{QString(scope.prefix + id), slot};
        return true;
    }
    unknownClass = type;
    return false;
}

QList<WidgetDef> UiConverter::widgetsFor(const QString &classType)
{
    // Entries outlive a convert() call, so objectInfo must not change once a class has been looked
    // up.
    const auto cached = m_widgetCache.constFind(classType);
    if (cached != m_widgetCache.constEnd())
        return cached.value();
    const QList<WidgetDef> widgets = WidgetValues::widgetsOf(objectInfo.value(classType).toObject(), m_linkTypes);
    m_widgetCache.insert(classType, widgets);
    return widgets;
}

void UiConverter::processScope(Scope &scope, QJsonObject &graph)
{
    // Colliding instance keys can hand back a scope from another path; keep the writing finite anyway.
    if (m_writeDepth > kMaxNesting)
        return;
    // The loop below has no early return, so the decrement at the end always matches this. With a
    // nesting limit of 32, the root and 32 levels below it get past the check.
    ++m_writeDepth;
    for (auto it = scope.nodes.cbegin(); it != scope.nodes.cend(); ++it) {
        const QString &id = it.key();
        const NodeFacts &facts = factsAt(scope, id);
        const QString &type = facts.type;
        // Skipped nodes still matter to links: resolve() passes through those in mode 4 and
        // through reroutes and get/set nodes.
        if (facts.mode == 2 || facts.mode == 4 || isEditorOnly(type))
            continue;
        if (subgraphs.contains(type)) {
            // Making a child scope adds nothing to this scope's nodes, so the iterator stays
            // valid.
            if (Scope *child = childOf(scope, id))
                processScope(*child, graph);
            continue;
        }
        if (!objectInfo.contains(type))
            continue;

        const QJsonObject &node = it.value();
        const QList<WidgetDef> widgets = widgetsFor(type);
        QJsonObject inputs;
        if (scope.parent) {
            // Instances of one definition share their nodes, so their widget values match too.
            const QString cacheKey = scope.definitionId + QLatin1Char('\n') + id;
            const auto cached = m_valuesCache.constFind(cacheKey);
            if (cached != m_valuesCache.constEnd()) {
                inputs = cached.value();
            } else {
                inputs = WidgetValues::widgetValuesOf(node, widgets, m_linkTypes);
                // Cached before proxies and links are applied, since those differ from one
                // instance to the next.
                m_valuesCache.insert(cacheKey, inputs);
            }
        } else {
            inputs = WidgetValues::widgetValuesOf(node, widgets, m_linkTypes);
        }
        const QString apiId = scope.prefix + id;
        // Inputs are built in layers, each replacing the one before: saved widget values, then
        // promoted values, then links. A seed saved as 1 and promoted as 42 ends as 42, or as
        // ["3", 0] if its link resolves to node 3.
        if (m_proxyNodes.contains(apiId)) {
            const QString base = apiId + QLatin1Char('|');
            // Going through the class's widgets means that a proxy naming anything else has no
            // effect.
            for (const WidgetDef &w : widgets) {
                const auto proxy = proxyValues.constFind(base + w.name);
                if (proxy != proxyValues.constEnd())
                    inputs.insert(w.name, proxy.value());
            }
        }
        for (const Input &input : facts.inputs) {
            QJsonValue value;
            // When the link leads nowhere, a widget keeps the value set above and any other input
            // is missing from the written node.
            if (followInput(scope, input, value, 0))
                inputs.insert(input.name, value);
        }
        // Most nodes share class and title with others: start from a shared shell and add the inputs.
        const QString title = node.value(QLatin1String("title")).toString();
        const QString shellKey = type + QLatin1Char('\n') + title;
        auto shell = m_shells.constFind(shellKey);
        if (shell == m_shells.constEnd()) {
            shell = m_shells.insert(shellKey, QJsonObject{{key("class_type"), type},
                                                          {key("_meta"), QJsonObject{{key("title"), title}}}});
        }
        // This is a copy; adding the inputs detaches it and leaves the stored shell without any.
        QJsonObject apiNode = shell.value();
        apiNode.insert(key("inputs"), inputs);
        graph.insert(apiId, apiNode);
    }
    --m_writeDepth;
}
