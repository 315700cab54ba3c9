/*
 * Ties the scene editor together: it holds the working copy of the scenes, the undo history and
 * the thumbnail loader, and connects the prompt boxes, card list and image panel to them.
 * Structural edits replace the working scenes, persist them, rebuild the views and leave an undo
 * step with the state from before. Persisting or asking a question can end with the panel
 * destroyed, so a guard pointer is checked before the code goes on. Where a request comes from a
 * widget that the rebuild would disturb, the rebuild waits for a zero timer. In page mode the
 * destructor commits what is left; in manager mode the owner must call commit().
 */
#include "scenes/ScenePanel.h"

#include "model/SceneTools.h"
#include "scenes/ImagePanel.h"
#include "scenes/OpenSceneCard.h"
#include "scenes/PromptApplier.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptFileImport.h"
#include "scenes/PromptPanel.h"
#include "scenes/PromptQuestionBoxes.h"
#include "scenes/SceneBuild.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/SceneControls.h"
#include "scenes/SceneFileDialogs.h"
#include "scenes/ScenePager.h"
#include "scenes/SceneSummary.h"
#include "scenes/SceneThumbnails.h"
#include "scenes/SceneWorkingCopy.h"
#include "widgets/AppBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kThumbTickMs = 15;
constexpr int kThumbsPerTick = 6;
constexpr int kScrollToNewCardMs = 40;
// The most characters of an imported file that a prompt box is given to lay out; the prompts
// themselves are taken from the full file.
constexpr qsizetype kShownImportChars = 32 * 1024;

QString shownImportText(const QString &text)
{
    if (text.size() <= kShownImportChars)
        return text;
    // Searches backwards from the limit so the shown part ends on a whole line. With no line break
    // (-1), or one only at position 0, the text is cut at the limit itself.
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), kShownImportChars);
    return text.left(cut > 0 ? cut : kShownImportChars) + QStringLiteral("\n") + QChar(0x2026);
}

} // namespace

