// How fast the fake ComfyUI answers: small requests per second over keep-alive connections, and the
// throughput of a large generated /view download. Usage: bench_FakeComfyUi [download MiB, default 1024]
#include "support/FakeComfyUi.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <functional>

#include <cstdio>

namespace {
// QTest::qWaitFor sleeps between rounds, which would be measured too.
bool spin(const std::function<bool()> &done, int timeoutMs)
{
    // The predicate is checked on a 1 ms timer inside a running event loop, so replies are handled
    // as they arrive and not only when it is polled. The result is a fresh call of done(), so work
    // that completes just as the time runs out still counts.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return done();
}

// Starts parallel chains of requests; each finished reply starts the next one, so at most parallel
// are in flight until total have been issued. Failed replies count as done too. For example, 2000
// done in 500 ms gives 4000 requests/s.
double requestsPerSecond(FakeComfyUi &comfy, QNetworkAccessManager &nam, int total, int parallel)
{
    int started = 0;
    int done = 0;
    int failed = 0;
    QElapsedTimer timer;
    std::function<void()> next = [&] {
        if (started >= total)
            return;
        ++started;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(comfy.url() + QStringLiteral("/system_stats"))));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            failed += reply->error() == QNetworkReply::NoError ? 0 : 1;
            ++done;
            // A reply must not be deleted directly inside its own signal, so it goes once control
            // is back in the event loop.
            reply->deleteLater();
            next();
        });
    };
    timer.start();
    for (int i = 0; i < parallel; ++i)
        next();
    if (!spin([&] { return done >= total; }, 120000))
        std::printf("  (timed out)\n");
    if (failed)
        std::printf("  (%d failed)\n", failed);
    return done * 1000.0 / qMax<qint64>(1, timer.elapsed());
}
} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;

    FakeComfyUi comfy;
    QNetworkAccessManager nam;
    std::printf("GET /system_stats, 1 at a time:  %.0f requests/s\n", requestsPerSecond(comfy, nam, 2000, 1));
    std::printf("GET /system_stats, 6 in parallel: %.0f requests/s\n", requestsPerSecond(comfy, nam, 4000, 6));
    comfy.clearRequests();

    const qint64 size = mib * 1024 * 1024;
    comfy.addGeneratedFile(QStringLiteral("output"), {}, QStringLiteral("big.mp4"), size);
    QNetworkReply *reply =
        nam.get(QNetworkRequest(QUrl(comfy.url() + QStringLiteral("/view?filename=big.mp4&subfolder=&type=output"))));
    // Caps what the reply holds at 4 MiB, so a large download does not pile up in memory. The
    // transfer then depends on the readyRead handler below draining it.
    reply->setReadBufferSize(4 * 1024 * 1024);
    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { received += reply->readAll().size(); });
    QElapsedTimer timer;
    timer.start();
    if (!spin([&] { return reply->isFinished(); }, 600000))
        std::printf("  (download timed out)\n");
    // Adds bytes still unread after the last readyRead was handled.
    received += reply->readAll().size();
    const double secs = qMax<qint64>(1, timer.elapsed()) / 1000.0;
    std::printf("GET /view of %lld MiB: %s, %.0f MiB/s\n", mib,
                received == size && reply->error() == QNetworkReply::NoError ? "complete" : "INCOMPLETE",
                double(received) / (1024.0 * 1024.0) / secs);
    // The exit code depends on the byte count alone, while the printed verdict also needs a reply
    // without an error.
    return received == size ? 0 : 1;
}
