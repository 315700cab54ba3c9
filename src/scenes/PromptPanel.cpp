/*
 * Builds one column in two shapes around the same scene cards: page mode leads to the manager, the
 * other mode edits prompts and scenes. Clicks leave as signals for the owner to act on, and those
 * of a prompt box are passed on with the index of that box. This index is at once the position in
 * `slots`, in `boxes` and in the lists of texts() and setTexts(), so all of them must keep the
 * same order. The boxes are made once, in the constructor; page mode makes none, so boxCount() is
 * 0 there and box() gives null.
 */
#include "scenes/PromptPanel.h"

#include "scenes/PromptBox.h"
#include "scenes/SceneCardList.h"
#include "scenes/SceneControls.h"
#include "scenes/ScenePanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kTitleStyle[] = "font-weight:600; font-size:16px;";

QLabel *promptsTitle(QWidget *parent)
{
    auto *title = new QLabel(ScenePanel::tr("Prompts"), parent);
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    return title;
}

} // namespace

PromptPanel::PromptPanel(bool pageMode, const QList<PromptSlot> &slots, bool needsImage, SceneCardList *cards,
                         QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(buildHeader(pageMode, cards));

    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#7a7a7a;"));
    column->addWidget(line);

    if (pageMode) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(promptsTitle(this));
        row->addStretch();
        row->addWidget(cards->makeSelectAllBox(this));
        row->addSpacing(12);
        // The other mode puts its jump box into the header instead, so either way the cards are
        // asked for one.
        row->addWidget(cards->makeJumpBox(this));
        column->addLayout(row);
    } else {
        auto *help = new QLabel(ScenePanel::tr("Pick a prompt file, or type prompts here and click Create scenes. "
                                               "Each block (blank line or ---) is one scene."),
                                this);
        help->setObjectName(QStringLiteral("muted"));
        help->setWordWrap(true);
        column->addWidget(help);
        column->addWidget(buildBoxes(slots, needsImage));
    }

    // The panel becomes the parent of the cards, so Qt deletes them along with it.
    cards->setParent(this);
    // The cards are the one entry with a stretch factor, so spare height goes to them and not to
    // the rows above.
    column->addWidget(cards, 1);
}

QWidget *PromptPanel::buildHeader(bool pageMode, SceneCardList *cards)
{
    auto *header = new QWidget(this);
    // The height is the same in both modes, so the line under the header sits at the same place.
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    if (pageMode) {
        auto *manager = new QPushButton(ScenePanel::tr("Scene manager"), header);
        manager->setMinimumHeight(40);
        manager->setCursor(Qt::PointingHandCursor);
        manager->setObjectName(QStringLiteral("primary"));
        manager->setStyleSheet(
            QStringLiteral("QPushButton{font-weight:700;font-size:14px;border-radius:9px;padding:8px 30px;}"));
        connect(manager, &QPushButton::clicked, this, &PromptPanel::managerRequested);
        row->addWidget(manager);
        row->addStretch();
        return header;
    }
    row->addWidget(promptsTitle(header));
    row->addStretch();
    row->addWidget(cards->makeJumpBox(header));
    QPushButton *add = SceneControls::smallButton(ScenePanel::tr("Add scene"), header);
    QPushButton *clear = SceneControls::smallButton(ScenePanel::tr("Clear all scenes"), header);
    clear->setToolTip(ScenePanel::tr("Removes every scene from this profile. Results that were already made stay on disk."));
    row->addWidget(add);
    row->addWidget(clear);
    connect(add, &QPushButton::clicked, this, &PromptPanel::addSceneRequested);
    connect(clear, &QPushButton::clicked, this, &PromptPanel::clearAllRequested);
    return header;
}

// Appends to `boxes`, so it may run only once per panel: a second run would put its boxes behind
// the old ones while their signals counted from 0 again.
QWidget *PromptPanel::buildBoxes(const QList<PromptSlot> &slots, bool needsImage)
{
    auto *grid = new QWidget(this);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(14);
    layout->setColumnStretch(0, 1);
    // An empty column with a stretch still takes its share: only a used second column gets one.
    layout->setColumnStretch(1, needsImage ? 0 : 1);
    const int count = int(slots.size());
    for (int i = 0; i < count; ++i) {
        auto *box = new PromptBox(slots.at(i), grid);
        // With needsImage the boxes stack in column 0, one per row. Otherwise they pair up, and a
        // last box without a partner spans both columns: of three boxes, 0 and 1 share row 0,
        // while 2 is even and the last, so it fills row 1.
        if (needsImage)
            layout->addWidget(box, i, 0, 1, 1);
        else if (i % 2 == 0 && i == count - 1)
            layout->addWidget(box, i / 2, 0, 1, 2);
        else
            layout->addWidget(box, i / 2, i % 2);
        // `i` is captured by value, so each box keeps reporting its own index after the loop has
        // moved on.
        connect(box, &PromptBox::createRequested, this, [this, i] { Q_EMIT createRequested(i); });
        connect(box, &PromptBox::fileRequested, this, [this, i] { Q_EMIT fileRequested(i); });
        boxes.append(box);
    }
    return grid;
}

QStringList PromptPanel::texts() const
{
    QStringList out;
    out.reserve(boxes.size());
    for (const PromptBox *b : boxes)
        out << b->text();
    return out;
}

void PromptPanel::setTexts(const QStringList &texts)
{
    // Stops at the shorter list: two texts for three boxes write boxes 0 and 1, and box 2 keeps
    // what it has.
    for (int i = 0; i < boxes.size() && i < texts.size(); ++i)
        boxes.at(i)->setText(texts.at(i));
}
