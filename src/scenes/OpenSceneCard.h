#pragma once

#include "model/PromptSlot.h"
#include "scenes/OpenCardEdits.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SceneHistory;
class SceneWorkingCopy;

// The editor an open scene card shows: the scene's name, one text box per prompt field and, for
// a workflow with input pictures, one picture column per image slot, with Delete scene, Discard
// changes, Save and Close. Edits go straight into the working scenes; the editor around it hears
// what changed through the signals and refreshes its other parts. In a narrow column the buttons
// go under the name and the pictures under the texts, so nothing is cut.
class OpenSceneCard : public QWidget
{
    Q_OBJECT

public:
    struct Setup
    {
        QList<PromptSlot> slots;
        bool needsImage = false;
        int imageCount = 1;
        // The texts of the editor's prompt boxes, recorded with an undo step.
        std::function<QStringList()> boxTexts;
    };

    OpenSceneCard(SceneWorkingCopy *work, SceneHistory *history, const Setup &setup, int row, QWidget *parent);

    int row() const { return m_edits.row(); }
    QLineEdit *nameEdit() const { return m_name; }
    QPlainTextEdit *promptEdit(int slot) const;
    QLabel *preview(int slot) const;
    QPushButton *addImageButton(int slot) const;
    QPushButton *removeImageButton(int slot) const;
    // Whether the buttons stand beside the name and the pictures beside the texts.
    bool buttonsBesideName() const;
    bool picturesBesideTexts() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    // A prompt text changed; the summary may read differently.
    void summaryChanged();
    // An undo step was added or taken away.
    void historyChanged();
    // A picture changed or the scenes were written: the image list and the summary follow.
    void picturesChanged();
    // "Close": the card shows its closed face again; the edits stay.
    void closeRequested();
    // The card list is rebuilt after the current event; the card of `reopenRow` opens again
    // when it is 0 or more.
    void rebuildRequested(int reopenRow);

private:
    QWidget *buildPictures();
    void arrange(int width);
    void refreshPreview(int slot);
    void choosePicture(int slot);
    void removePicture(int slot);
    void save();
    void discard();
    void deleteScene();
    QStringList boxTexts() const;

    OpenCardEdits m_edits;
    Setup m_setup;
    QLineEdit *m_name = nullptr;
    QWidget *m_buttons = nullptr;
    QWidget *m_pictures = nullptr;
    QBoxLayout *m_top = nullptr;
    QBoxLayout *m_body = nullptr;
    QList<QPlainTextEdit *> m_prompts;
    QList<QLabel *> m_previews;
    QList<QPushButton *> m_addButtons;
    QList<QPushButton *> m_removeButtons;
    QList<int> m_previewGeneration; // a preview that arrives for an older path is dropped
};
