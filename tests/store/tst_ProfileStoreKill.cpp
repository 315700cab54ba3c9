/*
 * Starts a separate writer process again and again, kills it after a random delay and loads the
 * profiles file it left behind. The writer reports finished writes on standard output as "ok"
 * lines with a generation number, and the last number reported is compared with the one in the
 * stored profile's name. That number also fixes how many scenes the file must hold and what they
 * are called, so a mix of two writes shows. A first run measures the write time that scales the
 * delays.
 */
#include "support/TestMain.h"

#include "model/ProfileStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

namespace {
const QLatin1String kWriterName("writer ");

qint64 lastGeneration(const QByteArray &output, qint64 fallback)
{
    qint64 last = fallback;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("ok "))
            last = line.mid(3).toLongLong();
    }
    return last;
}

// Output is appended and handed back, because the text that arrives along with the start line may
// already hold "ok" lines that the caller has to count.
bool startWriter(QProcess &child, QByteArray &output)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(QV_STORE_WRITER), QStringList());
    if (!child.waitForStarted(10000))
        return false;
    while (!output.contains("start ") || !output.endsWith('\n')) {
        if (!child.waitForReadyRead(20000))
            return false;
        output += child.readAllStandardOutput();
    }
    return !output.contains("damaged");
}

// How long one write of the writer takes on this machine and build, so that the kills spread
// over a few writes whether the build is optimised or sanitised.
qint64 writeTimeUs()
{
    QProcess child;
    QByteArray output;
    if (!startWriter(child, output))
        return -1;
    QElapsedTimer timer;
    timer.start();
    const qint64 first = lastGeneration(output, 0);
    while (lastGeneration(output, first) < first + 10) {
        if (!child.waitForReadyRead(20000))
            return -1;
        output += child.readAllStandardOutput();
    }
    const qint64 us = timer.nsecsElapsed() / 1000 / 10;
    child.kill();
    child.waitForFinished(10000);
    return us;
}
} // namespace

class TestProfileStoreKill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A writer killed at any moment leaves the old or the new profiles file, whole.
    void killedWriterLeavesWholeFile()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QString folder = QFileInfo(ProfileStore::storagePath()).absolutePath();
        const qint64 writeUs = writeTimeUs();
        QVERIFY(writeUs >= 0);
        qInfo("one write takes about %lld us", writeUs);
        ProfileStore calibrated;
        calibrated.load();
        QCOMPARE(calibrated.profiles.size(), 2);
        qint64 committed = calibrated.profiles.at(1).name.mid(kWriterName.size()).toLongLong();
        qint64 writesSeen = 0;

        for (int round = 0; round < 50; ++round) {
            QProcess child;
            QByteArray output;
            QVERIFY2(startWriter(child, output), output.constData());
            // The upper limit is excluded: with a write time of 2000 us the delay is 0 to 6000 us.
            // The + 1 keeps the limit above zero when the measured time is 0.
            QThread::usleep(random.bounded(quint32(3 * writeUs + 1)));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            // Reports still in the pipe are collected once the process has ended; without them
            // committed could lag several writes behind the file.
            output += child.readAllStandardOutput();
            const qint64 before = committed;
            committed = lastGeneration(output, committed);
            writesSeen += committed - before;

            ProfileStore store;
            store.load();
            QVERIFY2(store.notice.isEmpty(), qPrintable(store.notice));
            QCOMPARE(store.profiles.size(), 2);
            const Profile &writer = store.profiles.at(1);
            QVERIFY(writer.name.startsWith(kWriterName));
            const qint64 onDisk = writer.name.mid(kWriterName.size()).toLongLong();
            // The last reported write, or the one after it when the kill came between the
            // commit and the report.
            QVERIFY2(onDisk == committed || onDisk == committed + 1,
                     qPrintable(QStringLiteral("round %1: file %2, reported %3").arg(round).arg(onDisk).arg(committed)));
            // Generation 9 gives 9 % 7 = 2 and so 300 scenes; sizes run from 200 to 500, and
            // generation 0 has none.
            QCOMPARE(writer.scenes.size(), onDisk == 0 ? 0 : 200 + int(onDisk % 7) * 50);
            for (const Scene &s : writer.scenes)
                QCOMPARE(s.name, QString::number(onDisk));
            // The file may be one ahead of the reports, so the next round counts from the file.
            committed = onDisk;
            QCOMPARE(QDir(folder).entryList({QStringLiteral("profiles.damaged-*")}, QDir::Files), QStringList());
        }
        qInfo("%lld writes finished across 50 kills", writesSeen);
        QVERIFY(writesSeen > 0);
    }
};

QV_TEST_GUILESS_MAIN(TestProfileStoreKill)
#include "tst_ProfileStoreKill.moc"
