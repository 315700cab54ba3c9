#pragma once

#include "model/Scene.h"
#include "workflow/WorkflowTarget.h"

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QWidget>

class ImageListWidget;
class QButtonGroup;
class QIcon;
class QListWidgetItem;
class QPushButton;
class SceneThumbnails;
class SceneWorkingCopy;

// The right-hand column of a scene editor whose workflow takes input pictures: the pictures of
// one image slot, one row per scene that has one, in a grid or a list. It reads the working
// scenes and says what an edit would make of them (editRequested, moveRequested); the editor
// records the undo step, takes the scenes and saves them.
class ImagePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSceneRole = Qt::UserRole;       // index of the row's scene
    static constexpr int kHandledRole = Qt::UserRole + 1; // the row's thumbnail was seen to
    static constexpr int kVisibleReach = 60;              // rows from the first shown one, when the last is unknown

    ImagePanel(const SceneWorkingCopy *work, SceneThumbnails *thumbs, int imageCount,
               const QList<WorkflowTarget> &targets, QWidget *parent);

    // Refills the list from the working scenes; a row of 0 or more becomes the current one.
    void rebuildList(int row);
    // Sees to the thumbnails of up to `max` rows in view; true while rows in view wait.
    bool serveVisibleThumbs(int max);
    // Selects list rows first .. first + count - 1, as far as they exist.
    void selectRows(int first, int count);

    int currentSlot() const { return m_slot; }
    ImageListWidget *list() const { return m_list; }
    QPushButton *viewToggle() const { return m_viewToggle; }

public Q_SLOTS:
    void importImages();
    void clearImages();
    void clearSelectedImages();
    void toggleImageView();

Q_SIGNALS:
    // The scenes after an import or a clearing: one undo step, then saved and rebuilt.
    void editRequested(const QList<Scene> &scenes);
    // The scenes after a move; rows first .. first + count - 1 hold the moved pictures.
    void moveRequested(const QList<Scene> &scenes, int first, int count);
    // Rows in view may lack their thumbnails: the editor's thumbnail timer should run.
    void thumbsWanted();

private:
    QWidget *buildHeader(const QList<WorkflowTarget> &targets);
    void applyViewSettings();
    void moveImages(const QList<int> &rows, int target);
    void onThumbReady(const QString &path, const QIcon &icon);
    void wantThumbs();

    const SceneWorkingCopy *m_work;
    SceneThumbnails *m_thumbs;
    int m_imageCount = 1;
    int m_slot = 0;
    bool m_grid = true;
    bool m_visiblePending = false;
    ImageListWidget *m_list = nullptr;
    QPushButton *m_viewToggle = nullptr;
    QButtonGroup *m_slotButtons = nullptr;
    QMultiHash<QString, int> m_waiting; // rows waiting for a thumbnail on its way, by path
};
