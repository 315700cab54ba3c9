/*
 * Checks the figures HardwareMonitor reads from system files and from the NVIDIA library. Each
 * test points a monitor at a root folder that takes the place of the real one, either a fixture
 * tree or a temporary folder with files it writes itself, and at a fake library or none. A figure
 * that cannot be known is -1 throughout. CPU load comes from the difference between two readings,
 * so a monitor keeps the last counters and those tests must use one object for both samples.
 */
#include "support/TestMain.h"
#include "widgets/HardwareMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

// The figures named GB are counted in units of 1024 cubed, so byte values have to be divided by
// this to compare.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

QString fixture(const QString &name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/hardware/") + name;
}

HardwareMonitor::Sources sources(const QString &root, const QString &nvml = QString())
{
    HardwareMonitor::Sources s;
    s.root = root;
    s.nvmlLibrary = nvml; // empty: never the real library of the machine running the tests
    return s;
}

// Copies files only, so an empty folder in the source does not appear in the copy. It stops at the
// first failure, which includes a target that already exists, because QFile::copy does not
// overwrite.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// Creates missing folders and replaces an existing file, so a test can write the same path again
// for a second reading. A failed mkpath is not checked on its own; the open fails then.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Unknown stays exactly -1; known values are compared to a thousandth.
bool same(double actual, double expected)
{
    // Exact equality is right here, because -1 is a marker and not a measured value. A slightly
    // different negative number would be a real figure gone wrong.
    if (expected < 0)
        return actual == -1;
    return std::abs(actual - expected) < 0.001;
}

} // namespace

