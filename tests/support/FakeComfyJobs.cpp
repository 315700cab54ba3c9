/*
 * Plays the part of ComfyUI's prompt queue: jobs wait in m_pending, one at a time moves into
 * m_running, and a single-shot timer decides when it ends. enqueue() folds scripted settings into
 * the Job, startNext() takes the oldest one, and finishRunning(), interrupt() or lose() removes it
 * and asks for the next through the event loop. A job that succeeds stores its files in m_files
 * and its JSON in the history; a failed or interrupted one only gets a history entry. m_running
 * has meaning only while m_hasRunning is set, and m_history and m_historyOrder have to change
 * together.
 */
#include "support/FakeComfyJobs.h"

#include "support/FakeComfyBodies.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {
QJsonArray strings(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QJsonObject status(const QString &text, bool completed, const QJsonArray &messages)
{
    return QJsonObject{{QStringLiteral("status_str"), text},
                       {QStringLiteral("completed"), completed},
                       {QStringLiteral("messages"), messages}};
}

// An unknown node id gives an empty string, since each missing step of the lookup turns into an
// empty value instead of an error.
QString classOf(const QJsonObject &graph, const QString &nodeId)
{
    return graph.value(nodeId).toObject().value(QStringLiteral("class_type")).toString();
}

// bounded(26) gives 0 to 25, so the letters run from 'a' to 'z'. The generator gets no seed here,
// so tests can't expect a fixed name.
QString randomLetters(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QLatin1Char(char('a' + QRandomGenerator::global()->bounded(26))));
    return s;
}
} // namespace

FakeComfyJobs::FakeComfyJobs(QObject *parent) : QObject(parent)
{
    // Single shot, because startNext() arms the timer again with the duration of each job.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FakeComfyJobs::finishRunning);
}

// The match is exact and case-sensitive. generatedOutputs() makes files for these classes only,
// and FakeComfyUi::isOutputClass() counts them as outputs even without a definition.
bool FakeComfyJobs::isSaveClass(const QString &classType)
{
    static const QStringList classes{QStringLiteral("SaveImage"),        QStringLiteral("PreviewImage"),
                                     QStringLiteral("SaveVideo"),        QStringLiteral("SaveWEBM"),
                                     QStringLiteral("SaveAnimatedWEBP"), QStringLiteral("SaveAnimatedPNG")};
    return classes.contains(classType);
}

// Settings made for this id win over the ones made for "the next job". Outputs and errors meant
// for the next job then stay in place for a later prompt.
void FakeComfyJobs::enqueue(int number, const QString &promptId, const QJsonObject &graph,
                            const QJsonObject &extraData, const QStringList &outputsToExecute)
{
    Job job;
    job.number = number;
    job.id = promptId;
    job.graph = graph;
    job.extraData = extraData;
    job.outputsToExecute = outputsToExecute;
    // With setDuration("a", 50) and setNextDuration(10), job "a" gets 50 and the 10 is dropped by
    // the reset below. The setting by id is not removed, so it holds for later prompts with the
    // same id; -1 means the default that applies when the job starts.
    job.durationMs = m_durationById.value(promptId, m_nextDuration);
    m_nextDuration = -1;
    // take() uses the scripted outputs up, so the same id queued again falls back to files
    // generated from its graph.
    if (m_outputsById.contains(promptId)) {
        job.hasOutputs = true;
        job.outputs = m_outputsById.take(promptId);
    } else if (m_hasNextOutputs) {
        job.hasOutputs = true;
        job.outputs = m_nextOutputs;
        m_hasNextOutputs = false;
    }
    // A job may carry both outputs and an error; finishRunning() looks at the error first, and the
    // outputs are then ignored.
    if (m_errorById.contains(promptId)) {
        job.hasError = true;
        job.error = m_errorById.take(promptId);
    } else if (m_hasNextError) {
        job.hasError = true;
        job.error = m_nextError;
        m_hasNextError = false;
    }
    job.lost = m_lostIds.contains(promptId) || m_loseNext;
    m_loseNext = false;
    m_pending.append(job);
    // On an idle queue this emits started() before enqueue() returns.
    startNext();
}

