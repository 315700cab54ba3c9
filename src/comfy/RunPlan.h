#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "comfy/SceneQueue.h"
#include "model/PromptSlot.h"
#include "model/Scene.h"
#include "workflow/WorkflowInfo.h"

// Everything one worker needs for a run, copied by value. Copies share one queue: the run
// group and every worker hold the same SceneQueue, freed by the last of them.
class RunPlan
{
public:
    QString address;  // base address of the worker's ComfyUI; request paths are appended
    QJsonObject graph; // API-form workflow queued for every scene
    WorkflowInfo info;
    QList<PromptSlot> promptSlots;
    QList<Scene> scenes; // a scene's row everywhere in a run is its index here
    QString outputFolder;
    bool redoAll = false;
    QDateTime redoSince; // results older than this do not count; invalid = every result counts
    QStringList redoNames; // made again although a result exists (exact match on the name)
    QString pcId;          // connection id of the worker's PC, its name in the queue

    // Failure policy; the page writes the same values for every run.
    qint32 parkFailed = 1;
    qint32 sickAfter = 3;
    qint32 limitMinutes = 0; // 0 or less: no manual limit
    bool timeoutTakesOut = true;
    QMap<QString, qint32> pcMinutes; // connection id -> minutes
    bool handOverSlow = true;
    qint32 ramAction = 1;
    bool autoLimit = true;
    bool canHandOver = false;

    SceneQueuePtr queue;
};
