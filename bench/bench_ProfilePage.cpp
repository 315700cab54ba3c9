// The project page with many scenes and a long activity log: building a page for a profile of
// 10,000 scenes (and its first show, which builds the scene panel), and appending 10,000 log
// lines to a shown page, with the longest time one line keeps the GUI thread and the memory the
// log takes as it fills past its 2,000-block limit. "bench_ProfilePage de" runs the log in German,
// where every line is first mapped back to its English source.
#include "i18n/Translations.h"
#include "page/ActivityLog.h"
#include "page/ProfilePage.h"
#include "support/PageHarness.h"
#include "support/ScriptedDecisions.h"
#include "support/TestEnvironment.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kScenes = 10000;
constexpr int kLines = 10000;
constexpr qint64 kBuildLimitMs = 300;
constexpr double kLineLimitMs = 16.0;

const char *verdict(double value, double limit)
{
    return value < limit ? "within" : "OVER";
}

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLong() * 4 : -1;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

// The kinds of lines a run writes, so every rule of the colours is exercised.
QString lineFor(int i)
{
    const int kind = i % 6;
    if (kind == 0)
        return QCoreApplication::translate("ProfilePage", "Finished. %1 done, %2 failed.").arg(i).arg(i % 2);
    if (kind == 1)
        return QCoreApplication::translate("ProfilePage", "%1: done (%2).")
            .arg(QStringLiteral("Scene %1").arg(i), QStringLiteral("00:41"));
    if (kind == 2)
        return QCoreApplication::translate("ProfilePage",
                                           "Pause requested: the scene that is running now will finish first.");
    if (kind == 3)
        return QCoreApplication::translate("ProfilePage", "Results go to: %1").arg(QStringLiteral("/home/me/out/Cats"));
    if (kind == 4)
        return QStringLiteral("Scene %1: sent to ComfyUI at http://10.0.0.2:8190/k/CODE1234.").arg(i);
    return QStringLiteral("line %1\nwith a second line").arg(i);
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
    const bool german = argc > 1 && QByteArray(argv[1]) == "de";
    if (german)
        Translations::install(QStringLiteral("de"));
    Theme::apply(ThemeMode::Dark);
    bool ok = true;

    auto harness = std::make_unique<PageHarness>(1);
    QElapsedTimer t;
    t.start();
    const QString id = harness->addProfile(QStringLiteral("Bench"), kScenes);
    std::printf("profile: %d scenes, stored in %lld ms\n", kScenes, static_cast<long long>(t.elapsed()));

    // Building: what the main window pays per profile at start-up.
    std::vector<double> builds;
    for (int round = 0; round < 5; ++round) {
        ScriptedDecisions decisions;
        t.restart();
        auto page = std::make_unique<ProfilePage>(&harness->store, id, nullptr, &decisions);
        const double built = double(t.nsecsElapsed()) / 1e6;
        builds.push_back(built);
        page->resize(1440, 900);
        t.restart();
        page->show();
        QCoreApplication::processEvents();
        const double shown = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        page.reset();
        const double gone = double(t.nsecsElapsed()) / 1e6;
        std::printf(
            "page, round %d: built in %.1f ms, first shown (scene panel built) in %.1f ms, destroyed in %.1f ms\n",
            round + 1, built, shown, gone);
    }
    const double medianBuild = percentile(builds, 0.5);
    std::printf("build: median %.1f ms, worst %.1f ms (target under %lld ms: %s)\n", medianBuild,
                *std::max_element(builds.begin(), builds.end()), static_cast<long long>(kBuildLimitMs),
                verdict(medianBuild, double(kBuildLimitMs)));
    ok = ok && medianBuild < double(kBuildLimitMs);

    // The log: a shown page, one line at a time, each followed by the event loop's turn.
    ScriptedDecisions decisions;
    ProfilePage page(&harness->store, id, nullptr, &decisions);
    page.resize(1440, 900);
    page.show();
    QCoreApplication::processEvents();
    std::vector<double> lines;
    std::vector<double> appendOnly;
    lines.reserve(kLines);
    appendOnly.reserve(kLines);
    const long before = residentKiB();
    long at2000 = 0;
    for (int i = 1; i <= kLines; ++i) {
        const QString text = lineFor(i);
        QElapsedTimer line;
        line.start();
        page.log(text);
        appendOnly.push_back(double(line.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        lines.push_back(double(line.nsecsElapsed()) / 1e6);
        if (i == 2000)
            at2000 = residentKiB();
    }
    const long after = residentKiB();
    const double worst = *std::max_element(lines.begin(), lines.end());
    const long over = long(std::count_if(lines.begin(), lines.end(), [](double ms) { return ms >= kLineLimitMs; }));
    std::printf("log%s: %d lines, per line median %.3f ms, 99th percentile %.3f ms, worst %.2f ms (target: none over "
                "%.0f ms: %s)\n",
                german ? " (German)" : "", kLines, percentile(lines, 0.5), percentile(lines, 0.99), worst, kLineLimitMs,
                verdict(worst, kLineLimitMs));
    std::printf("log: %ld of %d lines took %.0f ms or more; 99.9th percentile %.2f ms\n", over, kLines, kLineLimitMs,
                percentile(lines, 0.999));
    std::printf("log: the append alone, median %.3f ms, 99th percentile %.3f ms, worst %.2f ms; the rest is the view's "
                "layout and painting in the event loop\n",
                percentile(appendOnly, 0.5), percentile(appendOnly, 0.99),
                *std::max_element(appendOnly.begin(), appendOnly.end()));
    std::printf("log: %d blocks kept; resident memory %ld KiB before, %ld KiB at 2,000 lines, %ld KiB at 10,000 (%+ld "
                "KiB after the limit)\n",
                page.activityLog()->view()->document()->blockCount(), before, at2000, after, after - at2000);
    ok = ok && worst < kLineLimitMs && page.activityLog()->view()->document()->blockCount() == ActivityLog::kMaxBlocks;
    return ok ? 0 : 1;
}