// Does nothing while a job runs or none waits, so surplus calls do no harm. After a job ends, an
// enqueue() may start the next one before the queued call arrives, which then finds m_hasRunning
// set and returns.
void FakeComfyJobs::startNext()
{
    if (m_hasRunning || m_pending.isEmpty())
        return;
    m_running = m_pending.takeFirst();
    m_hasRunning = true;
    // The state is set before the signal, so a slot that asks for runningId() gets this job.
    Q_EMIT started(m_running.id);
    // Zero is a valid duration; only a negative one selects the default. On hold the job counts as
    // running but has no timer, until setHold(false) or a direct finishRunning().
    if (!m_hold)
        m_timer.start(m_running.durationMs >= 0 ? m_running.durationMs : m_defaultDurationMs);
}

// Releasing the hold gives the running job its full duration again, not the rest of it: a 100 ms
// job held after 60 ms takes another 100 ms.
void FakeComfyJobs::setHold(bool hold)
{
    m_hold = hold;
    if (hold)
        m_timer.stop();
    else if (m_hasRunning && !m_timer.isActive())
        m_timer.start(m_running.durationMs >= 0 ? m_running.durationMs : m_defaultDurationMs);
}

// Called by the timer, or directly to end the running job at once, also while on hold.
void FakeComfyJobs::finishRunning()
{
    if (!m_hasRunning)
        return;
    m_timer.stop();
    // The job is copied and the running slot emptied before any signal goes out, so slots see the
    // queue without it.
    const Job job = m_running;
    m_hasRunning = false;
    m_running = Job();
    // A lost job leaves no history entry and emits lost() in place of finished(). Taking the id
    // out of m_lostIds lets the same id run normally when it is queued again.
    if (job.lost || m_lostIds.contains(job.id)) {
        m_lostIds.remove(job.id);
        Q_EMIT lost(job.id);
    } else {
        // The entry has to be in the history before finished() is emitted:
        // FakeComfyUi::waitForHistory() wakes on that signal and then looks the id up.
        addHistoryEntry(job.id, job.hasError ? errorEntry(job) : successEntry(job));
        Q_EMIT finished(job.id);
    }
    // A zero-length job must not finish inside the request that queued it.
    QMetaObject::invokeMethod(this, &FakeComfyJobs::startNext, Qt::QueuedConnection);
}

// An empty id stops whatever runs. An id that is not the running one changes nothing, even if it
// waits in the queue.
void FakeComfyJobs::interrupt(const QString &promptId)
{
    if (!m_hasRunning || (!promptId.isEmpty() && promptId != m_running.id))
        return;
    m_timer.stop();
    const Job job = m_running;
    m_hasRunning = false;
    m_running = Job();
    // An interrupted job does get a history entry and finished(), so code waiting for its history
    // wakes up too.
    addHistoryEntry(job.id, interruptedEntry(job));
    Q_EMIT finished(job.id);
    QMetaObject::invokeMethod(this, &FakeComfyJobs::startNext, Qt::QueuedConnection);
}

// The array has no keys, so the order of its five elements is the format. The queue answer and the
// history entries share it.
QJsonArray FakeComfyJobs::promptArray(const Job &job) const
{
    return QJsonArray{job.number, job.id, job.graph, job.extraData, strings(job.outputsToExecute)};
}

QJsonObject FakeComfyJobs::queueBody() const
{
    // Holds one entry at most; an idle queue gives two empty arrays.
    QJsonArray running;
    if (m_hasRunning)
        running.append(promptArray(m_running));
    QJsonArray pending;
    for (const Job &job : m_pending)
        pending.append(promptArray(job));
    return QJsonObject{{QStringLiteral("queue_running"), running}, {QStringLiteral("queue_pending"), pending}};
}

// An empty string stands for "nothing runs", which the /prompt answer uses to count the remaining
// prompts.
QString FakeComfyJobs::runningId() const
{
    return m_hasRunning ? m_running.id : QString();
}

QStringList FakeComfyJobs::pendingIds() const
{
    QStringList ids;
    for (const Job &job : m_pending)
        ids.append(job.id);
    return ids;
}

// Unknown ids are ignored, the running job is not touched, and no signal tells that a prompt has
// gone.
void FakeComfyJobs::deletePending(const QStringList &ids)
{
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const Job &job) { return ids.contains(job.id); }),
                    m_pending.end());
}

void FakeComfyJobs::clearPending()
{
    m_pending.clear();
}

