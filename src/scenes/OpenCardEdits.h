#pragma once

#include "model/Scene.h"

#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class SceneHistory;
class SceneWorkingCopy;

// What the buttons and boxes of an open scene card do to the working scenes and the undo
// history, without widgets. Edits of one card come in bursts: the first edit after opening (or
// saving) records one undo step, "Discard changes" takes the burst back together with its step.
// Operations that write (persist, commit) do so last: the store's listeners may replace the
// whole editor on the spot.
class OpenCardEdits
{
    Q_DECLARE_TR_FUNCTIONS(ScenePanel)

public:
    OpenCardEdits(SceneWorkingCopy *work, SceneHistory *history, int row);

    int row() const { return m_row; }
    bool valid() const;
    const Scene &scene() const;

    // Typing: the box's whole text goes under the key, also when empty; written later. True
    // when the edit opened a burst (a new undo step).
    bool setPrompt(const QString &key, const QString &text, const QStringList &boxTexts);
    // A chosen picture into `slot` (the scene's further pictures grow as needed), or the slot
    // emptied; written at once. True when the edit opened a burst.
    bool setImage(int slot, const QString &path, const QStringList &boxTexts);
    bool removeImage(int slot, const QStringList &boxTexts);
    // Writes the whole working copy; later edits start a new burst from here.
    void save();
    // Takes back the edits since opening or the last save, with their undo step, and writes the
    // restored scenes. False (nothing done) when there was no edit.
    bool discard();
    // Removes the scene after recording an undo step, and writes.
    void remove(const QStringList &boxTexts);

    static QString saveQuestion(const QString &name);
    static QString deleteQuestion(const QString &name);
    static QString addImageCaption(int slot, int imageCount);
    static QString removeImageCaption(int slot, int imageCount);
    // The folder the picture dialog starts in: that of the slot's picture, else the current one.
    static QString startFolder(const QString &path);

    // A preview of a picture scaled to fit `box`; null when the file cannot be read. Decodes at
    // the reduced size and touches no shared state, so it may run on a worker thread.
    static QImage loadPreview(const QString &path, const QSize &box);
    // The text an empty or unreadable preview shows.
    static QString missingText(const QString &path);

private:
    SceneWorkingCopy *m_work;
    SceneHistory *m_history;
    int m_row;
};
