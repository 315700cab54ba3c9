#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "model/PromptSlot.h"
#include "model/Scene.h"
#include "workflow/WorkflowInfo.h"

// The graph queued for one scene: the workflow with its save nodes, the scene's texts and
// uploaded picture names written into it, and fresh seeds.
class SceneGraph
{
public:
    static QJsonObject prepare(const QJsonObject &graph, const WorkflowInfo &info, const QList<PromptSlot> &promptSlots,
                               const Scene &scene, const QList<QString> &pictureNames);

    // Seeds are drawn in the 52 bits a JSON number keeps exactly.
    static constexpr quint64 kSeedMask = 0xFFFFFFFFFFFFFull;

private:
    SceneGraph() = delete;
};
