// Download of a large generated file through the share proxy against the same download straight
// from the server, both on loopback. The server runs on a thread of its own and the client on
// another, so the proxy has the main thread to itself as it has in the application.
// Usage: bench_ShareProxy [size MiB, default 1024] [rounds, default 3]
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
#include <memory>

namespace {
struct Download
{
    qint64 bytes = 0;
    qint64 ms = 0;
};

// Runs an event-driven client on a thread of its own while this thread's event loop keeps serving.
Download download(quint16 port, const QByteArray &target)
{
    Download result;
    QThread *client = QThread::create([&]() {
        QEventLoop loop;
        QTcpSocket socket;
        QElapsedTimer timer;
        static char buffer[256 * 1024];
        QObject::connect(&socket, &QTcpSocket::connected, &loop, [&]() {
            socket.write("GET " + target + " HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&]() {
            qint64 n = 0;
            while ((n = socket.read(buffer, sizeof buffer)) > 0)
                result.bytes += n;
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        timer.start();
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        loop.exec();
        result.bytes += socket.readAll().size();
        result.ms = timer.elapsed();
    });
    QEventLoop loop;
    QObject::connect(client, &QThread::finished, &loop, &QEventLoop::quit);
    client->start();
    loop.exec();
    client->wait();
    delete client;
    return result;
}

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

double mibPerSecond(const Download &d)
{
    return d.ms > 0 ? (double(d.bytes) / (1024.0 * 1024.0)) / (double(d.ms) / 1000.0) : 0.0;
}
} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const qint64 size = mib * 1024 * 1024;

    QThread serverThread;
    serverThread.start();
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    FakeComfyUi *comfy = nullptr;
    QMetaObject::invokeMethod(&serverContext, [&]() {
        comfy = new FakeComfyUi;
        comfy->addGeneratedFile(QStringLiteral("output"), QString(), QStringLiteral("big.bin"), size);
    }, Qt::BlockingQueuedConnection);
    const quint16 comfyPort = comfy->port();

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
    const QByteArray proxied = "/k/" + guard->code().toLatin1() + view;

    std::printf("download of %lld MiB on loopback, %d rounds\n", mib, rounds);
    double bestStraight = 0;
    double bestProxied = 0;
    qint64 rssGrowthKiB = 0;
    for (int round = 0; round < rounds; ++round) {
        const Download straight = download(comfyPort, view);
        guard->proxy()->resetPeak();
        const qint64 rssBefore = residentKiB("VmRSS:");
        qint64 rssPeak = rssBefore;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&]() { rssPeak = std::max(rssPeak, residentKiB("VmRSS:")); });
        sampler.start(20);
        const Download through = download(guard->listeningPort(), proxied);
        sampler.stop();
        rssGrowthKiB = std::max(rssGrowthKiB, rssPeak - rssBefore);
        std::printf("  round %d: straight %.0f MiB/s (%lld bytes), proxy %.0f MiB/s (%lld bytes), proxy held at most %.2f MiB\n",
                    round + 1, mibPerSecond(straight), straight.bytes, mibPerSecond(through), through.bytes,
                    double(guard->proxy()->peakBufferedBytes()) / (1024.0 * 1024.0));
        bestStraight = std::max(bestStraight, mibPerSecond(straight));
        bestProxied = std::max(bestProxied, mibPerSecond(through));
    }
    std::printf("throughput ratio proxy/straight (best rounds): %.2f (target >= 0.8)\n",
                bestStraight > 0 ? bestProxied / bestStraight : 0.0);
    std::printf("proxy peak buffered bytes: %.2f MiB (target < 32 MiB)\n",
                double(guard->proxy()->peakBufferedBytes()) / (1024.0 * 1024.0));
    std::printf("process resident memory growth during a proxied download: %.2f MiB (server and client included)\n",
                double(rssGrowthKiB) / 1024.0);
    std::printf("process peak resident memory: %.2f MiB\n", double(residentKiB("VmHWM:")) / 1024.0);

    guard.reset();
    QMetaObject::invokeMethod(&serverContext, [&]() { delete comfy; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
