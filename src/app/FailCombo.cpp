/*
 * Fills the combo from ConnectionForm's reactions and picks the current one by its index in that
 * same list, so item and index always agree.
 */
#include "app/FailCombo.h"

#include "app/ConnectionForm.h"

FailCombo::FailCombo(bool thisPc, const QString &current, QWidget *parent)
    : QComboBox(parent)
{
    const QList<ConnectionForm::Reaction> reactions = ConnectionForm::failReactions(thisPc);
    for (const ConnectionForm::Reaction &r : reactions)
        addItem(r.text, r.value);
    setCurrentIndex(ConnectionForm::reactionIndex(reactions, current));
    setMinimumHeight(36);
    setMinimumWidth(320);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}
