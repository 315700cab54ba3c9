#pragma once

#include "model/PromptSlot.h"
#include "model/Scene.h"
#include "scenes/RichTextView.h"

#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QVBoxLayout;

// One scene in the card list. Closed, it shows the scene read-only: the card text, the scene's
// pictures as small thumbnails and, on the project page, the tick box. Opened, its body is left
// to the card editor.
class SceneCard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kThumb = 96;

    // What a closed card shows besides the scene itself.
    struct Look
    {
        QList<PromptSlot> slots;
        bool needsImage = false;
        int imageCount = 1;
        bool pageMode = false;
        QColor muted;
        bool rightToLeft = false;
    };

    SceneCard(int sceneIndex, QWidget *parent);

    QVBoxLayout *body() const { return column; }
    // Empties the card for a new face.
    void clear();
    // The read-only face. Labels a click should open get the property "row" and `clickFilter`;
    // thumbnail labels with a picture get the property "path" and are appended to `thumbs`.
    void showClosed(const Scene &scene, const Look &look, QObject *clickFilter, QList<QPointer<QLabel>> &thumbs);
    QCheckBox *tickBox() const { return tick; }
    // The text of the closed face; null while the card is open.
    RichTextView *textView() const { return text; }

Q_SIGNALS:
    void ticked(int sceneIndex, bool on);

private:
    int index = -1;
    QVBoxLayout *column = nullptr;
    QPointer<QCheckBox> tick;
    QPointer<RichTextView> text;
};
