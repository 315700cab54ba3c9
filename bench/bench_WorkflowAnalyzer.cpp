// Analysis speed of the workflow fixtures and of generated graphs, in microseconds per node.
// An argument limits the run to the graphs whose name contains it.
#include "workflow/WorkflowAnalyzer.h"
#include "workflow/WorkflowGraphMaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {
QTextStream out(stdout);
// Stays empty without an argument, and every name contains the empty text, so the whole list runs.
QString filter;

// Best of several rounds, each long enough to be measured; large graphs get fewer rounds.
double microsPerAnalysis(const QJsonObject &graph, const QJsonObject &override, const QJsonObject &nodeInfo)
{
    double best = 1e300;
    QElapsedTimer total;
    total.start();
    // Two rounds always run; up to three more follow while less than 3 s have passed in total. A
    // graph that takes 1.2 s gets three rounds, since the third ends at 3.6 s.
    for (int round = 0; round < 5 && (round < 2 || total.elapsed() < 3000); ++round) {
        QElapsedTimer timer;
        timer.start();
        int runs = 0;
        // Repeats a short analysis until 20 ms have passed or 10,000 runs are done, and runs a
        // long one at least once. At 500 us each, that is about 40 runs.
        do {
            const WorkflowInfo info = WorkflowAnalyzer::analyze(graph, override, nodeInfo);
            Q_UNUSED(info);
            ++runs;
        } while (timer.nsecsElapsed() < 20'000'000 && runs < 10'000);
        // Nanoseconds to microseconds, then per run: 20,000,000 ns over 40 runs is 500. The lowest
        // round counts, as it was disturbed least by other work.
        best = std::min(best, double(timer.nsecsElapsed()) / 1000.0 / runs);
    }
    return best;
}

// The graph is made only when its name passes the filter: large ones take a while to build.
void report(const QString &name, const std::function<QJsonObject()> &make, const QJsonObject &override = {},
            const QJsonObject &nodeInfo = {})
{
    if (!name.contains(filter))
        return;
    const QJsonObject graph = make();
    // This analysis is not timed. A count of at least 1 keeps the division below valid for a graph
    // with no nodes.
    const int nodes = std::max<int>(1, WorkflowAnalyzer::analyze(graph, override, nodeInfo).nodeCount);
    const double us = microsPerAnalysis(graph, override, nodeInfo);
    // The widths match the heading printed in main(): a negative width aligns left, a positive one
    // right.
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(name, -44)
               .arg(nodes, 7)
               .arg(us, 12, 'f', 1)
               .arg(us / nodes, 10, 'f', 3);
    // Shows each result as soon as it is known, since later graphs can take long.
    out.flush();
}

// A missing or unreadable file and invalid JSON all give an empty object. A fixture can thus do
// without its override or node info, while one without a graph is skipped.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        filter = QString::fromLocal8Bit(argv[1]);
    out << QStringLiteral("%1 %2 %3 %4\n").arg(QStringLiteral("graph"), -44).arg(QStringLiteral("nodes"), 7)
               .arg(QStringLiteral("us/analysis"), 12).arg(QStringLiteral("us/node"), 10);

    const QDir fixtures(QStringLiteral(QV_TEST_DATA_DIR "/workflows"));
    for (const QString &name : fixtures.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(fixtures.filePath(name));
        const QJsonObject graph = readObject(dir.filePath(QStringLiteral("graph.json")));
        if (graph.isEmpty())
            continue;
        // Capturing by reference holds here because report() calls the function before it returns.
        report(QStringLiteral("fixture ") + name, [&graph] { return graph; }, readObject(dir.filePath(QStringLiteral("override.json"))),
               readObject(dir.filePath(QStringLiteral("nodeinfo.json"))));
    }

    report(QStringLiteral("layered 10 samplers x 97 (about 2,000)"), [=] { return WorkflowGraphMaker::layered(10, 97); });
    report(QStringLiteral("layered 2 samplers x 5 (typical)"), [=] { return WorkflowGraphMaker::layered(2, 5); });
    // Each family grows to about 100,000 nodes: the time per node must stay flat.
    for (int length : {250, 1000, 4000, 15000, 50000})
        report(QStringLiteral("chain: layered 1 sampler x %1").arg(length), [=] { return WorkflowGraphMaker::layered(1, length); });
    for (int depth : {500, 1000, 4000, 10000, 33000})
        report(QStringLiteral("chain: deep reroute/text/latent %1").arg(depth), [=] { return WorkflowGraphMaker::deepChains(depth); });
    for (int steps : {500, 2000, 5000, 15000, 50000})
        report(QStringLiteral("combine ladder %1").arg(steps), [=] { return WorkflowGraphMaker::combineLadder(steps); });
    // Uses the same maker as the first chain family, but grows the number of samplers and keeps
    // the length at 2, so the two show different directions of growth.
    for (int samplers : {10, 100, 1000, 3000, 10000})
        report(QStringLiteral("sampler chain: %1 samplers").arg(samplers), [=] { return WorkflowGraphMaker::layered(samplers, 2); });
    for (int count : {1000, 10000, 30000, 100000})
        report(QStringLiteral("tangled %1").arg(count), [=] { return WorkflowGraphMaker::tangled(count); });
    return 0;
}
