#pragma once

#include "workflow/WidgetDef.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Turns one editor-format workflow (as the ComfyUI editor saves it) into an API graph: subgraph
// instances are expanded under ids such as "12:5", widget values get their input names, and every
// link is followed back through reroutes, bypassed nodes, get/set pairs and subgraph borders.
// One converter serves one workflow; it never fails as a whole and bounds all of its work, so any
// outside input converts to some graph.
class UiConverter
{
public:
    struct Link
    {
        QString originId;
        QString targetId;
        qint32 originSlot = 0;
        qint32 targetSlot = 0;
        QString type;
    };

    // What link following reads of one input and one node, taken from the JSON once per scope.
    struct Input
    {
        QString name;
        QString type;
        int link = 0;
        bool linked = false;
    };
    struct NodeFacts
    {
        QString type;
        int mode = 0;
        bool empty = true;
        QList<Input> inputs;
        // First element of "widgets_values" when that is a non-empty array, else Undefined.
        QJsonValue firstValue = QJsonValue(QJsonValue::Undefined);
    };

    // One level of the graph: the top level or one subgraph instance.
    struct Scope
    {
        QMap<QString, QJsonObject> nodes;
        QMap<int, Link> links;
        QJsonObject definition;
        Scope *parent = nullptr;
        QString instanceId;
        QString prefix;

        // The subgraph "id" this scope expands (empty at the top) and its nesting level (0 at the top).
        QString definitionId;
        int level = 0;
        QHash<QString, NodeFacts> facts;
        // Names of the definition's "inputs", in slot order; the names of those of a widget type;
        // and the "linkIds" under each name, in the order of the inputs.
        QStringList definitionInputs;
        QStringList widgetTypedInputs;
        QHash<QString, QList<int>> inputLinkIds;
        // Values of the instance's promoted widgets, by input name: what an unlinked input of
        // the instance hands to whatever it feeds inside.
        QHash<QString, QJsonValue> inputValues;
        // Output slot to the lowest link id that ends at the subgraph's output side.
        QHash<qint32, int> outputLinks;
        // Set nodes by name, built on first use: the first active one in id order wins.
        QHash<QString, QString> setNodes;
        bool setNodesBuilt = false;
    };

    // Limits that keep hostile or broken files finite: instances nested deeper than this are not
    // expanded, and expansion stops once this many scopes or inner nodes have been made.
    static constexpr int kMaxNesting = 32;
    static constexpr int kMaxScopes = 5000;
    static constexpr qsizetype kMaxScopeNodes = 100000;
    // Link following gives up at this depth, which also ends every loop of pass-through nodes.
    static constexpr int kMaxLinkDepth = 97;

    explicit UiConverter(const QJsonObject &objectInfo);
    ~UiConverter();
    UiConverter(const UiConverter &) = delete;
    UiConverter &operator=(const UiConverter &) = delete;

    // The API graph of the workflow; afterwards unknownClass names a class a link led to that the
    // node definitions lack (empty when there was none).
    QJsonObject convert(const QJsonObject &workflow);

    static void fill(Scope &scope, const QJsonArray &nodes, const QJsonArray &links);
    // The child scope of an instance node, made once. Null when the instance is refused: its
    // definition is already being expanded on this path, it nests too deep, or the budget is spent.
    Scope *childOf(Scope &scope, const QString &nodeId);
    bool resolve(Scope &scope, const QString &id, qint32 slot, const QString &linkType, QJsonValue &out, int depth);
    void processScope(Scope &scope, QJsonObject &graph);

    // The editor's node-id rule: text as it is, a number cut toward zero, "0" otherwise.
    static QString nodeIdOf(const QJsonValue &value);
    // Whether an input of type inputType accepts a link of type linkType, as the editor decides.
    static bool typesFit(const QString &inputType, const QString &linkType);

    QJsonObject objectInfo;
    QMap<QString, QJsonObject> subgraphs;
    std::unique_ptr<Scope> root;
    std::vector<std::unique_ptr<Scope>> ownedScopes;
    QMap<QString, Scope *> childScopes;
    QMap<QString, QJsonValue> proxyValues;
    QString unknownClass;

private:
    void handDown(Scope &child, const QJsonObject &instance);
    void assignInstanceValue(Scope &child, const QString &name, const QJsonValue &value);
    bool followInput(Scope &scope, const Input &input, QJsonValue &out, int depth);
    static int bypassInput(const QList<Input> &inputs, qint32 slot, const QString &linkType);
    static NodeFacts factsOf(const QJsonObject &node);
    QList<WidgetDef> widgetsFor(const QString &classType);
    static QString setNameKey(const QJsonValue &name);
    static void buildSetNodes(Scope &scope);

    QHash<QString, QList<WidgetDef>> m_widgetCache;
    // Types some node outputs: an input of such a type is a socket, not a widget.
    QSet<QString> m_linkTypes;
    // The read form of each definition, by subgraph id, and widget values of inner nodes.
    QHash<QString, Scope> m_filled;
    QHash<QString, QJsonObject> m_valuesCache;
    // API node objects without inputs, by class and title.
    QHash<QString, QJsonObject> m_shells;
    // Proxy keys without their input name, so that nodes without proxies skip the lookups.
    QSet<QString> m_proxyNodes;
    qsizetype m_scopeNodes = 0;
    int m_writeDepth = 0;
};
