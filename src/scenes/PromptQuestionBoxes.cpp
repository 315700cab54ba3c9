/*
 * Puts each question to the user in a modal box over `owner` and waits for the answer; anything
 * but a clear yes, add or replace counts as no or cancel.
 */
#include "scenes/PromptQuestionBoxes.h"

#include "scenes/ScenePanel.h"
#include "widgets/AppBox.h"

#include <QPushButton>

bool PromptQuestionBoxes::confirm(const QString &title, const QString &text)
{
    return AppBox::question(owner, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

PromptApplier::Choice PromptQuestionBoxes::addOrReplace(const QString &title, const QString &text)
{
    // On the heap and guarded: the box must not be deleted twice when its parent goes first.
    QPointer<AppBox> box = new AppBox(QMessageBox::Question, title, text, QMessageBox::NoButton, owner);
    QPushButton *add = box->addButton(ScenePanel::tr("Add to the end"), QMessageBox::AcceptRole);
    QPushButton *replace = box->addButton(ScenePanel::tr("Replace"), QMessageBox::DestructiveRole);
    box->addButton(ScenePanel::tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(add);
    box->exec();
    // exec() runs an event loop, in which the owner may be deleted and take the box and its
    // buttons along. The guarded pointer is then null.
    if (!box)
        return PromptApplier::Choice::Cancel;
    const QAbstractButton *clicked = box->clickedButton();
    // The Cancel button and a null `clicked` both end in the last branch.
    const PromptApplier::Choice choice = clicked == add       ? PromptApplier::Choice::AddToEnd
                                         : clicked == replace ? PromptApplier::Choice::Replace
                                                              : PromptApplier::Choice::Cancel;
    // Closing only hides the box; without this it would stay until its parent goes.
    delete box.data();
    return choice;
}
