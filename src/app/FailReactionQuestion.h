#pragma once

#include "widgets/PopupDialog.h"

#include <QString>

class FailCombo;

// Asks, before a PC is added, what happens to its unfinished scenes when it stops during a run.
// Accepted by "Add PC"; "Cancel" and the close cross reject.
class FailReactionQuestion : public PopupDialog
{
    Q_OBJECT
public:
    FailReactionQuestion(const QString &name, QWidget *parent);

    // The chosen reaction, "any" unless the user picked another.
    QString value() const;

private:
    FailCombo *combo = nullptr;
};
