/*
 * Reads the raw JSON of an API graph for the workflow analysis: classes are sorted into kinds by
 * their names, links are taken apart, and missing or mistyped parts come back as empty values
 * instead of errors. The only state is one file-level pointer to node information, which InfoScope
 * sets and clears and inputSpec reads. Call isLink before linkNode or linkSlot, because those two
 * do not tell a link from another value.
 */
#include "workflow/GraphVocabulary.h"

#include "workflow/NodeInfo.h"

#include <QJsonArray>
#include <QSet>

namespace {
// Shared by every function of one pass; analyses never overlap (GUI thread only).
const QJsonObject *s_info = nullptr;
} // namespace

bool GraphVocabulary::has(const QString &text, QLatin1String word)
{
    return text.contains(word, Qt::CaseInsensitive);
}

bool GraphVocabulary::isVideoOutput(const QString &classType)
{
    return has(classType, QLatin1String("SaveVideo")) || has(classType, QLatin1String("VideoCombine"))
           || has(classType, QLatin1String("SaveAnimated")) || has(classType, QLatin1String("SaveWEBM"));
}

bool GraphVocabulary::isImageOutput(const QString &classType)
{
    // Names such as SaveImageWebsocket are left out although they contain SaveImage; PreviewImage
    // must match exactly, letter case included.
    return (has(classType, QLatin1String("SaveImage")) && !has(classType, QLatin1String("Websocket")))
           || classType == QLatin1String("PreviewImage");
}

bool GraphVocabulary::isSampler(const QString &classType)
{
    return has(classType, QLatin1String("KSampler")) || has(classType, QLatin1String("SamplerCustom"))
           || (has(classType, QLatin1String("Sampler")) && !has(classType, QLatin1String("Select")));
}

bool GraphVocabulary::turnsPictureIntoVideo(const QString &classType)
{
    return classType.contains(QLatin1String("ToVideo")) || classType.contains(QLatin1String("ImgToVid"))
           || has(classType, QLatin1String("img2vid"));
}

bool GraphVocabulary::isLink(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray a = value.toArray();
    // The first element is not checked here, so a value that passes can still give an empty text
    // from linkNode.
    return a.size() == 2 && a.at(1).isDouble();
}

QString GraphVocabulary::linkNode(const QJsonValue &value)
{
    const QJsonValue first = value.toArray().at(0);
    if (first.isString())
        return first.toString();
    // Graph keys are texts, so a numeric id is turned into one: [4, 0] names node "4".
    if (first.isDouble())
        return QString::number(first.toInt(0));
    return QString();
}

qint32 GraphVocabulary::linkSlot(const QJsonValue &value)
{
    return value.toArray().at(1).toInt(0);
}

QString GraphVocabulary::classOf(const QJsonObject &graph, const QString &nodeId)
{
    const QJsonValue node = graph.value(nodeId);
    if (!node.isObject())
        return QString();
    const QJsonValue type = node.toObject().value(QLatin1String("class_type"));
    return type.isString() ? type.toString() : QString();
}

QJsonObject GraphVocabulary::inputsOf(const QJsonObject &graph, const QString &nodeId)
{
    return graph.value(nodeId).toObject().value(QLatin1String("inputs")).toObject();
}

bool GraphVocabulary::contains(const QList<WorkflowTarget> &list, const WorkflowTarget &target)
{
    for (const WorkflowTarget &t : list) {
        if (t == target)
            return true;
    }
    return false;
}

void GraphVocabulary::addUnique(QList<WorkflowTarget> &list, const QList<WorkflowTarget> &more)
{
    // Plain scans only while the list stays short, however empty it starts.
    if ((list.size() + more.size()) * more.size() <= 256) {
        // Comparing with the growing list also drops repeats inside more. An empty list with 16
        // new targets gives 256 and is scanned; with 17 it gives 289 and is hashed.
        for (const WorkflowTarget &t : more) {
            if (!contains(list, t))
                list.append(t);
        }
        return;
    }
    // Same result, hashed: long prompt lists must not turn quadratic.
    QSet<WorkflowTarget> seen(list.constBegin(), list.constEnd());
    for (const WorkflowTarget &t : more) {
        if (!seen.contains(t)) {
            seen.insert(t);
            list.append(t);
        }
    }
}

const QJsonObject *GraphVocabulary::nodeInfo()
{
    return s_info;
}

QJsonValue GraphVocabulary::inputSpec(const QString &classType, const QString &inputName)
{
    // Null means either that no scope is active or that the class has no such input.
    if (!s_info)
        return QJsonValue(QJsonValue::Null);
    return NodeInfo::inputSpec(*s_info, classType, inputName);
}

GraphVocabulary::InfoScope::InfoScope(const QJsonObject *info)
{
    // Only the address is kept, so the object must outlive the scope.
    s_info = info;
}

GraphVocabulary::InfoScope::~InfoScope()
{
    // Scopes must not nest: the end of an inner one leaves the outer one with null.
    s_info = nullptr;
}
