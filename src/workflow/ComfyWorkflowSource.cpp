/*
 * Lists the workflows saved on a ComfyUI server and turns a chosen one into a graph that can be
 * run. fetchGraph() downloads the saved file and converts it with the server's node definitions;
 * if that fails, it looks for a matching run in the history. Each path ends in graphReady with a
 * status. The definitions are cached in objectInfo, single classes in classInfo, and listSaved()
 * empties both. Network replies and the caches are handled on the object's own thread, while large
 * answers are parsed and freed on the thread pool.
 */
#include "workflow/ComfyWorkflowSource.h"

#include "comfy/ComfyAddress.h"
#include "common/Timing.h"
#include "workflow/NodeInfo.h"
#include "workflow/UiConverter.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

const QLatin1String kClassType("class_type");

// Servers send several megabytes of node definitions (and history); reading them on the GUI
// thread would freeze the window, so the parse runs on the pool and the result comes back to
// `owner`'s thread. The watcher is a child of `owner`: once the owner is gone, nothing is called.
template<typename T, typename Then>
void whenReady(QObject *owner, const QFuture<T> &future, Then then)
{
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, then = std::move(then)]() mutable {
        // Deferred, because the watcher is still emitting the signal that runs this code.
        watcher->deleteLater();
        // Taken out, so that the future holds no reference that the GUI thread would free last.
        then(watcher->future().takeResult());
    });
    // Set after connecting, so that a future which finishes at once is still reported.
    watcher->setFuture(future);
}

// Freeing a parsed answer of that size takes about as long as reading it, so the last reference
// is handed to the pool as well.
void releaseLater(QJsonObject &object)
{
    // An empty object costs nothing to free, so no pool task is started for it.
    if (object.isEmpty()) {
        object = QJsonObject();
        return;
    }
    // Moving the data out empties the caller's object at once. The pool drops just this reference:
    // if another copy still shares the data, the last holder frees it.
    auto *doomed = new QJsonObject(std::move(object));
    object = QJsonObject();
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->start([doomed] { delete doomed; });
    else
        delete doomed; // the process is ending
}

QJsonObject parseObject(const QByteArray &body)
{
    // Broken JSON or a top level that is not an object gives an empty object, which the callers
    // handle as having no data.
    return QJsonDocument::fromJson(body).object();
}

// Real servers give seconds with a fraction; anything out of range is clamped rather than overflowed.
qint64 wholeSeconds(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Converting a double beyond the qint64 range is undefined in C++, so the limit sits just
    // below 2^63, about 9.22e18. In range the fraction is dropped: 1712.9 gives 1712.
    const double cut = std::trunc(value);
    constexpr double kLimit = 9.2e18;
    if (cut >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (cut <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(cut);
}

bool isVolatileKey(const QString &key)
{
    // Keys ignored when two workflows are compared. The GUI thread and the pool both get here; C++
    // makes the first initialisation of a static local thread-safe.
    static const QStringList keys{QStringLiteral("pos"),     QStringLiteral("size"),     QStringLiteral("flags"),
                                  QStringLiteral("order"),   QStringLiteral("ds"),       QStringLiteral("extra"),
                                  QStringLiteral("state"),   QStringLiteral("bounding"), QStringLiteral("groups"),
                                  QStringLiteral("config"),  QStringLiteral("frontendVersion"),
                                  QStringLiteral("version"), QStringLiteral("revision")};
    return keys.contains(key);
}

} // namespace

// Drops the volatile keys at every depth, so {"id":3,"pos":[0,0]} becomes {"id":3}. Array order is
// kept and therefore still counts in a comparison.
QJsonValue stripVolatile(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!isVolatileKey(it.key()))
                out.insert(it.key(), stripVolatile(it.value()));
        }
        return out;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QJsonArray out;
        for (const QJsonValue &element : array)
            out.append(stripVolatile(element));
        return out;
    }
    return value;
}

// Equal bytes mean the same workflow apart from volatile keys: moving a node keeps the signature,
// changing a value under another key alters it.
QByteArray signatureOf(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted, so the compact form is already in ascending key order.
    return QJsonDocument(stripVolatile(object).toObject()).toJson(QJsonDocument::Compact);
}

ComfyWorkflowSource::ComfyWorkflowSource(QObject *parent)
    : ComfyWorkflowSource(&ComfyAddress::configured, parent)
{
}

