/*
 * Draws the state of a run onto the progress card from two sources: the progress record in the
 * page context, and a RunView built afresh for each refresh. updateRunUi is the entry point when
 * the run state changes: it sets the buttons, then either keeps the tick timer going and
 * refreshes, or stops it and recounts the results folder. refreshIdleCounts writes those counts
 * into the same shared record and ends in updateProgressUi, so a live run and an idle page are
 * drawn by one path. That path also refreshes the PC rows and the stat boxes, while the tiles of
 * recent scenes are rebuilt separately, when the list changes.
 */
#include "page/ProgressDisplay.h"

#include "comfy/RunGroup.h"
#include "common/Clock.h"
#include "page/DiskNote.h"
#include "page/FolderChoice.h"
#include "page/IdleCounts.h"
#include "page/PageContext.h"
#include "page/PcRowText.h"
#include "page/ProfilePage.h"
#include "page/ProgressCard.h"
#include "page/ProgressFormat.h"
#include "page/RecentResults.h"
#include "page/RunController.h"
#include "page/ScheduleController.h"
#include "page/StatBoxStyle.h"
#include "scenes/SceneControls.h"
#include "widgets/ClickFrame.h"
#include "widgets/MediaViewer.h"
#include "widgets/SegBar.h"
#include "widgets/Theme.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include <algorithm>

