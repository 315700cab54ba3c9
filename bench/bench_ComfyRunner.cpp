// What a worker costs around ComfyUI's own time: wall time per scene beyond the 1500 ms poll
// interval, and processor time per scene, against a fake ComfyUI whose jobs finish at once.
// The fake runs in this process and the worker in a child process, so the processor time is the
// worker's alone (its network thread included).
// Usage: bench_ComfyRunner [scenes, default 10]
#include "comfy/ComfyRunner.h"
#include "model/SceneTools.h"
#include "support/FakeComfyUi.h"
#include "support/TestEnvironment.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

constexpr double kPollMs = 1500.0; // the poll interval the worker waits before it sees a job done

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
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
        s.name = QStringLiteral("Scene %1").arg(i);
        for (const PromptSlot &slot : std::as_const(p.promptSlots))
            s.prompts.insert(slot.key, QStringLiteral("a picture number %1").arg(i));
        p.scenes << s;
    }
    p.outputFolder = folder;
    p.pcId = QStringLiteral("main");
    p.sickAfter = 5;
    return p;
}

// The worker side: prints "<summary>\t<wall ms>\t<cpu ms>\t<steady wall ms>\t<steady cpu ms>\t<steady scenes>".
int workerMain(const QString &address, int scenes)
{
    QTemporaryDir dir;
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
    double lastWall = 0;
    double lastCpu = 0;
    int made = 0;
    QElapsedTimer wall;
    QObject::connect(&runner, &ComfyRunner::sceneFinished, &loop, [&](int, bool, const QString &) {
        ++made;
        lastWall = double(wall.nsecsElapsed()) / 1e6;
        lastCpu = processCpuMs();
        if (firstWall < 0) {
            firstWall = lastWall;
            firstCpu = lastCpu;
        }
    });
    const double cpuStart = processCpuMs();
    wall.start();
    runner.start(makePlan(address, dir.path(), scenes));
    loop.exec();
    std::printf("%s\t%.3f\t%.3f\t%.3f\t%.3f\t%d\n", qPrintable(summary), double(wall.elapsed()),
                processCpuMs() - cpuStart, lastWall - firstWall, lastCpu - firstCpu, made - 1);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.first() == QLatin1String("--worker"))
        return workerMain(args.at(1), args.at(2).toInt());
    const int scenes = args.isEmpty() ? 10 : qMax(2, args.first().toInt());

    FakeComfyUi comfy;
    comfy.setJobDurationMs(0);
    QProcess child;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--worker"), comfy.url(), QString::number(scenes)});
    loop.exec();
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split('\t');
    if (f.size() != 6)
        return 1;
    const double perScene = f.at(1).toDouble() / scenes;
    const int steady = f.at(5).toInt();
    const double steadyWall = f.at(3).toDouble() / steady;
    std::printf("scenes: %d (%s)\n", scenes, f.at(0).constData());
    std::printf(
        "whole run: wall %.1f ms per scene, overhead %.1f ms, processor %.2f ms per scene (start-up included)\n",
        perScene, perScene - kPollMs, f.at(2).toDouble() / scenes);
    std::printf("steady state, scenes 2 to %d: overhead per scene (wall - %.0f ms poll) %.1f ms (target < 30 ms)\n",
                scenes, kPollMs, steadyWall - kPollMs);
    std::printf("steady state: processor time per scene %.2f ms (target < 5 ms)\n", f.at(4).toDouble() / steady);
    return f.at(0).startsWith(QByteArray("Finished. " + QByteArray::number(scenes) + " done")) ? 0 : 1;
}
