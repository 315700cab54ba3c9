/*
 * Shows the media of one folder as a filterable thumbnail grid and keeps it current by polling.
 * setFolder(), poll() and the refreshSoon() timer all go through refresh(), which keeps at most
 * one scan out at a time. takeResult() compares a generation number and a signature to decide
 * whether the result replaces the list, and applyFilter() rebuilds the grid from the stored
 * entries. Icons follow in small batches from loadNextThumbs(), on a timer that scrolling
 * restarts; they come from the cache, the picture file, a stored video thumbnail or the frame
 * grabber.
 */
#include "widgets/MediaPreviewPanel.h"

#include "common/Timing.h"
#include "platform/FileReveal.h"
#include "platform/VideoThumbnails.h"
#include "widgets/AppBox.h"
#include "widgets/MediaFrameGrabber.h"
#include "widgets/MediaProperties.h"
#include "common/MediaSuffixes.h"
#include "widgets/MediaThumbnails.h"
#include "widgets/MediaViewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kSoonMs = 2500;
constexpr int kThumbTickMs = 15;
constexpr int kMinPolledWidth = 51;
const QSize kShellThumbSize(224, 224);

} // namespace

MediaPreviewPanel::MediaPreviewPanel(QWidget *parent)
    : QFrame(parent)
{
    buildWidgets();

    soonTimer = new QTimer(this);
    soonTimer->setSingleShot(true);
    soonTimer->setInterval(Timing::ms(kSoonMs));
    connect(soonTimer, &QTimer::timeout, this, [this] { refresh(false); });

    thumbTimer = new QTimer(this);
    thumbTimer->setInterval(kThumbTickMs);
    connect(thumbTimer, &QTimer::timeout, this, &MediaPreviewPanel::loadNextThumbs);

    pollTimer = new QTimer(this);
    pollTimer->setInterval(Timing::ms(Intervals::kMediaPollMs));
    connect(pollTimer, &QTimer::timeout, this, &MediaPreviewPanel::poll);
    pollTimer->start();

    grabber = MediaFrameGrabber::instance();
    // The grabber lives on its own thread, so this connection is queued and onFrameGrabbed() runs
    // on the GUI thread, where icons and list items may be touched.
    connect(grabber, &MediaFrameGrabber::grabbed, this, &MediaPreviewPanel::onFrameGrabbed);
}

// The scan job that may still be out holds no reference to the panel; nothing to wait for.
MediaPreviewPanel::~MediaPreviewPanel() = default;

void MediaPreviewPanel::buildWidgets()
{
    setObjectName(QStringLiteral("mediaPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tr("Media preview"));
    title->setObjectName(QStringLiteral("cardTitle"));
    header->addWidget(title);
    header->addStretch();
    auto *closeButton = new QPushButton(QStringLiteral("\u2715"));
    closeButton->setObjectName(QStringLiteral("small"));
    closeButton->setFixedWidth(34);
    connect(closeButton, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    header->addWidget(closeButton);
    layout->addLayout(header);

    searchEdit = new QLineEdit;
    searchEdit->setPlaceholderText(tr("Search by file name..."));
    searchEdit->setClearButtonEnabled(true);
    connect(searchEdit, &QLineEdit::textChanged, this, &MediaPreviewPanel::applyFilter);
    layout->addWidget(searchEdit);

    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(6);
    const QString captions[3] = {tr("All media"), tr("Images"), tr("Videos")};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(captions[i]);
        button->setObjectName(QStringLiteral("small"));
        button->setCheckable(true);
        // Must agree with the initial filter value 0, which shows everything.
        button->setChecked(i == 0);
        connect(button, &QPushButton::clicked, this, [this, i] { setFilter(i); });
        filterRow->addWidget(button, 1);
        filterButtons[size_t(i)] = button;
    }
    layout->addLayout(filterRow);

    itemList = new QListWidget;
    itemList->setViewMode(QListView::IconMode);
    itemList->setMovement(QListView::Static);
    itemList->setResizeMode(QListView::Adjust);
    itemList->setWrapping(true);
    itemList->setUniformItemSizes(true);
    itemList->setIconSize(QSize(96, 96));
    itemList->setGridSize(QSize(116, 128));
    itemList->setTextElideMode(Qt::ElideMiddle);
    itemList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    itemList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    itemList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(itemList->verticalScrollBar(), &QScrollBar::valueChanged, this, &MediaPreviewPanel::restartThumbs);
    // The range changes when the grid is laid out again, for example after a resize. Other rows
    // can then come into view without any scrolling.
    connect(itemList->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MediaPreviewPanel::restartThumbs);
    connect(itemList, &QListWidget::itemDoubleClicked, this, &MediaPreviewPanel::openItem);
    connect(itemList, &QListWidget::customContextMenuRequested, this, &MediaPreviewPanel::showMenu);
    layout->addWidget(itemList, 1);

    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("muted"));
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);

    auto *openFolderButton = new QPushButton(tr("Open output folder"));
    openFolderButton->setMinimumHeight(34);
    connect(openFolderButton, &QPushButton::clicked, this, &MediaPreviewPanel::openOutputFolder);
    layout->addWidget(openFolderButton);
}