ScenePanel::ScenePanel(ProfileStore *store, const QString &profileId, const WorkflowInfo &info, Mode panelMode,
                       QWidget *parent)
    : QWidget(parent)
    , mode(panelMode)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    promptSlots = SceneTools::slotsFor(info);
    needsImage = SceneTools::needsImage(info);
    // At least one picture per scene is assumed, even when the workflow reports none, so the
    // widgets built below get a count they can work with.
    imageCount = std::max(1, SceneTools::imageCount(info));
    imageTargets = SceneTools::imageTargets(info);

    // The working copy, history and thumbnails are handed to the widgets made further down as
    // plain pointers, so they must exist first and outlive those widgets.
    work = new SceneWorkingCopy(store, profileId, mode == Page, this);
    connect(work, &SceneWorkingCopy::writeFailed, this, &ScenePanel::showWriteFailure);
    connect(work, &SceneWorkingCopy::writeRecovered, this, [this] { showWriteFailure(QString()); });
    thumbs = new SceneThumbnails(this);
    // Only the interval is set here. The timer starts when the cards or the image list ask for
    // thumbnails, and loadNextThumbs() stops it again once neither has more to load.
    thumbTimer.setInterval(kThumbTickMs);
    connect(&thumbTimer, &QTimer::timeout, this, &ScenePanel::loadNextThumbs);

    auto *top = new QHBoxLayout;
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("muted"));
    summaryLabel->setTextFormat(Qt::PlainText);
    top->addWidget(summaryLabel, 1);
    undoButton = SceneControls::smallButton(tr("↶"), this);
    redoButton = SceneControls::smallButton(tr("↷"), this);
    for (QPushButton *b : {undoButton, redoButton}) {
        b->setMinimumWidth(62);
        b->setStyleSheet(QStringLiteral("font-size:16px;"));
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    connect(undoButton, &QPushButton::clicked, this, &ScenePanel::undo);
    connect(redoButton, &QPushButton::clicked, this, &ScenePanel::redo);
    layout->addLayout(top);

    // A failed write of the profiles file is said once, under the summary, until a write works.
    failureLabel = new QLabel(this);
    failureLabel->setObjectName(QStringLiteral("hint"));
    failureLabel->setTextFormat(Qt::PlainText);
    failureLabel->setWordWrap(true);
    failureLabel->hide();
    layout->addWidget(failureLabel);

    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), this), &QShortcut::activated, this,
            &ScenePanel::undo);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), this), &QShortcut::activated, this,
            &ScenePanel::redo);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), this), &QShortcut::activated, this,
            &ScenePanel::redo);
    updateUndoButtons();

    SceneCardList::Setup setup;
    setup.slots = promptSlots;
    setup.needsImage = needsImage;
    setup.imageCount = imageCount;
    setup.pageMode = mode == Page;
    cards = new SceneCardList(work, &history, thumbs, setup, this);
    connect(cards, &SceneCardList::managerRequested, this, &ScenePanel::managerRequested);
    connect(cards, &SceneCardList::selectionChanged, this, [this] {
        updateSummary();
        Q_EMIT selectionChanged();
    });
    connect(cards, &SceneCardList::thumbsQueued, this, [this] {
        if (!thumbTimer.isActive())
            thumbTimer.start();
    });
    cards->setEditor([this](SceneCard *card, int index) { openCardEditor(card, index); });
    fileImport = new PromptFileImport(this);
    connect(fileImport, &PromptFileImport::finished, this, &ScenePanel::takePromptFile);

    auto *content = new QHBoxLayout;
    content->setSpacing(16);
    prompts = new PromptPanel(mode == Page, promptSlots, needsImage, cards, this);
    connect(prompts, &PromptPanel::managerRequested, this, &ScenePanel::managerRequested);
    connect(prompts, &PromptPanel::addSceneRequested, this, &ScenePanel::addScene);
    connect(prompts, &PromptPanel::clearAllRequested, this, &ScenePanel::clearAllScenes);
    connect(prompts, &PromptPanel::createRequested, this, &ScenePanel::generateSlot);
    connect(prompts, &PromptPanel::fileRequested, this, &ScenePanel::chooseFile);
    content->addWidget(prompts, 1);
    // Without an image input the panel is never built and `images` stays null, which is why the
    // image methods below test it.
    if (needsImage) {
        if (QWidget *images = buildImagePanel()) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Plain);
            line->setStyleSheet(QStringLiteral("color:#7a7a7a;"));
            content->addWidget(line, 0);
            content->addWidget(images, 1);
        }
    }
    layout->addLayout(content, 1);

    rebuildAll();
}

// Page mode writes what is still pending, unless the scenes are stale or the store is gone;
// manager mode drops it, since only a confirmed save may write there. Members such as the history
// are destroyed before QWidget deletes its children, hence the explicit delete at the end.
ScenePanel::~ScenePanel()
{
    if (mode == Page && !stale && work->storeAlive())
        commit();
    // The sections refer to the history and the working copy: they go first.
    delete prompts;
}

void ScenePanel::commit()
{
    work->commit();
}

bool ScenePanel::dirty() const
{
    return work->dirty();
}

const QList<Scene> &ScenePanel::workingScenes() const
{
    return work->scenes;
}

QString ScenePanel::summaryText() const
{
    return summaryLabel->text();
}

void ScenePanel::persist()
{
    work->persist();
}

void ScenePanel::scheduleSave()
{
    work->scheduleSave();
}

// An empty text means that writing works again and hides the label; the constructor connects
// writeRecovered to exactly that.
void ScenePanel::showWriteFailure(const QString &text)
{
    failureLabel->setText(text);
    failureLabel->setVisible(!text.isEmpty());
}

void ScenePanel::rebuildAll()
{
    rebuildCards();
    rebuildImageList(-1);
    updateSummary();
    updateUndoButtons();
}