// No signal is emitted and no history entry written for the dropped jobs. History and stored files
// stay as they are.
void FakeComfyJobs::clearQueue()
{
    m_timer.stop();
    m_pending.clear();
    m_hasRunning = false;
    m_running = Job();
}

void FakeComfyJobs::setNextOutputs(const QList<OutputFile> &files)
{
    // The flag is separate from the list because an empty list is a script of its own: a job that
    // succeeds without any file.
    m_hasNextOutputs = true;
    m_nextOutputs = files;
}

void FakeComfyJobs::setNextError(const ExecutionError &error)
{
    m_hasNextError = true;
    m_nextError = error;
}

// The effect depends on where the prompt is. A waiting or running one is removed and lost()
// emitted at once, one in the history vanishes without a signal, and an unknown id is remembered
// so that finishRunning() loses it later.
void FakeComfyJobs::lose(const QString &promptId)
{
    // Both answers have to be taken before deletePending() and the reset below remove what they
    // are read from.
    const bool waiting = pendingIds().contains(promptId);
    const bool running = m_hasRunning && m_running.id == promptId;
    deletePending({promptId});
    if (running) {
        m_timer.stop();
        m_hasRunning = false;
        m_running = Job();
        QMetaObject::invokeMethod(this, &FakeComfyJobs::startNext, Qt::QueuedConnection);
    } else if (!waiting && !m_history.contains(promptId)) {
        m_lostIds.insert(promptId); // not queued yet: lose it when it comes
    }
    deleteHistory({promptId});
    if (waiting || running)
        Q_EMIT lost(promptId);
}

QByteArray FakeComfyJobs::historyBody(int maxItems) const
{
    // Written by hand: QJsonObject would sort the ids, and the order of age is part of the answer.
    QByteArray body = "{";
    // With 5 entries, maxItems 2 starts at index 3, maxItems 10 is clamped to index 0, and
    // maxItems 0 starts at 5 and gives an empty object.
    const int first = maxItems < 0 ? 0 : qMax(0, int(m_historyOrder.size()) - maxItems);
    for (int i = first; i < m_historyOrder.size(); ++i) {
        const QString &id = m_historyOrder.at(i);
        // Going through QJsonDocument gets the id quoted and escaped correctly.
        const QByteArray pair = QJsonDocument(QJsonObject{{id, m_history.value(id)}}).toJson(QJsonDocument::Compact);
        // The body starts as a lone brace, so a size above 1 means an entry is already written and
        // needs a separator.
        if (body.size() > 1)
            body += ", ";
        // Cuts the outer braces off, so {"a":{}} adds only "a":{} to the shared object.
        body += pair.mid(1, pair.size() - 2);
    }
    return body + '}';
}

// An id that is not in the history gives an empty object, not an error.
QJsonObject FakeComfyJobs::historyBody(const QString &promptId) const
{
    if (!m_history.contains(promptId))
        return {};
    return QJsonObject{{promptId, m_history.value(promptId)}};
}

// Writing an id again replaces its entry but keeps its place in the order, so m_historyOrder holds
// no id twice.
void FakeComfyJobs::addHistoryEntry(const QString &promptId, const QJsonObject &entry)
{
    if (!m_history.contains(promptId))
        m_historyOrder.append(promptId);
    m_history.insert(promptId, entry);
}

// Skips queue, timer and signals, yet still stores the files, as successEntry() does for a job
// that ran.
QString FakeComfyJobs::addFinished(int number, const QJsonObject &graph, const QStringList &outputsToExecute,
                                   const QList<OutputFile> &files, const QString &promptId)
{
    Job job;
    job.number = number;
    job.id = promptId;
    job.graph = graph;
    job.outputsToExecute = outputsToExecute;
    // An empty list counts as "not scripted", so the files are then generated from the graph or
    // taken from the cache.
    job.hasOutputs = !files.isEmpty();
    job.outputs = files;
    addHistoryEntry(job.id, successEntry(job));
    return job.id;
}

// Only the entries go. Stored files and m_cache stay, so the same graph queued afterwards is still
// answered from the cache.
void FakeComfyJobs::deleteHistory(const QStringList &ids)
{
    for (const QString &id : ids) {
        m_history.remove(id);
        m_historyOrder.removeAll(id);
    }
}

