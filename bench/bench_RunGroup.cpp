// How well a run group spreads a run over several PCs: the makespan of one run over 1, 2 and 4
// fake ComfyUIs whose jobs take 200 ms, as a speed-up against one PC, and the makespan with one
// PC about four times slower than the others against the ideal split of the same work.
// Every interval of the run engine (the 1500 ms poll included) and the job times are scaled by
// the same factor, so the ratios hold at production speed.
// Usage: bench_RunGroup [scenes, default 200] [scale, default 0.1]
#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "model/SceneTools.h"
#include "support/FakeComfyUi.h"
#include "support/TestEnvironment.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QJsonObject graph()
{
    QFile file(QStringLiteral(QV_TEST_DATA_DIR "/workflows/text_to_image/graph.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

RunPlan makePlan(const QString &folder, int scenes)
{
    RunPlan p;
    p.graph = graph();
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
    p.sickAfter = 5;
    return p;
}

QJsonObject fullInfo(const QJsonObject &g)
{
    QJsonObject info;
    for (auto it = g.constBegin(); it != g.constEnd(); ++it) {
        const QJsonObject node = it.value().toObject();
        QJsonObject required;
        const QJsonObject inputs = node.value(QLatin1String("inputs")).toObject();
        for (auto in = inputs.constBegin(); in != inputs.constEnd(); ++in) {
            if (in.value().isString())
                required.insert(in.key(), QJsonArray{QJsonArray{in.value()}});
        }
        info.insert(node.value(QLatin1String("class_type")).toString(),
                    QJsonObject{{QStringLiteral("input"), QJsonObject{{QStringLiteral("required"), required}}}});
    }
    return info;
}

struct Outcome
{
    double ms = 0;
    int done = 0;
    QHash<QString, int> perPc;
};

// One run over servers with the given job times (already scaled); the makespan in ms.
Outcome run(const QList<int> &jobMs, int scenes)
{
    std::vector<std::unique_ptr<FakeComfyUi>> servers;
    QList<ComfyConnection> pcs;
    const QJsonObject info = fullInfo(graph());
    for (int i = 0; i < jobMs.size(); ++i) {
        auto s = std::make_unique<FakeComfyUi>();
        s->setObjectInfo(info);
        s->setJobDurationMs(jobMs.at(i));
        ComfyConnection c;
        c.id = i == 0 ? Connections::kMainId : QStringLiteral("c%1").arg(i);
        c.name = QStringLiteral("PC%1").arg(i + 1);
        c.url = s->url();
        pcs << c;
        servers.push_back(std::move(s));
    }
    AppSettings::instance().setComfyUrl(pcs.first().url);
    Connections::setExtras(pcs.mid(1));

    QTemporaryDir dir;
    RunGroup group;
    group.owner = QStringLiteral("bench");
    Outcome out;
    QEventLoop loop;
    QObject::connect(&group, &RunGroup::finished, &loop, &QEventLoop::quit);
    QObject::connect(&group, &RunGroup::sceneOnPc, &loop, [&out](int, const QString &pc) { ++out.perPc[pc]; });
    QObject::connect(&group, &RunGroup::counts, &loop, [&out](int d, int, int) { out.done = d; });
    QElapsedTimer clock;
    clock.start();
    group.start(makePlan(dir.path(), scenes), pcs);
    loop.exec();
    out.ms = double(clock.elapsed());
    Connections::release(QStringLiteral("bench"));
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    const int scenes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const double scale = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 0.1;
    Timing::setScale(scale);
    const int job = qMax(1, int(200 * scale));

    std::printf("run group, %d scenes, jobs of 200 ms, every interval scaled by %.3f\n", scenes, scale);
    const Outcome one = run({job}, scenes);
    std::printf("1 PC:  %8.0f ms (%d done)\n", one.ms, one.done);
    for (int n : {2, 4}) {
        QList<int> jobs;
        for (int i = 0; i < n; ++i)
            jobs << job;
        const Outcome o = run(jobs, scenes);
        std::printf("%d PCs: %8.0f ms (%d done), speed-up %.2f (target %.1f)\n", n, o.ms, o.done, one.ms / o.ms,
                    n == 2 ? 1.9 : 3.6);
    }

    // One PC four times slower. A 800 ms job would hide behind the 1500 ms poll, so the slow PC's
    // jobs take four poll intervals: its time per scene alone, then the mixed run.
    const int sample = qMax(10, scenes / 10);
    const int slowJob = qMax(1, int(4 * 1500 * scale));
    const Outcome fastAlone = run({job}, sample);
    const Outcome slowAlone = run({slowJob}, sample / 2);
    const double tFast = fastAlone.ms / sample;
    const double tSlow = slowAlone.ms / (sample / 2);
    const Outcome mixed = run({job, job, job, slowJob}, scenes);
    const double ideal = scenes / (3.0 / tFast + 1.0 / tSlow);
    std::printf("4 PCs, PC4 about four times slower: %8.0f ms (%d done), ideal %.0f ms, makespan/ideal %.2f\n", mixed.ms,
                mixed.done, ideal, mixed.ms / ideal);
    std::printf("  per scene alone: fast %.0f ms, slow %.0f ms; scenes made: PC1 %d, PC2 %d, PC3 %d, PC4 %d\n", tFast,
                tSlow, mixed.perPc.value(QStringLiteral("PC1")), mixed.perPc.value(QStringLiteral("PC2")),
                mixed.perPc.value(QStringLiteral("PC3")), mixed.perPc.value(QStringLiteral("PC4")));
    return 0;
}
