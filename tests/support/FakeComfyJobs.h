#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

// The working half of the fake ComfyUI: the queue that runs one prompt at a time, the history it
// fills, and the input/output/temp folders that uploads, results and /view share.
class FakeComfyJobs : public QObject
{
    Q_OBJECT
public:
    struct OutputFile
    {
        QString nodeId;    // empty: the first output node of the graph
        QString filename;
        QString subfolder;
        QString type = QStringLiteral("output");
        bool animated = false;
        QByteArray data;   // empty: bytes made up from the extension (a real PNG for pictures)
        qint64 size = -1;  // >= 0: a generated body of this many bytes, streamed by /view (never held whole)
    };

    struct ExecutionError
    {
        QString nodeId;    // empty: the first node that is not an output
        QString nodeType;  // empty: the class of that node
        QString exceptionMessage = QStringLiteral(
            "Sizes of tensors must match except in dimension 0. Expected size 3 but got size 4 for tensor number 1 "
            "in the list.\n");
        QString exceptionType = QStringLiteral("RuntimeError");
        QStringList traceback;       // empty: a short Python traceback
        QJsonObject currentInputs;   // input name -> list of texts
        QStringList currentOutputs;  // empty: every node of the graph
    };

    struct StoredFile
    {
        QByteArray data;
        qint64 generatedSize = -1;
        qint64 modifiedMs = 0;
        qint64 size() const { return generatedSize >= 0 ? generatedSize : data.size(); }
    };

    explicit FakeComfyJobs(QObject *parent = nullptr);

    // The queue.
    void enqueue(int number, const QString &promptId, const QJsonObject &graph, const QJsonObject &extraData,
                 const QStringList &outputsToExecute);
    QJsonObject queueBody() const;
    QString runningId() const;
    QStringList pendingIds() const;
    void deletePending(const QStringList &ids);
    void clearPending();
    void interrupt(const QString &promptId); // empty: whatever runs; a waiting prompt is not touched
    void clearQueue();                       // running and waiting, as a restart would

    // How the next jobs go.
    void setDefaultDurationMs(int ms) { m_defaultDurationMs = ms; }
    int defaultDurationMs() const { return m_defaultDurationMs; }
    void setDuration(const QString &promptId, int ms) { m_durationById.insert(promptId, ms); }
    void setNextDuration(int ms) { m_nextDuration = ms; }
    void setOutputs(const QString &promptId, const QList<OutputFile> &files) { m_outputsById.insert(promptId, files); }
    void setNextOutputs(const QList<OutputFile> &files);
    void setError(const QString &promptId, const ExecutionError &error) { m_errorById.insert(promptId, error); }
    void setNextError(const ExecutionError &error);
    void lose(const QString &promptId);
    void loseNext() { m_loseNext = true; }
    void setHold(bool hold);
    void finishRunning();

    // The history.
    // JSON text: the last `maxItems` entries (all when < 0), keyed by id, oldest first as written.
    QByteArray historyBody(int maxItems) const;
    QJsonObject historyBody(const QString &promptId) const;
    QStringList historyIds() const { return m_historyOrder; }
    QJsonObject historyEntry(const QString &promptId) const { return m_history.value(promptId); }
    void addHistoryEntry(const QString &promptId, const QJsonObject &entry);
    QString addFinished(int number, const QJsonObject &graph, const QStringList &outputsToExecute,
                        const QList<OutputFile> &files, const QString &promptId);
    void deleteHistory(const QStringList &ids);
    void clearHistory();

    // The server's folders, by type ("input", "output", "temp").
    void putFile(const QString &type, const QString &subfolder, const QString &name, const QByteArray &data);
    void putGeneratedFile(const QString &type, const QString &subfolder, const QString &name, qint64 size);
    const StoredFile *file(const QString &type, const QString &subfolder, const QString &name) const;
    QStringList fileNames(const QString &type, const QString &subfolder) const;

    static bool isSaveClass(const QString &classType);

Q_SIGNALS:
    void started(const QString &promptId);
    void finished(const QString &promptId);
    void lost(const QString &promptId);

private:
    struct Job
    {
        int number = 0;
        QString id;
        QJsonObject graph;
        QJsonObject extraData;
        QStringList outputsToExecute;
        int durationMs = -1;
        bool hasOutputs = false;
        QList<OutputFile> outputs;
        bool hasError = false;
        ExecutionError error;
        bool lost = false;
    };

    void startNext();
    QJsonArray promptArray(const Job &job) const;
    QJsonObject successEntry(const Job &job);
    QJsonObject errorEntry(const Job &job) const;
    QJsonObject interruptedEntry(const Job &job) const;
    QJsonObject storeOutputs(const QStringList &outputsToExecute, const QList<OutputFile> &files,
                             QStringList *nodeIds);
    QList<OutputFile> generatedOutputs(const QJsonObject &graph, const QStringList &outputsToExecute);
    static QString key(const QString &type, const QString &subfolder, const QString &name);

    QList<Job> m_pending;
    Job m_running;
    bool m_hasRunning = false;
    QTimer m_timer;
    bool m_hold = false;
    int m_defaultDurationMs = 100;

    int m_nextDuration = -1;
    bool m_hasNextOutputs = false;
    QList<OutputFile> m_nextOutputs;
    bool m_hasNextError = false;
    ExecutionError m_nextError;
    bool m_loseNext = false;
    QHash<QString, int> m_durationById;
    QHash<QString, QList<OutputFile>> m_outputsById;
    QHash<QString, ExecutionError> m_errorById;
    QSet<QString> m_lostIds;

    QStringList m_historyOrder;
    QHash<QString, QJsonObject> m_history;
    QHash<QByteArray, QPair<QJsonObject, QStringList>> m_cache; // graph -> outputs and their node ids

    QHash<QString, StoredFile> m_files;
    QHash<QString, int> m_counters; // "type/subfolder/base" -> last counter
    quint32 m_seed = 1;
};