void ScenePanel::rebuildCards()
{
    cards->rebuildCards();
}

void ScenePanel::rebuildImageList(int row)
{
    if (images)
        images->rebuildList(row);
}

QWidget *ScenePanel::buildImagePanel()
{
    images = new ImagePanel(work, thumbs, imageCount, imageTargets, this);
    connect(images, &ImagePanel::thumbsWanted, this, [this] {
        if (!thumbTimer.isActive())
            thumbTimer.start();
    });
    connect(images, &ImagePanel::editRequested, this, [this](const QList<Scene> &scenes) {
        // The step has to be taken while work->scenes still holds the old list; after the
        // assignment below there would be nothing to go back to.
        pushUndo();
        work->scenes = scenes;
        QPointer<ScenePanel> alive(this);
        persist();
        if (alive)
            rebuildAll();
    });
    connect(images, &ImagePanel::moveRequested, this, [this](const QList<Scene> &scenes, int first, int count) {
        pushUndo();
        work->scenes = scenes;
        QPointer<ScenePanel> alive(this);
        persist();
        if (!alive)
            return;
        // After the drop has finished: the list must not be refilled under the drag it serves.
        QTimer::singleShot(0, this, [this, first, count] {
            // Selecting comes after the rebuild because the rebuild refills the list; the moved
            // rows, `count` of them from `first`, are then marked at their new place.
            rebuildAll();
            images->selectRows(first, count);
        });
    });
    return images;
}

void ScenePanel::importImages()
{
    if (images)
        images->importImages();
}

void ScenePanel::clearImages()
{
    if (images)
        images->clearImages();
}

void ScenePanel::clearSelectedImages()
{
    if (images)
        images->clearSelectedImages();
}

void ScenePanel::toggleImageView()
{
    if (images)
        images->toggleImageView();
}

// Called by the card list through setEditor() when a card opens. The editor becomes a child of the
// card and so goes with it; it works directly on the shared working copy and history, and its
// signals only ask the panel to refresh the parts outside the card.
void ScenePanel::openCardEditor(SceneCard *card, int index)
{
    OpenSceneCard::Setup setup;
    setup.slots = promptSlots;
    setup.needsImage = needsImage;
    setup.imageCount = imageCount;
    // Passed as a function so that the editor gets the texts of the moment an undo step is
    // recorded, not those from when the card was opened.
    setup.boxTexts = [this] { return barTexts(); };
    auto *editor = new OpenSceneCard(work, &history, setup, index, card);
    card->body()->addWidget(editor);
    connect(editor, &OpenSceneCard::summaryChanged, this, &ScenePanel::updateSummary);
    connect(editor, &OpenSceneCard::historyChanged, this, [this] {
        updateUndoButtons();
        updateSummary();
    });
    connect(editor, &OpenSceneCard::picturesChanged, this, [this] {
        rebuildImageList(-1);
        updateSummary();
    });
    connect(editor, &OpenSceneCard::closeRequested, this, [this] {
        // False means no editor was closed, so the image list and summary need no refresh.
        if (!cards->closeEditor())
            return;
        rebuildImageList(-1);
        updateSummary();
    });
    connect(editor, &OpenSceneCard::rebuildRequested, this, [this](int reopen) {
        // Put off until the editor's signal handler has returned, because the rebuild replaces the
        // cards and with them the editor that is emitting. A negative `reopen` leaves all cards
        // closed.
        QTimer::singleShot(0, this, [this, reopen] {
            rebuildAll();
            if (reopen >= 0 && isEnabled())
                cards->startEdit(reopen);
        });
    });
}

