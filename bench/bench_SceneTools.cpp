// Figures for the scene helpers on large inputs: natural sort of picture names, fingerprints
// of a big profile and splitting of a long pasted text.
#include "model/SceneTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QStringList names;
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
        scene.prompts.insert(QStringLiteral("0|p|auto"),
                             QStringLiteral("  a long prompt text number %1 ").repeated(8).arg(i));
        scene.prompts.insert(QStringLiteral("0|n|auto"), QStringLiteral("blurry, low quality"));
        scenes.append(scene);
    }
    timer.restart();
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
    return 0;
}
