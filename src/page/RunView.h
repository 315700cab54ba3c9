#pragma once

#include "comfy/ComfyRunner.h"
#include "comfy/RunGroupRecords.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>

class RunGroup;

// What the Progress card reads of a run besides the page's own records: the group's state and
// answers and the page's wait for busy PCs. A plain value taken afresh for every refresh, so
// the card's texts and states are worked out without a window or a running group.
class RunView
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    ComfyRunner::State state = ComfyRunner::Idle;
    bool queued = false;    // waits in the wait list for busy PCs
    QString waitingFor;     // their names, joined with ", "
    bool scheduled = false; // a start is scheduled
    bool pauseRequested = false;
    bool stopAfterRequested = false;
    int workerCount = 1;
    QList<RunGroupPcInfo> pcs;
    // The group's answers for the links of the PC rows; false when unset.
    std::function<bool(int row)> canMoveScene;
    std::function<bool(const QString &pc)> canRemovePc;

    // Running or paused.
    bool active() const { return state == ComfyRunner::Running || state == ComfyRunner::Paused; }
    bool paused() const { return state == ComfyRunner::Paused; }
    // Nothing runs and the page waits for no PC.
    bool idleAndFree() const { return !active() && !queued; }
    bool mayMoveScene(int row) const { return canMoveScene && canMoveScene(row); }
    bool mayRemovePc(const QString &pc) const { return canRemovePc && canRemovePc(pc); }

    // The group's state and answers; a null group reads as idle. The answers ask the group when
    // called, so the view lives no longer than the refresh that took it.
    static RunView of(const RunGroup *group);

    // The run buttons for this state; `unfinished`: the last run stopped or paused before its end.
    struct Buttons
    {
        bool start = false; // also Reset, the project card and the scene panel
        bool schedule = false;
        bool stop = false;
        bool pause = false;
        bool resume = false; // the Continue button
        QString stopCaption;
        QString pauseCaption;
    };
    Buttons buttons(bool unfinished) const;
};
