// A large result through "/view": the worker streams it to disk, so its peak memory does not grow with
// the file, and it should come close to a plain curl download of the same file on loopback.
// The fake ComfyUI runs in this process; the worker and curl each run in a process of their own,
// so both get the same server to themselves. Best of three runs per size.
// Usage: bench_ComfyRunnerDownload [MiB ...]      default 16 and 1024
#include "comfy/ComfyRunner.h"
#include "model/SceneTools.h"
#include "support/FakeComfyUi.h"
#include "support/TestEnvironment.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kRuns = 3;

// ru_maxrss is the highest resident size since the process began and does not fall when memory is
// freed. A reading before the work and one after it therefore show whether the work pushed the
// peak up.
double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Waits inside an event loop, so signals and timers are still delivered while done() is asked
// every 5 ms. A wait can therefore end about 5 ms after the condition came true.
bool spin(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    // A timeout leaves the loop through the same quit() as success, so the condition is asked once
    // more to tell the two apart.
    return done();
}

// The worker side, in its own process: one scene whose one result is the big file.
// Prints "<download ms> <peak RSS MiB> <RSS before MiB> <bytes saved>".
int workerMain(const QString &address)
{
    RunPlan p;
    QFile file(QStringLiteral(QV_TEST_DATA_DIR "/workflows/text_to_image/graph.json"));
    if (file.open(QIODevice::ReadOnly))
        p.graph = QJsonDocument::fromJson(file.readAll()).object();
    p.address = address;
    p.info = WorkflowAnalyzer::analyze(p.graph, {}, {});
    p.promptSlots = SceneTools::slotsFor(p.info);
    Scene s;
    s.name = QStringLiteral("Big");
    p.scenes << s;
    // Declared before the runner and so destroyed after it: the results folder stays in place
    // until the runner is gone.
    QTemporaryDir dir;
    p.outputFolder = dir.path();
    p.pcId = QStringLiteral("main");

    ComfyRunner runner;
    QElapsedTimer clock;
    clock.start();
    // Two readings of one clock whose difference is the reported download time, so queueing the
    // job and waiting for it stay out of the figure.
    qint64 collectAt = 0;
    qint64 doneAt = 0;
    bool ended = false;
    // The start of the download is recognised by the text of a log line. If the runner words that
    // line differently, collectAt stays 0 and the figure covers the whole run.
    QObject::connect(&runner, &ComfyRunner::log, &runner, [&](const QString &line) {
        if (line.startsWith(QLatin1String("ComfyUI report:")))
            collectAt = clock.elapsed(); // the downloads start right after this line
    });
    QObject::connect(&runner, &ComfyRunner::sceneFinished, &runner,
                     [&](int, bool, const QString &) { doneAt = clock.elapsed(); });
    QObject::connect(&runner, &ComfyRunner::finished, &runner, [&](const QString &, bool, bool) { ended = true; });
    const double before = peakRssMiB();
    runner.start(p);
    spin([&] { return ended; }, 600000);
    // A missing file has size 0, which measure() then counts as incomplete.
    const qint64 size = QFileInfo(dir.filePath(QStringLiteral("Big.mp4"))).size();
    // measure() splits this line at single spaces and expects exactly four fields, so the order
    // and the separators have to match there.
    std::printf("%lld %.1f %.1f %lld\n", doneAt - collectAt, peakRssMiB(), before, size);
    return 0;
}

// Takes the file name from the newest history entry, so that curl asks for the file the worker has
// just fetched. The history must not be empty, because last() needs an element. Node "9" is the
// one measure() attaches the output to.
QString lastOutputName(const FakeComfyUi &comfy)
{
    return comfy.historyEntry(comfy.historyIds().last())
        .value(QLatin1String("outputs"))
        .toObject()
        .value(QLatin1String("9"))
        .toObject()
        .value(QLatin1String("images"))
        .toArray()
        .first()
        .toObject()
        .value(QLatin1String("filename"))
        .toString();
}

