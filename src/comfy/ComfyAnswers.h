#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Reading ComfyUI's answers: error replies, history entries and the queue. Everything the
// server sends is outside input; these only pick fields out and never trust their shape.
class ComfyAnswers
{
public:
    struct Output
    {
        QString subfolder;
        QString filename;
        QString type;
    };

    // QNetworkReply error codes that mean ComfyUI could not be reached (a transfer time-out is 5).
    static bool isConnectionError(int code);

    // "message (details)" of "error", then "class #id: message details" per node error, joined by "; ".
    static QString errorText(const QJsonObject &reply);

    // The last "execution_error" of a history status as "node_type: message"; false when there is none.
    static bool executionError(const QJsonObject &status, QString *text);
    // Node count of the last "execution_cached" message; 0 without one.
    static int cachedCount(const QJsonObject &status);
    // "#9[images]" per output node, in key order.
    static QStringList outputList(const QJsonObject &outputs);

    // The prompt waits or runs, by "queue_running" and "queue_pending".
    static bool inQueue(const QJsonObject &queue, const QString &promptId, bool runningOnly = false);
    // Jobs in the queue that this worker did not queue.
    static int foreignJobs(const QJsonObject &queue, const QSet<QString> &own);

    // The result files of an output report, saved ones and previews ("temp") apart, in report order.
    static void collectOutputs(const QJsonObject &outputs, QList<Output> *saved, QList<Output> *previews);
    static bool isVideoSuffix(const QString &suffix);

private:
    ComfyAnswers() = delete;
};
