/*
 * Builds the widgets of one prompt field and passes its two button clicks on as signals; neither
 * click changes the box itself. The text lives in the editor alone, which text() and setText()
 * read and write. Any change of it, typed or set from code, runs through one textChanged handler
 * that decides whether "Create scenes" shows. The status line holds whatever the caller last gave
 * to setNote().
 */
#include "scenes/PromptBox.h"

#include "scenes/AutoGrow.h"
#include "scenes/SceneControls.h"
#include "scenes/ScenePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

QString PromptBox::targetsText(const PromptSlot &slot)
{
    if (slot.targets.isEmpty())
        return QString();
    QStringList parts;
    // The arg() call with three texts fills its places in one pass, so a "%2" inside a node id
    // stays as it is.
    for (const WorkflowTarget &t : slot.targets)
        parts << ScenePanel::tr("node %1 (%2), input \"%3\"").arg(t.node, t.classType, t.input);
    return ScenePanel::tr("This text goes to: %1").arg(parts.join(QStringLiteral("; ")));
}

PromptBox::PromptBox(const PromptSlot &slot, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *title = new QHBoxLayout;
    auto *label = new QLabel(slot.label, this);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-weight:600;"));
    // Node ids and class names come from the workflow file: the tool tip shows them as typed.
    const QString targets = targetsText(slot);
    if (!targets.isEmpty())
        label->setToolTip(Qt::convertFromPlainText(targets));
    createScenes = SceneControls::smallButton(ScenePanel::tr("Create scenes"), this);
    // The box starts empty, so there is nothing to create from yet; the textChanged handler below
    // shows the button.
    createScenes->hide();
    chooseFile = SceneControls::smallButton(ScenePanel::tr("Select prompt file..."), this);
    title->addWidget(label);
    title->addStretch();
    title->addWidget(createScenes);
    title->addWidget(chooseFile);
    layout->addLayout(title);

    edit = new QPlainTextEdit(this);
    edit->setTabChangesFocus(true);
    edit->setPlaceholderText(slot.negative ? ScenePanel::tr("Optional. One block for all scenes, or one block per scene.")
                                           : ScenePanel::tr("Type here or select a prompt file."));
    AutoGrow::attach(edit, kMaxLines);
    layout->addWidget(edit);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("muted"));
    // Notes are shown as typed, even where they contain something that looks like markup.
    status->setTextFormat(Qt::PlainText);
    layout->addWidget(status);

    connect(chooseFile, &QPushButton::clicked, this, &PromptBox::fileRequested);
    connect(createScenes, &QPushButton::clicked, this, &PromptBox::createRequested);
    // Blanks and line breaks alone count as empty, so "  \n" keeps the button hidden.
    // setPlainText() triggers this as well, so a text put in by setText() brings the button up
    // just like typing.
    connect(edit, &QPlainTextEdit::textChanged, this,
            [this] { createScenes->setVisible(!edit->toPlainText().trimmed().isEmpty()); });
}

QString PromptBox::text() const
{
    return edit->toPlainText();
}

void PromptBox::setText(const QString &text)
{
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
}

QString PromptBox::note() const
{
    return status->text();
}

void PromptBox::setNote(const QString &text)
{
    status->setText(text);
}
