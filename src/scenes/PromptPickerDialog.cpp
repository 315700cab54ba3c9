#include "scenes/PromptPickerDialog.h"

#include "scenes/PromptPickerChoice.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Node titles and texts come from the workflow file. A tool tip reads rich text on a guess, so
// it gets the text escaped inside rich text of its own and always shows it as typed.
QString plainToolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The base size hint wraps a row's text at the whole row width, while the row draws it inside
// the item padding and beside the check box, so a text that just fits the hint loses its last
// line to an ellipsis. Asking with the width the text is drawn in keeps every line.
class WrappedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem row(option);
        initStyleOption(&row, index);
        const QWidget *widget = option.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &row, widget);
        QStyleOptionViewItem narrowed(option);
        if (text.isValid() && text.width() < option.rect.width())
            narrowed.rect.setWidth(text.width());
        return QStyledItemDelegate::sizeHint(narrowed, index);
    }
};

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
        body->addSpacing(6);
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

    // Tall enough, where the screen allows it, to show every row without scrolling. At this width
    // a row takes about two lines, with its padding, border, margin and spacing around them.
    const int row = 2 * fontMetrics().lineSpacing() + 2 * (8 + 1 + 3 + 2);
    const int wanted = int(info.candidates.size()) * row + row / 2; // room for a longer row
    const int extra = int(stageLists.size()) * qMax(0, wanted - 220);
    resize(qMax(900, sizeHint().width()), sizeHint().height() + extra);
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
    // Wrapped rows are laid out again when the width changes, a scroll bar coming included;
    // otherwise their heights stay those of the first width and the last line is cut.
    list->setResizeMode(QListView::Adjust);
    list->setItemDelegate(new WrappedRowDelegate(list));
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
