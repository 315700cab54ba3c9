/*
 * Supplies run tests with input and records the outcome. workflow() reads a fixture graph, scene()
 * and scenes() make scenes with plain prompt keys, and plan() analyses the graph and moves those
 * prompts to the keys of its slots. A Recorder attached to the runner before it starts then
 * collects its signals, and the wait methods spin the event loop until the wanted one has arrived.
 * The file helpers check what a run left on disk.
 */
#pragma once

#include "comfy/ComfyRunner.h"
#include "comfy/RunPlan.h"
#include "common/Timing.h"
#include "model/SceneTools.h"
#include "support/FakeComfyUi.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What the run tests share: workflows from the fixtures, plans as the page fills them, and
// a recorder of everything a worker reports.
namespace RunnerHarness {

// Polls every 30 ms, a ten-minute limit takes 12 s of the clock's scaled time unless advanced.
constexpr double kScale = 0.02;
// Real milliseconds: QTest::qWaitFor is not shortened by kScale.
constexpr int kWaitMs = 20000;

// A fixture that can't be opened or parsed gives an empty object rather than an error, so a
// mistyped name shows up only later, as a plan with an empty graph.
inline QJsonObject workflow(const QString &name)
{
    QFile file(QStringLiteral(QV_TEST_DATA_DIR "/workflows/") + name + QStringLiteral("/graph.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The name doubles as the id, so scenes of one plan need different names. With pictures {a, b, c},
// a becomes the main image and b and c go to `more`.
inline Scene scene(const QString &name, const QString &positive = QStringLiteral("a cat"),
                   const QStringList &pictures = {})
{
    Scene s;
    s.id = name;
    s.name = name;
    s.prompts.insert(QStringLiteral("image/positive"), positive);
    if (!pictures.isEmpty()) {
        s.image = pictures.first();
        s.more = pictures.mid(1);
    }
    return s;
}

// A plan as the project page and the run group fill it for one PC.
inline RunPlan plan(const QString &address, const QString &folder, const QList<Scene> &scenes,
                    const QString &workflowName = QStringLiteral("text_to_image"))
{
    RunPlan p;
    p.address = address;
    p.graph = workflow(workflowName);
    p.info = WorkflowAnalyzer::analyze(p.graph, {}, {});
    p.promptSlots = SceneTools::slotsFor(p.info);
    p.scenes = scenes;
    // Scenes carry their texts under the keys of the analysed slots.
    for (Scene &s : p.scenes) {
        // Built apart from s.prompts, which is still being read, and then replaces it, so the
        // plain keys vanish unless a slot uses them. Several positive slots all receive the same
        // text.
        QMap<QString, QString> texts;
        for (const PromptSlot &slot : std::as_const(p.promptSlots)) {
            const QString given =
                s.prompts.value(slot.negative ? QStringLiteral("image/negative") : QStringLiteral("image/positive"));
            // A negative text is passed on only if the scene has one; otherwise its slot stays
            // absent instead of being set to empty. Positive slots are always set, even to an
            // empty text.
            if (!slot.negative || s.prompts.contains(QStringLiteral("image/negative")))
                texts.insert(slot.key, given);
        }
        s.prompts = texts;
    }
    p.outputFolder = folder;
    p.pcId = QStringLiteral("main");
    p.sickAfter = 5;
    return p;
}

inline QList<Scene> scenes(int count, const QString &prefix = QStringLiteral("Scene "))
{
    QList<Scene> out;
    for (int i = 1; i <= count; ++i)
        out << scene(prefix + QString::number(i));
    return out;
}

// Creates missing parent folders and replaces an existing file; a short write counts as failure.
inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A missing file and an empty one both read as empty.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden files are listed too, so leftovers with a leading dot show up in a comparison; subfolders
// are not.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Everything one worker reports, in order.
class Recorder : public QObject
{
public:
    struct Finish
    {
        int row;
        bool ok;
        QString message;
    };

    // Signals sent before this point are lost, so make the recorder before starting the runner.
    // Each connection has the recorder as its context and ends with it; the runner is not owned.
    explicit Recorder(ComfyRunner *runner)
        : runner(runner)
    {
        connect(runner, &ComfyRunner::log, this, [this](const QString &t) { logs << t; });
        connect(runner, &ComfyRunner::sceneStarted, this, [this](int row, const QString &) { started << row; });
        connect(runner, &ComfyRunner::sceneFinished, this, [this](int row, bool ok, const QString &m) {
            finishes.append({row, ok, m});
        });
        connect(runner, &ComfyRunner::sceneReleased, this, [this](int row) { released << row; });
        // Kept as text, so a signal with 2, 1 and 5 is compared as "2/1/5".
        connect(runner, &ComfyRunner::counts, this,
                [this](int d, int f, int t) { counts << QStringLiteral("%1/%2/%3").arg(d).arg(f).arg(t); });
        connect(runner, &ComfyRunner::stateChanged, this, [this](ComfyRunner::State s) { states << int(s); });
        // Summary and flags hold the latest ending only, while `endings` counts them all, which
        // lets a test notice a worker that finishes twice.
        connect(runner, &ComfyRunner::finished, this, [this](const QString &s, bool stopped, bool anyFailed) {
            summary = s;
            this->stopped = stopped;
            this->anyFailed = anyFailed;
            ++endings;
        });
    }

    // On a miss the log so far is printed, which tells what happened instead.
    bool waitEnd(int timeoutMs = kWaitMs)
    {
        // `endings` is never set back, so after a first ending this returns at once; it can't wait
        // for a second run.
        return report(QTest::qWaitFor([this] { return endings > 0; }, timeoutMs));
    }
    bool waitLog(const QString &text, int timeoutMs = kWaitMs)
    {
        // Matches a whole log line, not a part of one, and a line logged before the call counts
        // too. Use hasLogStarting for lines with a varying tail.
        return report(QTest::qWaitFor([this, &text] { return logs.contains(text); }, timeoutMs));
    }
    bool report(bool ok) const
    {
        if (!ok)
            qWarning("%s", qPrintable(logs.join(QLatin1Char('\n'))));
        return ok;
    }
    bool hasLogStarting(const QString &start) const
    {
        for (const QString &l : logs) {
            if (l.startsWith(start))
                return true;
        }
        return false;
    }
    // In the order of `finishes`, so index i here belongs to the row in finishes[i], which need
    // not be row i.
    QStringList messages() const
    {
        QStringList out;
        for (const Finish &f : finishes)
            out << f.message;
        return out;
    }

    ComfyRunner *runner;
    QStringList logs;
    QList<int> started;
    QList<Finish> finishes;
    QList<int> released;
    QStringList counts;
    QList<int> states;
    QString summary;
    bool stopped = false;
    bool anyFailed = false;
    int endings = 0;
};

} // namespace RunnerHarness