void ScenePanel::chooseFile(int slot)
{
    // One file is read at a time. A slot without a box or outside promptSlots is ignored, as its
    // entry is needed below.
    if (!prompts->box(slot) || slot >= promptSlots.size() || fileImport->busy())
        return;
    QPointer<ScenePanel> alive(this);
    const QString path = SceneFileDialogs::chooseFile(this, tr("Choose the prompt file"), QString(),
                                                      tr("Prompt files (*.txt *.md *.csv *.json);;All files (*)"));
    if (!alive || path.isEmpty())
        return;
    // Read on the thread pool: a large file must not freeze the window meanwhile.
    if (fileImport->start(slot, path, PromptFileReader::ordinalOf(promptSlots, slot), promptSlots.at(slot).negative))
        setFileButtonsEnabled(false);
}

void ScenePanel::setFileButtonsEnabled(bool on)
{
    for (int i = 0; i < prompts->boxCount(); ++i)
        prompts->box(i)->fileButton()->setEnabled(on);
}

// A file that is refused keeps the box as it was; one whose prompts are not applied (a question
// declined, no text) puts the box's earlier text back, so nothing typed is lost to an import.
void ScenePanel::takePromptFile(int slot, const PromptFileReader::Result &result)
{
    // Comes first so that the buttons chooseFile() turned off are usable again on every path, a
    // refused file included.
    setFileButtonsEnabled(true);
    PromptBox *box = prompts->box(slot);
    if (!box)
        return;
    if (!result.ok) {
        box->setNote(result.note);
        return;
    }
    const QString previous = box->text();
    // Taken before the box is overwritten with the file's text: pushUndo() uses this copy while
    // `importing` is set, so undoing an import brings back what the user had typed.
    importBarTexts = barTexts();
    importing = true;
    // The box shows the file's text only while its questions are open: it is emptied once the
    // prompts are applied, or gets its earlier text back. Laying out megabytes of text would
    // freeze the window for that, so a long text shows its start.
    box->setText(shownImportText(result.text));
    QPointer<ScenePanel> alive(this);
    // Works on the blocks read from the file, not on the box, whose text may be shortened.
    const bool applied = applyBlocks(slot, result.blocks, true);
    if (!alive)
        return;
    importing = false;
    if (!applied)
        box->setText(previous);
}

void ScenePanel::updateSummary()
{
    summaryLabel->setText(SceneSummary::text(work->scenes, promptSlots, needsImage, imageCount, mode == Page));
}

void ScenePanel::updateUndoButtons()
{
    if (!undoButton || !redoButton)
        return;
    undoButton->setEnabled(history.canUndo());
    redoButton->setEnabled(history.canRedo());
    undoButton->setText(tr("↶"));
    redoButton->setText(tr("↷"));
    undoButton->setToolTip(tr("Undo (Ctrl+Z)"));
    redoButton->setToolTip(tr("Redo (Ctrl+Shift+Z)"));
}

QStringList ScenePanel::barTexts() const
{
    return prompts ? prompts->texts() : QStringList();
}

void ScenePanel::setBarTexts(const QStringList &texts)
{
    if (prompts)
        prompts->setTexts(texts);
}

// Records the present scenes as one undo step and must therefore run before work->scenes is
// changed. Use recordStep() when the change has already been made and the earlier state was kept
// in a copy.
void ScenePanel::pushUndo()
{
    history.push(work->scenes, importing ? importBarTexts : barTexts());
    updateUndoButtons();
    updateSummary();
}

// For edits inside an open card: the history adds a step only for the first edit of a burst, so
// the buttons and summary are refreshed only then.
void ScenePanel::noteEdit()
{
    if (!history.noteEdit(barTexts()))
        return;
    updateUndoButtons();
    updateSummary();
}

void ScenePanel::recordStep(const QList<Scene> &scenes, const QStringList &texts)
{
    history.push(scenes, texts);
    updateUndoButtons();
    updateSummary();
}

void ScenePanel::undo()
{
    // The copies go in as the present state, which the history moves to its redo side, and come
    // out as the state to restore. If there is no step they are simply dropped.
    QList<Scene> scenes = work->scenes;
    QStringList texts = barTexts();
    if (!history.undo(scenes, texts))
        return;
    stepTo(scenes, texts);
}

