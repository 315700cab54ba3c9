/*
 * Applies the edits of one scene to a working copy and an undo history that the caller owns. An
 * edit runs in a fixed order: check the row, let the history note the state before the change,
 * change the scene, write. The write comes last because control may not return to an intact
 * editor, so results are held in locals by then.
 */
#include "scenes/OpenCardEdits.h"

#include "scenes/SceneHistory.h"
#include "scenes/SceneWorkingCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

OpenCardEdits::OpenCardEdits(SceneWorkingCopy *work, SceneHistory *history, int row)
    : m_work(work)
    , m_history(history)
    , m_row(row)
{
}

bool OpenCardEdits::valid() const
{
    // Only the range is checked, against the list as it is now: after a shrink from 5 scenes to 4,
    // row 4 is no longer valid.
    return m_row >= 0 && m_row < m_work->scenes.size();
}

const Scene &OpenCardEdits::scene() const
{
    // Needs valid() to hold. The reference points into the working list, so it must not be kept
    // across an edit of that list.
    return m_work->scenes.at(m_row);
}

bool OpenCardEdits::setPrompt(const QString &key, const QString &text, const QStringList &boxTexts)
{
    if (!valid())
        return false;
    const bool step = m_history->noteEdit(boxTexts);
    m_work->scenes[m_row].prompts.insert(key, text);
    // Typing calls this for every change of the text, so the write is put off; picture edits are
    // rare and persist at once.
    m_work->scheduleSave();
    return step;
}

bool OpenCardEdits::setImage(int slot, const QString &path, const QStringList &boxTexts)
{
    if (!valid())
        return false;
    const bool step = m_history->noteEdit(boxTexts);
    m_work->scenes[m_row].imageRef(slot) = path;
    m_work->persist();
    return step;
}

bool OpenCardEdits::removeImage(int slot, const QStringList &boxTexts)
{
    if (!valid())
        return false;
    const bool step = m_history->noteEdit(boxTexts);
    // An empty slot stays as it is: no further pictures are made up for it.
    if (!m_work->scenes.at(m_row).imageAt(slot).isEmpty())
        m_work->scenes[m_row].imageRef(slot).clear();
    m_work->persist();
    return step;
}

void OpenCardEdits::save()
{
    // The burst starts afresh first: commit() may hand control to the store's listeners.
    m_history->beginBurst(m_work->scenes);
    m_work->commit();
}

bool OpenCardEdits::discard()
{
    // Filled by the history only when there is a burst to take back; until then the working scenes
    // stay untouched.
    QList<Scene> restored;
    if (!m_history->discardBurst(restored))
        return false;
    m_work->scenes = restored;
    m_work->persist();
    return true;
}

void OpenCardEdits::remove(const QStringList &boxTexts)
{
    if (!valid())
        return;
    // A deletion gets its own undo step even in the middle of a burst, and the list must be
    // recorded while it still holds the scene.
    m_history->push(m_work->scenes, boxTexts);
    m_work->scenes.removeAt(m_row);
    m_work->persist();
}

QString OpenCardEdits::saveQuestion(const QString &name)
{
    return tr("Save the changes to \"%1\"?").arg(name);
}

QString OpenCardEdits::deleteQuestion(const QString &name)
{
    return tr("Delete \"%1\"?").arg(name);
}

QString OpenCardEdits::addImageCaption(int slot, int imageCount)
{
    // Slots count from 0 and captions from 1, so slot 1 of 3 reads "image 2"; a lone slot gets no
    // number.
    return imageCount <= 1 ? tr("Add/Replace image...") : tr("Add/Replace image %1...").arg(slot + 1);
}

QString OpenCardEdits::removeImageCaption(int slot, int imageCount)
{
    return imageCount <= 1 ? tr("Remove image") : tr("Remove image %1").arg(slot + 1);
}

QString OpenCardEdits::startFolder(const QString &path)
{
    return path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

QImage OpenCardEdits::loadPreview(const QString &path, const QSize &box)
{
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Works from the header's size, before decoding: 4000 x 3000 in a 190 x 190 box is decoded at
    // 190 x 142. A picture smaller than the box is enlarged to fit.
    if (size.isValid())
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // Catches what the reduced decode did not fit: a format that gives no size beforehand, or a
    // picture turned by its orientation tag, whose sides swap after scaling and can exceed a box
    // that is not square.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString OpenCardEdits::missingText(const QString &path)
{
    return path.isEmpty() ? tr("no image") : tr("image not found");
}