void FakeComfyJobs::clearHistory()
{
    m_history.clear();
    m_historyOrder.clear();
}

// Picks names and types only; storeOutputs() writes the contents. Output nodes of classes outside
// isSaveClass() give no file.
QList<FakeComfyJobs::OutputFile> FakeComfyJobs::generatedOutputs(const QJsonObject &graph,
                                                                const QStringList &outputsToExecute)
{
    QList<OutputFile> files;
    for (const QString &nodeId : outputsToExecute) {
        const QJsonObject node = graph.value(nodeId).toObject();
        const QString cls = node.value(QStringLiteral("class_type")).toString();
        if (!isSaveClass(cls))
            continue;
        const QJsonObject inputs = node.value(QStringLiteral("inputs")).toObject();
        OutputFile file;
        file.nodeId = nodeId;
        QString prefix = inputs.value(QStringLiteral("filename_prefix")).toString();
        if (prefix.isEmpty())
            prefix = QStringLiteral("ComfyUI");
        QString ext = QStringLiteral("png");
        if (cls == QLatin1String("PreviewImage")) {
            // The prefix given in the graph is ignored for previews, and the random letters
            // replace it.
            prefix = QStringLiteral("ComfyUI_temp_") + randomLetters(5);
            file.type = QStringLiteral("temp");
        } else if (cls == QLatin1String("SaveAnimatedWEBP")) {
            ext = QStringLiteral("webp");
            file.animated = true;
        } else if (cls == QLatin1String("SaveAnimatedPNG")) {
            file.animated = true;
        } else if (cls == QLatin1String("SaveWEBM")) {
            ext = QStringLiteral("webm");
            file.animated = true;
        } else if (cls == QLatin1String("SaveVideo")) {
            // Any format other than "webm", a missing one included, gives mp4.
            const QString format = inputs.value(QStringLiteral("format")).toString();
            ext = format == QLatin1String("webm") ? QStringLiteral("webm") : QStringLiteral("mp4");
            file.animated = true;
        }
        // "video/clips/a" splits into subfolder "video/clips" and base "a". Without a slash the
        // index is -1, and mid(0) keeps the whole prefix.
        const int slash = prefix.lastIndexOf(QLatin1Char('/'));
        file.subfolder = slash < 0 ? QString() : prefix.left(slash);
        const QString base = prefix.mid(slash + 1);
        const QString counterKey = key(file.type, file.subfolder, base);
        int counter = m_counters.value(counterKey);
        // Counting starts at 1, giving ComfyUI_00001_.png, and steps over names that uploads or
        // scripted files already hold.
        do {
            ++counter;
            file.filename = base + QStringLiteral("_%1_.").arg(counter, 5, 10, QLatin1Char('0')) + ext;
        } while (m_files.contains(key(file.type, file.subfolder, file.filename)));
        // Files of this job are not stored yet, so only the saved counter keeps two nodes with the
        // same prefix from getting the same name.
        m_counters.insert(counterKey, counter);
        files.append(file);
    }
    return files;
}

// Groups the files by node. nodeIds must not be null; it receives each node id once, in the order
// first met.
QJsonObject FakeComfyJobs::storeOutputs(const QStringList &outputsToExecute, const QList<OutputFile> &files,
                                        QStringList *nodeIds)
{
    QJsonObject outputs;
    for (OutputFile file : files) {
        // A file without a node goes to the first output node, or to a fixed id when the list is
        // empty.
        if (file.nodeId.isEmpty())
            file.nodeId = outputsToExecute.value(0, QStringLiteral("9"));
        // With a size given only the number is stored, so a huge file costs no memory.
        if (file.size >= 0)
            putGeneratedFile(file.type, file.subfolder, file.filename, file.size);
        else
            putFile(file.type, file.subfolder, file.filename,
                    file.data.isEmpty() ? FakeComfyBodies::fileBytes(file.filename, m_seed++) : file.data);
        // value() returns copies, so node and images have to be inserted again below or the new
        // file would be lost.
        QJsonObject node = outputs.value(file.nodeId).toObject();
        QJsonArray images = node.value(QStringLiteral("images")).toArray();
        images.append(QJsonObject{{QStringLiteral("filename"), file.filename},
                                  {QStringLiteral("subfolder"), file.subfolder},
                                  {QStringLiteral("type"), file.type}});
        node.insert(QStringLiteral("images"), images);
        if (file.animated)
            node.insert(QStringLiteral("animated"), QJsonArray{true});
        outputs.insert(file.nodeId, node);
        if (!nodeIds->contains(file.nodeId))
            nodeIds->append(file.nodeId);
    }
    return outputs;
}

