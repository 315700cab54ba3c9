// Download of a large generated file through the share proxy against the same download straight
// from the server, both on loopback. The server runs on a thread of its own and the client on
// another, so the proxy has the main thread to itself as it has in the application. Each round
// downloads straight, then through the proxy passing the bytes socket to socket in the kernel,
// then through the proxy copying them through its own buffer (as where the system cannot splice).
// Usage: bench_ShareProxy [size MiB, default 1024] [rounds, default 5] [both|splice|copy, default both]
#include "comfy/ShareGuard.h"
#include "comfy/ShareProxy.h"
#include "model/AppSettings.h"
#include "support/FakeComfyUi.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {
// Written by the client thread in download() and read by the caller only after that thread has
// ended, so the fields need no lock.
struct Download
{
    qint64 bytes = 0;
    qint64 ms = 0;
    double clientCpuMs = 0; // the downloading thread's own CPU time
};

// CPU time of the calling thread: far less noisy than wall time on a busy machine.
double threadCpuMs()
{
    // This clock counts only the thread that calls, so each reading must be taken on the thread
    // being measured. 2 s and 500,000,000 ns give 2500 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// Runs an event-driven client on a thread of its own while this thread's event loop keeps serving.
Download download(quint16 port, const QByteArray &target)
{
    Download result;
    QThread *client = QThread::create([&]() {
        QEventLoop loop;
        QTcpSocket socket;
        QElapsedTimer timer;
        // Static, so that 256 KiB don't land on the thread's stack. All calls share it, which
        // holds only as long as one download runs at a time.
        static char buffer[256 * 1024];
        QObject::connect(&socket, &QTcpSocket::connected, &loop, [&]() {
            socket.write("GET " + target + " HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
        });
        // Reads until the socket has nothing more to give. The response header is counted with the
        // body, so the total is a little above the file size.
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&]() {
            qint64 n = 0;
            while ((n = socket.read(buffer, sizeof buffer)) > 0)
                result.bytes += n;
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        // The server closing the connection is the normal end, and the disconnected signal handles
        // it. Other errors, such as a refused connection, may come without that signal and would
        // leave the loop waiting.
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                loop.quit();
        });
        // Gives up after ten minutes, so a stalled transfer can't hang the run.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        const double cpuBefore = threadCpuMs();
        timer.start();
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        loop.exec();
        // Picks up bytes that were still buffered when the loop ended.
        result.bytes += socket.readAll().size();
        result.ms = timer.elapsed();
        result.clientCpuMs = threadCpuMs() - cpuBefore;
    });
    // The proxy lives on this thread, so waiting in an event loop keeps it serving; a bare wait()
    // would stall the proxied download. The connection is made before start(), so the finished
    // signal can't be missed.
    QEventLoop loop;
    QObject::connect(client, &QThread::finished, &loop, &QEventLoop::quit);
    client->start();
    loop.exec();
    client->wait();
    delete client;
    return result;
}

// The field name must include its colon: for "VmRSS:" a line such as "VmRSS:   123456 kB" gives
// 123456. Returns -1 when the status can't be read or has no such line.
qint64 residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// 1 GiB in 2000 ms gives 512. A download of 0 ms gives 0 instead of a division by zero.
double mibPerSecond(const Download &d)
{
    return d.ms > 0 ? (double(d.bytes) / (1024.0 * 1024.0)) / (double(d.ms) / 1000.0) : 0.0;
}