// Raising the generation makes takeResult() reject a scan of the old folder that is still out. The
// reset makes the new folder's result count even if its signature equals the old one, as it does
// for two empty folders.
void MediaPreviewPanel::setFolder(const QString &newFolder)
{
    if (newFolder == folder)
        return;
    folder = newFolder;
    ++generation;
    refresh(true);
}

// Calls made during a scan collapse into one follow-up scan, and a reset among them is kept. With
// refresh(false), refresh(true) and refresh(false) arriving while one scan runs, a single
// refresh(true) follows it.
void MediaPreviewPanel::refresh(bool reset)
{
    if (scanning) {
        pending = true;
        pendingReset = pendingReset || reset;
        return;
    }
    startScan(reset);
}

// A running timer is left alone and not restarted, so a steady stream of calls cannot push the
// refresh back for ever; the delay counts from the first call.
void MediaPreviewPanel::refreshSoon()
{
    if (!soonTimer->isActive())
        soonTimer->start();
}

void MediaPreviewPanel::startScan(bool reset)
{
    scanning = true;
    // Taken together with the folder below, so the number tells which folder the result belongs
    // to.
    const int jobGeneration = generation;
    // The job gets copies only and never sees the panel. Its result comes back through a
    // watcher that lives on this thread and dies with the panel, so a result that arrives
    // after the panel is gone has nowhere to go and is freed with the job.
    auto *watcher = new QFutureWatcher<MediaScan::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, jobGeneration, reset] {
        const MediaScan::Result result = watcher->result();
        watcher->deleteLater();
        takeResult(result, jobGeneration, reset);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &MediaScan::run, QString(folder),
                                         QStringList(MediaSuffixes::images()), QStringList(MediaSuffixes::videos())));
}

// Runs on the GUI thread, so the generation and signature are read where they are written.
void MediaPreviewPanel::takeResult(const MediaScan::Result &result, int jobGeneration, bool jobReset)
{
    scanning = false;
    // A result for an earlier folder is refused even if it was a reset. Otherwise an unchanged
    // signature leaves the grid alone, which keeps the scroll position and selection during
    // polling. The stored signature starts at 0 while an empty scan yields kSeed, so the first
    // result is accepted even without files.
    const bool accepted = jobGeneration == generation && (jobReset || result.signature != signature);
    if (accepted) {
        signature = result.signature;
        entries = result.entries;
        applyFilter();
    }
    // Both flags are copied and cleared before the signal, because a slot may call refresh()
    // itself. If that starts a scan, the follow-up below only marks itself as pending again.
    const bool again = pending;
    const bool againReset = pendingReset;
    pending = false;
    pendingReset = false;
    Q_EMIT scanDone(accepted);
    if (again)
        refresh(againReset);
}

// A hidden panel, or one squeezed to 50 pixels or less, does not walk the disk.
void MediaPreviewPanel::poll()
{
    if (isVisible() && width() >= kMinPolledWidth)
        refresh(false);
}

void MediaPreviewPanel::setFilter(int index)
{
    filter = index;
    // A click has already toggled the checkable button, so clicking the active filter would leave
    // it unchecked. Setting all three keeps exactly one checked.
    for (int j = 0; j < 3; ++j)
        filterButtons[size_t(j)]->setChecked(j == index);
    applyFilter();
}