void ScenePanel::redo()
{
    QList<Scene> scenes = work->scenes;
    QStringList texts = barTexts();
    if (!history.redo(scenes, texts))
        return;
    stepTo(scenes, texts);
}

// What undo and redo share once the step is taken: the restored state is written (or marked
// dirty), the cards are rebuilt, and the open card and the scroll position come back.
void ScenePanel::stepTo(const QList<Scene> &scenes, const QStringList &texts)
{
    // Both are read before the rebuild, which closes the open card and resets the scroll position.
    const int reopen = cards->editingIndex();
    const int scroll = cards->area()->verticalScrollBar()->value();
    work->scenes = scenes;
    setBarTexts(texts);
    updateUndoButtons();
    QPointer<ScenePanel> alive(this);
    persist();
    if (!alive)
        return;
    rebuildAll();
    // The restored list can be shorter: if card 7 was open and the step holds 5 scenes, no card is
    // reopened.
    if (reopen >= 0 && reopen < work->scenes.size() && isEnabled())
        cards->startEdit(reopen);
    // Waits one turn of the event loop so the rebuilt cards can be laid out; before that the
    // scroll bar's range could be too small and would clamp the value.
    QTimer::singleShot(0, this, [this, scroll] { cards->area()->verticalScrollBar()->setValue(scroll); });
}

void ScenePanel::discardAll()
{
    work->revert();
    // The steps lead to states between the last save and now, so they are forgotten together with
    // the edits.
    history.clear();
    rebuildAll();
}

// Shared path for typed and imported prompts. The applier compares the blocks with the scenes,
// asks the user where needed and returns a plan, from which the new list is built. True means the
// scenes were changed and the box emptied; false means nothing was applied or the panel is gone,
// so callers check their own guard before using members.
bool ScenePanel::applyBlocks(int slot, const QStringList &blocks, bool fromFile)
{
    PromptBox *box = prompts->box(slot);
    if (!box || slot >= promptSlots.size())
        return false;
    PromptQuestionBoxes questions(this);
    QPointer<ScenePanel> alive(this);
    const PromptSlot promptSlot = promptSlots.at(slot);
    const PromptApplier::Outcome out = PromptApplier::decide(work->scenes, promptSlot, blocks, questions);
    if (!alive)
        return false;
    if (out.noteSet)
        box->setNote(out.note);
    if (!out.changed)
        return false;
    // The scenes are fetched through a function that gives null once the panel is gone, so the
    // builder never holds a pointer into a destroyed working copy.
    const QList<Scene> made =
        SceneBuild::make([this, alive]() { return alive ? &work->scenes : nullptr; }, out.plan, promptSlot.key, blocks);
    if (!alive)
        return false;
    // An import records its step here. Typed prompts do not, because their callers took a copy
    // beforehand and record the step only after the change succeeded.
    if (fromFile)
        pushUndo();
    work->scenes = made;
    persist();
    if (!alive)
        return false;
    rebuildAll();
    box->setText(QString());
    return true;
}

void ScenePanel::generateSlot(int slot)
{
    // Scenes and texts are copied before anything is applied, since applyBlocks() empties the box;
    // the recorded step then holds the typed prompt as well as the old scenes.
    const QList<Scene> before = work->scenes;
    const QStringList texts = barTexts();
    PromptBox *box = prompts->box(slot);
    if (!box || slot >= promptSlots.size() || box->text().trimmed().isEmpty())
        return;
    const QStringList blocks = PromptApplier::blocksOf(box->text(), promptSlots.at(slot).negative);
    QPointer<ScenePanel> alive(this);
    const bool changed = applyBlocks(slot, blocks, false);
    if (alive && changed)
        recordStep(before, texts);
}

