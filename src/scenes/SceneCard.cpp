/*
 * A card is one frame with a lasting column whose contents are swapped when its face changes.
 * showClosed empties the column, builds the read-only face and hands the labels that need a
 * picture to the caller, which fills them later. Clicks go to the caller's event filter, and the
 * tick box reports through the ticked signal, so the card changes no scene itself.
 */
#include "scenes/SceneCard.h"

#include "scenes/RichTextView.h"
#include "scenes/SceneCardText.h"
#include "scenes/SceneControls.h"
#include "scenes/ScenePanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SceneCard::SceneCard(int sceneIndex, QWidget *parent) : QFrame(parent), index(sceneIndex)
{
    column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
}

void SceneCard::clear()
{
    SceneControls::clearLayout(column);
    // Nulled at once because the old widgets are only deleted on the event loop; until then
    // tickBox and textView would still return parts of the old face.
    tick = nullptr;
    text = nullptr;
}

void SceneCard::showClosed(const Scene &scene, const Look &look, QObject *clickFilter,
                           QList<QPointer<QLabel>> &thumbs)
{
    clear();
    setCursor(Qt::PointingHandCursor);

    text = new RichTextView(this);
    text->setHtml(SceneCardText::viewHtml(scene, look.slots, look.needsImage ? look.imageCount : 0, look.muted,
                                          look.rightToLeft));
    text->setProperty("row", index);
    text->installEventFilter(clickFilter);

    QBoxLayout *content = column;
    if (look.pageMode) {
        auto *row = new QHBoxLayout;
        tick = new QCheckBox(this);
        // Set before the connection, so showing a ticked scene does not emit ticked.
        tick->setChecked(scene.selected);
        tick->setToolTip(ScenePanel::tr("Tick the scenes that Start should make."));
        connect(tick, &QCheckBox::toggled, this, [this](bool on) { Q_EMIT ticked(index, on); });
        row->addWidget(tick, 0, Qt::AlignTop);
        auto *rest = new QVBoxLayout;
        row->addLayout(rest, 1);
        column->addLayout(row);
        content = rest;
    }

    if (!look.needsImage) {
        content->addWidget(text);
        return;
    }
    auto *pictures = new QHBoxLayout;
    pictures->addWidget(text, 1);
    for (int i = 0; i < look.imageCount; ++i) {
        auto *thumb = new QLabel(this);
        thumb->setFixedSize(kThumb, kThumb);
        thumb->setAlignment(Qt::AlignCenter);
        thumb->setProperty("row", index);
        thumb->installEventFilter(clickFilter);
        const QString path = scene.imageAt(i);
        // Empty slots get their text now and stay out of `thumbs`; with three images and no second
        // one, that label reads "no image 2".
        if (!path.isEmpty()) {
            thumb->setProperty("path", path);
            thumbs.append(thumb);
        } else {
            thumb->setTextFormat(Qt::PlainText);
            thumb->setText(look.imageCount == 1 ? ScenePanel::tr("no image") : ScenePanel::tr("no image %1").arg(i + 1));
            thumb->setStyleSheet(QStringLiteral("color:gray; border:1px dashed #7a7a7a; border-radius:6px;"));
        }
        pictures->addWidget(thumb, 0, Qt::AlignTop);
    }
    content->addLayout(pictures);
}
