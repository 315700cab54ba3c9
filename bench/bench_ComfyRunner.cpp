// What a worker costs around ComfyUI's own time: wall time per scene beyond the 1500 ms poll
// interval, and processor time per scene, against a fake ComfyUI whose jobs finish at once.
// The fake runs in this process and the worker in a child process, so the processor time is the
// worker's alone (its network thread included). Each run starts in a results folder that already
// holds a number of results (with their fingerprints) from earlier runs, to show whether the
// worker's cost grows with the folder.
// Usage: bench_ComfyRunner [scenes, default 10] [results already in the folder..., default 0 1000 10000]
#include "comfy/ComfyRunner.h"
#include "comfy/ResultFiles.h"
#include "model/SceneTools.h"
#include "support/FakeComfyUi.h"
#include "support/TestEnvironment.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr double kPollMs = 1500.0; // the poll interval the worker waits before it sees a job done

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// The part of it spent outside the kernel. The kernel's share varies with the file system's
// state (finding free inodes on a busy disk), the user part is the worker's own.
double userCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) * 1000.0 + double(usage.ru_utime.tv_usec) / 1000.0;
}

QString sceneName(int i)
{
    return QStringLiteral("Scene %1").arg(i);
}

// Results of earlier scenes named like the run's own ("Scene 11" onwards), as a long run leaves
// them, each with its fingerprint.
bool fillFolder(const QString &folder, int firstScene, int results)
{
    QJsonObject fingerprints;
    for (int i = firstScene; i < firstScene + results; ++i) {
        const QString name = sceneName(i);
        QFile file(QDir(folder).filePath(ResultFiles::resultFileName(name, 0, 1, QStringLiteral("png"))));
        if (!file.open(QIODevice::WriteOnly) || file.write("earlier") != 7)
            return false;
        fingerprints.insert(ResultFiles::fileBase(name), QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')));
    }
    QFile file(QDir(folder).filePath(ResultFiles::fingerprintFileName()));
    const QByteArray json = QJsonDocument(fingerprints).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

RunPlan makePlan(const QString &address, const QString &folder, int scenes)
{
    RunPlan p;
    QFile file(QStringLiteral(QV_TEST_DATA_DIR "/workflows/text_to_image/graph.json"));
    if (file.open(QIODevice::ReadOnly))
        p.graph = QJsonDocument::fromJson(file.readAll()).object();
    p.address = address;
    p.info = WorkflowAnalyzer::analyze(p.graph, {}, {});
    p.promptSlots = SceneTools::slotsFor(p.info);
    for (int i = 1; i <= scenes; ++i) {
        Scene s;
        s.name = sceneName(i);
        for (const PromptSlot &slot : std::as_const(p.promptSlots))
            s.prompts.insert(slot.key, QStringLiteral("a picture number %1").arg(i));
        p.scenes << s;
    }
    p.outputFolder = folder;
    p.pcId = QStringLiteral("main");
    p.sickAfter = 5;
    return p;
}

// The worker side: prints "<summary>\t<wall ms>\t<cpu ms>\t<steady wall ms>\t<steady cpu ms>\t<steady scenes>\t<steady user cpu ms>".
int workerMain(const QString &address, int scenes, int results)
{
    QTemporaryDir dir;
    if (!fillFolder(dir.path(), scenes + 1, results))
        return 1;
    ComfyRunner runner;
    QString summary;
    QEventLoop loop;
    QObject::connect(&runner, &ComfyRunner::finished, &loop, [&](const QString &s, bool, bool) {
        summary = s;
        loop.quit();
    });

    // Steady state: from the end of the first scene to the end of the last, without start-up costs.
    double firstWall = -1;
    double firstCpu = 0;
    double firstUser = 0;
    double lastUser = 0;
    double lastWall = 0;
    double lastCpu = 0;
    int made = 0;
    QElapsedTimer wall;
    QObject::connect(&runner, &ComfyRunner::sceneFinished, &loop, [&](int, bool, const QString &) {
        ++made;
        lastWall = double(wall.nsecsElapsed()) / 1e6;
        lastCpu = processCpuMs();
        lastUser = userCpuMs();
        if (firstWall < 0) {
            firstWall = lastWall;
            firstCpu = lastCpu;
            firstUser = lastUser;
        }
    });
    const double cpuStart = processCpuMs();
    wall.start();
    runner.start(makePlan(address, dir.path(), scenes));
    loop.exec();
    std::printf("%s\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%.3f\n", qPrintable(summary), double(wall.elapsed()),
                processCpuMs() - cpuStart, lastWall - firstWall, lastCpu - firstCpu, made - 1, lastUser - firstUser);
    return 0;
}

struct Figures
{
    bool ok = false;
    double overheadMs = 0; // steady state, wall time per scene beyond the poll
    double cpuMs = 0;      // steady state, processor time per scene
    double userMs = 0;     // the part of it outside the kernel
};

Figures runOnce(FakeComfyUi &comfy, int scenes, int results)
{
    QProcess child;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--worker"), comfy.url(), QString::number(scenes), QString::number(results)});
    loop.exec();
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split('\t');
    Figures figures;
    if (f.size() != 7)
        return figures;
    const double perScene = f.at(1).toDouble() / scenes;
    const int steady = f.at(5).toInt();
    const double steadyWall = f.at(3).toDouble() / steady;
    std::printf("folder with %d earlier results, %d scenes (%s)\n", results, scenes, f.at(0).constData());
    std::printf("  whole run: wall %.1f ms per scene, overhead %.1f ms, processor %.2f ms per scene (start-up included)\n",
                perScene, perScene - kPollMs, f.at(2).toDouble() / scenes);
    figures.overheadMs = steadyWall - kPollMs;
    figures.cpuMs = f.at(4).toDouble() / steady;
    figures.userMs = f.at(6).toDouble() / steady;
    std::printf("  steady state, scenes 2 to %d: overhead per scene (wall - %.0f ms poll) %.1f ms (target < 30 ms)\n",
                scenes, kPollMs, figures.overheadMs);
    std::printf("  steady state: processor time per scene %.2f ms, %.2f ms of it outside the kernel (target < 10 ms)\n",
                figures.cpuMs, figures.userMs);
    figures.ok = f.at(0).startsWith(QByteArray("Finished. " + QByteArray::number(scenes) + " done"));
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args.first() == QLatin1String("--worker"))
        return workerMain(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    const int scenes = args.isEmpty() ? 10 : qMax(2, args.first().toInt());
    QList<int> sizes;
    for (const QString &arg : args.mid(1))
        sizes << qMax(0, arg.toInt());
    if (sizes.isEmpty())
        sizes = {0, 1000, 10000};

    FakeComfyUi comfy;
    comfy.setJobDurationMs(0);
    bool ok = true;
    QList<Figures> all;
    for (const int results : std::as_const(sizes)) {
        const Figures figures = runOnce(comfy, scenes, results);
        ok = ok && figures.ok;
        all << figures;
    }
    std::printf("processor time per scene by earlier results in the folder:");
    for (int i = 0; i < sizes.size(); ++i)
        std::printf(" %d: %.2f ms (user %.2f ms);", sizes.at(i), all.at(i).cpuMs, all.at(i).userMs);
    std::printf("\n");
    return ok ? 0 : 1;
}
