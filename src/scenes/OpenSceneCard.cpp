/*
 * Builds the widgets of one open scene and turns their signals into calls on m_edits, which
 * changes the working scenes. The outcome goes out as signals, and the surrounding editor
 * refreshes itself from those. Dialogs and writes can destroy this card before they return, so the
 * slots that use them hold a QPointer to it and stop once it is null. Previews are decoded in the
 * background and matched to their slot by a generation number. The arrangement follows the width
 * on every resize.
 */
#include "scenes/OpenSceneCard.h"

#include "scenes/AutoGrow.h"
#include "scenes/FlowLayout.h"
#include "scenes/SceneControls.h"
#include "scenes/SceneFileDialogs.h"
#include "scenes/SceneHistory.h"
#include "scenes/ScenePanel.h"
#include "scenes/SceneWorkingCopy.h"
#include "widgets/AppBox.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Height limit, in lines, handed to AutoGrow for each prompt box.
constexpr int kMaxLines = 8;
constexpr int kNameWidth = 260;
constexpr int kNameMinimum = 90;
constexpr int kNamePadding = 40; // frame, padding and text margins of a line edit
constexpr int kTextsMinimum = 220;
constexpr int kBodySpacing = 14;
constexpr int kOnePreview = 190;
constexpr int kSeveralPreviews = 150;
const char kMissingStyle[] = "color:gray; border:1px dashed #7a7a7a; border-radius:6px;";

} // namespace

OpenSceneCard::OpenSceneCard(SceneWorkingCopy *work, SceneHistory *history, const Setup &setup, int row,
                             QWidget *parent)
    : QWidget(parent)
    , m_edits(work, history, row)
    , m_setup(setup)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The card decides its arrangement by its width, so the layout must not pin its width to
    // the widest arrangement: minimumSizeHint() gives the narrow one.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    const Scene &scene = m_edits.scene();

    m_top = new QBoxLayout(QBoxLayout::LeftToRight);
    m_name = new QLineEdit(scene.name, this);
    m_name->setReadOnly(true);
    m_name->setMaximumWidth(kNameWidth);
    // Wide enough for the name where there is room: the number in it is what matters.
    m_name->ensurePolished();
    // Text width plus padding, held between the two limits: a 120 pixel name gives 160, a 20 pixel
    // one is raised to 90 and a 300 pixel one cut to 260. The box is polished first so that the
    // metrics belong to the font the style sheet sets.
    m_name->setMinimumWidth(std::clamp(m_name->fontMetrics().horizontalAdvance(scene.name) + kNamePadding,
                                       kNameMinimum, kNameWidth));
    m_name->setFocusPolicy(Qt::NoFocus);
    m_name->setCursor(Qt::ArrowCursor);
    m_name->setToolTip(ScenePanel::tr("The scene number is fixed so the images always match their scenes."));
    // A name longer than the box then shows its beginning, not its end.
    m_name->setCursorPosition(0);
    m_top->addWidget(m_name, 0, Qt::AlignLeft);
    m_top->addStretch();
    m_buttons = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    QPushButton *remove = SceneControls::smallButton(ScenePanel::tr("Delete scene"), m_buttons);
    QPushButton *discardButton = SceneControls::smallButton(ScenePanel::tr("Discard changes"), m_buttons);
    QPushButton *saveButton = SceneControls::smallButton(ScenePanel::tr("Save"), m_buttons);
    saveButton->setObjectName(QStringLiteral("primary"));
    QPushButton *close = SceneControls::smallButton(ScenePanel::tr("Close"), m_buttons);
    for (QPushButton *b : {remove, discardButton, saveButton, close})
        buttonRow->addWidget(b);
    m_top->addWidget(m_buttons, 0, Qt::AlignRight);
    layout->addLayout(m_top);

    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    m_body->setSpacing(kBodySpacing);
    auto *texts = new QVBoxLayout;
    for (const PromptSlot &slot : std::as_const(m_setup.slots)) {
        auto *label = new QLabel(slot.label, this);
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
        auto *edit = new QPlainTextEdit(this);
        edit->setTabChangesFocus(true);
        edit->setMinimumWidth(kTextsMinimum);
        // Filled before textChanged is connected, otherwise opening the card would count as an
        // edit and record an undo step.
        edit->setPlainText(scene.prompts.value(slot.key));
        AutoGrow::attach(edit, kMaxLines);
        texts->addWidget(edit);
        // Kept in the order of the setup's slots, so an index into m_prompts is also the index of
        // the prompt field.
        m_prompts.append(edit);
        // The handler outlives the loop, so it captures its own copy of the key and not the loop's
        // reference.
        const QString key = slot.key;
        // Runs on every change of the text. The first one of a burst also reports a new undo step;
        // the following ones only refresh the summary.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, key] {
            if (m_edits.setPrompt(key, edit->toPlainText(), boxTexts()))
                Q_EMIT historyChanged();
            Q_EMIT summaryChanged();
        });
    }
    texts->addStretch();
    m_body->addLayout(texts, 1);
    // Without input pictures m_pictures stays null and the preview and button lists stay empty,
    // which the layout code and the accessors allow for.
    if (m_setup.needsImage) {
        m_pictures = buildPictures();
        m_body->addWidget(m_pictures, 0, Qt::AlignTop);
    }
    layout->addLayout(m_body);

    connect(remove, &QPushButton::clicked, this, &OpenSceneCard::deleteScene);
    connect(discardButton, &QPushButton::clicked, this, &OpenSceneCard::discard);
    connect(saveButton, &QPushButton::clicked, this, &OpenSceneCard::save);
    connect(close, &QPushButton::clicked, this, &OpenSceneCard::closeRequested);
}

