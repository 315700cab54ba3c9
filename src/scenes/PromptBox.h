#pragma once

#include "model/PromptSlot.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The prompt box of one prompt field in the scene manager: a title row with "Create scenes" and
// "Select prompt file...", the self-growing text box and a status line under it.
class PromptBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 8;

    PromptBox(const PromptSlot &slot, QWidget *parent);

    QString text() const;
    // Touches the box only when the text differs, so its cursor and own undo stay put otherwise.
    void setText(const QString &text);
    QString note() const;
    void setNote(const QString &text);
    QPlainTextEdit *editor() const { return edit; }
    QPushButton *createButton() const { return createScenes; }
    QPushButton *fileButton() const { return chooseFile; }

    // "This text goes to: ..." for a field's targets; empty without targets.
    static QString targetsText(const PromptSlot &slot);

Q_SIGNALS:
    void createRequested();
    void fileRequested();

private:
    QPlainTextEdit *edit = nullptr;
    QLabel *status = nullptr;
    QPushButton *createScenes = nullptr;
    QPushButton *chooseFile = nullptr;
};
