#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class WorkflowInfo;

// Every question the project page asks the user. In the window boxes and dialogs answer them
// (BoxDecisions); tests answer them from a script. An answer may come after the event loop ran,
// so callers take copies of what they need from the store afterwards, never before.
class PageDecisions
{
public:
    virtual ~PageDecisions() = default;

    // A message with a single Ok.
    virtual void tell(const QString &title, const QString &text) = 0;
    virtual void warn(const QString &title, const QString &text) = 0;

    // Folders and files; an empty text when cancelled.
    virtual QString chooseOutputFolder(const QString &start) = 0;
    virtual QString chooseResultsFolder(const QString &start) = 0;
    virtual QString chooseWorkflowFile(const QString &start) = 0;

    // The start of a run. `text` is the whole box text, problem lines included.
    enum class Incomplete { FixIt, ContinueWithout, Cancel };
    virtual Incomplete incompleteScenes(const QString &text) = 0;
    // All `count` scenes changed since their results: true to make them again.
    virtual bool makeChangedAgain(int count) = 0;
    enum class AllDone { Overwrite, NewFolder, ChooseFolder, Cancel };
    virtual AllDone everySceneDone() = 0;

    // Run control.
    enum class StopKind { AfterScene, ForceNow, Cancel };
    virtual StopKind howToStop() = 0;
    virtual bool confirmReset() = 0;
    // Some chosen PCs lack `missing`: true to run on the others.
    virtual bool runOnReadyPcs(const QString &missing) = 0;

    // The schedule dialog, its warning saying whether a sleeping PC is woken: the chosen start
    // (not rounded), an invalid time when cancelled.
    virtual QDateTime scheduleAt(bool canWake) = 0;

    // The prompt picker. On Save `override` receives the prompt choice.
    enum class Remap { Save, Automatic, Closed };
    virtual Remap pickPrompts(const WorkflowInfo &info, QJsonObject *override) = 0;
};
