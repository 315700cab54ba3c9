#pragma once

#include "model/AppSettings.h"
#include "support/FakeComfyUi.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>

// Shared pieces of the saved-workflow source tests: recorded answers and one fetch as a value.
namespace SourceHarness {

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

inline QByteArray recorded(const char *name)
{
    QFile file(QString::fromUtf8(QV_RECORDED_API_DIR) + QLatin1Char('/') + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing recorded answer %s", name);
    return file.readAll();
}

inline QJsonObject recordedObject(const char *name)
{
    return QJsonDocument::fromJson(recorded(name)).object();
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The editor-format workflow as the server stores it, and the API graph of a recorded run.
inline QJsonObject editorWorkflow()
{
    return recordedObject("userdata_workflow_text-to-image.json");
}

inline QJsonObject recordedEntry()
{
    return recordedObject("history_success_images.json").begin().value().toObject();
}

inline QJsonObject recordedGraph()
{
    return recordedEntry().value(s("prompt")).toArray().at(2).toObject();
}

// A finished history entry shaped like the recorded one, carrying the editor workflow it was
// queued from (none when `workflow` is empty).
inline QJsonObject runEntry(const QJsonValue &number, const QJsonObject &graph, const QJsonObject &workflow)
{
    QJsonObject entry = recordedEntry();
    QJsonArray prompt = entry.value(s("prompt")).toArray();
    QJsonObject extra = prompt.at(3).toObject();
    if (!workflow.isEmpty())
        extra.insert(s("extra_pnginfo"), QJsonObject{{s("workflow"), workflow}});
    prompt[0] = number;
    prompt[2] = graph;
    prompt[3] = extra;
    entry.insert(s("prompt"), prompt);
    return entry;
}

// The recorded graph with one marker input, so that tests can tell which run a graph came from.
inline QJsonObject markedGraph(const QString &marker)
{
    QJsonObject graph = recordedGraph();
    QJsonObject save = graph.value(s("3")).toObject();
    QJsonObject inputs = save.value(s("inputs")).toObject();
    inputs.insert(s("filename_prefix"), marker);
    save.insert(s("inputs"), inputs);
    graph.insert(s("3"), save);
    return graph;
}

inline QString markerOf(const QJsonObject &graph)
{
    return graph.value(s("3")).toObject().value(s("inputs")).toObject().value(s("filename_prefix")).toString();
}

// The workflow with the first node moved in the editor: only layout changed.
inline QJsonObject moved(QJsonObject workflow)
{
    QJsonArray nodes = workflow.value(s("nodes")).toArray();
    QJsonObject first = nodes.at(0).toObject();
    first.insert(s("pos"), QJsonArray{999, 111});
    first.insert(s("size"), QJsonArray{10, 10});
    nodes[0] = first;
    workflow.insert(s("nodes"), nodes);
    workflow.insert(s("extra"), QJsonObject{{s("ds"), QJsonObject{{s("scale"), 2.5}}}});
    return workflow;
}

// The workflow with the positive prompt rewritten: a new version of the file.
inline QJsonObject edited(QJsonObject workflow)
{
    QJsonArray nodes = workflow.value(s("nodes")).toArray();
    for (int i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes.at(i).toObject();
        if (node.value(s("id")).toInt() == 6) {
            node.insert(s("widgets_values"), QJsonArray{s("a different prompt")});
            nodes[i] = node;
        }
    }
    workflow.insert(s("nodes"), nodes);
    return workflow;
}

// A node class that no definition knows in place of the positive prompt encoder.
inline QJsonObject withUnknownClass(QJsonObject workflow, const QString &classType)
{
    QJsonArray nodes = workflow.value(s("nodes")).toArray();
    for (int i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes.at(i).toObject();
        if (node.value(s("id")).toInt() == 6) {
            node.insert(s("type"), classType);
            nodes[i] = node;
        }
    }
    workflow.insert(s("nodes"), nodes);
    return workflow;
}

// Requests whose path (without query) is exactly `path`.
inline int exactCount(const FakeComfyUi &comfy, const QString &path)
{
    int n = 0;
    const QList<FakeComfyUi::Request> all = comfy.requests();
    for (const FakeComfyUi::Request &request : all)
        n += request.path == path ? 1 : 0;
    return n;
}

inline void pointAt(const QString &address)
{
    AppSettings::instance().setComfyUrl(address);
}

// One finished fetch.
struct Outcome
{
    bool done = false;
    int answers = 0;
    QString relPath;
    QJsonObject graph;
    GraphStatus status = GraphStatus::NotDelivered;
    QStringList notices;
};

inline Outcome fetch(ComfyWorkflowSource &source, const QString &relPath)
{
    Outcome out;
    QSignalSpy ready(&source, &ComfyWorkflowSource::graphReady);
    QSignalSpy notices(&source, &ComfyWorkflowSource::notice);
    source.fetchGraph(relPath, 0);
    out.done = ready.wait(15000);
    QTest::qWait(30); // a second answer would show up here
    out.answers = int(ready.size());
    if (out.done) {
        out.relPath = ready.at(0).at(0).toString();
        out.graph = ready.at(0).at(1).toJsonObject();
        out.status = ready.at(0).at(2).value<GraphStatus>();
    }
    for (const QList<QVariant> &args : notices)
        out.notices << args.at(0).toString();
    return out;
}

} // namespace SourceHarness
