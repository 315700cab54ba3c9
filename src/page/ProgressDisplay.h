#pragma once

#include <QObject>

class FolderChoice;
class PageContext;
class ProgressCard;
class RunController;

// What the Progress card shows: the run buttons for the run state, counts, bars, estimates, the
// current scenes, the per-PC rows, the statistics, hints and notes; while no run goes, the counts
// of the results folder and the latest results found there. Reads the page context and the run
// controller, writes only the card.
class ProgressDisplay : public QObject
{
    Q_OBJECT

public:
    ProgressDisplay(PageContext &context, ProgressCard *card, RunController *run, FolderChoice *folders,
                    QObject *parent);

    void updateRunUi();
    void updateProgressUi();
    void updateStatBoxes();
    void rebuildRecent();
    void refreshIdleCounts();

Q_SIGNALS:
    // The project card and the scene panel may be edited (not while a run goes).
    void editingAllowed(bool on);

private:
    PageContext &m_ctx;
    ProgressCard *m_card;
    RunController *m_run;
    FolderChoice *m_folders;
};
