#pragma once

#include "widgets/PopupDialog.h"
#include "workflow/WorkflowInfo.h"
#include "workflow/WorkflowTarget.h"

#include <QJsonObject>
#include <QList>

class QListWidget;

// Lets the user tick by hand which text inputs are the prompts of each stage. exec() returns 1
// after "Save" (result() then gives the prompt override to store), 2 after "Back to automatic"
// (store no override) and 0 when closed (change nothing). It writes nothing itself.
class PromptPickerDialog : public PopupDialog
{
    Q_OBJECT

public:
    static constexpr int kBackToAutomatic = 2;

    // The two tick lists of one stage.
    class StageLists
    {
    public:
        bool video = false;
        QListWidget *positive = nullptr;
        QListWidget *negative = nullptr;
    };

    PromptPickerDialog(const WorkflowInfo &info, QWidget *parent);

    // The override object of the current ticks; meaningful after exec() returned 1. Hides the
    // dialog code of QDialog::result(), which exec() returns anyway.
    QJsonObject result() const;

    // One row per candidate of `info`, ticked when `targets` holds it.
    static QListWidget *makeList(const WorkflowInfo &info, const QList<WorkflowTarget> &targets);
    // The fully ticked rows as targets, in candidate order.
    static QList<WorkflowTarget> checked(const QListWidget *list, const WorkflowInfo &info);

private:
    WorkflowInfo info;
    QList<StageLists> stageLists;
};