QListWidgetItem *MediaPreviewPanel::makeItem(const Entry &entry) const
{
    auto *item = new QListWidgetItem(QFileInfo(entry.path).fileName());
    item->setToolTip(QDir::toNativeSeparators(entry.path));
    item->setData(kPathRole, entry.path);
    item->setData(kVideoRole, entry.isVideo);
    item->setSizeHint(QSize(116, 128));
    item->setTextAlignment(Qt::AlignHCenter);
    // Pictures start without an icon; videos show the shared placeholder until their row is
    // loaded.
    if (entry.isVideo)
        item->setIcon(MediaThumbnails::videoThumb());
    return item;
}

// Rebuilds the grid from the stored entries without a new scan. The image and video counts cover
// the whole folder, while the shown count covers only the rows added. With 1200 images, 30 videos,
// no search text and all media selected, the status reads 1000 shown, 1200 images, 30 videos.
void MediaPreviewPanel::applyFilter()
{
    const QString needle = searchEdit->text().trimmed();
    itemList->clear();
    int videos = 0;
    int images = 0;
    int shown = 0;
    for (const Entry &entry : qAsConst(entries)) {
        if (entry.isVideo)
            ++videos;
        else
            ++images;
        if ((filter == 1 && entry.isVideo) || (filter == 2 && !entry.isVideo))
            continue;
        // Skips instead of leaving the loop, so the counts above still reach the last entry.
        // Entries come newest first, so the cap cuts off the oldest matches.
        if (shown >= kMaxItems)
            continue;
        if (!needle.isEmpty() && !QFileInfo(entry.path).fileName().contains(needle, Qt::CaseInsensitive))
            continue;
        itemList->addItem(makeItem(entry));
        ++shown;
    }

    if (!entries.isEmpty()) {
        statusLabel->setText(tr("%1 shown  \u2022  %2 images  \u2022  %3 videos  \u2022  newest first. "
                                "Double-click to open, right-click for more.")
                                 .arg(shown)
                                 .arg(images)
                                 .arg(videos));
    } else if (!folder.isEmpty()) {
        statusLabel->setText(tr("Nothing here yet. Generated images and videos appear here by themselves."));
    } else {
        statusLabel->setText(tr("Choose an output folder first."));
    }
    // The new items carry no loaded flag, so the visible ones need their icons set again; most
    // lookups of known files end in the cache.
    restartThumbs();
}

bool MediaPreviewPanel::thumbsRunning() const
{
    return thumbTimer->isActive();
}

// Starting an active timer restarts its interval, so during fast scrolling the loading waits until
// the events pause for one tick.
void MediaPreviewPanel::restartThumbs()
{
    needThumbs = true;
    thumbTimer->start();
}

// Gives icons to the rows in view, at most six per tick, so that decoding does not hold up the GUI
// thread for long. The timer stops once a pass finds no more work.
void MediaPreviewPanel::loadNextThumbs()
{
    // Cleared first, so a restart requested while this pass runs is still seen at the end and
    // keeps the timer going.
    needThumbs = false;
    const int count = itemList->count();
    if (count == 0) {
        thumbTimer->stop();
        return;
    }
    QWidget *viewport = itemList->viewport();
    QListWidgetItem *top = itemList->itemAt(QPoint(4, 4));
    const int first = top ? itemList->row(top) : 0;
    QListWidgetItem *bottom = itemList->itemAt(QPoint(viewport->width() - 1 - 4, viewport->height() - 1 - 4));
    // The bottom right corner is often empty, as when the last line of tiles is not full. The
    // range then reaches 40 rows past the first but never past the end: with 25 items and first at
    // 0, last is 24.
    const int last = bottom ? itemList->row(bottom) : qMin(first + 40, count - 1);

    int loaded = 0;
    for (int row = first; row <= last && row < count; ++row) {
        QListWidgetItem *item = itemList->item(row);
        if (item->data(kLoadedRole).toBool())
            continue;
        // A seventh unloaded row ends this tick with the timer still running, and the next tick
        // carries on from there.
        if (loaded >= kThumbsPerTick) {
            needThumbs = true;
            return;
        }
        // Set whatever the outcome, so an unreadable file is not tried again on each tick.
        item->setData(kLoadedRole, true);
        const QString path = item->data(kPathRole).toString();
        item->setToolTip(QDir::toNativeSeparators(path));
        item->setIcon(item->data(kVideoRole).toBool() ? videoFileThumb(path) : imageThumb(path));
        ++loaded;
    }
    if (!needThumbs)
        thumbTimer->stop();
}