namespace {

// In pixels. Rows that need 90 get a box of 90; rows that need 200 get 118 and scroll inside it,
// so many PCs do not stretch the card.
constexpr int kPcScrollMaxHeight = 118;

// Setting a style sheet polishes the widget and its children again even when it reads the same:
// on every scene event that is most of the card's time.
void setStyle(QWidget *widget, const QString &style)
{
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

// An empty text hides the label as well, so the layout gives it no room and no blank line is left
// on the card.
void setShown(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

// Stores the pointers and draws nothing; the card keeps its built state until an update method is
// called. run may be null, which reads as no run, but card and folders are used unchecked.
ProgressDisplay::ProgressDisplay(PageContext &context, ProgressCard *card, RunController *run, FolderChoice *folders,
                                 QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
    , m_run(run)
    , m_folders(folders)
{ }

// A snapshot, to be taken again at each refresh. The group supplies the run itself; waiting in the
// queue and a scheduled start are known to the two controllers, so they are added here.
RunView ProgressDisplay::runView() const
{
    // A null group, from a missing controller or one without a group, is passed on and stands for
    // no run.
    RunView view = RunView::of(m_run ? m_run->group() : nullptr);
    if (m_run) {
        view.queued = m_run->isQueued();
        view.waitingFor = m_run->waitingFor();
    }
    view.scheduled = m_schedule && m_schedule->isScheduled();
    return view;
}

void ProgressDisplay::updateRunUi()
{
    const ProgressCard::Widgets &w = m_card->widgets();
    const RunView run = runView();
    // The start button's state doubles as the permission to edit: whenever Start is off, the
    // listeners are told to lock editing.
    Q_EMIT editingAllowed(updateButtons(run).start);
    if (run.active()) {
        // Starting a QTimer that already runs begins its interval anew. Without this check, state
        // changes arriving faster than the interval would keep putting off the tick.
        if (!w.tickTimer->isActive())
            w.tickTimer->start();
        updateProgressUi();
    } else {
        // The idle branch needs no ticking: the folder is counted once here, and refreshIdleCounts
        // redraws the card itself.
        w.tickTimer->stop();
        refreshIdleCounts();
    }
}

// Works in three passes whose order matters: enable what goes on, move the focus off a button
// about to go dark, and only then disable. Called from updateRunUi and again on each progress
// refresh of an active run, so it must do no harm when nothing has changed.
RunView::Buttons ProgressDisplay::updateButtons(const RunView &run)
{
    const ProgressCard::Widgets &w = m_card->widgets();
    const RunView::Buttons b = run.buttons(m_ctx.progress.unfinished);
    // The order of this table is also the order in which a button is chosen to take over the
    // focus. Reset has no state of its own and follows Start.
    const std::pair<QPushButton *, bool> states[] = {{w.pauseButton, b.pause}, {w.continueButton, b.resume},
                                                     {w.stopButton, b.stop},   {w.startButton, b.start},
                                                     {w.resetButton, b.start}, {w.scheduleButton, b.schedule}};
    // A focused button that is disabled hands its focus down the chain, and the page's scroll
    // area jumps to wherever it lands: the next run button takes it instead.
    for (const auto &[button, on] : states) {
        // Comes first because setFocus has no effect on a disabled button.
        if (on)
            button->setEnabled(true);
    }
    for (const auto &[button, on] : states) {
        if (on || !button->hasFocus())
            continue;
        // Takes the first enabled button of the table. If Start held the focus and now goes off
        // while Pause comes on, Pause gets it.
        for (const auto &[next, nextOn] : states) {
            if (nextOn) {
                next->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    for (const auto &[button, on] : states) {
        if (!on)
            button->setEnabled(false);
    }
    w.stopButton->setText(b.stopCaption);
    w.pauseButton->setText(b.pauseCaption);
    return b;
}

// Redraws everything on the card but the recent tiles, from the record as it stands. It serves the
// idle page too, so each text has to make sense with no run.
void ProgressDisplay::updateProgressUi()
{
    const ProgressCard::Widgets &w = m_card->widgets();
    if (!w.overallBar)
        return;
    const RunProgress &p = m_ctx.progress;
    const RunView run = runView();
    // A pause or a stop after the scene asked for changes no state of the group: the buttons
    // follow it here, while the run goes.
    if (run.active())
        updateButtons(run);

    w.countLabel->setText(ProgressFormat::countText(p));
    w.countCaption->setText(ProgressFormat::countCaption(p.total, int(m_ctx.profile().scenes.size())));
    w.overallLabel->setText(ProgressFormat::overallText(p));
    const ProgressFormat::Shares shares = ProgressFormat::overallShares(p);
    // The shares are plain fields of the bar; the update() after them is what asks for the
    // repaint.
    w.overallBar->value = shares.value;
    w.overallBar->failed = shares.failed;
    w.overallBar->update();

    // Has to be worked out before the statistics below, which cut the finish time out of this
    // estimate's note.
    const ProgressFormat::Estimate eta = ProgressFormat::estimate(p, run, Clock::now().toLocalTime());
    w.etaLabel->setText(eta.label);
    setShown(w.etaNote, eta.note);

    const ProgressFormat::NowScene now = ProgressFormat::nowScene(p, run);
    w.sceneBar->setBusy(now.busy);
    // While the bar is busy there is no average to measure against, so its value is left alone and
    // written again once a share exists.
    if (!now.busy) {
        w.sceneBar->value = now.value;
        w.sceneBar->failed = 0;
        w.sceneBar->update();
    }
    w.sceneTimeLabel->setText(now.time);
    w.nowLabel->setText(now.text);

    updatePcRows(run);
    updateStatBoxes();

    const ProgressFormat::Stats stats = ProgressFormat::stats(p, run, eta.note);
    w.runTimeValue->setText(stats.runTime);
    w.finishValue->setText(stats.finish);
    w.imagesValue->setText(stats.images);
    w.videosValue->setText(stats.videos);
    const QString perScene = ProfilePage::tr("Files made · average time per scene");
    w.imagesValue->setToolTip(perScene);
    w.videosValue->setToolTip(perScene);

    setShown(w.runHint, ProgressFormat::hint(p, run));
    if (w.diskNote) {
        // Asking the drive for its free space reads the mount table: while a run goes, at most
        // once a second (the progress refresh), and at once when the folder or the counts move.
        const QString folder = m_folders->projectFolder();
        const qint64 nowMs = Clock::monotonicMs();
        // Holds what the note depends on. With the same key, a second refresh 300 ms later in a
        // run skips the drive; when done goes from 4 to 5 the key differs and the drive is asked
        // at once. Without a run, each refresh asks.
        const DiskNoteKey key{folder, p.runFolder, p.done, p.failed, p.total};
        if (!run.active() || !(key == m_diskNoteKey) || nowMs - m_diskNoteMs >= kDiskNoteEveryMs) {
            m_diskNoteKey = key;
            m_diskNoteMs = nowMs;
            const DiskNote::Note note = DiskNote::note(p, folder, Theme::tokens(Theme::current()).bad);
            setStyle(w.diskNote, note.style());
            setShown(w.diskNote, note.text);
        }
    }
    // Last, because the texts set above may have changed the width the card needs.
    keepCardWidth();
}

// Grows the list of rows to the number of PCs, then fills or hides each one. Row i belongs to PC i
// of this view, so a row may stand for another PC in the next run.
void ProgressDisplay::updatePcRows(const RunView &run)
{
    const ProgressCard::Widgets &w = m_card->widgets();
    if (!w.pcRowsHost)
        return;
    // With a single PC the box would repeat the current scene, so it stays hidden; the row is
    // still made below and hidden with it.
    const bool show = run.active() && run.pcs.size() > 1;
    while (m_pcRows.size() < run.pcs.size()) {
        PcRow r;
        r.row = new QWidget(w.pcRowsHost);
        auto *v = new QVBoxLayout(r.row);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(3);
        r.label = new QLabel(r.row);
        r.label->setObjectName(QStringLiteral("muted"));
        r.label->setTextFormat(Qt::RichText);
        r.label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // With external links on, QLabel would hand the address to the desktop and not emit
        // linkActivated, and the row's actions would not reach pcLinkActivated.
        r.label->setOpenExternalLinks(false);
        r.label->setWordWrap(true);
        connect(r.label, &QLabel::linkActivated, this, &ProgressDisplay::pcLinkActivated);
        r.bar = new SegBar(6, r.row);
        v->addWidget(r.label);
        v->addWidget(r.bar);
        w.pcRowsLayout->addWidget(r.row);
        m_pcRows << r;
    }
    for (int i = 0; i < m_pcRows.size(); ++i) {
        const PcRow &r = m_pcRows.at(i);
        // After a run on 4 PCs, a run on 2 hides rows 2 and 3 and keeps them for later.
        if (!show || i >= run.pcs.size()) {
            r.row->hide();
            continue;
        }
        const PcRowText::Row text = PcRowText::row(run.pcs.at(i), m_ctx.progress, run);
        r.label->setText(text.text);
        setBar(r.bar, text.busy, text.value, text.accent);
        r.row->show();
    }
    // Measured after the loop, since the layout's size hint leaves out the hidden rows.
    w.pcScroll->setFixedHeight(std::min(w.pcRowsLayout->sizeHint().height(), kPcScrollMaxHeight));
    w.pcBox->setVisible(show);
}

// Sets a row's bar to busy or to a share. Leaving the busy state clears both shares, and a
// negative value is drawn as an empty bar.
void ProgressDisplay::setBar(SegBar *bar, bool busy, double value, bool accent)
{
    bar->setAccent(accent);
    if (bar->isBusy() != busy) {
        bar->setBusy(busy);
        if (!busy) {
            bar->value = 0;
            bar->failed = 0;
        }
    }
    if (!busy) {
        bar->value = std::max(0.0, value);
        bar->failed = 0;
    }
    bar->update();
}

// Carries out the action behind a link in a PC row. The group is looked up at the click, since the
// run that drew the link may have ended by then.
void ProgressDisplay::pcLinkActivated(const QString &href)
{
    RunGroup *group = m_run ? m_run->group() : nullptr;
    if (!group)
        return;
    const PcRowText::Link link = PcRowText::parseLink(href);
    switch (link.kind) {
    case PcRowText::Link::Move:
        group->moveScene(link.row);
        break;
    case PcRowText::Link::Drop:
        group->removePc(link.pc);
        break;
    case PcRowText::Link::Retry:
        group->retryPc(link.pc);
        break;
    case PcRowText::Link::None:
        // A link that parses to no action changes nothing, so the refresh is skipped; the other
        // cases redraw at once and do not wait for the tick.
        return;
    }
    updateProgressUi();
}

// Takes its own view of the run because it is also callable alone, without updateProgressUi.
void ProgressDisplay::updateStatBoxes()
{
    const ProgressCard::Widgets &w = m_card->widgets();
    if (!w.doneBox)
        return;
    const ThemeTokens &t = Theme::tokens(Theme::current());
    const RunView run = runView();
    const StatBoxStyle::Boxes boxes =
        StatBoxStyle::boxes(m_ctx.progress, run, !m_ctx.memory.failedNames().isEmpty(), t);
    const struct
    {
        ClickFrame *frame;
        QLabel *value;
        // A reference into boxes, which therefore has to stay a named local that outlives the
        // loop.
        const StatBoxStyle::Box &box;
    } rows[] = {{w.doneBox, w.doneValue, boxes.done},
                {w.failedBox, w.failedValue, boxes.failed},
                {w.leftBox, w.leftValue, boxes.left}};
    for (const auto &row : rows) {
        row.value->setText(QString::number(row.box.value));
        setStyle(row.value, StatBoxStyle::valueStyle(row.box.number));
        QString style = StatBoxStyle::boxStyle(t, row.box.stripe);
        // The hover look goes to the failed box alone, and only while a click on it does
        // something.
        if (row.frame == w.failedBox && boxes.failedClickable)
            style += StatBoxStyle::clickableHover(t);
        setStyle(row.frame, style);
    }
    // Flag, cursor, tip and caption go together, and both branches set all of them: once no failed
    // scene is left to retry, the box turns plain again.
    w.failedBox->clickable = boxes.failedClickable;
    if (boxes.failedClickable) {
        w.failedBox->setCursor(Qt::PointingHandCursor);
        w.failedBox->setToolTip(ProfilePage::tr("Click to make only the failed scenes again"));
        w.failedCaption->setText(ProfilePage::tr("Failed · click to retry"));
    } else {
        w.failedBox->setCursor(Qt::ArrowCursor);
        w.failedBox->setToolTip(QString());
        w.failedCaption->setText(ProfilePage::tr("Failed"));
    }
    if (w.stateBadge) {
        const StatBoxStyle::Badge badge = StatBoxStyle::badge(m_ctx.progress, run, t);
        w.stateBadge->setText(badge.text);
        setStyle(w.stateBadge, badge.style());
    }
    keepCardWidth();
}

// Throws away the tiles and builds them all from the record's list, so it has to be called after
// each change of that list.
void ProgressDisplay::rebuildRecent()
{
    const ProgressCard::Widgets &w = m_card->widgets();
    if (!w.recentLayout)
        return;
    // Without emptying the layout first, each rebuild would add its tiles below the old ones.
    SceneControls::clearLayout(w.recentLayout);
    const QList<RecentScene> &recent = m_ctx.progress.recent;
    w.recentTitle->setVisible(!recent.isEmpty());
    QWidget *host = w.recentTitle->parentWidget();
    if (recent.isEmpty()) {
        auto *none = new QLabel(ProfilePage::tr("Nothing yet. The scenes you finish appear here."), host);
        none->setObjectName(QStringLiteral("muted"));
        none->setStyleSheet(QStringLiteral("font-size:14px;"));
        none->setWordWrap(true);
        w.recentLayout->addWidget(none);
        keepCardWidth();
        return;
    }
    const ThemeTokens &t = Theme::tokens(Theme::current());
    for (const RecentScene &scene : recent) {
        auto *tile = new ClickFrame(host);
        tile->setObjectName(QStringLiteral("statBox"));
        tile->setStyleSheet(StatBoxStyle::tileStyle(t));
        auto *h = new QHBoxLayout(tile);
        h->setContentsMargins(12, 7, 12, 7);
        // Scene names come from the user or an imported file.
        auto *name = new QLabel(scene.name, tile);
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        h->addWidget(name, 1);
        h->addStretch();
        auto *status = new QLabel(RecentResults::statusText(scene), tile);
        status->setTextFormat(Qt::PlainText);
        status->setStyleSheet(StatBoxStyle::tileStatusStyle(scene.ok, t));
        h->addWidget(status);
        // A scene with nothing to open keeps a plain tile, with no hand cursor, tip or click.
        if (RecentResults::opens(scene)) {
            tile->clickable = true;
            tile->setCursor(Qt::PointingHandCursor);
            tile->setToolTip(ProfilePage::tr("Open the result"));
            const QPointer<ProgressDisplay> self(this);
            // The file list is copied into the handler because the record may change while the
            // tile is shown. The guarded pointer is there because the tile belongs to the card and
            // could outlive this object.
            tile->onClick = [self, files = scene.files] {
                if (self)
                    self->openResult(files);
            };
        }
        w.recentLayout->addWidget(tile);
    }
    keepCardWidth();
}

// Shows the files in the built-in viewer when it can display at least one of them; otherwise the
// first file goes to the desktop's own program.
void ProgressDisplay::openResult(const QStringList &files)
{
    const QStringList viewable = RecentResults::viewable(files, MediaViewer::canPlayVideo());
    if (!viewable.isEmpty()) {
        // On the heap: the page may go while the viewer is open, and the window deletes it then.
        QPointer<MediaViewer> viewer = new MediaViewer(viewable, 0, m_card->window());
        viewer->exec();
        // If the window has already deleted the viewer, the guarded pointer is null and this does
        // nothing. This object may be gone too, so no member is touched after exec().
        delete viewer.data();
        return;
    }
    // A file that was moved or deleted since the scene finished is passed over silently.
    if (!files.isEmpty() && QFileInfo(files.first()).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(files.first()));
}

// Replaces the counts in the shared record with those found in the results folder, then redraws.
// Meant for times without an active run, whose own counts it would overwrite.
void ProgressDisplay::refreshIdleCounts()
{
    RunProgress &p = m_ctx.progress;
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    const RunGroup *group = m_run ? m_run->group() : nullptr;
    // Recent scenes are gathered only into an empty list and only when no group exists or it is
    // idle, so the results of a run are not mixed with or listed twice beside those found on disk.
    const bool collect = p.recent.isEmpty() && (!group || group->state == ComfyRunner::Idle);
    const IdleCounts counts = IdleCounts::count(profile, found, m_folders->projectFolder(), m_ctx.memory.failedNames(),
                                                m_ctx.memory.redoSince(), p.resetPending, collect);
    p.done = counts.done;
    p.failed = counts.failed;
    p.total = counts.total;
    p.imagesMade = counts.imagesMade;
    p.videosMade = counts.videosMade;
    if (collect && !counts.recent.isEmpty()) {
        // The record is filled first, because rebuildRecent reads the list from there.
        p.recent << counts.recent;
        rebuildRecent();
    }
    updateProgressUi();
}

void ProgressDisplay::keepCardWidth()
{
    // Taken anew after each change of content, so the limit follows the texts that are shown now.
    m_card->setMinimumWidth(m_card->minimumSizeHint().width());
}
