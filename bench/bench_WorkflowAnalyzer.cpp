// Analysis speed of the workflow fixtures and of generated graphs, in microseconds per node.
#include "workflow/WorkflowAnalyzer.h"
#include "workflow/WorkflowGraphMaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>

namespace {
QTextStream out(stdout);

// Best of several rounds, each long enough to be measured.
double microsPerAnalysis(const QJsonObject &graph, const QJsonObject &override, const QJsonObject &nodeInfo)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        int runs = 0;
        do {
            const WorkflowInfo info = WorkflowAnalyzer::analyze(graph, override, nodeInfo);
            Q_UNUSED(info);
            ++runs;
        } while (timer.nsecsElapsed() < 20'000'000 && runs < 10'000);
        best = std::min(best, double(timer.nsecsElapsed()) / 1000.0 / runs);
    }
    return best;
}

void report(const QString &name, const QJsonObject &graph, const QJsonObject &override = {},
            const QJsonObject &nodeInfo = {})
{
    const int nodes = std::max<int>(1, WorkflowAnalyzer::analyze(graph, override, nodeInfo).nodeCount);
    const double us = microsPerAnalysis(graph, override, nodeInfo);
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(name, -44)
               .arg(nodes, 7)
               .arg(us, 12, 'f', 1)
               .arg(us / nodes, 10, 'f', 3);
    out.flush();
}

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
    out << QStringLiteral("%1 %2 %3 %4\n").arg(QStringLiteral("graph"), -44).arg(QStringLiteral("nodes"), 7)
               .arg(QStringLiteral("us/analysis"), 12).arg(QStringLiteral("us/node"), 10);

    const QDir fixtures(QStringLiteral(QV_TEST_DATA_DIR "/workflows"));
    for (const QString &name : fixtures.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(fixtures.filePath(name));
        const QJsonObject graph = readObject(dir.filePath(QStringLiteral("graph.json")));
        if (graph.isEmpty())
            continue;
        report(QStringLiteral("fixture ") + name, graph, readObject(dir.filePath(QStringLiteral("override.json"))),
               readObject(dir.filePath(QStringLiteral("nodeinfo.json"))));
    }

    report(QStringLiteral("layered 10 samplers x 97 (about 2,000)"), WorkflowGraphMaker::layered(10, 97));
    report(QStringLiteral("layered 2 samplers x 5 (typical)"), WorkflowGraphMaker::layered(2, 5));
    for (int length : {250, 500, 1000, 2000, 4000})
        report(QStringLiteral("chain: layered 1 sampler x %1").arg(length), WorkflowGraphMaker::layered(1, length));
    for (int depth : {500, 1000, 2000, 4000})
        report(QStringLiteral("chain: deep reroute/text/latent %1").arg(depth), WorkflowGraphMaker::deepChains(depth));
    for (int steps : {500, 1000, 2000})
        report(QStringLiteral("combine ladder %1").arg(steps), WorkflowGraphMaker::combineLadder(steps));
    report(QStringLiteral("tangled 10,000"), WorkflowGraphMaker::tangled(10000));
    return 0;
}
