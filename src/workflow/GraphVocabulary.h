#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "workflow/WorkflowTarget.h"

// The small vocabulary every step of the workflow analysis shares: classes, inputs, links,
// output nodes, and the node information of the analysis in progress.
class GraphVocabulary
{
public:
    // The text contains the word, ignoring letter case.
    static bool has(const QString &text, QLatin1String word);
    static bool isVideoOutput(const QString &classType);
    static bool isImageOutput(const QString &classType);
    static bool isSampler(const QString &classType);
    // A node that turns a picture into a video: where a video stage takes the image stage's picture.
    static bool turnsPictureIntoVideo(const QString &classType);

    // A link is a two-element array whose second element is a number.
    static bool isLink(const QJsonValue &value);
    static QString linkNode(const QJsonValue &value);
    static qint32 linkSlot(const QJsonValue &value);

    static QString classOf(const QJsonObject &graph, const QString &nodeId);
    static QJsonObject inputsOf(const QJsonObject &graph, const QString &nodeId);

    // Appends each target of more that the list does not hold yet.
    static void addUnique(QList<WorkflowTarget> &list, const QList<WorkflowTarget> &more);
    static bool contains(const QList<WorkflowTarget> &list, const WorkflowTarget &target);

    // Node information of the pass in progress; null outside the pass that uses it.
    static const QJsonObject *nodeInfo();
    static QJsonValue inputSpec(const QString &classType, const QString &inputName);

    // Points the analysis at node information for its lifetime and always resets it after.
    class InfoScope
    {
    public:
        explicit InfoScope(const QJsonObject *info);
        ~InfoScope();
        InfoScope(const InfoScope &) = delete;
        InfoScope &operator=(const InfoScope &) = delete;
    };

private:
    GraphVocabulary() = delete;
};
