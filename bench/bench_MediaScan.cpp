// Scan of a results tree with 100,000 files, 20,000 of them media: how long the walk takes, and
// the longest stretch the GUI thread goes without running its event loop while the card scans.
#include "widgets/MediaPreviewPanel.h"
#include "widgets/MediaScan.h"
#include "common/MediaSuffixes.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr int kMediaEvery = 5; // one media file in five: 20,000 of 100,000
// The longest gap allowed between two heartbeat ticks. The limit itself still passes: 16 ms is
// fine, 17 ms fails.
constexpr qint64 kBlockLimitMs = 16;

// Fills the tree with empty files, so a scan has only names and file details to work with. Gives
// up at the first folder or file that cannot be made.
bool makeTree(const QString &root)
{
    const char *media[] = {"png", "jpg", "webp", "mp4", "m4v"};
    const char *other[] = {"json", "txt", "part", "log"};
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = root + QStringLiteral("/run %1").arg(d);
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const bool isMedia = i % kMediaEvery == 0;
            // Dividing by kMediaEvery first makes the media suffixes rotate: i = 5 gives index 1
            // (jpg) and i = 25 gives index 0 (png) again. A plain i % 5 would be 0 for each media
            // file and make them all png.
            const QString suffix = QString::fromLatin1(isMedia ? media[(i / kMediaEvery) % 5] : other[i % 4]);
            QFile f(folder + QStringLiteral("/scene_%1.").arg(i) + suffix);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.close();
            if (isMedia)
                f.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + d * kFilesPerFolder + i),
                              QFileDevice::FileModificationTime);
        }
    }
    return true;
}

struct Round
{
    qint64 scanMs = 0;
    // Covers the stretches between ticks and also the last one, from the final tick to the
    // handling of scanDone.
    qint64 maxGapMs = 0;
    int ticks = 0;
    bool accepted = false;
};

// One panel scan while a 1 ms GUI-thread timer records the longest gap between its ticks.
Round panelRound(MediaPreviewPanel &panel, bool reset)
{
    Round r;
    // This clock runs through the whole scan, while sinceTick starts again at each tick.
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    // The default coarse timer type permits some slack, which would be counted as a gap.
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    // A busy GUI thread cannot deliver the timeout, so the time since the previous tick shows how
    // long it was held. Ticks at 5 ms and 28 ms give a gap of 23 ms.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        r.maxGapMs = std::max(r.maxGapMs, sinceTick.elapsed());
        sinceTick.restart();
        ++r.ticks;
    });
    QEventLoop loop;
    const auto done = QObject::connect(&panel, &MediaPreviewPanel::scanDone, &loop, [&](bool accepted) {
        r.scanMs = clock.elapsed();
        r.accepted = accepted;
        // Count the list rebuild that ran in this slot as well.
        r.maxGapMs = std::max(r.maxGapMs, sinceTick.elapsed());
        loop.quit();
    });
    heartbeat.start();
    // Both clocks start before refresh(), so work it does directly on this thread counts towards
    // the first gap and the scan time.
    sinceTick.start();
    clock.start();
    panel.refresh(reset);
    // This relies on scanDone arriving through the event loop. A quit sent during refresh(),
    // before exec() runs, would be lost and the wait would not end.
    loop.exec();
    // The slot writes to locals of this call, and the panel outlives them.
    QObject::disconnect(done);
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must happen before QApplication is built, which reads the variable. A platform that is
    // already set is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::printf("cannot make a temporary folder\n");
        return 1;
    }
    QElapsedTimer build;
    build.start();
    if (!makeTree(dir.path())) {
        std::printf("cannot make the tree\n");
        return 1;
    }
    std::printf("tree: %d files in %d folders, %d media (made in %lld ms)\n", kFolders * kFilesPerFolder, kFolders,
                kFolders * kFilesPerFolder / kMediaEvery, static_cast<long long>(build.elapsed()));

    // The bare walk without a panel, as a figure to hold the card scans against.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const MediaScan::Result result = MediaScan::run(dir.path(), MediaSuffixes::images(), MediaSuffixes::videos());
        std::printf("walk on this thread, round %d: %lld ms, %lld entries\n", i + 1, static_cast<long long>(t.elapsed()),
                    static_cast<long long>(result.entries.size()));
    }

    MediaPreviewPanel panel;
    panel.resize(420, 900);
    panel.show();
    panel.setFolder(dir.path()); // the first scan, started here
    QEventLoop first;
    QObject::connect(&panel, &MediaPreviewPanel::scanDone, &first, &QEventLoop::quit);
    // Waits for the first scan to end, so that the measured rounds start from a filled panel. Its
    // gaps are not part of the verdict.
    first.exec();

    qint64 worst = 0;
    // Each kind of scan runs twice, and the worst gap of all four rounds decides the result.
    const struct
    {
        const char *name;
        bool reset;
    } rounds[] = {{"reset (list rebuilt)", true}, {"reset (list rebuilt)", true}, {"poll, unchanged", false},
                  {"poll, unchanged", false}};
    for (const auto &round : rounds) {
        const Round r = panelRound(panel, round.reset);
        worst = std::max(worst, r.maxGapMs);
        std::printf("card scan, %s: %lld ms to result (%s, %d entries), GUI thread ticks %d, longest gap %lld ms\n",
                    round.name, static_cast<long long>(r.scanMs), r.accepted ? "accepted" : "unchanged",
                    panel.currentEntries().isEmpty() ? 0 : int(panel.currentEntries().size()), r.ticks,
                    static_cast<long long>(r.maxGapMs));
    }
    std::printf("longest GUI-thread gap over all card scans: %lld ms (limit %lld ms): %s\n",
                static_cast<long long>(worst), static_cast<long long>(kBlockLimitMs),
                worst <= kBlockLimitMs ? "never blocked" : "BLOCKED");
    // Exit code 2 means a gap over the limit, which keeps it apart from 1, a failed set-up.
    return worst <= kBlockLimitMs ? 0 : 2;
}