QWidget *OpenSceneCard::buildPictures()
{
    auto *pictures = new QWidget(this);
    // Columns side by side, wrapping onto further lines in a narrow card.
    auto *row = new FlowLayout(pictures, kBodySpacing);
    // At least one column is built, even when the setup gives a count of 0.
    const int count = std::max(1, m_setup.imageCount);
    const int side = count == 1 ? kOnePreview : kSeveralPreviews;
    for (int i = 0; i < count; ++i) {
        auto *columnWidget = new QWidget(pictures);
        auto *column = new QVBoxLayout(columnWidget);
        column->setContentsMargins(0, 0, 0, 0);
        auto *preview = new QLabel(columnWidget);
        preview->setFixedSize(side, side);
        preview->setAlignment(Qt::AlignCenter);
        preview->setTextFormat(Qt::PlainText);
        column->addWidget(preview, 0, Qt::AlignHCenter);
        QPushButton *add = SceneControls::smallButton(OpenCardEdits::addImageCaption(i, count), columnWidget);
        QPushButton *drop = SceneControls::smallButton(OpenCardEdits::removeImageCaption(i, count), columnWidget);
        column->addWidget(add);
        column->addWidget(drop);
        column->addStretch();
        row->addWidget(columnWidget);
        m_previews.append(preview);
        m_addButtons.append(add);
        m_removeButtons.append(drop);
        // The lists grow together, one entry per slot. All of them must hold the slot before
        // refreshPreview(i) below, which looks up the label and raises the generation by index.
        m_previewGeneration.append(0);
        connect(add, &QPushButton::clicked, this, [this, i] { choosePicture(i); });
        connect(drop, &QPushButton::clicked, this, [this, i] { removePicture(i); });
        refreshPreview(i);
    }
    return pictures;
}

QSize OpenSceneCard::minimumSizeHint() const
{
    // The width of the stacked arrangement is its widest single part: a name of 160, buttons of
    // 300 and texts of 220 give 300, not their sum. A larger value would keep the card from ever
    // getting narrow enough to stack.
    int width = std::max({m_name->minimumWidth(), m_buttons->sizeHint().width(), kTextsMinimum});
    if (m_pictures)
        width = std::max(width, m_pictures->minimumSizeHint().width());
    return QSize(width, QWidget::minimumSizeHint().height());
}

void OpenSceneCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

