#pragma once

#include "model/PromptFileReader.h"
#include "model/PromptSlot.h"
#include "model/Scene.h"
#include "scenes/SceneHistory.h"
#include "workflow/WorkflowInfo.h"
#include "workflow/WorkflowTarget.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class ImagePanel;
class ProfileStore;
class PromptFileImport;
class PromptPanel;
class QLabel;
class QPushButton;
class SceneCard;
class SceneCardList;
class SceneThumbnails;
class SceneWorkingCopy;

// The editor of one profile's scenes. It works on a copy of the scene list and writes that copy
// back into the store as a whole. On the project page (Page) every edit reaches the store on its
// own: structural edits at once, typing and ticking 500 ms after the last one, and the rest when
// the panel is destroyed. In the scene manager (Manager) edits only make the panel dirty until
// commit(). Undo and redo keep ten steps each way.
class ScenePanel : public QWidget
{
    Q_OBJECT

public:
    enum Mode
    {
        Manager = 0,
        Page = 1
    };

    ScenePanel(ProfileStore *store, const QString &profileId, const WorkflowInfo &info, Mode mode,
               QWidget *parent = nullptr);
    ~ScenePanel() override;

    // The store holds newer scenes than this panel: it must not be committed any more. Set by
    // the project page; once set it stays set.
    bool stale = false;

    // Writes the working scenes into the stored profile, whatever the mode; nothing when the
    // store or the profile is gone.
    void commit();
    // The working copy holds edits that were not written.
    bool dirty() const;
    // Turns the text still waiting in the prompt boxes into scenes, box by box; true when any
    // box held text.
    bool takeTypedPrompts();
    // Throws away every unwritten edit and the whole history; the prompt boxes keep their text.
    void discardAll();

    Mode panelMode() const { return mode; }
    const QList<Scene> &workingScenes() const;
    QString summaryText() const;
    int undoDepth() const { return history.undoDepth(); }
    int redoDepth() const { return history.redoDepth(); }
    SceneCardList *cardList() const { return cards; }
    PromptPanel *promptPanel() const { return prompts; }
    // Null when the workflow takes no input pictures.
    ImagePanel *imagePanel() const { return images; }

Q_SIGNALS:
    void managerRequested();
    // Ticks changed; emitted once the change is in the working copy.
    void selectionChanged();

public Q_SLOTS:
    void generateScenes();
    void generateSlot(int slot);
    void addScene();
    void clearAllScenes();
    void undo();
    void redo();
    void persist();
    void importImages();
    void clearImages();
    void clearSelectedImages();
    void toggleImageView();

protected:
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void loadNextThumbs();
    void chooseFile(int slot);

private:
    void scheduleSave();
    void rebuildAll();
    void rebuildCards();
    void noteEdit();
    void rebuildImageList(int row);
    void updateSummary();
    void updateUndoButtons();
    void pushUndo();
    QStringList barTexts() const;
    void setBarTexts(const QStringList &texts);
    bool applyBlocks(int slot, const QStringList &blocks, bool fromFile);
    void recordStep(const QList<Scene> &scenes, const QStringList &texts);
    void stepTo(const QList<Scene> &scenes, const QStringList &texts);
    void showWriteFailure(const QString &text);
    QWidget *buildImagePanel();
    void openCardEditor(SceneCard *card, int index);
    void takePromptFile(int slot, const PromptFileReader::Result &result);
    void setFileButtonsEnabled(bool on);

    QList<PromptSlot> promptSlots;
    bool needsImage = false;
    int imageCount = 1;
    QList<WorkflowTarget> imageTargets;
    Mode mode = Manager;
    bool cardsRebuildPending = false;

    SceneHistory history;
    QStringList importBarTexts; // the box texts before a prompt file was read into a box
    bool importing = false;

    SceneWorkingCopy *work = nullptr;
    SceneThumbnails *thumbs = nullptr;
    SceneCardList *cards = nullptr;
    PromptPanel *prompts = nullptr;
    ImagePanel *images = nullptr;
    PromptFileImport *fileImport = nullptr;
    QLabel *summaryLabel = nullptr;
    QLabel *failureLabel = nullptr;
    QPushButton *undoButton = nullptr;
    QPushButton *redoButton = nullptr;
    QTimer thumbTimer;
};
