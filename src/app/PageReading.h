#pragma once

#include "comfy/ComfyRunner.h"

#include <QString>

// What the main window reads of one project page at each header tick: a plain copy, so that the
// header's rules work without a page or a window.
struct PageReading
{
    QString profileId;
    QString name; // the stored profile's name; empty when the store has no such profile
    ComfyRunner::State runState = ComfyRunner::Idle; // Idle as well when the page has no run group
    bool queued = false;                             // waits in the connection queue for its PCs
    int done = 0;
    int failed = 0;
    int total = 0;
    QString etaText; // the page's expected-finish text; empty or "-" when there is none

    // A busy profile may not be cleared or closed, nor the application closed or restarted.
    bool busy() const { return queued || runState != ComfyRunner::Idle; }
};
