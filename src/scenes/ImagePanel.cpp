/*
 * Shows the pictures of one image slot as a grid or a list and turns the user's actions into
 * requests. The panel reads the working copy but never writes to it: a move, import or clearing is
 * computed by ImageOrder and sent out as a whole new scene list through moveRequested or
 * editRequested. Thumbnails load lazily: scrolling or rebuilding emits thumbsWanted,
 * serveVisibleThumbs then handles a limited number of visible rows, and onThumbReady fills in
 * icons that arrive later. Rows waiting for an icon are kept by number, so they are valid only
 * until the next rebuild.
 */
#include "scenes/ImagePanel.h"

#include "scenes/ImageListWidget.h"
#include "scenes/ImageOrder.h"
#include "scenes/PromptQuestionBoxes.h"
#include "scenes/SceneControls.h"
#include "scenes/SceneFileDialogs.h"
#include "scenes/ScenePanel.h"
#include "scenes/SceneThumbnails.h"
#include "scenes/SceneWorkingCopy.h"
#include "widgets/AppBox.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kGridIcon = 100;
constexpr int kListIcon = 56;
// Leaves room around the 100 pixel icon for the scene's name below it.
const QSize kGridCell(144, 160);
constexpr int kListRowHeight = 62;

QString imageFilter()
{
    return ScenePanel::tr("Images (*.png *.jpg *.jpeg *.webp *.bmp)");
}

} // namespace

// The working copy and the thumbnail store are kept as pointers and used long after construction,
// so both must outlive the panel's use of them. The image count is raised to at least 1, so slot 0
// exists even when the workflow names no image.
ImagePanel::ImagePanel(const SceneWorkingCopy *work, SceneThumbnails *thumbs, int imageCount,
                       const QList<WorkflowTarget> &targets, QWidget *parent)
    : QWidget(parent)
    , m_work(work)
    , m_thumbs(thumbs)
    , m_imageCount(std::max(1, imageCount))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The header comes before the first toggleImageView call because it creates m_viewToggle,
    // whose text that call sets.
    column->addWidget(buildHeader(targets));

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_list = new ImageListWidget(this);
    m_list->placeholder = ScenePanel::tr("No images yet.\nClick Add images.");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->onMove = [this](const QList<int> &rows, int target) { moveImages(rows, target); };
    column->addWidget(m_list, 1);
    // Scrolling brings new rows into view, and so can a change of the range, as after a resize;
    // either one asks for thumbnails again.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ImagePanel::wantThumbs);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ImagePanel::wantThumbs);
    // Twice: the list ends in grid view with every view setting applied.
    toggleImageView();
    toggleImageView();

    auto *add = new QPushButton(ScenePanel::tr("Add images"), this);
    add->setObjectName(QStringLiteral("primary"));
    add->setMinimumHeight(34);
    column->addWidget(add);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *clearAll = new QPushButton(ScenePanel::tr("Clear images"), this);
    auto *clearSome = new QPushButton(ScenePanel::tr("Clear selected"), this);
    row->addWidget(clearAll, 1);
    row->addWidget(clearSome, 1);
    column->addLayout(row);

    connect(add, &QPushButton::clicked, this, &ImagePanel::importImages);
    connect(clearAll, &QPushButton::clicked, this, &ImagePanel::clearImages);
    connect(clearSome, &QPushButton::clicked, this, &ImagePanel::clearSelectedImages);
    connect(m_viewToggle, &QPushButton::clicked, this, &ImagePanel::toggleImageView);
    connect(m_thumbs, &SceneThumbnails::ready, this, &ImagePanel::onThumbReady);
}

QWidget *ImagePanel::buildHeader(const QList<WorkflowTarget> &targets)
{
    auto *header = new QWidget(this);
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(ScenePanel::tr("Images"), header);
    title->setStyleSheet(QStringLiteral("font-weight:600; font-size:16px;"));
    row->addWidget(title);
    // With a single slot there is nothing to choose, so no buttons are made.
    if (m_imageCount > 1) {
        m_slotButtons = new QButtonGroup(header);
        m_slotButtons->setExclusive(true);
        for (int k = 0; k < m_imageCount; ++k) {
            QPushButton *b = SceneControls::smallButton(ScenePanel::tr("Image %1").arg(k + 1), header);
            b->setCheckable(true);
            b->setChecked(k == m_slot);
            // Node ids and class names come from the workflow file.
            if (k < targets.size())
                b->setToolTip(SceneControls::plainToolTip(
                    ScenePanel::tr("Goes to node %1 (%2)").arg(targets.at(k).node, targets.at(k).classType)));
            // The button's id is the slot number, which idClicked hands back below.
            m_slotButtons->addButton(b, k);
            row->addWidget(b);
        }
        // idClicked comes from clicks only, not from the setChecked calls above. The list is
        // rebuilt with -1 because a row number of one slot may belong to another scene in the
        // next.
        connect(m_slotButtons, &QButtonGroup::idClicked, this, [this](int id) {
            m_slot = id;
            rebuildList(-1);
        });
    }
    row->addStretch();
    m_viewToggle = SceneControls::smallButton(ScenePanel::tr("List view"), header);
    row->addWidget(m_viewToggle);
    return header;
}

