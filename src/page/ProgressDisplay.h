#pragma once

#include "page/RunView.h"

#include <QList>
#include <QObject>
#include <QStringList>

class FolderChoice;
class QLabel;
class QWidget;
class PageContext;
class ProgressCard;
class RunController;
class ScheduleController;
class SegBar;

// What the Progress card shows: the run buttons for the run state, counts, bars, estimates, the
// current scenes, the per-PC rows, the statistics, hints and notes; while no run goes, the counts
// of the results folder and the latest results found there. Reads the page context and the run
// controller, writes only the card; the texts and states come from the plain classes beside it.
class ProgressDisplay : public QObject
{
    Q_OBJECT

public:
    // One row of the per-PC box. Rows are made when a run first needs them and stay for the
    // page's life; rows beyond the current PCs are hidden.
    struct PcRow
    {
        QWidget *row = nullptr;
        QLabel *label = nullptr; // rich text with links: names are escaped
        SegBar *bar = nullptr;
    };

    ProgressDisplay(PageContext &context, ProgressCard *card, RunController *run, FolderChoice *folders,
                    QObject *parent);

    // Whether a start is scheduled (the Schedule button then cancels it).
    void setSchedule(ScheduleController *schedule) { m_schedule = schedule; }

    void updateRunUi();
    void updateProgressUi();
    void updateStatBoxes();
    void rebuildRecent();
    void refreshIdleCounts();

    const QList<PcRow> &pcRows() const { return m_pcRows; }
    // What the card reads of the run now.
    RunView runView() const;

Q_SIGNALS:
    // The project card and the scene panel may be edited (not while a run goes).
    void editingAllowed(bool on);

private:
    // Enables and captions the run buttons; returns what it set.
    RunView::Buttons updateButtons(const RunView &run);
    void updatePcRows(const RunView &run);
    void pcLinkActivated(const QString &link);
    void openResult(const QStringList &files);
    static void setBar(SegBar *bar, bool busy, double value, bool accent);
    // The card never becomes narrower than its content: the columns beside it give way.
    void keepCardWidth();

    PageContext &m_ctx;
    ProgressCard *m_card;
    RunController *m_run;
    FolderChoice *m_folders;
    ScheduleController *m_schedule = nullptr;
    QList<PcRow> m_pcRows;
};
