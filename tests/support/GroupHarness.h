/*
 * Sets up fake servers, enters their addresses in the connection settings and records what a
 * RunGroup signals. A test typically creates Servers, passes their addresses through conn() and
 * setRegistry(), and attaches a GroupRecorder before starting the group, since signals emitted
 * earlier are not seen. The recorder's wait methods run the event loop until a condition on the
 * recorded data holds or the time is up.
 */
#pragma once

#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "model/AppSettings.h"
#include "support/RunnerHarness.h"

#include <QJsonArray>

#include <memory>
#include <vector>

// What the run group tests share: servers that know the test workflow, registry set-up and a
// recorder of everything the group reports.
namespace GroupHarness {

using namespace RunnerHarness;

// An "/object_info" answer with every class of the graph; model inputs offer `models` in the
// older [[...]] form or, with `combo`, in the ["COMBO", {"options": [...]}] form.
inline QJsonObject infoFor(const QJsonObject &graph, const QStringList &models, bool combo = false,
                           const QStringList &leaveOut = {})
{
    QJsonObject info;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QJsonObject node = it.value().toObject();
        const QString cls = node.value(QLatin1String("class_type")).toString();
        // A class named in leaveOut is missing from the answer altogether, as on a server that
        // lacks that node.
        if (leaveOut.contains(cls))
            continue;
        // Starts from what earlier nodes of the same class contributed. If one node has input "a"
        // and another of that class has "b", the entry ends up with both; a class met for the
        // first time starts empty.
        QJsonObject required = info.value(cls).toObject().value(QLatin1String("input")).toObject()
                                   .value(QLatin1String("required")).toObject();
        const QJsonObject inputs = node.value(QLatin1String("inputs")).toObject();
        for (auto in = inputs.constBegin(); in != inputs.constEnd(); ++in) {
            // Only inputs with a string value are listed; numbers and arrays are skipped. No
            // distinction is made between strings, so a prompt text is offered the model list too.
            if (!in.value().isString())
                continue;
            const QJsonArray options = QJsonArray::fromStringList(models);
            if (combo)
                required.insert(in.key(), QJsonArray{QStringLiteral("COMBO"), QJsonObject{{QStringLiteral("options"), options}}});
            else
                required.insert(in.key(), QJsonArray{options});
        }
        // Replaces the whole entry of the class, which is why the earlier inputs were copied out
        // above.
        info.insert(cls, QJsonObject{{QStringLiteral("input"), QJsonObject{{QStringLiteral("required"), required}}},
                                     {QStringLiteral("output"), QJsonArray()}});
    }
    return info;
}

inline ComfyConnection conn(const QString &id, const QString &name, const QString &url,
                            const QString &onFail = QStringLiteral("any"))
{
    ComfyConnection c;
    c.id = id;
    c.name = name;
    c.url = url;
    c.onFail = onFail;
    return c;
}

// The registry: "main" is This PC at `mainUrl`, the rest are added PCs in order.
inline void setRegistry(const QString &mainUrl, const QList<ComfyConnection> &extras, const QString &mainOnFail = QStringLiteral("any"))
{
    // These values go into shared settings, not into an object of the test, so they outlast this
    // call.
    AppSettings::instance().setComfyUrl(mainUrl);
    Connections::setMainOnFail(mainOnFail);
    Connections::setExtras(extras);
}

// A few fake servers that know the test workflow and take `jobMs` per job.
class Servers
{
public:
    explicit Servers(int count, int jobMs = 5)
    {
        const QJsonObject graph = workflow(QStringLiteral("text_to_image"));
        for (int i = 0; i < count; ++i) {
            auto s = std::make_unique<FakeComfyUi>();
            // The servers all get the same single model, so by default they differ only in their
            // address.
            s->setObjectInfo(infoFor(graph, {QStringLiteral("model.safetensors")}));
            s->setJobDurationMs(jobMs);
            list.push_back(std::move(s));
        }
    }
    // The servers are held by pointer, so a reference stays good while the vector grows. An index
    // out of range throws, a negative one included, as it turns into a huge size_t.
    FakeComfyUi &operator[](int i) { return *list.at(size_t(i)); }
    std::vector<std::unique_ptr<FakeComfyUi>> list;
};