void MediaPreviewPanel::cacheIcon(const QString &path, const QIcon &icon)
{
    // The whole cache goes at once when it holds more than 800 icons. Tiles already drawn keep
    // theirs, since each item holds its own QIcon.
    if (thumbCache.size() > kCacheLimit)
        thumbCache.clear();
    thumbCache.insert(path, icon);
}

QIcon MediaPreviewPanel::imageThumb(const QString &path)
{
    const auto found = thumbCache.constFind(path);
    if (found != thumbCache.constEnd())
        return found.value();
    const QImage image = MediaThumbnails::readPicture(path);
    // An unreadable picture gives an empty icon, and that is cached too, which spares another
    // decoding attempt when the list is rebuilt.
    const QIcon icon = image.isNull() ? QIcon() : MediaThumbnails::squareIcon(image, false);
    cacheIcon(path, icon);
    return icon;
}

QIcon MediaPreviewPanel::videoFileThumb(const QString &path)
{
    const auto found = thumbCache.constFind(path);
    if (found != thumbCache.constEnd())
        return found.value();
    QIcon icon = MediaThumbnails::videoThumb();
    const QImage image = VideoThumbnails::cached(path, kShellThumbSize);
    if (!image.isNull())
        icon = MediaThumbnails::squareIcon(image, true);
    else
        grabber->request(path); // the placeholder stays until a first frame arrives
    // The placeholder is cached as well, so rebuilding the grid does not request the same grab
    // again while the entry lasts. onFrameGrabbed() overwrites it when a frame comes.
    cacheIcon(path, icon);
    return icon;
}

// Every card hears every grab; one that does not list the file ignores it.
void MediaPreviewPanel::onFrameGrabbed(const QString &path, const QImage &frame)
{
    QIcon icon;
    for (int row = 0; row < itemList->count(); ++row) {
        QListWidgetItem *item = itemList->item(row);
        if (item->data(kPathRole).toString() != path)
            continue;
        // Built at the first matching row only, so a panel without the file does no drawing and
        // caches nothing.
        if (icon.isNull())
            icon = MediaThumbnails::squareIcon(frame, true);
        item->setIcon(icon);
    }
    if (!icon.isNull())
        cacheIcon(path, icon);
}

void MediaPreviewPanel::openItem(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(kPathRole).toString();
    // The viewer steps through the rows as filtered and sorted now. It gets its own list of paths,
    // so a rescan during exec() cannot shift them.
    QStringList paths;
    paths.reserve(itemList->count());
    for (int row = 0; row < itemList->count(); ++row)
        paths.append(itemList->item(row)->data(kPathRole).toString());
    const int start = qMax(0, int(paths.indexOf(path)));
    MediaViewer viewer(paths, start, window());
    viewer.exec();
}

void MediaPreviewPanel::showMenu(const QPoint &point)
{
    QListWidgetItem *item = itemList->itemAt(point);
    if (!item)
        return;
    // Read before the menu opens: its event loop lets a poll finish, and the rebuilt list would
    // delete the item.
    const QString path = item->data(kPathRole).toString();
    const bool video = item->data(kVideoRole).toBool();

    QMenu menu(this);
    QAction *open = menu.addAction(video ? tr("Open in default player") : tr("Open"));
    QAction *reveal = menu.addAction(tr("Show in folder"));
    QAction *properties = menu.addAction(tr("Properties"));
    QAction *chosen = menu.exec(itemList->viewport()->mapToGlobal(point));
    // A dismissed menu returns null, which matches none of the actions.
    if (chosen == open) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } else if (chosen == reveal) {
        FileReveal::showInFolder(path);
    } else if (chosen == properties) {
        AppBox::information(this, tr("Properties"), MediaProperties::describe(path, video), QMessageBox::Ok);
    }
}

void MediaPreviewPanel::openOutputFolder()
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