// Beside each other where the width allows it, else one under the other.
void OpenSceneCard::arrange(int available)
{
    // Width needed for name and buttons in one line: a name of 160, spacing of 6 and buttons of
    // 300 need 466, so at 465 the buttons move below.
    const int topWide = m_name->minimumWidth() + m_top->spacing() + m_buttons->sizeHint().width();
    const QBoxLayout::Direction top = available >= topWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Set only on a real change, because setDirection() invalidates the layout and this runs
    // inside every resize.
    if (m_top->direction() != top)
        m_top->setDirection(top);
    if (!m_pictures)
        return;
    // Uses the texts' minimum, not their current width, so the answer depends only on the space
    // available: pictures of 200 need 220 + 14 + 200 = 434.
    const int bodyWide = kTextsMinimum + kBodySpacing + m_pictures->sizeHint().width();
    const QBoxLayout::Direction body = available >= bodyWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_body->direction() != body) {
        m_body->setDirection(body);
        // Beside the texts the pictures keep their own height at the top; below them the alignment
        // is cleared, so they fill the cell they are given.
        m_body->setAlignment(m_pictures, body == QBoxLayout::LeftToRight ? Qt::AlignTop : Qt::Alignment());
    }
}

bool OpenSceneCard::buttonsBesideName() const
{
    return m_top->direction() == QBoxLayout::LeftToRight;
}

bool OpenSceneCard::picturesBesideTexts() const
{
    // Read from the layout itself, so no flag can drift from it. A card without pictures stays at
    // its initial left-to-right direction and answers true.
    return m_body->direction() == QBoxLayout::LeftToRight;
}

QPlainTextEdit *OpenSceneCard::promptEdit(int slot) const
{
    return slot >= 0 && slot < m_prompts.size() ? m_prompts.at(slot) : nullptr;
}

QLabel *OpenSceneCard::preview(int slot) const
{
    // Null for a slot out of range; refreshPreview() relies on this to ignore such a slot.
    return slot >= 0 && slot < m_previews.size() ? m_previews.at(slot) : nullptr;
}

QPushButton *OpenSceneCard::addImageButton(int slot) const
{
    return slot >= 0 && slot < m_addButtons.size() ? m_addButtons.at(slot) : nullptr;
}

QPushButton *OpenSceneCard::removeImageButton(int slot) const
{
    return slot >= 0 && slot < m_removeButtons.size() ? m_removeButtons.at(slot) : nullptr;
}

QStringList OpenSceneCard::boxTexts() const
{
    // Calling an empty std::function throws, so a setup without the callback yields an empty list.
    return m_setup.boxTexts ? m_setup.boxTexts() : QStringList();
}

// The picture is decoded on the thread pool at the preview's size, so a large photograph does
// not hold up the window; the label shows the empty frame until it arrives.
void OpenSceneCard::refreshPreview(int slot)
{
    QLabel *label = preview(slot);
    if (!label || !m_edits.valid())
        return;
    // Raised before anything else, also for an emptied slot, so that a decode still running for
    // the previous path becomes outdated. If request 1 finishes after request 2 has started, 1 no
    // longer matches 2 and its picture is dropped.
    const int generation = ++m_previewGeneration[slot];
    const QString path = m_edits.scene().imageAt(slot);
    auto showMissing = [label, path] {
        label->setPixmap(QPixmap());
        label->setText(OpenCardEdits::missingText(path));
        label->setStyleSheet(QString::fromLatin1(kMissingStyle));
    };
    if (path.isEmpty()) {
        showMissing();
        return;
    }
    // A picture already on show stays until the new one arrives; only a label without one gets the
    // empty frame meanwhile.
    if (label->pixmap().isNull()) {
        label->setText(QString());
        label->setStyleSheet(QString::fromLatin1(kMissingStyle));
    }
    // A child of the card, so it goes away with the card and its handler cannot run on a destroyed
    // one. The decode itself may carry on, since it works on copies of the path and the size.
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture(), so that a decode that finishes quickly is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, slot, generation, label, showMissing] {
        const QImage image = watcher->result();
        // Deleted later because this runs inside the watcher's own signal, and ahead of the
        // generation check so that dropped results free their watcher too.
        watcher->deleteLater();
        if (generation != m_previewGeneration.at(slot))
            return;
        if (image.isNull()) {
            showMissing();
            return;
        }
        label->setStyleSheet(QString());
        label->setText(QString());
        // The worker delivers a QImage; the pixmap is made here, on the thread of the widgets.
        label->setPixmap(QPixmap::fromImage(image));
    });
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), &OpenCardEdits::loadPreview, path, label->size()));
}

