#pragma once

#include "comfy/RunPlan.h"
#include "model/PromptSlot.h"
#include "model/Scene.h"
#include "workflow/WorkflowInfo.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What a Start makes: the plan every worker receives, with the failure policy that is the same
// for every run of the page, the scenes that are not complete, the scenes left to make, and
// scenes whose results would land in one file.
class RunPlanBuilder
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    // The scenes of the candidates that cannot be made: one line "name: problems" each, in order.
    struct Incomplete
    {
        QStringList lines;
        QSet<QString> names;
    };

    // Address, graph, analysis with its prompt slots, `scenes` as given and the fixed failure
    // policy; everything else at its default.
    static RunPlan plan(const QString &address, const QJsonObject &graph, const WorkflowInfo &info,
                        const QList<Scene> &scenes);

    // The candidates are the scenes named in `failedNames` when retrying, else the ticked ones.
    static Incomplete incomplete(const QList<Scene> &scenes, const QList<PromptSlot> &promptSlots, int imageCount,
                                 bool retryFailed, const QSet<QString> &failedNames);
    // The warning's text: the count, then at most eight lines.
    static QString incompleteText(const QStringList &lines);

    // The candidates, in order, without every scene whose name is among `incompleteNames`.
    static QList<Scene> toMake(const QList<Scene> &scenes, bool retryFailed, const QSet<QString> &failedNames,
                               const QSet<QString> &incompleteNames);

    // Groups of scenes whose result files share one name, or of which one's files pass for the
    // other's: names that make the same file base (forbidden signs become "_", blanks at the ends
    // go, letter case does not count), and a scene "x" beside one whose base is "x_" and digits,
    // the name of x's second, third, ... output. Each group is one line of quoted names joined by
    // ", ", in the order of the scenes; empty when every scene has files of its own.
    static QStringList collisions(const QList<Scene> &scenes);
    static QString collisionText(const QStringList &groups);

private:
    RunPlanBuilder() = delete;
};