QJsonObject FakeComfyJobs::successEntry(const Job &job)
{
    // QJsonObject keeps its keys sorted, so equal graphs give equal bytes whatever order their
    // keys came in. Changing one input, such as a seed, makes another key and therefore new files.
    const QByteArray graphKey = QJsonDocument(job.graph).toJson(QJsonDocument::Compact);
    QStringList cachedNodes;
    QStringList nodeIds;
    QJsonObject outputs;
    // Scripted outputs neither read nor fill the cache, so they can't leak into a later run of the
    // same graph.
    if (!job.hasOutputs && m_cache.contains(graphKey)) {
        // The same graph again: everything comes from the cache and names the first run's files.
        cachedNodes = job.graph.keys();
        outputs = m_cache.value(graphKey).first;
        nodeIds = m_cache.value(graphKey).second;
    } else {
        const QList<OutputFile> files =
            job.hasOutputs ? job.outputs : generatedOutputs(job.graph, job.outputsToExecute);
        outputs = storeOutputs(job.outputsToExecute, files, &nodeIds);
        if (!job.hasOutputs)
            m_cache.insert(graphKey, {outputs, nodeIds});
    }
    const QJsonArray messages{
        FakeComfyBodies::message(QStringLiteral("execution_start"), job.id),
        FakeComfyBodies::message(QStringLiteral("execution_cached"), job.id,
                                 {{QStringLiteral("nodes"), strings(cachedNodes)}}),
        FakeComfyBodies::message(QStringLiteral("execution_success"), job.id)};
    return QJsonObject{{QStringLiteral("prompt"), promptArray(job)},
                       {QStringLiteral("outputs"), outputs},
                       {QStringLiteral("status"), status(QStringLiteral("success"), true, messages)},
                       {QStringLiteral("meta"), FakeComfyBodies::metaFor(nodeIds)}};
}

QJsonObject FakeComfyJobs::errorEntry(const Job &job) const
{
    // keys() comes sorted as text, so "10" stands before "2"; "first node" below follows that
    // order.
    const QStringList nodes = job.graph.keys();
    ExecutionError e = job.error;
    if (e.nodeId.isEmpty()) {
        for (const QString &id : nodes) {
            if (!job.outputsToExecute.contains(id)) {
                e.nodeId = id;
                break;
            }
        }
        // Reached when all nodes are outputs. An empty graph leaves the id empty.
        if (e.nodeId.isEmpty())
            e.nodeId = nodes.value(0);
    }
    if (e.nodeType.isEmpty())
        e.nodeType = classOf(job.graph, e.nodeId);
    if (e.traceback.isEmpty()) {
        e.traceback = QStringList{
            QStringLiteral("  File \"/home/user/ComfyUI/execution.py\", line 496, in execute\n    output_data, "
                           "output_ui, has_subgraph, has_pending_tasks = await get_output_data(prompt_id, unique_id, "
                           "obj, input_data_all)\n"),
            QStringLiteral("  File \"/home/user/ComfyUI/nodes.py\", line 1857, in batch\n    s = "
                           "torch.cat((image1, image2), dim=0)\n")};
    }
    if (e.currentOutputs.isEmpty())
        e.currentOutputs = nodes;
    // Takes the nodes that sort before the failing one and are not outputs: with nodes 1, 2 and 3,
    // output 3 and a failure in 2, the list is ["1"].
    QStringList executed;
    for (const QString &id : nodes) {
        if (id != e.nodeId && !job.outputsToExecute.contains(id) && id < e.nodeId)
            executed.append(id);
    }
    const QJsonObject data{{QStringLiteral("node_id"), e.nodeId},
                           {QStringLiteral("node_type"), e.nodeType},
                           {QStringLiteral("executed"), strings(executed)},
                           {QStringLiteral("exception_message"), e.exceptionMessage},
                           {QStringLiteral("exception_type"), e.exceptionType},
                           {QStringLiteral("traceback"), strings(e.traceback)},
                           {QStringLiteral("current_inputs"), e.currentInputs},
                           {QStringLiteral("current_outputs"), strings(e.currentOutputs)}};
    const QJsonArray messages{
        FakeComfyBodies::message(QStringLiteral("execution_start"), job.id),
        FakeComfyBodies::message(QStringLiteral("execution_cached"), job.id, {{QStringLiteral("nodes"), QJsonArray()}}),
        FakeComfyBodies::message(QStringLiteral("execution_error"), job.id, data)};
    return QJsonObject{{QStringLiteral("prompt"), promptArray(job)},
                       {QStringLiteral("outputs"), QJsonObject()},
                       {QStringLiteral("status"), status(QStringLiteral("error"), false, messages)},
                       {QStringLiteral("meta"), QJsonObject()}};
}

