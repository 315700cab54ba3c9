#pragma once

#include "comfy/RunPlan.h"
#include "model/Scene.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class PageDecisions;

// Which existing results of a Start's scenes still count, and where the new ones go: the scenes
// changed since their results were made, the question when all of them changed, and the choice
// when every scene is done already (overwrite, a new numbered folder, a folder of the user's).
class ResultsDecision
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    struct Outcome
    {
        enum Kind {
            Go,   // the plan is settled
            Stop, // the start ends here; the user was told where needed
            Gone, // a question ran the event loop and the page went meanwhile: touch nothing
        };
        Kind kind = Stop;
        QStringList log;   // lines for the activity log, in order
        QString movedTo;   // the new or chosen results folder; empty when the run stays
    };

    // How a results folder is fit for a run.
    enum class Folder { Ready, NotCreated, NotWritable };

    // Settles `plan` (redoNames, redoAll, outputFolder) for a Start that is not fresh. Every
    // question goes to `decisions`; once `guard` is gone after one, nothing more is asked.
    static Outcome decide(RunPlan &plan, bool retryFailed, const QString &defaultProjectFolder,
                          PageDecisions &decisions, const QPointer<QObject> &guard);

    // A scene counts as changed when a fingerprint is stored for it, its fingerprint differs now
    // and the folder holds a result of it of any age. `stored` maps file bases to fingerprints.
    static bool sceneChanged(const Scene &scene, const QString &folder, const QHash<QString, QString> &stored);
    // The names of the changed scenes, in order, against the folder's stored fingerprints.
    static QStringList changedNames(const QList<Scene> &scenes, const QString &folder);
    // "... were changed and are made again: " with at most six names; empty for none.
    static QString changedLine(const QStringList &names);
    // Every scene has a result not older than `since` and none is to be made again.
    static bool allDone(const QList<Scene> &scenes, const QString &folder, const QDateTime &since,
                        const QStringList &redoNames);
    // `base` joined with "run N", N the smallest number from 2 up that names nothing there yet.
    static QString nextRunFolder(const QString &base);
    // Creates the folder with its parents and tries a file in it, removed at once.
    static Folder prepareFolder(const QString &path);

private:
    ResultsDecision() = delete;
};
