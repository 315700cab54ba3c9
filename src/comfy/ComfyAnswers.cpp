/*
 * Picks fields out of ComfyUI's JSON without keeping any state. Missing or wrongly typed values
 * turn into empty strings, objects or arrays through Qt's conversions, so a malformed answer
 * mostly shortens the result instead of failing. The history readers walk the "messages" pairs of
 * name and data, the queue readers walk the running and pending arrays, and collectOutputs() walks
 * nodes, their lists and the entries of those.
 */
#include "comfy/ComfyAnswers.h"

#include "comfy/ResultFiles.h"
#include "common/MediaSuffixes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>

namespace {

// The entry of a queue array names its prompt at index 1.
bool entryIs(const QJsonValue &entry, const QString &id)
{
    // The size is checked before index 1 is read; a shorter entry or one that is no array matches
    // no prompt.
    const QJsonArray array = entry.toArray();
    return entry.isArray() && array.size() > 1 && array.at(1).toString() == id;
}

} // namespace

bool ComfyAnswers::isConnectionError(int code)
{
    // Code 6, a failed SSL handshake, is left out, and so are the codes Qt gives for HTTP
    // statuses, such as 203 for a 404: there a server did answer.
    return (code >= 1 && code <= 5) || code == 7 || code == 8 || code == 99;
}

QString ComfyAnswers::errorText(const QJsonObject &reply)
{
    QStringList parts;
    // "error" comes as an object or as plain text; any other type adds nothing, and the node
    // errors are still read.
    const QJsonValue error = reply.value(QLatin1String("error"));
    if (error.isObject()) {
        const QJsonObject object = error.toObject();
        QString part = object.value(QLatin1String("message")).toString();
        const QString details = object.value(QLatin1String("details")).toString();
        if (!details.isEmpty())
            part += QLatin1String(" (") + details + QLatin1Char(')');
        // Details without a message give " (details)"; the trim at the end removes the leading
        // space when this part comes first.
        if (!part.isEmpty())
            parts << part;
    } else if (error.isString()) {
        parts << error.toString();
    }
    const QJsonObject nodeErrors = reply.value(QLatin1String("node_errors")).toObject();
    // Keys are strings and come sorted as such, so node "10" is listed before node "9".
    for (auto node = nodeErrors.constBegin(); node != nodeErrors.constEnd(); ++node) {
        const QJsonObject entry = node.value().toObject();
        const QString classType = entry.value(QLatin1String("class_type")).toString();
        const QJsonArray errors = entry.value(QLatin1String("errors")).toArray();
        for (const QJsonValue &value : errors) {
            const QJsonObject e = value.toObject();
            parts << QStringLiteral("%1 #%2: %3 %4")
                         .arg(classType, node.key(), e.value(QLatin1String("message")).toString(),
                              e.value(QLatin1String("details")).toString());
        }
    }
    return parts.join(QLatin1String("; ")).trimmed();
}

bool ComfyAnswers::executionError(const QJsonObject &status, QString *text)
{
    bool found = false;
    const QJsonArray messages = status.value(QLatin1String("messages")).toArray();
    for (const QJsonValue &value : messages) {
        const QJsonArray message = value.toArray();
        // Messages are pairs of name and data. The loop goes on after a match, so a later error
        // overwrites an earlier one, and *text stays untouched when there is none.
        if (message.size() != 2 || message.at(0).toString() != QLatin1String("execution_error"))
            continue;
        const QJsonObject data = message.at(1).toObject();
        QString t = data.value(QLatin1String("exception_message")).toString().trimmed();
        const QString nodeType = data.value(QLatin1String("node_type")).toString();
        if (!nodeType.isEmpty())
            t = nodeType + QLatin1String(": ") + t;
        *text = t;
        found = true;
    }
    return found;
}

int ComfyAnswers::cachedCount(const QJsonObject &status)
{
    int cached = 0;
    const QJsonArray messages = status.value(QLatin1String("messages")).toArray();
    for (const QJsonValue &value : messages) {
        const QJsonArray message = value.toArray();
        // Assigned, not added up: two such messages with 3 and 5 nodes give 5.
        if (message.size() == 2 && message.at(0).toString() == QLatin1String("execution_cached"))
            cached = int(message.at(1).toObject().value(QLatin1String("nodes")).toArray().size());
    }
    return cached;
}

QStringList ComfyAnswers::outputList(const QJsonObject &outputs)
{
    QStringList list;
    // A node "9" holding "images" and "text" gives "#9[images/text]".
    for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it)
        list << QStringLiteral("#%1[%2]").arg(it.key(), it.value().toObject().keys().join(QLatin1Char('/')));
    return list;
}

bool ComfyAnswers::inQueue(const QJsonObject &queue, const QString &promptId, bool runningOnly)
{
    // The running list has to come first, since runningOnly ends the loop after one key.
    static const QString keys[] = {QStringLiteral("queue_running"), QStringLiteral("queue_pending")};
    for (const QString &key : keys) {
        const QJsonArray entries = queue.value(key).toArray();
        for (const QJsonValue &entry : entries) {
            if (entryIs(entry, promptId))
                return true;
        }
        if (runningOnly)
            break;
    }
    return false;
}

int ComfyAnswers::foreignJobs(const QJsonObject &queue, const QSet<QString> &own)
{
    int count = 0;
    static const QString keys[] = {QStringLiteral("queue_running"), QStringLiteral("queue_pending")};
    for (const QString &key : keys) {
        const QJsonArray entries = queue.value(key).toArray();
        for (const QJsonValue &entry : entries) {
            const QJsonArray array = entry.toArray();
            // Entries without a prompt id at index 1 are not counted as anyone's job.
            if (entry.isArray() && array.size() > 1 && !own.contains(array.at(1).toString()))
                ++count;
        }
    }
    return count;
}

void ComfyAnswers::collectOutputs(const QJsonObject &outputs, QList<Output> *saved, QList<Output> *previews)
{
    for (auto node = outputs.constBegin(); node != outputs.constEnd(); ++node) {
        const QJsonObject lists = node.value().toObject();
        for (auto list = lists.constBegin(); list != lists.constEnd(); ++list) {
            // A node's report may also hold plain values, which name no files.
            if (!list.value().isArray())
                continue;
            const QJsonArray entries = list.value().toArray();
            for (const QJsonValue &value : entries) {
                const QJsonObject entry = value.toObject();
                const QString filename = entry.value(QLatin1String("filename")).toString();
                // Drops entries without a file name, such as text output, and files whose suffix
                // is no result type.
                if (filename.isEmpty() || !ResultFiles::isResultType(QFileInfo(filename).suffix()))
                    continue;
                Output output{entry.value(QLatin1String("subfolder")).toString(), filename,
                              entry.value(QLatin1String("type")).toString()};
                // Only "temp" makes a preview; an entry with a missing or unknown type goes to the
                // saved files.
                if (output.type == QLatin1String("temp"))
                    previews->append(output);
                else
                    saved->append(output);
            }
        }
    }
}

bool ComfyAnswers::isVideoSuffix(const QString &suffix)
{
    return MediaSuffixes::videos().contains(suffix.toLower());
}
