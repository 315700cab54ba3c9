#pragma once

#include "workflow/GraphStatus.h"
#include "workflow/WorkflowInfo.h"

#include <QCoreApplication>
#include <QString>

// The texts of the workflow rows: the combo's items, the status line under it (ready, a problem,
// or why a workflow saved in ComfyUI did not arrive) and the matching log lines.
class WorkflowTexts
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    // Status lines start with a sign and two spaces; parts of one line are joined by a dot.
    static QString readyPrefix();
    static QString warningPrefix();
    static QString separator();

    static QString comfyItem(const QString &shownName);
    static QString fileItem(const QString &shownName);
    // A saved path without its ".json" as the extra item shows it; four characters or fewer stay whole.
    static QString comfyExtraName(const QString &relPath);

    // "✔  Text to image workflow ready", and when it applies " (prompts chosen by you)" and
    // how many pictures each scene needs.
    static QString readyLine(const WorkflowInfo &info);
    static QString problemLine(const QString &error);

    // The status line of a fetch that brought no graph (empty for Ready and unknown values) and
    // its log line (empty where there is none).
    static QString statusLine(GraphStatus status);
    static QString logLine(GraphStatus status);

    // What "Remap nodes" says when there is nothing to pick from.
    static QString nothingToRemap(const WorkflowInfo &info);

private:
    WorkflowTexts() = delete;
};