// An empty provider would throw when called, so the configured address takes its place.
ComfyWorkflowSource::ComfyWorkflowSource(AddressProvider provider, QObject *parent)
    : QObject(parent)
    , address(provider ? std::move(provider) : AddressProvider(&ComfyAddress::configured))
{
    // Queued signal connections need these types registered by name.
    qRegisterMetaType<GraphStatus>("GraphStatus");
    qRegisterMetaType<SavedWorkflow>("SavedWorkflow");
    qRegisterMetaType<QList<SavedWorkflow>>("QList<SavedWorkflow>");
}

ComfyWorkflowSource::~ComfyWorkflowSource()
{
    // Destroying the object would otherwise free both caches on the calling thread and hold it up.
    releaseLater(objectInfo);
    releaseLater(classInfo);
}

GraphStatus ComfyWorkflowSource::statusOf(QNetworkReply::NetworkError error)
{
    // These are Qt's connection-level codes. Code 5, a cancelled operation, is among them because
    // a transfer timeout aborts the request and is reported that way. Code 6, a failed TLS
    // handshake, and HTTP errors such as 404 give NotDelivered.
    const int code = int(error);
    if ((code >= 1 && code <= 5) || code == 7 || code == 8 || code == 99)
        return GraphStatus::Unreachable;
    return GraphStatus::NotDelivered;
}

QNetworkReply *ComfyWorkflowSource::send(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    // Qt applies this to a stretch without any transferred bytes, so a slow but steady download
    // may take longer.
    request.setTransferTimeout(Timing::ms(timeoutMs));
    return network.get(request);
}

QNetworkReply *ComfyWorkflowSource::get(const QString &pathAndQuery, int timeoutMs)
{
    // The provider is asked for each request, so a changed address applies from the next one on.
    return send(ComfyAddress(address()).url(pathAndQuery), timeoutMs);
}

void ComfyWorkflowSource::listSaved()
{
    // A refreshed list also forgets the node definitions, so the next conversion sees nodes added
    // to the server since.
    releaseLater(objectInfo);
    releaseLater(classInfo);
    QNetworkReply *reply = get(QStringLiteral("/userdata?dir=workflows&recurse=true&full_info=true"), kListTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The flag separates a failed request from a server with no workflows: both send an empty
        // list, but the latter sends true.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            Q_EMIT savedListed({}, false);
            return;
        }
        Q_EMIT savedListed(parseListing(reply->readAll()), true);
    });
}

QList<SavedWorkflow> ComfyWorkflowSource::parseListing(const QByteArray &body)
{
    QList<SavedWorkflow> list;
    const QJsonArray entries = QJsonDocument::fromJson(body).array();
    for (const QJsonValue &entry : entries) {
        SavedWorkflow saved;
        // Entries may be objects with path and time or bare path strings; the latter keep the
        // default time. Any other type gives an empty path and fails the suffix test below.
        if (entry.isObject()) {
            const QJsonObject object = entry.toObject();
            saved.path = object.value(QLatin1String("path")).toString();
            saved.modified = wholeSeconds(object.value(QLatin1String("modified")).toDouble());
        } else {
            saved.path = entry.toString();
        }
        if (saved.path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            list.append(saved);
    }
    // Paths that differ in letter case alone compare as equal, and the stable sort leaves them in
    // the server's order.
    std::stable_sort(list.begin(), list.end(), [](const SavedWorkflow &a, const SavedWorkflow &b) {
        return QString::compare(a.path, b.path, Qt::CaseInsensitive) < 0;
    });
    return list;
}

void ComfyWorkflowSource::fetchGraph(const QString &relPath, qint64 modified)
{
    Q_UNUSED(modified)
    fetchFromSavedFile(relPath);
}

void ComfyWorkflowSource::fetchFromSavedFile(const QString &relPath)
{
    // "workflows/sub/a.json" is one segment: ComfyUI wants its "/" encoded.
    const QString path = QLatin1String("/userdata/") + ComfyAddress::segment(QLatin1String("workflows/") + relPath);
    QNetworkReply *reply = get(path, kSavedFileTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, relPath] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            Q_EMIT graphReady(relPath, {}, statusOf(reply->error()));
            return;
        }
        const QJsonObject saved = parseObject(reply->readAll());
        if (saved.isEmpty()) {
            Q_EMIT graphReady(relPath, {}, GraphStatus::NotDelivered);
            return;
        }
        const QString id = saved.value(QLatin1String("id")).toString();
        // Taken from the file now, because the history fallback needs it to tell a current run
        // from an outdated one.
        const QByteArray signature = signatureOf(saved);
        // Without nodes there is nothing to convert, but a past run may still hold the graph.
        if (!saved.contains(QLatin1String("nodes"))) {
            Q_EMIT notice(QStringLiteral("\"%1\" has no node list inside (%2 keys).")
                              .arg(relPath, QString::number(saved.size())));
            fetchFromHistory(relPath, id, signature);
            return;
        }
        // The lambda keeps its own copies, since the definitions may arrive long after this reply
        // is gone.
        loadObjectInfo([this, relPath, saved, id, signature](bool ok) { convertSaved(relPath, saved, id, signature, ok); });
    });
}

