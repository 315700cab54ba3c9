/*
 * Shows the working copy's scenes as cards, one page at a time, and writes ticks back to it.
 * rebuildCards drops the old widgets and lists, then buildCardsFrom makes the cards of the page at
 * firstShown, and fillCard gives a card its closed face or the editor. At most one card is open,
 * named by editing. Picture labels gather in thumbQueue; serveThumbs takes them in portions, and
 * those without an icon yet wait in waitingThumbs for onThumbReady. After scenes are added or
 * removed, rebuildCards has to run, because cards and cardBoxes are indexed by scene.
 */
#include "scenes/SceneCardList.h"

#include "scenes/SceneCard.h"
#include "scenes/SceneControls.h"
#include "scenes/SceneHistory.h"
#include "scenes/ScenePager.h"
#include "scenes/ScenePanel.h"
#include "scenes/SceneThumbnails.h"
#include "scenes/SceneWorkingCopy.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kHighlightMs = 1800;

} // namespace

SceneCardList::SceneCardList(SceneWorkingCopy *w, SceneHistory *h, SceneThumbnails *t, const Setup &s,
                             QWidget *parent)
    : QWidget(parent)
    , work(w)
    , history(h)
    , thumbs(t)
    , setup(s)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    cardArea = new QScrollArea(this);
    cardArea->setWidgetResizable(true);
    cardArea->setFrameShape(QFrame::NoFrame);
    cardArea->viewport()->setAutoFillBackground(false);
    cardHost = new QWidget;
    cardHost->setAutoFillBackground(false);
    cardLayout = new QVBoxLayout(cardHost);
    cardLayout->setContentsMargins(0, 0, 8, setup.pageMode ? 0 : 320);
    cardLayout->setSpacing(0);
    cardArea->setWidget(cardHost);
    layout->addWidget(cardArea, 1);

    pagerRow = new QWidget(this);
    auto *pager = new QHBoxLayout(pagerRow);
    pager->setContentsMargins(0, 2, 0, 2);
    prevButton = new QPushButton(ScenePanel::tr("◀ Previous"), pagerRow);
    pagerLabel = new QLabel(pagerRow);
    pagerLabel->setObjectName(QStringLiteral("muted"));
    pagerLabel->setAlignment(Qt::AlignCenter);
    nextButton = new QPushButton(ScenePanel::tr("Next ▶"), pagerRow);
    pager->addWidget(prevButton);
    pager->addWidget(pagerLabel, 1);
    pager->addWidget(nextButton);
    pagerRow->hide();
    layout->addWidget(pagerRow);

    connect(prevButton, &QPushButton::clicked, this, [this] { turnPage(-1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { turnPage(1); });
    connect(thumbs, &SceneThumbnails::ready, this, &SceneCardList::onThumbReady);
}

QWidget *SceneCardList::makeJumpBox(QWidget *parent)
{
    auto *box = new QWidget(parent);
    // As wide as its parts: the header's stretch takes the room left over, not the "Go" button.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *caption = new QLabel(ScenePanel::tr("Go to scene"), box);
    caption->setObjectName(QStringLiteral("muted"));
    auto *number = new QLineEdit(box);
    number->setFixedWidth(70);
    number->setPlaceholderText(ScenePanel::tr("No."));
    number->setValidator(new QIntValidator(1, 999999, number));
    QPushButton *go = SceneControls::smallButton(ScenePanel::tr("Go"), box);
    // In a dialog, an auto-default button reacts to Enter, so one key press could jump through
    // both the field and the button.
    go->setAutoDefault(false);
    row->addWidget(caption);
    row->addWidget(number);
    row->addWidget(go);
    auto jump = [this, number] { jumpToScene(number->text().toInt()); };
    connect(number, &QLineEdit::returnPressed, this, jump);
    connect(go, &QPushButton::clicked, this, jump);
    return box;
}

QCheckBox *SceneCardList::makeSelectAllBox(QWidget *parent)
{
    if (!setup.pageMode)
        return nullptr;
    selectAllBox = new QCheckBox(ScenePanel::tr("Select all"), parent);
    selectAllBox->setToolTip(ScenePanel::tr("Start makes only the scenes that are ticked."));
    connect(selectAllBox, &QCheckBox::clicked, this, &SceneCardList::onSelectAll);
    updateSelectAll();
    return selectAllBox;
}

// Null for an index out of range and also for a scene off the shown page, so callers test the
// result and not just the index.
SceneCard *SceneCardList::card(int index) const
{
    return index >= 0 && index < cards.size() ? cards.at(index).data() : nullptr;
}

int SceneCardList::builtCards() const
{
    int built = 0;
    for (const QPointer<SceneCard> &c : cards) {
        if (c)
            ++built;
    }
    return built;
}

void SceneCardList::rebuildCards()
{
    history->endBurst();
    editing = -1;
    const int n = int(work->scenes.size());
    // Labels of the old page leave both the queue and the waiting list, so a late thumbnail finds
    // nothing to fill.
    thumbQueue.clear();
    thumbQueueIndex = 0;
    waitingThumbs.clear();
    cards.clear();
    cardBoxes = QList<QPointer<QCheckBox>>(n);
    // The list may have become shorter since the last build; the pager and the page bounds below
    // both rely on the clamped start.
    firstShown = ScenePager::clampStart(firstShown, n);

    SceneControls::clearLayout(cardLayout);
    updatePager();
    if (n > 0) {
        cards = QList<QPointer<SceneCard>>(n);
        ++cardsGeneration;
        // The last page may be short: with 40 scenes, pages of fifteen and a start of 30, the end
        // is min(40, 45) = 40, which gives cards 30 to 39.
        buildCardsFrom(firstShown, std::min(n, firstShown + ScenePager::kPageSize), cardsGeneration);
    } else {
        showEmptyState();
        updateSelectAll();
    }
}

void SceneCardList::showEmptyState()
{
    if (!setup.pageMode) {
        auto *hint = new QLabel(ScenePanel::tr("No scenes yet. Select a prompt file or click Add scene."), cardHost);
        hint->setObjectName(QStringLiteral("muted"));
        hint->setAlignment(Qt::AlignCenter);
        cardLayout->addWidget(hint);
        cardLayout->addStretch();
        return;
    }
    cardLayout->addStretch(1);
    auto *title = new QLabel(ScenePanel::tr("No scenes yet"), cardHost);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:20px; font-weight:600;"));
    cardLayout->addWidget(title);
    auto *hint = new QLabel(ScenePanel::tr("Open the Scene manager, then pick a prompt file or type your prompts.\n"
                                           "Every block becomes one scene."),
                            cardHost);
    hint->setObjectName(QStringLiteral("muted"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("font-size:14px;"));
    cardLayout->addWidget(hint);
    cardLayout->addSpacing(8);
    auto *open = new QPushButton(ScenePanel::tr("Open Scene manager"), cardHost);
    open->setObjectName(QStringLiteral("primary"));
    open->setCursor(Qt::PointingHandCursor);
    open->setMinimumHeight(38);
    open->setMaximumWidth(240);
    connect(open, &QPushButton::clicked, this, &SceneCardList::managerRequested);
    cardLayout->addWidget(open, 0, Qt::AlignHCenter);
    cardLayout->addStretch(2);
}

void SceneCardList::buildCardsFrom(int start, int end, int generation)
{
    if (generation != cardsGeneration)
        return;
    cardHost->setUpdatesEnabled(false);
    // Showing a card of a shown list lays the whole list out; with the layout off, the page is
    // laid out once at the end instead of once per card.
    cardLayout->setEnabled(false);
    const QMargins margins = cardLayout->contentsMargins();
    // The width the layout will give a card: a host 800 wide with margins 0 and 8 gives 792. The
    // lower bound of 1 covers a host that is still narrower than its margins.
    const int width = std::max(1, cardHost->width() - margins.left() - margins.right());
    for (int i = start; i < end; ++i) {
        auto *c = new SceneCard(i, cardHost);
        connect(c, &SceneCard::ticked, this, &SceneCardList::onTick);
        // Entered before filling, since fillCard finds the card through this list.
        cards[i] = c;
        cardLayout->addWidget(c);
        fillCard(i);
        auto *separator = new QFrame(cardHost);
        separator->setFixedHeight(1);
        separator->setStyleSheet(QStringLiteral("border-top:1px dashed #7a7a7a; background:transparent;"));
        cardLayout->addWidget(separator);
        // Shown now rather than on the event loop, so that the layout places them at once, and
        // at the list's width, so that the text is laid out for that width only.
        c->resize(width, c->height());
        c->show();
        separator->show();
    }
    cardLayout->setEnabled(true);
    cardHost->setUpdatesEnabled(true);
    if (thumbQueueIndex < thumbQueue.size())
        Q_EMIT thumbsQueued();
    cardLayout->addStretch();
    updateSelectAll();
}

void SceneCardList::fillCard(int index)
{
    SceneCard *c = card(index);
    if (!c || index >= work->scenes.size())
        return;
    // The editor gets an emptied card to fill. The closed face below needs no such step, as
    // showClosed clears the card itself.
    if (index == editing && editorFill) {
        c->clear();
        c->setCursor(Qt::ArrowCursor);
        editorFill(c, index);
        return;
    }
    SceneCard::Look look;
    look.slots = setup.slots;
    look.needsImage = setup.needsImage;
    look.imageCount = setup.imageCount;
    look.pageMode = setup.pageMode;
    look.muted = Theme::tokens(Theme::current()).muted;
    look.rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const qsizetype queued = thumbQueue.size();
    c->showClosed(work->scenes.at(index), look, this, thumbQueue);
    // The refill made a new tick box, and onSelectAll reaches the boxes through this list. Outside
    // page mode the entry is null.
    if (index < cardBoxes.size())
        cardBoxes[index] = c->tickBox();
    if (thumbQueue.size() > queued)
        Q_EMIT thumbsQueued();
}

void SceneCardList::startEdit(int index)
{
    if (!isEnabled() || !editorFill || index < 0 || index >= work->scenes.size() || index == editing)
        return;
    if (!card(index))
        showPageOf(index);
    if (!card(index))
        return;
    // Read after the page turn, since a rebuild sets editing back to -1.
    const int old = editing;
    // fillCard picks the face by editing, so the new index is set before either card is refilled:
    // the old one then closes and the new one opens.
    editing = index;
    history->beginBurst(work->scenes);
    if (old >= 0)
        fillCard(old);
    fillCard(index);
}

bool SceneCardList::closeEditor()
{
    if (editing < 0 || editing >= cards.size())
        return false;
    history->endBurst();
    const int index = editing;
    // Reset first, so that fillCard draws the closed face.
    editing = -1;
    fillCard(index);
    return true;
}

void SceneCardList::showPageOf(int index)
{
    if (index < 0 || index >= work->scenes.size())
        return;
    const int page = ScenePager::pageStartOf(index);
    // setPageStart can change the start without building anything, so a matching page counts only
    // if the card exists too.
    if (page == firstShown && card(index))
        return;
    firstShown = page;
    rebuildCards();
    // The new cards need their final places before anyone scrolls to them.
    cardLayout->activate();
    QCoreApplication::sendPostedEvents(cardHost, QEvent::LayoutRequest);
}

void SceneCardList::jumpToScene(int number)
{
    const int target = ScenePager::jumpTarget(work->scenes, number);
    if (target < 0 || !cardArea)
        return;
    if (!card(target))
        showPageOf(target);
    SceneCard *c = card(target);
    if (!c)
        return;
    // The scroll bar keeps the value within its range, so near the end of the list the card may
    // stand lower than the top edge.
    cardArea->verticalScrollBar()->setValue(c->mapTo(cardHost, QPoint(0, 0)).y());
    highlight(c);
}

void SceneCardList::highlight(SceneCard *c)
{
    c->setObjectName(QStringLiteral("foundScene"));
    // The object name ties the border to the card's own frame and not to frames inside it. The
    // card is also the timer's context, so nothing runs if it is deleted within the 1800 ms.
    c->setStyleSheet(
        QStringLiteral("QFrame#foundScene{border:2px solid #e8a33d;border-radius:8px;background:transparent;}"));
    QTimer::singleShot(kHighlightMs, c, [c] {
        c->setObjectName(QString());
        c->setStyleSheet(QString());
    });
}

void SceneCardList::centreOn(int index)
{
    SceneCard *c = card(index);
    if (!c || !cardArea)
        return;
    const int difference = cardArea->viewport()->height() - c->height();
    // A view of 600 and a card of 200 leave 400, so the card starts 200 below the top edge. With
    // less than 22 to spare, or a card taller than the view, the distance is 10, which keeps the
    // top of the card in sight.
    const int offset = difference < 22 ? 10 : difference / 2;
    cardArea->verticalScrollBar()->setValue(std::max(0, c->mapTo(cardHost, QPoint(0, 0)).y() - offset));
}

void SceneCardList::turnPage(int delta)
{
    const int target = ScenePager::step(firstShown, int(work->scenes.size()), delta);
    if (target < 0)
        return;
    firstShown = target;
    rebuildCards();
    cardArea->verticalScrollBar()->setValue(0);
}

void SceneCardList::updatePager()
{
    const int n = int(work->scenes.size());
    pagerRow->setVisible(ScenePager::visible(n));
    pagerLabel->setText(ScenePager::text(firstShown, n));
    prevButton->setEnabled(ScenePager::canGoBack(firstShown));
    nextButton->setEnabled(ScenePager::canGoForward(firstShown, n));
}

void SceneCardList::updateSelectAll()
{
    if (!selectAllBox)
        return;
    const QList<Scene> &scenes = work->scenes;
    // all_of is true for an empty list, which would show the box ticked without any scenes.
    const bool all = !scenes.isEmpty()
                     && std::all_of(scenes.cbegin(), scenes.cend(), [](const Scene &s) { return s.selected; });
    const QSignalBlocker blocker(selectAllBox.data());
    selectAllBox->setChecked(all);
}

void SceneCardList::onTick(int index, bool on)
{
    if (index < 0 || index >= work->scenes.size())
        return;
    work->scenes[index].selected = on;
    work->scheduleSave();
    updateSelectAll();
    Q_EMIT selectionChanged();
}

void SceneCardList::onSelectAll(bool on)
{
    for (Scene &s : work->scenes)
        s.selected = on;
    // Only the shown page has boxes; other cards take their tick from the scene when they are
    // built. Signals are blocked because each changed box would otherwise come back through onTick
    // and schedule a save of its own.
    for (const QPointer<QCheckBox> &box : std::as_const(cardBoxes)) {
        if (!box)
            continue;
        const QSignalBlocker blocker(box.data());
        box->setChecked(on);
    }
    // Guards against commit leading to the end of this list: no member is touched afterwards
    // unless the list still exists.
    QPointer<SceneCardList> alive(this);
    work->commit();
    if (!alive)
        return;
    updateSelectAll();
    Q_EMIT selectionChanged();
}

// Goes on in thumbQueue where the last call stopped. Labels deleted meanwhile are passed over and
// do not count towards `max`. With five live labels and a `max` of 2, three calls serve 2, 2 and 1
// and return true, true and false.
bool SceneCardList::serveThumbs(int max)
{
    int served = 0;
    while (thumbQueueIndex < thumbQueue.size()) {
        if (served >= max)
            return true;
        const QPointer<QLabel> label = thumbQueue.at(thumbQueueIndex++);
        if (!label)
            continue;
        ++served;
        const QString path = label->property("path").toString();
        QIcon icon;
        // A hit with a null icon leaves the label blank and is not requested again.
        if (thumbs->lookup(path, &icon)) {
            if (!icon.isNull())
                label->setPixmap(icon.pixmap(SceneCard::kThumb, SceneCard::kThumb));
            continue;
        }
        // Entered before the request, so an answer that came during that call would already find
        // the label.
        waitingThumbs.insert(path, label);
        thumbs->request(path);
    }
    return false;
}

void SceneCardList::onThumbReady(const QString &path, const QIcon &icon)
{
    // Several labels may wait for the same path, so one answer fills them all. A null icon ends
    // the wait too, and the labels stay blank.
    const QList<QPointer<QLabel>> labels = waitingThumbs.values(path);
    waitingThumbs.remove(path);
    if (icon.isNull())
        return;
    for (const QPointer<QLabel> &label : labels) {
        if (label)
            label->setPixmap(icon.pixmap(SceneCard::kThumb, SceneCard::kThumb));
    }
}

bool SceneCardList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        bool ok = false;
        const int row = watched->property("row").toInt(&ok);
        // Opening refills the card and takes away the very label that was clicked, so it waits
        // until this event is done. The list may be disabled by then, hence the check inside. A
        // widget without the property "row" leaves `ok` false.
        if (ok)
            QTimer::singleShot(0, this, [this, row] {
                if (isEnabled())
                    startEdit(row);
            });
    }
    return QWidget::eventFilter(watched, event);
}