void OpenSceneCard::choosePicture(int slot)
{
    if (!m_edits.valid())
        return;
    QPointer<OpenSceneCard> alive(this);
    const QString chosen = SceneFileDialogs::chooseFile(
        this, ScenePanel::tr("Choose the image"), OpenCardEdits::startFolder(m_edits.scene().imageAt(slot)),
        ScenePanel::tr("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    // The card can be gone when the dialog returns, so alive is tested before any member is
    // touched; an empty path means nothing was chosen.
    if (!alive || chosen.isEmpty())
        return;
    // The result is kept in a local because the write inside may destroy the card, and m_edits
    // with it.
    const bool step = m_edits.setImage(slot, chosen, boxTexts());
    if (!alive)
        return;
    refreshPreview(slot);
    if (step)
        Q_EMIT historyChanged();
    Q_EMIT picturesChanged();
}

void OpenSceneCard::removePicture(int slot)
{
    QPointer<OpenSceneCard> alive(this);
    // Needs no check of its own: for a row out of range removeImage() changes nothing and returns
    // false, and refreshPreview() returns early.
    const bool step = m_edits.removeImage(slot, boxTexts());
    if (!alive)
        return;
    refreshPreview(slot);
    if (step)
        Q_EMIT historyChanged();
    Q_EMIT picturesChanged();
}

void OpenSceneCard::save()
{
    if (!m_edits.valid())
        return;
    QPointer<OpenSceneCard> alive(this);
    // The name comes from the scene list, maybe from an imported file: the box shows it as typed.
    const QMessageBox::StandardButton answer =
        AppBox::question(this, ScenePanel::tr("Save"), OpenCardEdits::saveQuestion(m_edits.scene().name),
                         QMessageBox::Yes | QMessageBox::No);
    if (!alive || answer != QMessageBox::Yes)
        return;
    m_edits.save();
    if (alive)
        Q_EMIT picturesChanged();
}

void OpenSceneCard::discard()
{
    // Used as the row to reopen, so the rebuilt card shows the restored texts in the same place.
    const int reopen = m_edits.row();
    QPointer<OpenSceneCard> alive(this);
    // The rebuild is asked for first: it runs after this click in any case, also when the write
    // below hands control to the store's listeners.
    Q_EMIT rebuildRequested(reopen);
    if (!alive)
        return;
    // The order of the operands matters: discard() writes and may destroy the card, so alive is
    // read after it. Without a burst nothing is restored and no history change is reported, but
    // the rebuild has still been requested.
    if (m_edits.discard() && alive)
        Q_EMIT historyChanged();
}

void OpenSceneCard::deleteScene()
{
    if (!m_edits.valid())
        return;
    QPointer<OpenSceneCard> alive(this);
    const QMessageBox::StandardButton answer =
        AppBox::question(this, ScenePanel::tr("Delete scene"), OpenCardEdits::deleteQuestion(m_edits.scene().name),
                         QMessageBox::Yes | QMessageBox::No);
    // The row is checked a second time because the scenes may have changed while the question was
    // open.
    if (!alive || answer != QMessageBox::Yes || !m_edits.valid())
        return;
    // Asked for before the removal, since the write in remove() may leave no card to emit it. The
    // -1 reopens nothing, because this card's scene is going away.
    Q_EMIT rebuildRequested(-1);
    if (!alive)
        return;
    // The box texts are collected before the call, so the undo step holds them as they were with
    // the scene still present.
    m_edits.remove(boxTexts());
    if (alive)
        Q_EMIT historyChanged();
}