QJsonObject FakeComfyJobs::interruptedEntry(const Job &job) const
{
    QString nodeId;
    for (const QString &id : job.graph.keys()) {
        if (!job.outputsToExecute.contains(id)) {
            nodeId = id;
            break;
        }
    }
    if (nodeId.isEmpty())
        nodeId = job.graph.keys().value(0);
    // The node named here is the first non-output one, chosen as in errorEntry().
    const QJsonObject data{{QStringLiteral("node_id"), nodeId},
                           {QStringLiteral("node_type"), classOf(job.graph, nodeId)},
                           {QStringLiteral("executed"), QJsonArray()}};
    const QJsonArray messages{
        FakeComfyBodies::message(QStringLiteral("execution_start"), job.id),
        FakeComfyBodies::message(QStringLiteral("execution_cached"), job.id, {{QStringLiteral("nodes"), QJsonArray()}}),
        FakeComfyBodies::message(QStringLiteral("execution_interrupted"), job.id, data)};
    // The status text is "error" here too, so only the execution_interrupted message sets this
    // entry apart from a failed one.
    return QJsonObject{{QStringLiteral("prompt"), promptArray(job)},
                       {QStringLiteral("outputs"), QJsonObject()},
                       {QStringLiteral("status"), status(QStringLiteral("error"), false, messages)},
                       {QStringLiteral("meta"), QJsonObject()}};
}

// The newline keeps the three parts apart: folder "a" with name "b/c" and folder "a/b" with name
// "c" get different keys.
QString FakeComfyJobs::key(const QString &type, const QString &subfolder, const QString &name)
{
    return type + QLatin1Char('\n') + subfolder + QLatin1Char('\n') + name;
}

// Replaces a file of the same name without notice. The time stored here ends up in the Etag and
// Last-Modified headers of /view.
void FakeComfyJobs::putFile(const QString &type, const QString &subfolder, const QString &name,
                            const QByteArray &data)
{
    StoredFile file;
    file.data = data;
    file.modifiedMs = QDateTime::currentMSecsSinceEpoch();
    m_files.insert(key(type, subfolder, name), file);
}

// data stays empty, so readers have to test generatedSize before they use data.
void FakeComfyJobs::putGeneratedFile(const QString &type, const QString &subfolder, const QString &name,
                                     qint64 size)
{
    StoredFile file;
    file.generatedSize = size;
    file.modifiedMs = QDateTime::currentMSecsSinceEpoch();
    m_files.insert(key(type, subfolder, name), file);
}

// The pointer leads into m_files and holds only until that hash changes; don't keep it across
// putFile() or putGeneratedFile().
const FakeComfyJobs::StoredFile *FakeComfyJobs::file(const QString &type, const QString &subfolder,
                                                     const QString &name) const
{
    const auto it = m_files.constFind(key(type, subfolder, name));
    return it == m_files.constEnd() ? nullptr : &it.value();
}

QStringList FakeComfyJobs::fileNames(const QString &type, const QString &subfolder) const
{
    QStringList names;
    // Ending the prefix with the separator keeps subfolder "a" from matching "ab" or "a/b".
    const QString start = type + QLatin1Char('\n') + subfolder + QLatin1Char('\n');
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (it.key().startsWith(start))
            names.append(it.key().mid(start.size()));
    }
    // QHash has no fixed order. FakeComfyUi compares two of these lists to see whether input/
    // changed, which needs a stable one.
    names.sort();
    return names;
}