// Everything a group reports, in order.
class GroupRecorder : public QObject
{
public:
    explicit GroupRecorder(RunGroup *group)
    {
        // Passing `this` as the context ends the connections when the recorder is destroyed, so
        // the lambdas never touch a dead one.
        connect(group, &RunGroup::log, this, [this](const QString &t) { logs << t; });
        connect(group, &RunGroup::pcLost, this, [this](const QString &n) { lostNames << n; });
        // Starts, placements and ends share one list, so a test can check their order across
        // scenes: "start 2", "on 2 <pc>", "end 2 1".
        connect(group, &RunGroup::sceneStarted, this, [this](int row, const QString &) { events << QStringLiteral("start %1").arg(row); });
        connect(group, &RunGroup::sceneOnPc, this, [this](int row, const QString &pc) {
            events << QStringLiteral("on %1 %2").arg(row).arg(pc);
            // Overwrites, so a scene that moves to another PC shows the last one here, while
            // `events` keeps each placement.
            pcOf.insert(row, pc);
        });
        connect(group, &RunGroup::sceneFinished, this, [this](int row, bool ok, const QString &) {
            // The last figure is 1 for success and 0 for failure. Only successes raise `made`, and
            // a row that succeeds twice counts twice.
            events << QStringLiteral("end %1 %2").arg(row).arg(ok ? 1 : 0);
            if (ok)
                ++made;
        });
        connect(group, &RunGroup::sceneReleased, this, [this](int row) { released << row; });
        connect(group, &RunGroup::counts, this,
                [this](int d, int f, int t) { counts << QStringLiteral("%1/%2/%3").arg(d).arg(f).arg(t); });
        // Stored as plain numbers, so compare with int() of the state.
        connect(group, &RunGroup::stateChanged, this, [this](ComfyRunner::State s) { states << int(s); });
        connect(group, &RunGroup::needDecision, this, [this](const QString &t) { decisions << t; });
        connect(group, &RunGroup::finished, this, [this](const QString &s, bool stopped, bool anyFailed) {
            summary = s;
            this->stopped = stopped;
            this->anyFailed = anyFailed;
            // A counter and not a flag, so that a test can tell whether finished came more than
            // once. The summary and the two flags keep the values of the latest ending.
            ++endings;
        });
    }

    // Returns at once when an ending is already recorded. To wait for a second one on the same
    // recorder, use waitFor() with a higher count.
    bool waitEnd(int timeoutMs = kWaitMs) { return report(QTest::qWaitFor([this] { return endings > 0; }, timeoutMs)); }
    bool waitLog(const QString &text, int timeoutMs = kWaitMs)
    {
        // Matches a whole log entry, not a part of it, and entries from before the call count as
        // well. Capturing `text` by reference is fine because the wait finishes before this method
        // returns.
        return report(QTest::qWaitFor([this, &text] { return logs.contains(text); }, timeoutMs));
    }
    bool waitFor(const std::function<bool()> &cond, int timeoutMs = kWaitMs)
    {
        return report(QTest::qWaitFor(cond, timeoutMs));
    }
    // Hands the result through unchanged, so a wait can be wrapped in it; after a timeout it
    // prints the collected log to show how far the group got.
    bool report(bool ok) const
    {
        if (!ok)
            qWarning("%s", qPrintable(logs.join(QLatin1Char('\n'))));
        return ok;
    }
    // Counts exact entries; for text with a varying end use anyLogStarts(), which compares the
    // beginning only.
    int countLogs(const QString &text) const { return int(logs.count(text)); }
    bool anyLogStarts(const QString &start) const
    {
        for (const QString &l : logs) {
            if (l.startsWith(start))
                return true;
        }
        return false;
    }

    QStringList logs;
    QStringList lostNames;
    QStringList events;
    QHash<int, QString> pcOf;
    QList<int> released;
    QStringList counts;
    QList<int> states;
    QStringList decisions;
    QString summary;
    bool stopped = false;
    bool anyFailed = false;
    int endings = 0;
    int made = 0;
};

} // namespace GroupHarness