void ImagePanel::toggleImageView()
{
    // Flipped first, so everything below describes the new view; the button's text names the view
    // that the next click leads to.
    m_grid = !m_grid;
    if (m_grid) {
        m_list->setViewMode(QListView::IconMode);
        m_list->setIconSize(QSize(kGridIcon, kGridIcon));
        m_list->setGridSize(kGridCell);
        m_list->setSpacing(0);
        m_list->setWrapping(true);
        m_viewToggle->setText(ScenePanel::tr("List view"));
    } else {
        m_list->setViewMode(QListView::ListMode);
        m_list->setIconSize(QSize(kListIcon, kListIcon));
        // An invalid size turns the grid off, and rows then follow their own size hints.
        m_list->setGridSize(QSize());
        m_list->setSpacing(2);
        m_list->setWrapping(false);
        m_viewToggle->setText(ScenePanel::tr("Grid view"));
    }
    applyViewSettings();
    // The items have to be made anew, not just redrawn: their text, size hint and alignment depend
    // on m_grid. The current row is read before the list is emptied and chosen again afterwards.
    rebuildList(m_list->currentRow());
}

// Switching the view mode resets movement and drag settings of the view: set them again.
void ImagePanel::applyViewSettings()
{
    m_list->setMovement(QListView::Static);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDropIndicatorShown(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ImagePanel::rebuildList(int row)
{
    // The waiting row numbers belong to the old list. If they stayed, a thumbnail arriving late
    // could be set on a row that now shows another picture.
    m_waiting.clear();
    {
        // Emptying and filling would otherwise report changes of the current row and the selection
        // for a half-built list; painting is held back for the same span.
        const QSignalBlocker blocker(m_list);
        m_list->setUpdatesEnabled(false);
        m_list->clear();
        const QList<Scene> &scenes = m_work->scenes;
        for (int i = 0; i < scenes.size(); ++i) {
            const Scene &s = scenes.at(i);
            const QString path = s.imageAt(m_slot);
            if (path.isEmpty())
                continue;
            // The list draws its texts as plain text; only the tool tip needs escaping.
            auto *item = new QListWidgetItem(m_grid ? s.name
                                                    : QStringLiteral("%1\n%2").arg(s.name, QFileInfo(path).fileName()));
            // Rows skip scenes without a picture, so each item remembers its scene: with pictures
            // in scenes 0, 2 and 5, rows 0, 1 and 2 store 0, 2 and 5. Clearing and thumbnail
            // loading read this number, not the row.
            item->setData(kSceneRole, i);
            if (m_grid) {
                item->setSizeHint(kGridCell);
                item->setTextAlignment(Qt::AlignHCenter);
            } else {
                item->setSizeHint(QSize(0, kListRowHeight));
            }
            item->setToolTip(SceneControls::plainToolTip(QDir::toNativeSeparators(path)));
            m_list->addItem(item);
        }
        m_list->setUpdatesEnabled(true);
    }
    // A row of -1, or one past the end of a shortened list, leaves nothing chosen.
    if (row >= 0 && row < m_list->count())
        m_list->setCurrentRow(row);
    wantThumbs();
}

void ImagePanel::wantThumbs()
{
    // Only notes and announces the need, so it is cheap enough for every scroll step; the files
    // are looked at in serveVisibleThumbs.
    m_visiblePending = true;
    Q_EMIT thumbsWanted();
}

// Handles up to max visible rows not dealt with yet and returns true when more are left, so the
// work can be spread over several calls.
bool ImagePanel::serveVisibleThumbs(int max)
{
    m_visiblePending = false;
    const int n = m_list->count();
    if (n == 0)
        return false;
    const QWidget *view = m_list->viewport();
    // The visible range is found by probing just inside two opposite corners. Where no item lies
    // at the top corner the range starts at row 0; where none lies at the bottom one it ends
    // kVisibleReach rows further on, but not past the last row.
    QListWidgetItem *top = m_list->itemAt(QPoint(4, 4));
    const int first = top ? m_list->row(top) : 0;
    QListWidgetItem *bottom = m_list->itemAt(QPoint(view->width() - 5, view->height() - 5));
    const int last = bottom ? m_list->row(bottom) : std::min(n - 1, first + kVisibleReach);
    const QList<Scene> &scenes = m_work->scenes;
    int handled = 0;
    for (int r = first; r <= last; ++r) {
        QListWidgetItem *item = m_list->item(r);
        if (!item || item->data(kHandledRole).toBool())
            continue;
        // Tested only once another unhandled row has been found: with max 8 and exactly 8 such
        // rows the loop runs out and nothing is left pending, while a ninth stops it here and
        // returns true.
        if (handled >= max) {
            m_visiblePending = true;
            return true;
        }
        const int index = item->data(kSceneRole).toInt();
        if (index < 0 || index >= scenes.size())
            continue;
        // Marked before the outcome is known, so a missing file or a picture that gives no icon is
        // not tried again at each scroll. A rebuild makes fresh items without the mark and so
        // tries again.
        item->setData(kHandledRole, true);
        ++handled;
        const QString path = scenes.at(index).imageAt(m_slot);
        if (!QFileInfo::exists(path)) {
            item->setToolTip(ScenePanel::tr("The image file was not found."));
            continue;
        }
        QIcon icon;
        if (m_thumbs->lookup(path, &icon)) {
            item->setIcon(icon);
            continue;
        }
        // Entered before the request, so the row is found even if the answer comes during that
        // call. Several rows may wait for the same path.
        m_waiting.insert(path, r);
        m_thumbs->request(path);
    }
    return m_visiblePending;
}

void ImagePanel::onThumbReady(const QString &path, const QIcon &icon)
{
    // The rows are taken out before the icon is looked at, so a failed picture does not stay in
    // the waiting list. For a path this list did not ask for there are no rows and nothing
    // happens.
    const QList<int> rows = m_waiting.values(path);
    m_waiting.remove(path);
    if (icon.isNull())
        return;
    for (const int r : rows) {
        if (QListWidgetItem *item = m_list->item(r))
            item->setIcon(icon);
    }
}

// Replaces the selection with count rows from first, leaving out those beyond either end of the
// list. It takes the same pair of numbers that moveRequested carries, so moved pictures can be
// selected again.
void ImagePanel::selectRows(int first, int count)
{
    QItemSelectionModel *selection = m_list->selectionModel();
    selection->clearSelection();
    for (int r = first; r < first + count && r < m_list->count(); ++r) {
        if (r >= 0)
            selection->select(m_list->model()->index(r, 0), QItemSelectionModel::Select);
    }
}

void ImagePanel::moveImages(const QList<int> &rows, int target)
{
    // The list keeps its old order here; it changes only when rebuildList runs on the changed
    // scenes.
    const ImageOrder::Moved moved = ImageOrder::move(m_work->scenes, m_slot, rows, target);
    Q_EMIT moveRequested(moved.scenes, moved.first, moved.count);
}

void ImagePanel::importImages()
{
    // Events go on being handled while a dialog is open, and the panel may be deleted meanwhile.
    // The pointer then turns null, and it is tested before any member is touched; the other
    // questions below do the same.
    QPointer<ImagePanel> alive(this);
    const QStringList chosen = SceneFileDialogs::chooseFiles(this, ScenePanel::tr("Choose the images"), imageFilter());
    if (!alive || chosen.isEmpty())
        return;
    const QStringList files = ImageOrder::sortedByName(chosen);
    int start = 0;
    const int last = ImageOrder::lastFilled(m_work->scenes, m_slot);
    if (last >= 0) {
        PromptQuestionBoxes questions(this);
        const PromptApplier::Choice choice = questions.addOrReplace(
            ScenePanel::tr("Add images"), ImageOrder::importQuestion(int(files.size()), last));
        if (!alive || choice == PromptApplier::Choice::Cancel)
            return;
        // Adding starts after the last filled scene, not in the first gap: with pictures in scenes
        // 0 and 4, new ones start at 5 and scenes 1 to 3 stay empty. With no picture in the slot
        // there is no question and the start is 0.
        start = choice == PromptApplier::Choice::AddToEnd ? last + 1 : 0;
    }
    Q_EMIT editRequested(ImageOrder::assign(m_work->scenes, m_slot, files, start));
}

void ImagePanel::clearImages()
{
    QPointer<ImagePanel> alive(this);
    const QMessageBox::StandardButton answer = AppBox::question(
        this, ScenePanel::tr("Clear images"), ImageOrder::clearQuestion(m_imageCount, m_slot),
        QMessageBox::Yes | QMessageBox::No);
    if (!alive || answer != QMessageBox::Yes)
        return;
    Q_EMIT editRequested(ImageOrder::cleared(m_work->scenes, m_slot));
}

void ImagePanel::clearSelectedImages()
{
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    if (chosen.isEmpty())
        return;
    // Scene indices are copied out before the question, because a rebuild while it is open would
    // delete the items.
    QList<int> indices;
    indices.reserve(chosen.size());
    for (const QListWidgetItem *item : chosen)
        indices.append(item->data(kSceneRole).toInt());
    QPointer<ImagePanel> alive(this);
    const QMessageBox::StandardButton answer =
        AppBox::question(this, ScenePanel::tr("Clear selected"),
                         ImageOrder::clearSelectedQuestion(int(indices.size())), QMessageBox::Yes | QMessageBox::No);
    if (!alive || answer != QMessageBox::Yes)
        return;
    Q_EMIT editRequested(ImageOrder::cleared(m_work->scenes, m_slot, indices));
}
