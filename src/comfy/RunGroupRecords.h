#pragma once

#include <QString>

#include "comfy/ComfyConnection.h"

class ComfyRunner;

// A worker of a run group and the connection it works on. The runner is a child object of
// the group, which deletes it; this record never owns it.
class RunGroupWorker
{
public:
    ComfyRunner *runner = nullptr;
    ComfyConnection conn;
};

// What the progress display shows of one PC of a running group.
class RunGroupPcInfo
{
public:
    QString name; // the connection's display name
    // 0 working (also while paused), 1 waiting for a scene, 2 unreachable,
    // 3 taken out by the failure policy, 4 finished, 5 taken out by the user
    qint32 status = 0;
};
