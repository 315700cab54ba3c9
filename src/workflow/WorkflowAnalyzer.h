#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "workflow/WorkflowInfo.h"
#include "workflow/WorkflowStage.h"

// Analyses an API-format ComfyUI workflow into stages, prompt inputs, image inputs and
// candidates. All entry points are static and run on the GUI thread, one at a time.
class WorkflowAnalyzer
{
public:
    // Far beyond any real workflow; a larger file is refused before it fills the memory.
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;

    static WorkflowInfo analyzeFile(const QString &path, const QJsonObject &override,
                                    const QJsonObject &nodeInfo);
    static WorkflowInfo analyzeJson(const QByteArray &json, const QJsonObject &override,
                                    const QJsonObject &nodeInfo);
    static WorkflowInfo analyze(const QJsonObject &api, const QJsonObject &override,
                                const QJsonObject &nodeInfo);

    // The prompt override object for hand-chosen stages: {"image"|"video": {"positive", "negative"}}.
    static QJsonObject overrideToJson(const QList<WorkflowStage> &stages);

    // A copy of the graph with a save node added for a decoded picture that only feeds a video
    // node, and for a "CreateVideo" whose video goes nowhere. Idempotent.
    static QJsonObject withVideoSave(const QJsonObject &graph);

    // The fixed build stamp ("Mmm dd yyyy hh:mm:ss") shown in the no-prompt error.
    static QString buildStamp();

private:
    WorkflowAnalyzer() = delete;
    // One pass; reads node information only through the tracer's current node information.
    static WorkflowInfo analyzeCore(const QJsonObject &api, const QJsonObject &override);
};
