#pragma once

#include "scenes/PromptApplier.h"

#include <QPointer>
#include <QWidget>

// The questions of prompt generation as the application's message boxes over a parent widget.
class PromptQuestionBoxes : public PromptApplier::Questions
{
public:
    explicit PromptQuestionBoxes(QWidget *parent) : owner(parent) {}

    bool confirm(const QString &title, const QString &text) override;
    PromptApplier::Choice addOrReplace(const QString &title, const QString &text) override;

private:
    QPointer<QWidget> owner;
};
