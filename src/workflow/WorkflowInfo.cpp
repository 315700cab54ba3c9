/*
 * Turns an analysis result into translated text for display. The summary names the workflow type
 * and gives each stage a line with its prompt marks, while the details list the exact node inputs
 * behind those marks. Both walk the stages in their stored order and only read the object, so they
 * can be called repeatedly and translate anew each time.
 */
#include "workflow/WorkflowInfo.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("Workflow", text);
}

const QChar kCheck(0x2714);
const QChar kCross(0x2716);

QString targetText(const QList<WorkflowTarget> &targets)
{
    QStringList parts;
    parts.reserve(targets.size());
    // The arg() call with several strings fills the markers in one pass, so a "%1" inside a node
    // key stays as it is. Two targets are joined as "A → text (node 6); B → text (node 7)".
    for (const WorkflowTarget &t : targets)
        parts.append(QStringLiteral("%1 \u2192 %2 (node %3)").arg(t.classType, t.input, t.node));
    return parts.join(QStringLiteral("; "));
}
} // namespace

QString WorkflowInfo::typeName() const
{
    // The type is a plain integer, so the default covers Undetermined as well as numbers outside
    // the enum.
    switch (type) {
    case WorkflowType::TextToImage:
        return tr("Text to image");
    case WorkflowType::TextToVideo:
        return tr("Text to video");
    case WorkflowType::ImageToImage:
        return tr("Image to image");
    case WorkflowType::ImageToVideo:
        return tr("Image to video");
    case WorkflowType::ImageAndVideo:
        return tr("Image + video");
    default:
        return tr("Unknown");
    }
}

QString WorkflowInfo::summary() const
{
    if (!ok)
        return error;
    const QString indent(6, QLatin1Char(' '));
    QStringList lines;
    lines.append(tr("Workflow type: ") + typeName());
    lines.append(QString());
    for (const WorkflowStage &stage : stages) {
        // A missing prompt is marked with a cross, but a missing negative prompt just reads
        // "none". A video stage with only a positive prompt gives "Video:  Prompt  ✔  |  Negative
        // prompt  none".
        lines.append(QStringLiteral("%1:  %2  %3  |  %4  %5")
                         .arg(stage.video ? tr("Video") : tr("Image"), tr("Prompt"),
                              QString(stage.positive.isEmpty() ? kCross : kCheck), tr("Negative prompt"),
                              stage.negative.isEmpty() ? tr("none") : QString(kCheck)));
        if (stage.usesImageStage)
            lines.append(indent + tr("(uses the image from the image step)"));
        if (!stage.images.isEmpty())
            lines.append(indent + tr("(needs %1 input image(s))").arg(stage.images.size()));
    }
    lines.append(QString());
    lines.append(manual ? tr("These prompt fields were chosen by hand.") : tr("Everything was detected automatically."));
    return lines.join(QLatin1Char('\n'));
}

// Does not look at the ok flag: without stages the result is simply empty.
QString WorkflowInfo::details() const
{
    QStringList lines;
    for (const WorkflowStage &stage : stages) {
        lines.append(stage.video ? tr("Video stage") : tr("Image stage"));
        lines.append(tr("  Positive: ")
                     + (stage.positive.isEmpty() ? tr("not found") : targetText(stage.positive)));
        lines.append(tr("  Negative: ")
                     + (stage.negative.isEmpty() ? tr("none") : targetText(stage.negative)));
    }
    return lines.join(QLatin1Char('\n'));
}
