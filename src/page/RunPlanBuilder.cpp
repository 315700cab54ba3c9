/*
 * Prepares the scenes of a start and words the warnings about them. The check for incomplete
 * scenes yields names that are then passed to toMake, and both pick candidates through one shared
 * test, so they agree on which scenes are meant. The plan itself filters nothing and takes the
 * scenes it is given. Name collisions are found by merging rows into groups, each known by its
 * smallest row. The functions keep no state between calls.
 */
#include "page/RunPlanBuilder.h"

#include "comfy/ResultFiles.h"
#include "model/SceneTools.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>

#include <algorithm>

namespace {

constexpr int kShownLines = 8;

bool isCandidate(const Scene &scene, bool retryFailed, const QSet<QString> &failedNames)
{
    return retryFailed ? failedNames.contains(scene.name) : scene.selected;
}

// The lower-cased base without "_" and trailing decimal digits; empty when it has no such end.
QString numberedStem(const QString &lowerBase)
{
    // Works on whole code points, so a digit that takes two UTF-16 units is still one step of the
    // loop.
    const QList<uint> points = lowerBase.toUcs4();
    qsizetype end = points.size();
    while (end > 0 && QChar::isDigit(char32_t(points.at(end - 1))))
        --end;
    // Refuses a base without trailing digits, without "_" before them, or with nothing before the
    // "_". For "shot_12" the loop stops at end 6, the sign before it is "_", and the first 5
    // signs, "shot", are returned; "_5" stops at end 1 and gives nothing.
    if (end == points.size() || end < 2 || points.at(end - 1) != uint('_'))
        return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), end - 1);
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

RunPlan RunPlanBuilder::plan(const QString &address, const QJsonObject &graph, const WorkflowInfo &info,
                             const QList<Scene> &scenes)
{
    RunPlan p;
    p.address = address;
    p.graph = graph;
    p.info = info;
    p.promptSlots = SceneTools::slotsFor(info);
    p.scenes = scenes;
    // The profile's own run options are not read: every run of the page fails the same way.
    p.parkFailed = 1;
    p.sickAfter = 5;
    p.timeoutTakesOut = true;
    p.handOverSlow = true;
    p.ramAction = 1;
    p.autoLimit = true;
    p.pcMinutes.clear();
    return p;
}

RunPlanBuilder::Incomplete RunPlanBuilder::incomplete(const QList<Scene> &scenes,
                                                      const QList<PromptSlot> &promptSlots, int imageCount,
                                                      bool retryFailed, const QSet<QString> &failedNames)
{
    Incomplete out;
    for (const Scene &scene : scenes) {
        if (!isCandidate(scene, retryFailed, failedNames))
            continue;
        const QStringList problems = SceneTools::problems(scene, promptSlots, imageCount);
        if (problems.isEmpty())
            continue;
        out.lines << QStringLiteral("%1: %2").arg(scene.name, problems.join(QStringLiteral(", ")));
        out.names.insert(scene.name);
    }
    return out;
}

QString RunPlanBuilder::incompleteText(const QStringList &lines)
{
    QString text = tr("%n scene(s) are not complete:", nullptr, int(lines.size())) + QStringLiteral("\n\n")
                   + lines.mid(0, kShownLines).join(QLatin1Char('\n'));
    if (lines.size() > kShownLines)
        text += QStringLiteral("\n...");
    return text;
}

QList<Scene> RunPlanBuilder::toMake(const QList<Scene> &scenes, bool retryFailed, const QSet<QString> &failedNames,
                                    const QSet<QString> &incompleteNames)
{
    QList<Scene> out;
    for (const Scene &scene : scenes) {
        // Works by name, so two scenes of the same name are both left out when one of them is
        // incomplete.
        if (isCandidate(scene, retryFailed, failedNames) && !incompleteNames.contains(scene.name))
            out << scene;
    }
    return out;
}

QStringList RunPlanBuilder::collisions(const QList<Scene> &scenes)
{
    // Lower-cased file base -> the scenes' rows, in order.
    QHash<QString, QList<int>> byBase;
    QList<QString> bases;
    for (int i = 0; i < scenes.size(); ++i) {
        const QString base = ResultFiles::fileBase(scenes.at(i).name).toLower();
        bases << base;
        byBase[base] << i;
    }

    // Every row joins the group of its base; a numbered base also joins the group of its stem
    // when a scene has that stem. Groups are keyed by their first row, so they come in order.
    QHash<int, int> parent;
    // A row without an entry is its own parent, so every row starts as a group of one and only
    // merged rows take up space.
    auto root = [&parent](int i) {
        while (parent.value(i, i) != i)
            i = parent.value(i, i);
        return i;
    };
    // The smaller root always becomes the parent, so a group's root stays its first row whatever
    // order the hash is walked in.
    auto join = [&](int a, int b) {
        const int ra = root(a);
        const int rb = root(b);
        if (ra != rb)
            parent[std::max(ra, rb)] = std::min(ra, rb);
    };
    for (auto it = byBase.cbegin(); it != byBase.cend(); ++it) {
        for (int row : it.value())
            join(it.value().constFirst(), row);
        // Stems chain: with "x", "x_2" and "x_2_3" the last joins "x_2", which joins "x", so all
        // three end in one group. "x_2" and "x_3" without an "x" stay apart.
        const QString stem = numberedStem(it.key());
        const auto owner = byBase.constFind(stem);
        if (!stem.isEmpty() && owner != byBase.cend())
            join(owner.value().constFirst(), it.value().constFirst());
    }

    // The map sorts by root row, which puts the groups in scene order. Scenes "b", "A_2", "a" give
    // root 0 for "b" and root 1 for the other two, so the one line names "A_2" and "a".
    QMap<int, QStringList> groups;
    for (int i = 0; i < scenes.size(); ++i)
        groups[root(i)] << quoted(scenes.at(i).name);
    QStringList out;
    for (const QStringList &names : std::as_const(groups)) {
        if (names.size() > 1)
            out << names.join(QStringLiteral(", "));
    }
    return out;
}

QString RunPlanBuilder::collisionText(const QStringList &groups)
{
    QString text = tr("These scenes would save their results under the same file names, so one would overwrite "
                      "the other:")
                   + QStringLiteral("\n\n") + groups.mid(0, kShownLines).join(QLatin1Char('\n'));
    if (groups.size() > kShownLines)
        text += QStringLiteral("\n...");
    return text + QStringLiteral("\n\n")
           + tr("Rename them so that each name differs in more than letter case and the signs \\ / : * ? \" < > |, "
                "and no name is another's followed by \"_\" and a number.");
}
