/*
 * Compares stored scene fingerprints and result files with the plan, and asks the user where the
 * answer is not clear. decide() first finds the changed scenes, then tests whether everything is
 * done, and only then offers the choice of folder. The plan is edited in place, while the outcome
 * carries the log lines and the new folder back to the caller. prepareFolder() stands apart and is
 * meant for the folder that comes out of this.
 */
#include "page/ResultsDecision.h"

#include "comfy/ComfyRunner.h"
#include "model/SceneTools.h"
#include "page/PageDecisions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

constexpr int kNamedInLog = 6;

// All of two or more scenes changed: the user says whether to make them again.
bool mayMakeAgain(const QStringList &changed, int sceneCount, PageDecisions &decisions)
{
    // One of one or three of five changed scenes pass without a question; three of three ask.
    if (changed.size() < 2 || changed.size() != sceneCount)
        return true;
    return decisions.makeChangedAgain(int(changed.size()));
}

} // namespace

ResultsDecision::Outcome ResultsDecision::decide(RunPlan &plan, bool retryFailed, const QString &defaultProjectFolder,
                                                 PageDecisions &decisions, const QPointer<QObject> &guard)
{
    Outcome out;
    const int sceneCount = int(plan.scenes.size());
    plan.redoNames = changedNames(plan.scenes, plan.outputFolder);
    const bool again = mayMakeAgain(plan.redoNames, sceneCount, decisions);
    // The question may have run the event loop, so the guard is tested before the answer is used.
    if (!guard) {
        out.kind = Outcome::Gone;
        return out;
    }
    // The outcome starts as Stop, so a no ends the start here.
    if (!again)
        return out;
    const QString line = changedLine(plan.redoNames);
    if (!line.isEmpty())
        out.log << line;
    if (retryFailed) {
        // A retry makes its scenes again even where a result exists.
        for (const Scene &scene : std::as_const(plan.scenes)) {
            if (!plan.redoNames.contains(scene.name))
                plan.redoNames << scene.name;
        }
    }
    out.kind = Outcome::Go;
    // A scene named in redoNames makes allDone() false, so a retry with scenes in its plan never
    // gets the question below.
    if (!allDone(plan.scenes, plan.outputFolder, plan.redoSince, plan.redoNames))
        return out;

    const PageDecisions::AllDone choice = decisions.everySceneDone();
    if (!guard) {
        out.kind = Outcome::Gone;
        return out;
    }
    switch (choice) {
    case PageDecisions::AllDone::Overwrite:
        plan.redoAll = true;
        return out;
    case PageDecisions::AllDone::NewFolder: {
        const QString folder = nextRunFolder(defaultProjectFolder);
        if (!QDir().mkpath(folder)) {
            decisions.warn(tr("Start"), tr("The folder could not be created:\n%1").arg(QDir::toNativeSeparators(folder)));
            // The warning is a box too, so the guard decides between Stop and Gone.
            out.kind = guard ? Outcome::Stop : Outcome::Gone;
            return out;
        }
        plan.outputFolder = folder;
        out.movedTo = folder;
        return out;
    }
    case PageDecisions::AllDone::ChooseFolder: {
        const QString folder = decisions.chooseResultsFolder(plan.outputFolder);
        if (!guard) {
            out.kind = Outcome::Gone;
            return out;
        }
        if (folder.isEmpty()) {
            out.kind = Outcome::Stop;
            return out;
        }
        // The chosen folder has fingerprints of its own, so the names found for the old folder are
        // replaced. The plan moves there only after the user agrees.
        plan.redoNames = changedNames(plan.scenes, folder);
        const bool againThere = mayMakeAgain(plan.redoNames, sceneCount, decisions);
        if (!guard) {
            out.kind = Outcome::Gone;
            return out;
        }
        if (!againThere) {
            out.kind = Outcome::Stop;
            return out;
        }
        plan.outputFolder = folder;
        out.movedTo = folder;
        return out;
    }
    case PageDecisions::AllDone::Cancel:
        break;
    }
    out.kind = Outcome::Stop;
    return out;
}

bool ResultsDecision::sceneChanged(const Scene &scene, const QString &folder, const QHash<QString, QString> &stored)
{
    // The table is keyed by file base, not by the scene's raw name.
    const QString fingerprint = stored.value(ComfyRunner::fileBase(scene.name));
    if (fingerprint.isEmpty() || SceneTools::fingerprint(scene) == fingerprint)
        return false;
    // The null time sets no lower limit on the result's age.
    return ComfyRunner::hasResult(folder, scene.name, QDateTime());
}

QStringList ResultsDecision::changedNames(const QList<Scene> &scenes, const QString &folder)
{
    const QHash<QString, QString> stored = ComfyRunner::storedFingerprints(folder);
    QStringList out;
    // Without stored fingerprints nothing can count as changed, which saves the look at each
    // scene.
    if (stored.isEmpty())
        return out;
    for (const Scene &scene : scenes) {
        if (sceneChanged(scene, folder, stored))
            out << scene.name;
    }
    return out;
}

QString ResultsDecision::changedLine(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QString shown = names.mid(0, kNamedInLog).join(QStringLiteral(", "));
    if (names.size() > kNamedInLog)
        shown += QStringLiteral(" ...");
    return tr("%n scene(s) were changed and are made again: %1", nullptr, int(names.size())).arg(shown);
}

bool ResultsDecision::allDone(const QList<Scene> &scenes, const QString &folder, const QDateTime &since,
                              const QStringList &redoNames)
{
    for (const Scene &scene : scenes) {
        if (redoNames.contains(scene.name) || !ComfyRunner::hasResult(folder, scene.name, since))
            return false;
    }
    return true;
}

QString ResultsDecision::nextRunFolder(const QString &base)
{
    const QDir dir(base);
    // With "run 2" and "run 3" taken, this returns "run 4"; the folder is not created here.
    for (int n = 2;; ++n) {
        const QString path = dir.filePath(QStringLiteral("run %1").arg(n));
        const QFileInfo info(path);
        // A link that leads nowhere still takes the name.
        if (!info.exists() && !info.isSymLink())
            return path;
    }
}

ResultsDecision::Folder ResultsDecision::prepareFolder(const QString &path)
{
    // The empty path is refused first, and isDir() confirms that a folder really stands there.
    if (path.isEmpty() || !QDir().mkpath(path) || !QFileInfo(path).isDir())
        return Folder::NotCreated;
    // Permission bits do not tell everything (a read-only mount, an administrator): try it.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".quorvantel-write-XXXXXX")));
    // The probe deletes its file when it goes out of scope.
    return probe.open() ? Folder::Ready : Folder::NotWritable;
}
