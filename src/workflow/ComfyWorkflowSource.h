#pragma once

#include "workflow/GraphStatus.h"
#include "workflow/SavedWorkflow.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <functional>

class QUrl;

// The workflows saved inside the main ComfyUI and the node definitions that go with them.
//
// Lists the saved workflows, fetches one as an API graph (converting the editor format with the
// server's node definitions, or reusing the graph of its newest run in the history when that is
// not possible) and builds node information from the cached definitions. Every request goes to the
// address its owner's provider gives, asked anew each time. Lives on the GUI thread; large answers
// are parsed on the thread pool and handed back here, and nothing runs once the source is gone.
class ComfyWorkflowSource : public QObject
{
    Q_OBJECT
public:
    using NodeInfoCallback = std::function<void(const QJsonObject &nodeInfo)>;
    // The ComfyUI address as a connection holds it ("http://host:port", maybe "/k/CODE").
    using AddressProvider = std::function<QString()>;

    // Transfer time-outs at production speed (Timing scales them in tests).
    static constexpr int kListTimeoutMs = 6000;
    static constexpr int kSavedFileTimeoutMs = 8000;
    static constexpr int kObjectInfoTimeoutMs = 30000;
    static constexpr int kHistoryTimeoutMs = 15000;
    static constexpr int kClassTimeoutMs = 15000;

    // Asks this PC's ComfyUI, as the settings name it at each request.
    explicit ComfyWorkflowSource(QObject *parent = nullptr);
    // An empty provider means the settings, as above.
    explicit ComfyWorkflowSource(AddressProvider provider, QObject *parent = nullptr);
    ~ComfyWorkflowSource() override;

    // Drops both caches and asks for the list; answers with savedListed.
    void listSaved();
    // Fetches a saved workflow as an API graph; answers with graphReady (after notices, if any).
    // The answer does not depend on `modified`.
    void fetchGraph(const QString &relPath, qint64 modified);

    // Node information of the graph's classes from what is cached; sends nothing.
    QJsonObject nodeInfoFor(const QJsonObject &graph) const;
    // Asks the server for the classes the caches lack, then calls back exactly once (at once when
    // nothing is missing). An empty object means nothing usable came back.
    void fetchNodeInfo(const QJsonObject &graph, const NodeInfoCallback &callback);

    // The status that a network error of the saved-file or history request ends in.
    static GraphStatus statusOf(QNetworkReply::NetworkError error);

Q_SIGNALS:
    void notice(const QString &text);
    void savedListed(const QList<SavedWorkflow> &list, bool ok);
    void graphReady(const QString &relPath, const QJsonObject &graph, GraphStatus status);

private:
    // The newest matching run of a history answer.
    struct HistoryPick
    {
        double best = -1;
        QJsonObject graph;
        QByteArray signature;
    };

    QNetworkReply *send(const QUrl &url, int timeoutMs);
    QNetworkReply *get(const QString &pathAndQuery, int timeoutMs);
    void fetchFromSavedFile(const QString &relPath);
    void convertSaved(const QString &relPath, const QJsonObject &saved, const QString &id,
                      const QByteArray &signature, bool ok);
    void loadObjectInfo(const std::function<void(bool ok)> &callback);
    void announce(const QString &relPath, const QJsonObject &graph, GraphStatus status);
    void fetchFromHistory(const QString &relPath, const QString &id, const QByteArray &signature);
    void finishNodeInfo(const QJsonObject &graph, const NodeInfoCallback &callback);

    static QList<SavedWorkflow> parseListing(const QByteArray &body);
    static HistoryPick pickFromHistory(const QByteArray &body, const QString &id, const QByteArray &signature);

    AddressProvider address;
    QJsonObject objectInfo;
    QJsonObject classInfo;
    QNetworkAccessManager network;
};

// A copy of a JSON value without the keys of layout and editor state, at every depth.
QJsonValue stripVolatile(const QJsonValue &value);
// Compact JSON of the stripped object, keys in ascending order: equal for workflows that differ
// only in layout.
QByteArray signatureOf(const QJsonObject &object);
