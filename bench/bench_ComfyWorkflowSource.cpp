// How long the saved-workflow source holds up the GUI thread with large node definitions: the
// longest gap between two turns of the event loop while a ~15 MiB "/object_info" is loaded and
// cached, while a saved workflow is fetched and converted with it, and while a new listing drops
// it; beside it, what reading the same answer on the GUI thread would cost.
// Usage: bench_ComfyWorkflowSource [MiB of node definitions, default 15] [rounds, default 5]
#include "model/AppSettings.h"
#include "support/FakeComfyUi.h"
#include "support/TestEnvironment.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

QByteArray recorded(const char *name)
{
    QFile file(QString::fromUtf8(QV_RECORDED_API_DIR) + QLatin1Char('/') + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "missing recorded answer %s\n", name);
        std::exit(1);
    }
    return file.readAll();
}

// The recorded definitions copied under new class names until the compact answer has `mib` MiB.
QJsonObject bigObjectInfo(int mib, qsizetype *bytes)
{
    const QByteArray one = recorded("object_info.json");
    const QJsonObject real = QJsonDocument::fromJson(one).object();
    QJsonObject big = real;
    const qsizetype oneCompact = QJsonDocument(real).toJson(QJsonDocument::Compact).size();
    const int copies = int((qint64(mib) * 1024 * 1024 + oneCompact - 1) / oneCompact);
    for (int copy = 1; copy < copies; ++copy) {
        for (auto it = real.constBegin(); it != real.constEnd(); ++it)
            big.insert(it.key() + QStringLiteral("_copy") + QString::number(copy), it.value());
    }
    *bytes = QJsonDocument(big).toJson(QJsonDocument::Compact).size();
    return big;
}

// Runs the event loop until done() and gives the longest gap between two turns of it, in ms.
struct Stall
{
    double longestMs = 0;
    double totalMs = 0;
    bool finished = false;
};

Stall watch(const std::function<void()> &start, const std::function<bool()> &done, int timeoutMs = 120000)
{
    Stall out;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        out.longestMs = std::max(out.longestMs, double(now - last) / 1e6);
        last = now;
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    ticker.start(0);
    clock.start();
    start();
    // What start() itself took counts as one stall too.
    last = clock.nsecsElapsed();
    out.longestMs = double(last) / 1e6;
    loop.exec();
    out.totalMs = double(clock.nsecsElapsed()) / 1e6;
    out.finished = done();
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

void report(const char *what, const std::vector<double> &longest, const std::vector<double> &total)
{
    std::printf("%-44s longest stall median %7.1f ms, max %7.1f ms; whole step median %7.1f ms\n", what,
                median(longest), *std::max_element(longest.begin(), longest.end()), median(total));
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    const int mib = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;

    qsizetype bytes = 0;
    const QJsonObject big = bigObjectInfo(mib, &bytes);
    std::printf("node definitions: %d classes, %.1f MiB compact; %d rounds\n", int(big.size()),
                double(bytes) / (1024.0 * 1024.0), rounds);

    FakeComfyUi comfy;
    comfy.setObjectInfo(big);
    comfy.addWorkflow(QStringLiteral("text-to-image.json"), recorded("userdata_workflow_text-to-image.json"));
    AppSettings::instance().setComfyUrl(comfy.url());

    // Reading the answer on the GUI thread, for comparison.
    {
        const QByteArray body = QJsonDocument(big).toJson(QJsonDocument::Compact);
        std::vector<double> parse, release;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            auto *object = new QJsonObject(QJsonDocument::fromJson(body).object());
            parse.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            delete object;
            release.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("%-44s median %7.1f ms, max %7.1f ms\n", "parse inline (QJsonDocument::fromJson)", median(parse),
                    *std::max_element(parse.begin(), parse.end()));
        std::printf("%-44s median %7.1f ms\n", "free a parsed copy", median(release));
    }

    // Warm the fake server: it serialises the answer once, on the first request.
    {
        ComfyWorkflowSource warm;
        bool got = false;
        watch([&] { warm.fetchNodeInfo(QJsonObject{{QStringLiteral("1"), QJsonObject{{QStringLiteral("class_type"), QStringLiteral("NoSuchNode")}}}},
                                       [&](const QJsonObject &) { got = true; }); },
              [&] { return got; });
    }

    const QJsonObject unknownGraph{
        {QStringLiteral("1"), QJsonObject{{QStringLiteral("class_type"), QStringLiteral("NoSuchNode")}}}};
    std::vector<double> destroyLongest, destroyTotal;
    std::vector<double> loadLongest, loadTotal, fetchLongest, fetchTotal, dropLongest, dropTotal;
    for (int i = 0; i < rounds; ++i) {
        {
            auto source = std::make_unique<ComfyWorkflowSource>();
            bool got = false;
            const Stall s = watch([&] { source->fetchNodeInfo(unknownGraph, [&](const QJsonObject &) { got = true; }); },
                                  [&] { return got; });
            if (!s.finished)
                std::printf("  (load did not finish)\n");
            loadLongest.push_back(s.longestMs);
            loadTotal.push_back(s.totalMs);
            // A closed project page takes its source, and the cache, with it.
            const Stall gone = watch([&] { source.reset(); }, [] { return true; });
            destroyLongest.push_back(gone.longestMs);
            destroyTotal.push_back(gone.totalMs);
        }
        ComfyWorkflowSource source;
        bool ready = false;
        QObject::connect(&source, &ComfyWorkflowSource::graphReady, &source,
                         [&](const QString &, const QJsonObject &graph, GraphStatus status) {
                             if (status != GraphStatus::Ready)
                                 std::printf("  (fetch gave status %d)\n", int(status));
                             // What the project page does with a Ready graph.
                             (void)source.nodeInfoFor(graph);
                             ready = true;
                         });
        const Stall f = watch([&] { source.fetchGraph(QStringLiteral("text-to-image.json"), 0); }, [&] { return ready; });
        fetchLongest.push_back(f.longestMs);
        fetchTotal.push_back(f.totalMs);

        bool listed = false;
        QObject::connect(&source, &ComfyWorkflowSource::savedListed, &source, [&] { listed = true; });
        const Stall d = watch([&] { source.listSaved(); }, [&] { return listed; });
        dropLongest.push_back(d.longestMs);
        dropTotal.push_back(d.totalMs);
    }
    report("load and cache (fetchNodeInfo fallback)", loadLongest, loadTotal);
    report("fetch + convert a saved workflow", fetchLongest, fetchTotal);
    report("listSaved dropping the cache", dropLongest, dropTotal);
    report("destroying a source with the cache", destroyLongest, destroyTotal);
    return 0;
}
