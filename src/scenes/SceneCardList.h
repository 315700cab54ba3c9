#pragma once

#include "model/PromptSlot.h"
#include "scenes/SceneCard.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QMultiHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QIcon;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SceneHistory;
class SceneThumbnails;
class SceneWorkingCopy;

// The scrolling list of scene cards with its pager: only the fifteen cards of the shown page
// exist as widgets. It also makes the "Go to scene" box and, on the project page, "Select all",
// which the prompt panel places in its header rows.
class SceneCardList : public QWidget
{
    Q_OBJECT

public:
    struct Setup
    {
        QList<PromptSlot> slots;
        bool needsImage = false;
        int imageCount = 1;
        bool pageMode = false;
    };
    // Fills an opened card; without one, cards do not open.
    using Editor = std::function<void(SceneCard *card, int sceneIndex)>;

    SceneCardList(SceneWorkingCopy *work, SceneHistory *history, SceneThumbnails *thumbs, const Setup &setup,
                  QWidget *parent);

    QWidget *makeJumpBox(QWidget *parent);
    // Page mode only; null otherwise.
    QCheckBox *makeSelectAllBox(QWidget *parent);

    // Closes any open card and builds the shown page anew.
    void rebuildCards();
    // Refills the card of one scene: the editor when it is the open one, else the closed face.
    void fillCard(int index);
    // Opens a scene's card (moving to its page first); nothing while disabled or without editor.
    void startEdit(int index);
    // Shows the open card closed again; its edits stay. Returns whether a card was open.
    bool closeEditor();
    void showPageOf(int index);
    void jumpToScene(int number);
    // Scrolls so that a built card stands in the middle of the view (near the top when small).
    void centreOn(int index);
    // The pager's "◀ Previous" (-1) and "Next ▶" (+1).
    void turnPage(int delta);

    void setEditor(Editor editor) { editorFill = std::move(editor); }
    int editingIndex() const { return editing; }
    int pageStart() const { return firstShown; }
    void setPageStart(int start) { firstShown = start; }
    SceneCard *card(int index) const;
    int builtCards() const;
    // Counts the rebuilds that built cards.
    int generation() const { return cardsGeneration; }
    QScrollArea *area() const { return cardArea; }

    // Serves up to `max` queued card thumbnails; true while some are left.
    bool serveThumbs(int max);

Q_SIGNALS:
    void managerRequested();
    // Ticks changed in the working copy.
    void selectionChanged();
    // Thumbnail labels wait for the timer.
    void thumbsQueued();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCardsFrom(int start, int end, int generation);
    void showEmptyState();
    void updatePager();
    void updateSelectAll();
    void onTick(int index, bool on);
    void onSelectAll(bool on);
    void onThumbReady(const QString &path, const QIcon &icon);
    void highlight(SceneCard *card);

    SceneWorkingCopy *work;
    SceneHistory *history;
    SceneThumbnails *thumbs;
    Setup setup;
    Editor editorFill;

    QScrollArea *cardArea = nullptr;
    QWidget *cardHost = nullptr;
    QVBoxLayout *cardLayout = nullptr;
    QWidget *pagerRow = nullptr;
    QLabel *pagerLabel = nullptr;
    QPushButton *prevButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPointer<QCheckBox> selectAllBox;

    QList<QPointer<SceneCard>> cards;    // one entry per scene; null off the shown page
    QList<QPointer<QCheckBox>> cardBoxes; // one entry per scene; set for the shown tick boxes
    int editing = -1;
    int firstShown = 0;
    int cardsGeneration = 0;
    QList<QPointer<QLabel>> thumbQueue;
    int thumbQueueIndex = 0;
    QMultiHash<QString, QPointer<QLabel>> waitingThumbs;
};
