#pragma once

#include "widgets/MediaScan.h"

#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class MediaFrameGrabber;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

// The media card: pictures and videos of one folder as a grid of thumbnails, newest first.
// The folder walk runs on the global thread pool; everything else stays on the GUI thread.
class MediaPreviewPanel : public QFrame
{
    Q_OBJECT

public:
    using Entry = MediaEntry;

    // Item data roles of the grid.
    static constexpr int kPathRole = Qt::UserRole;        // 256
    static constexpr int kVideoRole = Qt::UserRole + 1;   // 257
    static constexpr int kLoadedRole = Qt::UserRole + 2;  // 258
    static constexpr int kMaxItems = 1000;
    static constexpr int kThumbsPerTick = 6;
    static constexpr int kCacheLimit = 800;

    explicit MediaPreviewPanel(QWidget *parent = nullptr);
    ~MediaPreviewPanel() override;

    void setFolder(const QString &folder);
    void refresh(bool reset);
    void refreshSoon();
    void applyFilter();
    void loadNextThumbs();

    std::function<void()> onClose;

    // Read access for the page and for tests.
    QString currentFolder() const { return folder; }
    const QList<Entry> &currentEntries() const { return entries; }
    int currentGeneration() const { return generation; }
    bool isScanning() const { return scanning; }
    int currentFilter() const { return filter; }
    int cachedThumbs() const { return int(thumbCache.size()); }
    bool thumbsRunning() const;
    QListWidget *list() const { return itemList; }
    QLabel *status() const { return statusLabel; }
    QLineEdit *search() const { return searchEdit; }
    QPushButton *filterButton(int i) const { return filterButtons.at(size_t(i)); }

Q_SIGNALS:
    // A scan result arrived; `accepted` tells whether it replaced the list.
    void scanDone(bool accepted);

private:
    void buildWidgets();
    void startScan(bool reset);
    void takeResult(const MediaScan::Result &result, int jobGeneration, bool jobReset);
    void poll();
    void setFilter(int index);
    void restartThumbs();
    QListWidgetItem *makeItem(const Entry &entry) const;
    QIcon imageThumb(const QString &path);
    QIcon videoFileThumb(const QString &path);
    void cacheIcon(const QString &path, const QIcon &icon);
    void onFrameGrabbed(const QString &path, const QImage &frame);
    void openItem(QListWidgetItem *item);
    void showMenu(const QPoint &point);
    void openOutputFolder();

    QString folder;
    QList<Entry> entries;
    quint64 signature = 0;
    bool scanning = false;
    bool pending = false;
    bool pendingReset = false;
    int generation = 0;
    int filter = 0;
    QLineEdit *searchEdit = nullptr;
    QListWidget *itemList = nullptr;
    QLabel *statusLabel = nullptr;
    std::array<QPushButton *, 3> filterButtons{};
    QTimer *thumbTimer = nullptr;
    QTimer *pollTimer = nullptr;
    QTimer *soonTimer = nullptr;
    QHash<QString, QIcon> thumbCache;
    bool needThumbs = false;

    MediaFrameGrabber *grabber = nullptr;
};