void ComfyWorkflowSource::convertSaved(const QString &relPath, const QJsonObject &saved, const QString &id,
                                       const QByteArray &signature, bool ok)
{
    if (!ok) {
        Q_EMIT notice(QStringLiteral("ComfyUI did not send its node list."));
        fetchFromHistory(relPath, id, signature);
        return;
    }
    QString reason;
    QJsonObject graph;
    {
        // The inner block destroys the converter before any signal is sent or the fallback starts.
        UiConverter converter(objectInfo);
        graph = converter.convert(saved);
        // An unknown class is reported ahead of an empty result because it names the cause; either
        // one rejects the graph.
        if (!converter.unknownClass.isEmpty())
            reason = QStringLiteral("unknown node ") + converter.unknownClass;
        else if (graph.isEmpty())
            reason = QStringLiteral("empty");
    }
    if (reason.isEmpty()) {
        announce(relPath, graph, GraphStatus::Ready);
        return;
    }
    Q_EMIT notice(QStringLiteral("Could not read \"%1\" directly (%2).").arg(relPath, reason));
    fetchFromHistory(relPath, id, signature);
}

// The callback runs before this returns when the definitions are cached, otherwise later, so
// callers must not rely on either order. It is dropped if this object is destroyed first.
void ComfyWorkflowSource::loadObjectInfo(const std::function<void(bool ok)> &callback)
{
    if (!objectInfo.isEmpty()) {
        callback(true);
        return;
    }
    QNetworkReply *reply = get(QStringLiteral("/object_info"), kObjectInfoTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, callback] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            callback(false);
            return;
        }
        whenReady(this, QtConcurrent::run(parseObject, reply->readAll()), [this, callback](const QJsonObject &parsed) {
            // An overlapping load may have filled the cache in the meantime; its data goes to the
            // pool instead of being freed by the assignment.
            releaseLater(objectInfo);
            objectInfo = parsed;
            // An empty answer counts as a failure and leaves the cache empty, so the next call
            // asks the server again.
            callback(!objectInfo.isEmpty());
        });
    });
}

// Holds back a usable graph until the definitions have been requested, so that nodeInfoFor() can
// serve listeners straight away. An empty graph needs none, and a failed load still delivers the
// graph with its status.
void ComfyWorkflowSource::announce(const QString &relPath, const QJsonObject &graph, GraphStatus status)
{
    if (graph.isEmpty() || !objectInfo.isEmpty()) {
        Q_EMIT graphReady(relPath, graph, status);
        return;
    }
    loadObjectInfo([this, relPath, graph, status](bool) { Q_EMIT graphReady(relPath, graph, status); });
}

void ComfyWorkflowSource::fetchFromHistory(const QString &relPath, const QString &id, const QByteArray &signature)
{
    QNetworkReply *reply = get(QStringLiteral("/history?max_items=300"), kHistoryTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, relPath, id, signature] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            Q_EMIT graphReady(relPath, {}, statusOf(reply->error()));
            return;
        }
        // 300 runs with their graphs and editor workflows reach the size of the node definitions.
        whenReady(this, QtConcurrent::run(pickFromHistory, reply->readAll(), id, signature),
                  [this, relPath, signature](const HistoryPick &pick) {
                      // A number still below zero means that no run was picked.
                      if (pick.best < 0) {
                          Q_EMIT graphReady(relPath, {}, GraphStatus::NotInHistory);
                          return;
                      }
                      // A run matched by id alone has another signature: the file was changed
                      // after that run, so its graph is Outdated.
                      announce(relPath, pick.graph,
                               pick.signature == signature ? GraphStatus::Ready : GraphStatus::Outdated);
                  });
    });
}

