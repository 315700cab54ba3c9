#pragma once

#include "model/PromptSlot.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class PromptBox;
class SceneCardList;

// The left column of a scene editor. On the project page: the "Scene manager" button, the
// "Prompts" row with "Select all" and "Go to scene", and the scene cards. In the scene manager:
// the header with "Go to scene", "Add scene" and "Clear all scenes", one prompt box per prompt
// field, and the scene cards below them.
class PromptPanel : public QWidget
{
    Q_OBJECT

public:
    // Places `cards` (its card area and pager) at the bottom of the column.
    PromptPanel(bool pageMode, const QList<PromptSlot> &slots, bool needsImage, SceneCardList *cards,
                QWidget *parent);

    int boxCount() const { return int(boxes.size()); }
    PromptBox *box(int slot) const { return slot >= 0 && slot < boxes.size() ? boxes.at(slot) : nullptr; }
    // The plain texts of the boxes in slot order; empty without boxes.
    QStringList texts() const;
    // Gives box i text i where it differs; surplus boxes or texts are left alone.
    void setTexts(const QStringList &texts);

Q_SIGNALS:
    void managerRequested();
    void addSceneRequested();
    void clearAllRequested();
    void createRequested(int slot);
    void fileRequested(int slot);

private:
    QWidget *buildHeader(bool pageMode, SceneCardList *cards);
    QWidget *buildBoxes(const QList<PromptSlot> &slots, bool needsImage);

    QList<PromptBox *> boxes;
};
