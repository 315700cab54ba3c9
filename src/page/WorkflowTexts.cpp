/*
 * Builds the texts for workflow items, status lines and log lines from a name, an analysis or a
 * fetch status. Status lines are put together from the shared prefixes and separator, so ready and
 * problem lines keep one form. Nothing is stored, and an empty string means that there is nothing
 * to show.
 */
#include "page/WorkflowTexts.h"

#include "model/SceneTools.h"

QString WorkflowTexts::readyPrefix()
{
    return QStringLiteral("\u2714  ");
}

QString WorkflowTexts::warningPrefix()
{
    return QStringLiteral("\u26A0  ");
}

QString WorkflowTexts::separator()
{
    return QStringLiteral("  \u00B7  ");
}

QString WorkflowTexts::comfyItem(const QString &shownName)
{
    return tr("%1  (in ComfyUI)").arg(shownName);
}

QString WorkflowTexts::fileItem(const QString &shownName)
{
    return tr("%1  (file)").arg(shownName);
}

QString WorkflowTexts::comfyExtraName(const QString &relPath)
{
    // Cuts five characters without checking what they are: "flow.json" has 9 and becomes "flow".
    // Exactly five characters give an empty name.
    return relPath.size() <= 4 ? relPath : relPath.left(relPath.size() - 5);
}

QString WorkflowTexts::readyLine(const WorkflowInfo &info)
{
    QString line = readyPrefix() + tr("%1 workflow ready").arg(info.typeName());
    if (info.manual)
        line += tr(" (prompts chosen by you)");
    const int pictures = SceneTools::imageCount(info);
    // The picture hint is added only for a count above 0. Passing the count to tr fills %n and
    // lets a translation choose its plural form.
    if (pictures > 0)
        line += separator() + tr("each scene needs %n picture(s): add them in the Scene manager", nullptr, pictures);
    return line;
}

QString WorkflowTexts::problemLine(const QString &error)
{
    return warningPrefix() + error;
}

QString WorkflowTexts::statusLine(GraphStatus status)
{
    // There is no default case, so Ready and values outside the enum both reach the empty string
    // at the end.
    switch (status) {
    case GraphStatus::NotInHistory:
        return problemLine(tr("Run this workflow once in ComfyUI (you can cancel it), then click Refresh."));
    case GraphStatus::Outdated:
        return problemLine(
            tr("You changed this workflow after its last run. Run it once in ComfyUI, then click Refresh."));
    case GraphStatus::Unreachable:
        return problemLine(tr("Open ComfyUI, then click Refresh."));
    case GraphStatus::NotDelivered:
        return problemLine(
            tr("ComfyUI could not give this workflow. It may have been deleted or renamed: click Refresh."));
    case GraphStatus::Ready:
        break;
    }
    return QString();
}

QString WorkflowTexts::logLine(GraphStatus status)
{
    switch (status) {
    case GraphStatus::NotInHistory:
        return tr("This workflow has not been run in ComfyUI yet.");
    case GraphStatus::Outdated:
        return tr("The saved workflow is newer than its last run.");
    case GraphStatus::Unreachable:
        return tr("Could not reach ComfyUI.");
    case GraphStatus::Ready:
    // Shares the empty result with Ready, although statusLine has a text for it; callers must test
    // for empty before logging.
    case GraphStatus::NotDelivered:
        break;
    }
    return QString();
}

QString WorkflowTexts::nothingToRemap(const WorkflowInfo &info)
{
    // A working analysis means that the lack of choices is no problem. Otherwise its error
    // explains the state, and without an error no workflow has been read yet.
    if (info.ok)
        return tr("Nothing to choose: the app found only one possible prompt node, and it is already used.");
    return info.error.isEmpty() ? tr("Choose a workflow first.") : info.error;
}
