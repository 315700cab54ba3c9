/*
 * Copies a run group's state into a plain value and derives the run buttons from it. The fields
 * queued, waitingFor and scheduled are not filled from the group and keep their defaults until the
 * caller sets them.
 */
#include "page/RunView.h"

#include "comfy/RunGroup.h"

RunView RunView::of(const RunGroup *group)
{
    RunView view;
    if (!group)
        return view;
    view.state = group->state;
    view.pauseRequested = group->pauseRequested();
    view.stopAfterRequested = group->stopAfterRequested();
    view.workerCount = group->workerCount();
    view.pcs = group->pcInfos();
    view.canMoveScene = [group](int row) { return group->canMoveScene(row); };
    view.canRemovePc = [group](const QString &pc) { return group->canRemovePc(pc); };
    return view;
}

RunView::Buttons RunView::buttons(bool unfinished) const
{
    Buttons b;
    const bool idle = !active();
    b.start = idle && !queued;
    // While a start is scheduled the button cancels it.
    b.schedule = b.start || scheduled;
    b.stop = active() || queued;
    // Stays on after a pause was requested, so the same button can cancel it.
    b.pause = active() && !paused() && !stopAfterRequested;
    // An unfinished run that is idle and not queued offers both Start and Continue.
    b.resume = paused() || (idle && !queued && unfinished);
    b.stopCaption = active() && stopAfterRequested ? tr("Stopping...") : tr("Stop");
    b.pauseCaption = active() && !paused() && pauseRequested ? tr("Pausing... (cancel)") : tr("Pause");
    return b;
}
