#include "scenes/PromptPickerDialog.h"

#include "scenes/PromptPickerChoice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Node titles and texts come from the workflow file. A tool tip reads rich text on a guess, so
// it gets the text escaped inside rich text of its own and always shows it as typed.
QString plainToolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// One tick per row; a partial tick does not count.
QList<bool> ticksOf(const QListWidget *list)
{
    QList<bool> ticks;
    for (int row = 0; list && row < list->count(); ++row)
        ticks.append(list->item(row)->checkState() == Qt::Checked);
    return ticks;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PromptPickerDialog::PromptPickerDialog(const WorkflowInfo &info, QWidget *parent)
    : PopupDialog(tr("Remap nodes: which text is the prompt?"), parent)
    , info(info)
{
    setMinimumWidth(900);

    auto *help = plainLabel(tr("The prompts the app found are ticked. Tick more to add another one, untick to "
                               "remove one. Each ticked prompt gets its own box in every scene."),
                            this);
    help->setObjectName(QStringLiteral("muted"));
    help->setWordWrap(true);
    body->addWidget(help);

    for (const WorkflowStage &stage : info.stages) {
        auto *stageTitle = plainLabel(stage.video ? tr("Video stage") : tr("Image stage"), this);
        stageTitle->setStyleSheet(QStringLiteral("font-weight:600;"));
        body->addWidget(stageTitle);

        StageLists lists;
        lists.video = stage.video;
        lists.positive = makeList(info, stage.positive);
        lists.negative = makeList(info, stage.negative);
        auto *row = new QHBoxLayout;
        const QList<QPair<QString, QListWidget *>> columns{{tr("Prompt (what you want)"), lists.positive},
                                                           {tr("Negative prompt (what to avoid)"), lists.negative}};
        for (const auto &column : columns) {
            auto *layout = new QVBoxLayout;
            layout->addWidget(plainLabel(column.first, this));
            layout->addWidget(column.second);
            row->addLayout(layout, 1);
        }
        body->addLayout(row);
        stageLists.append(lists);
    }

    auto *buttons = new QHBoxLayout;
    auto *automatic = new QPushButton(tr("Back to automatic"), this);
    auto *save = new QPushButton(tr("Save"), this);
    save->setObjectName(QStringLiteral("primary"));
    save->setDefault(true);
    buttons->addWidget(automatic);
    buttons->addStretch();
    buttons->addWidget(save);
    body->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(automatic, &QPushButton::clicked, this, [this] { done(kBackToAutomatic); });
}

QJsonObject PromptPickerDialog::result() const
{
    QList<PromptPickerChoice::StageTicks> stages;
    for (const StageLists &lists : stageLists) {
        PromptPickerChoice::StageTicks ticks;
        ticks.video = lists.video;
        ticks.positive = ticksOf(lists.positive);
        ticks.negative = ticksOf(lists.negative);
        stages.append(ticks);
    }
    return PromptPickerChoice::overrideFor(info, stages);
}

QListWidget *PromptPickerDialog::makeList(const WorkflowInfo &info, const QList<WorkflowTarget> &targets)
{
    auto *list = new QListWidget;
    list->setMinimumHeight(220);
    list->setWordWrap(true);
    list->setSpacing(2);
    list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 8px 6px; }"));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QList<bool> ticks = PromptPickerChoice::ticksFor(info, targets);
    for (qsizetype i = 0; i < info.candidates.size(); ++i) {
        // List rows never read rich text; only the tool tip needs care.
        const QString text = PromptPickerChoice::rowText(info.candidates.at(i));
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setToolTip(plainToolTip(text));
        item->setCheckState(ticks.at(i) ? Qt::Checked : Qt::Unchecked);
    }
    return list;
}

QList<WorkflowTarget> PromptPickerDialog::checked(const QListWidget *list, const WorkflowInfo &info)
{
    return PromptPickerChoice::tickedTargets(info, ticksOf(list));
}
