#pragma once

#include "model/Profile.h"
#include "workflow/WorkflowInfo.h"

#include <QCoreApplication>
#include <QStringList>

// What "Copy info" puts on the clipboard: the workflow, what the analysis found in it, and the
// version of the application, for a bug report or a question.
class CopyInfo
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    // No workflow chosen or read yet: nothing to copy.
    static bool nothingToCopy(const WorkflowInfo &info);
    // One text per line; `found` false for a profile that is gone.
    static QStringList lines(const Profile &profile, bool found, const WorkflowInfo &info, const QString &version);

private:
    CopyInfo() = delete;
};