// Runs on a pool thread and therefore works from its arguments alone, without touching the caches.
ComfyWorkflowSource::HistoryPick ComfyWorkflowSource::pickFromHistory(const QByteArray &body, const QString &id,
                                                                      const QByteArray &signature)
{
    HistoryPick pick;
    const QJsonObject history = parseObject(body);
    for (auto it = history.constBegin(); it != history.constEnd(); ++it) {
        const QJsonArray prompt = it.value().toObject().value(QLatin1String("prompt")).toArray();
        // Position 0 holds the run number, 2 the graph and 3 the extra data with the editor
        // workflow; shorter entries cannot be compared.
        if (prompt.size() < 4)
            continue;
        const double number = prompt.at(0).toDouble();
        const QJsonObject workflow = prompt.at(3)
                                         .toObject()
                                         .value(QLatin1String("extra_pnginfo"))
                                         .toObject()
                                         .value(QLatin1String("workflow"))
                                         .toObject();
        if (workflow.isEmpty())
            continue;
        const QByteArray runSignature = signatureOf(workflow);
        // An empty id must not match, or all workflows without one would count as the same.
        const bool matches =
            (!id.isEmpty() && workflow.value(QLatin1String("id")).toString() == id) || runSignature == signature;
        // The highest number wins whatever the order of the keys. If run 12 has the same signature
        // and run 15 just the same id, 15 is picked and reported as Outdated.
        if (matches && number > pick.best) {
            pick.best = number;
            pick.graph = prompt.at(2).toObject();
            pick.signature = runSignature;
        }
    }
    return pick;
}

// Answers from the caches without any request, preferring the full list to single classes. A class
// found in neither is left out, so the result can cover less than the graph.
QJsonObject ComfyWorkflowSource::nodeInfoFor(const QJsonObject &graph) const
{
    QJsonObject info;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QString classType = it.value().toObject().value(kClassType).toString();
        // Several nodes of one class share a single entry.
        if (classType.isEmpty() || info.contains(classType))
            continue;
        QJsonObject definition;
        if (objectInfo.contains(classType))
            definition = objectInfo.value(classType).toObject();
        else if (classInfo.contains(classType))
            definition = classInfo.value(classType).toObject();
        else
            continue;
        info.insert(classType, NodeInfo::classEntryFromServer(definition));
    }
    return info;
}

// Requests each missing class once: three nodes of two unknown classes cause two requests. With
// nothing missing, the callback runs before this returns.
void ComfyWorkflowSource::fetchNodeInfo(const QJsonObject &graph, const NodeInfoCallback &callback)
{
    QStringList missing;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QString classType = it.value().toObject().value(kClassType).toString();
        if (!classType.isEmpty() && !objectInfo.contains(classType) && !classInfo.contains(classType) &&
            !missing.contains(classType))
            missing.append(classType);
    }
    if (missing.isEmpty()) {
        callback(nodeInfoFor(graph));
        return;
    }
    // Shared by all the reply handlers, which run on this object's thread, so a plain int is
    // enough.
    auto remaining = std::make_shared<int>(int(missing.size()));
    for (const QString &classType : missing) {
        QNetworkReply *reply = get(QLatin1String("/object_info/") + ComfyAddress::segment(classType), kClassTimeoutMs);
        connect(reply, &QNetworkReply::finished, this, [this, reply, remaining, graph, callback] {
            reply->deleteLater();
            if (reply->error() == QNetworkReply::NoError) {
                const QJsonObject answer = parseObject(reply->readAll());
                // The answer is keyed by class name and can be merged as it is; a failed reply
                // adds nothing.
                for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
                    classInfo.insert(it.key(), it.value());
            }
            // Failed replies count down too; otherwise one error would keep the callback from ever
            // running.
            if (--*remaining == 0)
                finishNodeInfo(graph, callback);
        });
    }
}

void ComfyWorkflowSource::finishNodeInfo(const QJsonObject &graph, const NodeInfoCallback &callback)
{
    const QJsonObject info = nodeInfoFor(graph);
    // A partial result is accepted as it is; the full list is fetched when not one class could be
    // resolved.
    if (!info.isEmpty()) {
        callback(info);
        return;
    }
    // If that fails as well, the callback gets an empty object, so it is still called.
    loadObjectInfo([this, graph, callback](bool ok) { callback(ok ? nodeInfoFor(graph) : QJsonObject()); });
}