// Takes a copy, so sorting leaves the caller's values in round order for printing. An even count
// averages the middle two: 1, 3, 5, 9 gives 4.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Figures of one way of passing the bytes, over all rounds.
struct Way
{
    const char *name;
    bool splicing;
    // Both lists get one entry per round; the three figures after them keep the highest value of
    // all rounds.
    std::vector<double> ratios;
    std::vector<double> proxyCpuMsPerGiB;
    double best = 0;
    qint64 peakHeld = 0;
    qint64 rssGrowthKiB = 0;
};
} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const QByteArray ways = argc > 3 ? QByteArray(argv[3]) : QByteArray("both");
    const qint64 size = mib * 1024 * 1024;
    // Scales CPU times to a full GiB: with 512 MiB this is 0.5, so 300 ms measured are reported as
    // 600.
    const double gib = double(mib) / 1024.0;

    QThread serverThread;
    serverThread.start();
    QObject serverContext;
    // Functions invoked on this object now run on the server thread, through that thread's event
    // loop.
    serverContext.moveToThread(&serverThread);
    FakeComfyUi *comfy = nullptr;
    // The server is created on its own thread so that it belongs there and its events are handled
    // there. The blocking call returns only when the pointer is set, which the port query below
    // relies on.
    QMetaObject::invokeMethod(&serverContext, [&]() {
        comfy = new FakeComfyUi;
        comfy->addGeneratedFile(QStringLiteral("output"), QString(), QStringLiteral("big.bin"), size);
    }, Qt::BlockingQueuedConnection);
    const quint16 comfyPort = comfy->port();
    // Has the server thread read its own CPU clock, since a reading taken here would count the
    // main thread.
    auto serverCpuMs = [&]() {
        double ms = 0;
        QMetaObject::invokeMethod(&serverContext, [&]() { ms = threadCpuMs(); }, Qt::BlockingQueuedConnection);
        return ms;
    };

    QSettings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel")).setValue(QStringLiteral("share/port"), 0);
    AppSettings::instance().setComfyUrl(QStringLiteral("http://127.0.0.1:%1").arg(comfyPort));
    QTemporaryDir root; // an empty socket table: the proxy uses the configured port
    QDir().mkpath(root.path() + QStringLiteral("/proc/net"));
    QFile table(root.path() + QStringLiteral("/proc/net/tcp"));
    table.open(QIODevice::WriteOnly);
    table.write("  sl  local_address rem_address   st\n   0: 0100007F:0001 00000000:0000 0A\n");
    table.close();
    auto guard = std::make_unique<ShareGuard>();
    guard->setListenAddress(QHostAddress(QHostAddress::LocalHost));
    guard->finder()->setSystemRoot(root.path());
    if (!guard->start()) {
        std::printf("share proxy did not start: %s\n", qPrintable(guard->error()));
        return 1;
    }
    const QByteArray view = "/view?filename=big.bin&type=output";
    // The same query as the straight download, behind the guard's code, so both ways fetch the
    // same file.
    const QByteArray proxied = "/k/" + guard->code().toLatin1() + view;

    std::vector<Way> chosen;
    // Only the exact words "copy" and "splice" leave a way out; any other third argument runs
    // both.
    if (ways != "copy")
        chosen.push_back(Way{"splice", true, {}, {}, 0, 0, 0});
    if (ways != "splice")
        chosen.push_back(Way{"copy", false, {}, {}, 0, 0, 0});

    std::printf("download of %lld MiB on loopback, %d rounds\n", mib, rounds);
    double bestStraight = 0;
    std::vector<double> straightCpu;
    for (int round = 0; round < rounds; ++round) {
        // The straight download comes first in each round and is the base for that round's ratios,
        // so a slower or faster spell of the machine tends to affect both sides.
        double serverBefore = serverCpuMs();
        const Download straight = download(comfyPort, view);
        const double straightServerMs = serverCpuMs() - serverBefore;
        bestStraight = std::max(bestStraight, mibPerSecond(straight));
        straightCpu.push_back((straight.clientCpuMs + straightServerMs) / gib);
        std::printf("  round %d: straight %.0f MiB/s (%lld bytes), CPU per GiB: client %.0f ms, server %.0f ms\n",
                    round + 1, mibPerSecond(straight), straight.bytes, straight.clientCpuMs / gib,
                    straightServerMs / gib);
        for (Way &way : chosen) {
            guard->proxy()->setSplicing(way.splicing);
            // Cleared before each download, so that the peak and the splice count printed below
            // belong to this one alone.
            guard->proxy()->resetPeak();
            guard->proxy()->resetSpliced();
            const qint64 rssBefore = residentKiB("VmRSS:");
            qint64 rssPeak = rssBefore;
            // Fires on this thread while download() runs its event loop, so memory is sampled
            // about every 20 ms and shorter peaks can be missed.
            QTimer sampler;
            QObject::connect(&sampler, &QTimer::timeout, [&]() { rssPeak = std::max(rssPeak, residentKiB("VmRSS:")); });
            sampler.start(20);
            serverBefore = serverCpuMs();
            const double proxyBefore = threadCpuMs();
            const Download through = download(guard->listeningPort(), proxied);
            // The proxy's share is the CPU time of this main thread, which also includes the
            // memory sampling.
            const double proxyMs = threadCpuMs() - proxyBefore;
            const double serverMs = serverCpuMs() - serverBefore;
            sampler.stop();
            way.rssGrowthKiB = std::max(way.rssGrowthKiB, rssPeak - rssBefore);
            way.peakHeld = std::max(way.peakHeld, guard->proxy()->peakBufferedBytes());
            // 900 MiB/s through the proxy against 1000 straight gives 0.90; a straight speed of 0
            // gives 0.
            const double ratio = mibPerSecond(straight) > 0 ? mibPerSecond(through) / mibPerSecond(straight) : 0.0;
            way.ratios.push_back(ratio);
            way.proxyCpuMsPerGiB.push_back(proxyMs / gib);
            way.best = std::max(way.best, mibPerSecond(through));
            std::printf("           %-6s  %.0f MiB/s (%lld bytes), ratio %.2f, CPU per GiB: proxy %.0f ms, client %.0f ms, "
                        "server %.0f ms; held at most %.2f MiB%s\n",
                        way.name, mibPerSecond(through), through.bytes, ratio, proxyMs / gib, through.clientCpuMs / gib,
                        serverMs / gib, double(guard->proxy()->peakBufferedBytes()) / (1024.0 * 1024.0),
                        way.splicing && guard->proxy()->splicedStreams() == 0 ? " (the system could not splice)" : "");
        }
    }
    std::printf("straight download, client and server CPU per GiB (median): %.0f ms\n", median(straightCpu));
    for (const Way &way : chosen) {
        std::printf("%s: throughput ratio proxy/straight per round:", way.name);
        for (const double ratio : way.ratios)
            std::printf(" %.2f", ratio);
        // The median compares speeds within the same round, while the second figure divides the
        // two best speeds, which may come from different rounds.
        std::printf("; median %.2f, best rounds %.2f (target >= 0.9)\n", median(way.ratios),
                    bestStraight > 0 ? way.best / bestStraight : 0.0);
        std::printf("%s: proxy thread CPU per GiB (median): %.0f ms\n", way.name, median(way.proxyCpuMsPerGiB));
        std::printf("%s: proxy peak buffered bytes: %.2f MiB (target < 32 MiB)\n", way.name,
                    double(way.peakHeld) / (1024.0 * 1024.0));
        std::printf("%s: process resident memory growth during a proxied download: %.2f MiB (server and client included)\n",
                    way.name, double(way.rssGrowthKiB) / 1024.0);
    }
    // VmHWM is the highest resident size since the process started, so it covers all rounds and
    // ways together.
    std::printf("process peak resident memory: %.2f MiB\n", double(residentKiB("VmHWM:")) / 1024.0);

    // The guard goes first, while the server behind it still exists. The server is then deleted on
    // its own thread, which needs that thread's event loop running, so quit() must come after.
    guard.reset();
    QMetaObject::invokeMethod(&serverContext, [&]() { delete comfy; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
