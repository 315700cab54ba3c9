// A project page running 500 scenes on two fake ComfyUI servers, with the run engine's intervals
// shrunk by the timing seam. First the real run through the Start button: its wall time and the
// longest stretch the GUI thread did not get to its event loop. Then the page's own share: the
// run group's signals of that run are sent again, one at a time, to a fresh page whose group
// stands in Running, and the thread's processor time of each one (handler, log line, counts,
// progress card, latest results, and the event loop's turn after it, painting included) is
// measured, with a breakdown by kind of signal.
#include "comfy/ComfyRunner.h"
#include "comfy/RunGroup.h"
#include "model/AppSettings.h"
#include "page/ProfilePage.h"
#include "page/ProgressCard.h"
#include "support/PageHarness.h"
#include "support/ScriptedDecisions.h"
#include "support/StallMeter.h"
#include "support/TestEnvironment.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kScenes = 500;
constexpr double kPerSceneLimitMs = 2.0;
constexpr qint64 kStallLimitMs = 16;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

const char *verdict(bool ok)
{
    return ok ? "within" : "OVER";
}

struct Event
{
    const char *kind;
    std::function<void(RunGroup *)> send;
};

// Every signal of the group, in order, as a call that sends it again.
void record(RunGroup *group, std::vector<Event> *events)
{
    QObject::connect(group, &RunGroup::log, group, [events](const QString &text) {
        events->push_back({"log", [text](RunGroup *g) { Q_EMIT g->log(text); }});
    });
    QObject::connect(group, &RunGroup::counts, group, [events](int done, int failed, int total) {
        events->push_back({"counts", [=](RunGroup *g) { Q_EMIT g->counts(done, failed, total); }});
    });
    QObject::connect(group, &RunGroup::sceneStarted, group, [events](int index, const QString &name) {
        events->push_back({"started", [=](RunGroup *g) { Q_EMIT g->sceneStarted(index, name); }});
    });
    QObject::connect(group, &RunGroup::sceneOnPc, group, [events](int index, const QString &pc) {
        events->push_back({"onPc", [=](RunGroup *g) { Q_EMIT g->sceneOnPc(index, pc); }});
    });
    QObject::connect(group, &RunGroup::sceneReleased, group, [events](int index) {
        events->push_back({"released", [=](RunGroup *g) { Q_EMIT g->sceneReleased(index); }});
    });
    QObject::connect(group, &RunGroup::sceneFinished, group, [events](int index, bool ok, const QString &message) {
        events->push_back({"finished scene", [=](RunGroup *g) { Q_EMIT g->sceneFinished(index, ok, message); }});
    });
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    Theme::apply(ThemeMode::Dark);

    PageHarness harness(2, 2);
    // "noglow": the border glow of a running page switched off; "hidden": the signals are sent to
    // a page that is not shown, which leaves out painting.
    const QByteArray option = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool noGlow = option == "noglow";
    const bool hidden = option == "hidden";
    if (noGlow)
        AppSettings::instance().setGlowEnabled(false);
    const QString id = harness.addProfile(QStringLiteral("Bench"), kScenes);
    std::vector<Event> events;

    // The real run.
    qint64 stall = 0;
    double runMs = 0;
    double runCpuMs = 0;
    int done = 0;
    {
        ScriptedDecisions decisions;
        ProfilePage page(&harness.store, id, nullptr, &decisions);
        page.resize(1440, 900);
        page.show();
        QCoreApplication::processEvents();
        record(page.group(), &events);
        // The stall is measured from the first scene's start to the last scene's count: the
        // start road before and the idle counts after are one-off steps, not scene events.
        StallMeter meter;
        bool metering = false;
        QObject::connect(page.group(), &RunGroup::sceneStarted, &page, [&] {
            if (!metering && stall == 0) {
                metering = true;
                meter.start();
            }
        });
        QObject::connect(page.group(), &RunGroup::counts, &page, [&](int doneNow, int failed, int total) {
            if (metering && total > 0 && doneNow + failed >= total) {
                metering = false;
                stall = std::max<qint64>(1, meter.stop());
            }
        });
        QElapsedTimer wall;
        const double cpu0 = processCpuMs();
        wall.start();
        QTest::mouseClick(page.progressCard()->widgets().startButton, Qt::LeftButton);
        while (page.runState() == ComfyRunner::Idle && wall.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (page.runState() != ComfyRunner::Idle && wall.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (metering)
            stall = meter.stop();
        runMs = double(wall.elapsed());
        runCpuMs = processCpuMs() - cpu0;
        done = page.doneCount();
    }
    std::printf("run: %d scenes on two fake servers, %d done in %.0f ms; processor time of the whole process "
                "(page, run engine and both servers) %.2f ms per scene\n",
                kScenes, done, runMs, runCpuMs / kScenes);
    std::printf("longest GUI-thread stall during the run: %lld ms (target under %lld ms: %s)\n",
                static_cast<long long>(stall), static_cast<long long>(kStallLimitMs), verdict(stall < kStallLimitMs));

    // The page's own share, the recorded signals sent to a fresh page.
    ScriptedDecisions decisions;
    ProfilePage page(&harness.store, id, nullptr, &decisions);
    page.resize(1440, 900);
    if (!hidden)
        page.show();
    QCoreApplication::processEvents();
    RunGroup *group = page.group();
    group->state = ComfyRunner::Running;
    Q_EMIT group->stateChanged(ComfyRunner::Running);
    QCoreApplication::processEvents();

    std::map<std::string, std::pair<double, int>> byKind;
    double total = 0;
    double longest = 0;
    const char *longestKind = "";
    int finishedScenes = 0;
    StallMeter replayMeter;
    replayMeter.start();
    for (const Event &e : events) {
        const double before = threadCpuMs();
        e.send(group);
        QCoreApplication::processEvents();
        const double spent = threadCpuMs() - before;
        total += spent;
        byKind[e.kind].first += spent;
        byKind[e.kind].second += 1;
        if (spent > longest) {
            longest = spent;
            longestKind = e.kind;
        }
        if (QByteArray(e.kind) == "finished scene")
            ++finishedScenes;
    }
    const qint64 replayStall = replayMeter.stop();
    group->state = ComfyRunner::Idle;
    Q_EMIT group->finished(QStringLiteral("Finished. %1 done, 0 failed.").arg(kScenes), false, false);
    QCoreApplication::processEvents();

    for (const auto &k : byKind)
        std::printf("  %-15s %5d signals, %.3f ms each\n", k.first.c_str(), k.second.second,
                    k.second.first / k.second.second);
    const double perScene = finishedScenes > 0 ? total / finishedScenes : 0;
    std::printf("page's own processor time: %zu signals for %d finished scenes, %.3f ms per scene event "
                "(all of one scene's signals, target under %.1f ms: %s)\n",
                events.size(), finishedScenes, perScene, kPerSceneLimitMs, verdict(perScene < kPerSceneLimitMs));
    std::printf("longest single signal on the page: %.3f ms (%s); longest stall while they were sent: %lld ms\n",
                longest, longestKind, static_cast<long long>(replayStall));
    return done == kScenes && perScene < kPerSceneLimitMs && stall < kStallLimitMs ? 0 : 1;
}
