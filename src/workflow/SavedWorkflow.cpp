/*
 * Shortens a saved workflow's path for display, keeping its folder part.
 */
#include "workflow/SavedWorkflow.h"

QString SavedWorkflow::displayName() const
{
    static const QLatin1String kEnding(".json");
    if (path.endsWith(kEnding, Qt::CaseInsensitive))
        return path.left(path.size() - kEnding.size());
    return path;
}
