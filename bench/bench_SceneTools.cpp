// Figures for the scene helpers on large inputs: natural sort of picture names, fingerprints
// of a big profile, splitting of a long pasted text, and making 100,000 new scenes.
#include "model/FreeSceneNames.h"
#include "model/Profile.h"
#include "model/SceneTools.h"
#include "scenes/PromptApplier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

// The four measurements run one after the other and share one timer. Input is built before the
// timer restarts, so only the helper calls count. The 10,000 scenes made for the fingerprints
// serve again below as the names already taken.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QStringList names;
    // 7919 shares no factor with 50,000, so the middle number takes each value from 0 to 49,999
    // once, in scattered order: i = 1 gives 7919, i = 7 gives 5433.
    for (int i = 0; i < 50000; ++i)
        names.append(QStringLiteral("%1shot_%2_v%3.png")
                         .arg(i % 3 == 0 ? QStringLiteral("S") : QStringLiteral("s"))
                         .arg((i * 7919) % 50000)
                         .arg(i % 13));
    QElapsedTimer timer;
    timer.start();
    std::stable_sort(names.begin(), names.end(), &SceneTools::naturalLess);
    out << "naturalLess: sorted " << names.size() << " names in " << timer.elapsed() << " ms\n";

    QList<Scene> scenes;
    for (int i = 0; i < 10000; ++i) {
        Scene scene;
        scene.name = SceneTools::defaultSceneName(i);
        scene.image = QStringLiteral("/pictures/in_%1.png").arg(i);
        scene.more = QStringList{QString(), QStringLiteral("/pictures/extra_%1.png").arg(i)};
        // One arg() call fills the marker in all eight copies, because it replaces every
        // occurrence of the lowest numbered one.
        scene.prompts.insert(QStringLiteral("0|p|auto"),
                             QStringLiteral("  a long prompt text number %1 ").repeated(8).arg(i));
        scene.prompts.insert(QStringLiteral("0|n|auto"), QStringLiteral("blurry, low quality"));
        scenes.append(scene);
    }
    timer.restart();
    // Adding up one character per fingerprint and printing the sum keeps the results in use, so
    // the calls can't be dropped as dead work.
    int sum = 0;
    for (const Scene &scene : scenes)
        sum += SceneTools::fingerprint(scene).at(0).unicode();
    out << "fingerprint: " << scenes.size() << " scenes in " << timer.elapsed() << " ms (" << sum << ")\n";

    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("Prompt block %1\r\nsecond line\r\n---\r\n").arg(i);
    timer.restart();
    const QStringList blocks = SceneTools::splitPromptBlocks(text, true);
    out << "splitPromptBlocks: " << blocks.size() << " blocks from " << text.size() << " characters in "
        << timer.elapsed() << " ms\n";

    // Making scenes for a large prompt file: ids, free names, and the whole build with one text each.
    constexpr int kNew = 100000;
    for (int round = 1; round <= 3; ++round) {
        timer.restart();
        const QStringList ids = Profile::newIds(kNew);
        // restart() returns the time so far and begins the next measurement in the same call.
        // Building the FreeSceneNames object below therefore counts towards the names.
        const qint64 idMs = timer.restart();
        FreeSceneNames free(scenes, SceneTools::sceneNamePattern());
        qsizetype length = 0;
        for (int i = 0; i < kNew; ++i)
            length += free.next().size();
        const qint64 nameMs = timer.restart();
        QStringList prompts;
        for (int i = 0; i < kNew; ++i)
            prompts.append(QStringLiteral("a lighthouse on a cliff at dusk, scene %1").arg(i));
        // Its result is dropped on purpose: the time spent making the prompt texts belongs to none
        // of the figures.
        timer.restart();
        const QList<Scene> made = PromptApplier::build({}, PromptApplier::Plan{0, kNew, false}, QStringLiteral("0|p|auto"),
                                                       prompts, SceneTools::sceneNamePattern());
        const qint64 buildMs = timer.restart();
        out << "new scenes, round " << round << ": " << ids.size() << " ids in " << idMs << " ms, " << kNew
            << " free names after " << scenes.size() << " scenes in " << nameMs << " ms (" << length
            << " characters), " << made.size() << " scenes built with their prompts in " << buildMs << " ms\n";
    }
    return 0;
}