// Applies each filled box in slot order but records a single step for the whole run: with three
// filled boxes, one undo restores the scenes and all three texts.
void ScenePanel::generateScenes()
{
    const QList<Scene> before = work->scenes;
    const QStringList texts = barTexts();
    QPointer<ScenePanel> alive(this);
    bool any = false;
    for (int i = 0; i < prompts->boxCount() && i < promptSlots.size(); ++i) {
        const QString text = prompts->box(i)->text();
        if (text.trimmed().isEmpty())
            continue;
        if (applyBlocks(i, PromptApplier::blocksOf(text, promptSlots.at(i).negative), false))
            any = true;
        if (!alive)
            return;
    }
    // When every box was declined or left unchanged no step is added, which also keeps the redo
    // side intact.
    if (any)
        recordStep(before, texts);
}

// Unlike generateScenes() this goes through generateSlot(), so each applied box becomes an undo
// step of its own. The result tells whether typed text was found, not whether it was applied: a
// declined question still gives true.
bool ScenePanel::takeTypedPrompts()
{
    QPointer<ScenePanel> alive(this);
    bool any = false;
    for (int i = 0; i < prompts->boxCount(); ++i) {
        if (prompts->box(i)->text().trimmed().isEmpty())
            continue;
        any = true;
        generateSlot(i);
        if (!alive)
            return any;
    }
    return any;
}

void ScenePanel::addScene()
{
    pushUndo();
    // Asking for one more than the present count appends a scene. With 30 scenes the new one has
    // index 30 and the list turns to the page starting at 30.
    PromptApplier::ensureScenes(work->scenes, int(work->scenes.size()) + 1);
    QPointer<ScenePanel> alive(this);
    persist();
    if (!alive)
        return;
    const int index = int(work->scenes.size()) - 1;
    cards->setPageStart(ScenePager::pageStartOf(index));
    rebuildAll();
    // The card is opened after the rebuild has settled, and centred a little later still, when the
    // opened editor has had time to get its height. The panel may have been disabled meanwhile, in
    // which case the card stays closed.
    QTimer::singleShot(0, this, [this, index] {
        if (isEnabled())
            cards->startEdit(index);
        QTimer::singleShot(kScrollToNewCardMs, this, [this, index] { cards->centreOn(index); });
    });
}

void ScenePanel::clearAllScenes()
{
    const int n = int(work->scenes.size());
    if (n == 0)
        return;
    QPointer<ScenePanel> alive(this);
    const QMessageBox::StandardButton answer = AppBox::question(
        this, tr("Clear all scenes"),
        tr("Remove all %n scene(s) from this profile?\nResults that were already made stay on disk. You can undo this.",
           nullptr, n),
        QMessageBox::Yes | QMessageBox::No);
    if (!alive || answer != QMessageBox::Yes)
        return;
    // Recorded only after the user agreed, so a declined question leaves no empty step behind.
    pushUndo();
    work->scenes.clear();
    // The old page start may lie beyond the now empty list.
    cards->setPageStart(0);
    persist();
    if (!alive)
        return;
    rebuildAll();
}

void ScenePanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A style switch can bring several of these events; the flag folds them into one rebuild. It
    // is cleared after rebuildCards(), so style changes raised while the cards are rebuilt do not
    // queue another.
    if (event->type() == QEvent::StyleChange && !cardsRebuildPending) {
        cardsRebuildPending = true;
        QTimer::singleShot(0, this, [this] {
            rebuildCards();
            cardsRebuildPending = false;
        });
    } else if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // A disabled panel must not keep an editor open. startEdit() calls elsewhere test
        // isEnabled() for the same reason.
        if (cards && cards->closeEditor()) {
            rebuildImageList(-1);
            updateSummary();
        }
    }
}

void ScenePanel::loadNextThumbs()
{
    // Both results are fetched before the test, so rows and cards are served in the same tick;
    // joining the calls with || would starve the cards while rows remain.
    const bool moreRows = images && images->serveVisibleThumbs(kThumbsPerTick);
    const bool moreCards = cards->serveThumbs(kThumbsPerTick);
    if (!moreRows && !moreCards)
        thumbTimer.stop();
}