class TestHardwareMonitor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row names a fixture tree and a library and lists the figures expected from the two
    // together. Memory comes from the tree in every row; the library, when it works, decides the
    // graphics figures.
    void readings_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("nvml");
        QTest::addColumn<double>("ramUsed");
        QTest::addColumn<double>("ramTotal");
        QTest::addColumn<double>("vramUsed");
        QTest::addColumn<double>("vramTotal");
        QTest::addColumn<double>("sharedUsed");
        QTest::addColumn<double>("sharedTotal");
        QTest::addColumn<int>("temp");
        QTest::addColumn<QString>("name");

        const QString none;
        const QString fake = QStringLiteral(QV_FAKE_NVML);
        const QString noTemp = QStringLiteral(QV_FAKE_NVML_NO_TEMPERATURE);
        const QString noInit = QStringLiteral(QV_FAKE_NVML_INIT_FAILS);
        const QString amdName = QStringLiteral("AMD Radeon RX 7800 XT");
        const QString nvName = QStringLiteral("NVIDIA GeForce RTX 4070");
        // Byte counts that are not whole units: 4 GiB less 4 MiB gives about 3.996, and 16 GiB
        // less 16 MiB gives about 15.984.
        const double amdVramUsed = 4290772992.0 / kGiB;
        const double amdVramTotal = 17163091968.0 / kGiB;

        // An Intel chip and a connector only: no graphics figures at all.
        QTest::newRow("no graphics card") << "no-gpu" << none << 12.0 << 16.0 << -1.0 << -1.0 << -1.0 << -1.0 << -1
                                          << QString();
        // The discrete card (more memory) wins over the integrated one listed first.
        QTest::newRow("AMD card") << "amd" << none << 8.0 << 32.0 << amdVramUsed << amdVramTotal << 0.5 << 16.0 << 62
                                  << amdName;
        QTest::newRow("AMD cards with equal memory: the later one")
            << "amd-equal" << none << 12.0 << 16.0 << 1.0 << 8.0 << -1.0 << -1.0 << -1 << QStringLiteral("Radeon Second");
        // The fake card reports 12 GiB in total, 3 GiB used and 71 degrees. Shared memory stays
        // unknown, as these library calls do not supply it.
        QTest::newRow("NVIDIA library") << "no-gpu" << fake << 12.0 << 16.0 << 3.0 << 12.0 << -1.0 << -1.0 << 71
                                        << nvName;
        // The tree also holds an AMD card with 0.5 of 16 shared. Those figures must not be mixed
        // into the NVIDIA reading, so shared is -1 here.
        QTest::newRow("NVIDIA card over an AMD card")
            << "amd" << fake << 8.0 << 32.0 << 3.0 << 12.0 << -1.0 << -1.0 << 71 << nvName;
        // The temperature function is missing: it must not be called, the rest still reads.
        QTest::newRow("NVIDIA library without temperature")
            << "no-gpu" << noTemp << 12.0 << 16.0 << 3.0 << 12.0 << -1.0 << -1.0 << -1 << nvName;
        // The library loads but its start call returns an error. The monitor has to fall back to
        // the files as if there were no library.
        QTest::newRow("NVIDIA library that fails to start: AMD card instead")
            << "amd" << noInit << 8.0 << 32.0 << amdVramUsed << amdVramTotal << 0.5 << 16.0 << 62 << amdName;
        QTest::newRow("NVIDIA library file missing")
            << "no-gpu" << fixture(QStringLiteral("no-such-libnvidia-ml.so.1")) << 12.0 << 16.0 << -1.0 << -1.0
            << -1.0 << -1.0 << -1 << QString();
        // Available above total (a racy read): nothing is in use, never a negative figure.
        QTest::newRow("available above total") << "backwards" << none << 0.0 << 8.0 << -1.0 << -1.0 << -1.0 << -1.0
                                               << -1 << QString();
        QTest::newRow("no files at all") << "missing-tree" << none << -1.0 << -1.0 << -1.0 << -1.0 << -1.0 << -1.0
                                         << -1 << QString();
    }

    void readings()
    {
        QFETCH(QString, tree);
        QFETCH(QString, nvml);
        QFETCH(double, ramUsed);
        QFETCH(double, ramTotal);
        QFETCH(double, vramUsed);
        QFETCH(double, vramTotal);
        QFETCH(double, sharedUsed);
        QFETCH(double, sharedTotal);
        QFETCH(int, temp);
        QFETCH(QString, name);
        HardwareMonitor monitor(sources(fixture(tree), nvml));
        // The second pass reads the same files with the same monitor, so a figure that differs
        // could only come from state kept between samples.
        for (int i = 0; i < 2; ++i) {
            const HardwareSample s = monitor.sample();
            // The first reading only sets the baseline; unchanged counters give no interval.
            QCOMPARE(s.cpuPercent, -1.0);
            // same() only says yes or no, so the value that was read is passed along to show up in
            // a failure.
            QVERIFY2(same(s.ramUsedGB, ramUsed), qPrintable(QString::number(s.ramUsedGB)));
            QVERIFY2(same(s.ramTotalGB, ramTotal), qPrintable(QString::number(s.ramTotalGB)));
            QVERIFY2(same(s.vramUsedGB, vramUsed), qPrintable(QString::number(s.vramUsedGB)));
            QVERIFY2(same(s.vramTotalGB, vramTotal), qPrintable(QString::number(s.vramTotalGB)));
            QVERIFY2(same(s.sharedUsedGB, sharedUsed), qPrintable(QString::number(s.sharedUsedGB)));
            QVERIFY2(same(s.sharedTotalGB, sharedTotal), qPrintable(QString::number(s.sharedTotalGB)));
            QCOMPARE(s.gpuTempC, temp);
            QCOMPARE(s.gpuName, name);
        }
    }

    // The load is the part of the total difference that was not idle. Differences that cannot be
    // trusted must give -1, or be held within 0 to 100 where the total is still good.
    void cpuPercent_data()
    {
        QTest::addColumn<quint64>("prevIdle");
        QTest::addColumn<quint64>("prevTotal");
        QTest::addColumn<quint64>("idle");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<double>("expected");

        constexpr quint64 top = std::numeric_limits<quint64>::max();
        QTest::newRow("all idle") << quint64(100) << quint64(1000) << quint64(600) << quint64(1500) << 0.0;
        QTest::newRow("all busy") << quint64(100) << quint64(1000) << quint64(100) << quint64(1500) << 100.0;
        // Total grows by 1000 and idle by 750, so 250 of 1000 were busy, which is 25 percent.
        QTest::newRow("a quarter busy") << quint64(100) << quint64(1000) << quint64(850) << quint64(2000) << 25.0;
        QTest::newRow("no time passed") << quint64(100) << quint64(1000) << quint64(100) << quint64(1000) << -1.0;
        // Unsigned arithmetic would turn these into loads of billions of percent.
        QTest::newRow("total went backwards") << quint64(900) << quint64(5000) << quint64(100) << quint64(1000) << -1.0;
        // Only idle dropped, the total grew by 1000. The idle part then counts as zero and the
        // load as 100, not as more than that.
        QTest::newRow("idle went backwards") << quint64(900) << quint64(1000) << quint64(100) << quint64(2000) << 100.0;
        // Idle grew by 4900 in an interval of 1000. The busy part would be negative, so the load
        // is held at 0.
        QTest::newRow("idle grew more than total")
            << quint64(100) << quint64(1000) << quint64(5000) << quint64(2000) << 0.0;
        // The difference is the largest 64-bit value, which a signed 64-bit number cannot hold, so
        // it is refused.
        QTest::newRow("difference too large to hold") << quint64(0) << quint64(0) << quint64(0) << top << -1.0;
        // From the largest value to 10 looks like a small step of 11 in unsigned arithmetic. It is
        // still treated as a counter that went backwards.
        QTest::newRow("wrapped counter") << quint64(0) << top << quint64(0) << quint64(10) << -1.0;
    }

    void cpuPercent()
    {
        QFETCH(quint64, prevIdle);
        QFETCH(quint64, prevTotal);
        QFETCH(quint64, idle);
        QFETCH(quint64, total);
        QFETCH(double, expected);
        QCOMPARE(HardwareMonitor::cpuPercent(prevIdle, prevTotal, idle, total), expected);
    }

    // Two readings of /proc/stat: iowait counts as idle, guest time is not counted twice, and
    // broken files give no value instead of a made-up one.
    void cpuFromStatFile_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<double>("expected");

        // The fields are user, nice, system, idle, iowait, irq, softirq, steal, guest and guest
        // nice. This baseline adds up to 10000 with 8000 idle. In the first row the sum becomes
        // 11000 and idle 8500, so 500 of 1000 were busy.
        const QByteArray base = "cpu  1000 0 1000 8000 0 0 0 0 0 0\ncpu0 1000 0 1000 8000 0 0 0 0 0 0\n";
        QTest::newRow("user and system time") << base << QByteArray("cpu  1300 0 1200 8500 0 0 0 0 0 0\n") << 50.0;
        QTest::newRow("waiting for disks is idle")
            << base << QByteArray("cpu  1000 0 1000 8000 1000 0 0 0 0 0\n") << 0.0;
        // The 500 guest ticks are already part of user. The sum grows by 1000 with 500 idle, which
        // gives 50; adding guest again would make it 1000 of 1500, about 67 percent.
        QTest::newRow("guest time is inside user time")
            << base << QByteArray("cpu  1500 0 1000 8500 0 0 0 0 500 0\n") << 50.0;
        // The sum grows by 100 + 100 + 200 = 400 and idle not at all. Leaving these fields out
        // would give a difference of zero and no value.
        QTest::newRow("irq, softirq and steal are busy")
            << base << QByteArray("cpu  1000 0 1000 8000 0 100 100 200 0 0\n") << 100.0;
        // Fields that are absent count as zero: the sum goes from 1000 to 1200 and idle from 800
        // to 900.
        QTest::newRow("old kernel with four fields") << QByteArray("cpu 100 0 100 800\n")
                                                     << QByteArray("cpu 200 0 100 900\n") << 50.0;
        // The line of a single core must not be taken for the summary line, although it starts
        // with the same letters.
        QTest::newRow("no summary line") << QByteArray("cpu0 1 2 3 4 5\n") << QByteArray("cpu0 2 3 4 5 6\n") << -1.0;
        QTest::newRow("not a number") << base << QByteArray("cpu  1300 x 1200 8500 0 0 0 0 0 0\n") << -1.0;
        // The first two fields alone exceed what 64 bits hold by one. A sum that wrapped around
        // would look like a valid small counter.
        QTest::newRow("sum does not fit")
            << base << QByteArray("cpu  18446744073709551615 1 1000 8000 0 0 0 0 0 0\n") << -1.0;
    }

    // The same monitor takes both samples, because the first one leaves the counters the second is
    // compared with. The broken rows must give -1 on the second sample even after a good baseline.
    void cpuFromStatFile()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(double, expected);
        QTemporaryDir root;
        QVERIFY(writeFile(root.filePath(QStringLiteral("proc/stat")), first));
        HardwareMonitor monitor(sources(root.path()));
        QCOMPARE(monitor.sample().cpuPercent, -1.0);
        QVERIFY(writeFile(root.filePath(QStringLiteral("proc/stat")), second));
        QCOMPARE(monitor.sample().cpuPercent, expected);
    }

    // The counters of the fixture drop (a reset); the next interval from the new baseline reads again.
    void countersGoingBackwards()
    {
        QTemporaryDir root;
        // The test replaces and rewrites files, so it works on a copy and leaves the fixture as it
        // was.
        QVERIFY(copyTree(fixture(QStringLiteral("backwards")), root.path()));
        const QString stat = root.filePath(QStringLiteral("proc/stat"));
        HardwareMonitor monitor(sources(root.path()));
        QCOMPARE(monitor.sample().cpuPercent, -1.0);

        // The old file has to go first, since QFile::copy refuses to write over an existing one.
        QVERIFY(QFile::remove(stat));
        QVERIFY(QFile::copy(root.filePath(QStringLiteral("proc/stat.after")), stat));
        QCOMPARE(monitor.sample().cpuPercent, -1.0);

        QVERIFY(writeFile(stat, "cpu  1100 0 300 9100 100 0 0 0 0 0\n"));
        // 200 busy ticks in an interval of 300, about 66.7 percent. This needs the lower counters
        // of the second sample to have become the baseline, even though that sample itself gave no
        // value.
        QCOMPARE(monitor.sample().cpuPercent, 200.0 * 100 / 300);
    }

    void memoryFile_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("total");

        // 2097152 kB are 2 GiB and 524288 kB are 0.5, so 1.5 are in use. MemFree is set to 1 kB on
        // purpose: working from it would give almost 2.0.
        QTest::newRow("usual") << QByteArray("MemTotal: 2097152 kB\nMemFree: 1 kB\nMemAvailable: 524288 kB\n") << 1.5
                               << 2.0;
        // The total can be read here, but used memory cannot be worked out without the available
        // figure. Both are reported as unknown, so a reader never gets half a pair.
        QTest::newRow("available missing (old kernel)") << QByteArray("MemTotal: 2097152 kB\nMemFree: 1 kB\n") << -1.0
                                                        << -1.0;
        QTest::newRow("zero total") << QByteArray("MemTotal: 0 kB\nMemAvailable: 0 kB\n") << -1.0 << -1.0;
        // Taking these numbers as kB would give a tiny but believable size, so a line with another
        // unit is refused.
        QTest::newRow("unknown unit") << QByteArray("MemTotal: 2 GB\nMemAvailable: 1 GB\n") << -1.0 << -1.0;
        QTest::newRow("empty") << QByteArray() << -1.0 << -1.0;
    }

    void memoryFile()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(double, used);
        QFETCH(double, total);
        QTemporaryDir root;
        QVERIFY(writeFile(root.filePath(QStringLiteral("proc/meminfo")), meminfo));
        // One sample is enough, as memory figures need no earlier reading. The sample is a value
        // of its own and outlives the temporary monitor.
        const HardwareSample s = HardwareMonitor(sources(root.path())).sample();
        QVERIFY2(same(s.ramUsedGB, used), qPrintable(QString::number(s.ramUsedGB)));
        QVERIFY2(same(s.ramTotalGB, total), qPrintable(QString::number(s.ramTotalGB)));
    }
};

QV_TEST_GUILESS_MAIN(TestHardwareMonitor)
#include "tst_HardwareMonitor.moc"
