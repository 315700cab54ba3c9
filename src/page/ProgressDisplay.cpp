#include "page/ProgressDisplay.h"

#include "page/PageContext.h"
#include "page/ProgressCard.h"
#include "page/RunController.h"

ProgressDisplay::ProgressDisplay(PageContext &context, ProgressCard *card, RunController *run, FolderChoice *folders,
                                 QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
    , m_run(run)
    , m_folders(folders)
{ }

void ProgressDisplay::updateRunUi()
{
    refreshIdleCounts();
}

void ProgressDisplay::updateProgressUi() { }

void ProgressDisplay::updateStatBoxes() { }

void ProgressDisplay::rebuildRecent() { }

void ProgressDisplay::refreshIdleCounts()
{
    updateProgressUi();
}
