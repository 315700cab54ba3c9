// Any bytes through the whole analysis: it must neither crash nor hang, with or without
// node information and a prompt override taken from the same input.
#include "workflow/GraphVocabulary.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    WorkflowInfo info = WorkflowAnalyzer::analyzeJson(bytes, QJsonObject(), QJsonObject());
    if (!info.ok && info.error.isEmpty())
        std::abort(); // every failure carries its reason
    (void)info.summary();
    (void)info.details();

    // The graph doubles as its own node information and, through its first stages, override.
    const QJsonObject graph = QJsonDocument::fromJson(bytes).object();
    if (!graph.isEmpty()) {
        const QJsonObject override = WorkflowAnalyzer::overrideToJson(info.stages);
        info = WorkflowAnalyzer::analyze(graph, override, graph);
        (void)info.summary();
        if (WorkflowAnalyzer::withVideoSave(WorkflowAnalyzer::withVideoSave(graph)) != WorkflowAnalyzer::withVideoSave(graph))
            std::abort(); // adding save nodes twice changes nothing
    }
    if (GraphVocabulary::nodeInfo() != nullptr)
        std::abort();
    return 0;
}