// True for a normal exit with code 0 within ten minutes. After a timeout the process is still
// running, and the caller's QProcess kills it when it is destroyed.
bool runProcess(QProcess *process, const QString &program, const QStringList &args)
{
    process->start(program, args);
    return spin([process] { return process->state() == QProcess::NotRunning; }, 600000)
           && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

int measure(FakeComfyUi &comfy, qint64 mib, const QString &curl)
{
    // -1 means no run yet, and for curl it still means that at the end if curl was not found.
    double bestWorker = -1;
    double bestCurl = -1;
    double peak = 0;
    double before = 0;
    bool complete = true;
    QTemporaryDir dir;
    for (int run = 0; run < kRuns; ++run) {
        FakeComfyUi::OutputFile big;
        big.nodeId = QStringLiteral("9");
        big.filename = QStringLiteral("big_00001_.mp4");
        big.size = mib * kMiB;
        comfy.setNextOutputs({big});

        QProcess worker;
        if (!runProcess(&worker, QCoreApplication::applicationFilePath(), {QStringLiteral("--worker"), comfy.url()}))
            return 1;
        const QList<QByteArray> f = worker.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 4)
            return 1;
        const double ms = f.at(0).toDouble();
        // Times keep their minimum and the memory peak its maximum: runs of 120, 100 and 110 ms
        // report 100 ms, beside the highest peak of the three.
        bestWorker = bestWorker < 0 ? ms : qMin(bestWorker, ms);
        peak = qMax(peak, f.at(1).toDouble());
        before = f.at(2).toDouble();
        complete = complete && f.at(3).toLongLong() == mib * kMiB;

        if (!curl.isEmpty()) {
            QProcess process;
            QElapsedTimer t;
            t.start();
            const QString target = dir.filePath(QStringLiteral("curl.bin"));
            if (!runProcess(
                    &process, curl,
                    {QStringLiteral("-s"), QStringLiteral("-o"), target,
                     comfy.url() + QStringLiteral("/view?type=output&subfolder=&filename=") + lastOutputName(comfy)}))
                return 1;
            const double curlMs = double(t.elapsed());
            bestCurl = bestCurl < 0 ? curlMs : qMin(bestCurl, curlMs);
            // Removed after timing, so the copies do not pile up on disk over the runs.
            QFile::remove(target);
        }
    }
    std::printf("%lld MiB (best of %d):%s\n", mib, kRuns, complete ? "" : " INCOMPLETE FILE");
    std::printf("  worker peak RSS: %.1f MiB (%.1f MiB before the run)\n", peak, before);
    // 1024 MiB in 512 ms gives 1024 * 1000 / 512 = 2000 MiB/s. The floor of 1 ms avoids a division
    // by zero for a very short download.
    std::printf("  worker download: %.0f ms, %.0f MiB/s\n", bestWorker, double(mib) * 1000.0 / qMax(1.0, bestWorker));
    if (bestCurl >= 0) {
        std::printf("  curl download: %.0f ms, %.0f MiB/s (process start included)\n", bestCurl,
                    double(mib) * 1000.0 / qMax(1.0, bestCurl));
        // The size is the same for both, so the ratio of speeds is the inverse ratio of times:
        // curl at 400 ms and the worker at 500 ms give 80 %.
        std::printf("  worker speed / curl speed: %.0f %% (target >= 80 %%)\n",
                    100.0 * bestCurl / qMax(1.0, bestWorker));
    } else {
        std::printf("  curl not found: no comparison\n");
    }
    // Shows the figures of this size before the next one starts, even when the output goes to a
    // pipe.
    std::fflush(stdout);
    return complete ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // measure() starts this same program with "--worker" and the address, so this check has to
    // come before the arguments are read as sizes.
    if (args.size() == 2 && args.first() == QLatin1String("--worker"))
        return workerMain(args.at(1));

    QList<qint64> sizes;
    // Text that is not a number converts to 0 and is raised to 1 MiB.
    for (const QString &a : args)
        sizes << qMax<qint64>(1, a.toLongLong());
    if (sizes.isEmpty())
        sizes = {16, 1024};
    FakeComfyUi comfy;
    comfy.setJobDurationMs(0);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    int rc = 0;
    // The first failure makes rc 1, and the short-circuit then skips the sizes that are left.
    for (qint64 mib : sizes)
        rc = rc || measure(comfy, mib, curl);
    return rc;
}
