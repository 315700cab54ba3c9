#pragma once

#include "support/FakeComfyJobs.h"
#include "support/FakeHttpRequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class FakeHttpConnection;
class QTcpServer;

// A fake ComfyUI for tests: a real HTTP/1.1 server on 127.0.0.1 (a free port) in the test's event loop,
// or on another loopback address (127.0.0.2 and up stand for other PCs of the network),
// answering the ComfyUI routes in the shapes of a real server, every route also behind "/k/CODE".
// By default it behaves like ComfyUI: a queued prompt runs for a while (one at a time, in order), then its
// history lists the files its save nodes wrote and /view serves their bytes. Scripts replace answers per
// route and call; every request of the test program is recorded. Connections from other programs
// (the application or another test probing every port of the PC) are closed at once.
//
// Jobs take 100 ms unless set otherwise.
//
//     FakeComfyUi comfy;
//     comfy.setJobDurationMs(5);
//     comfy.script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Response::hang(), 1); // times out once
//     ... code under test talks to QUrl(comfy.url()) ...
//     QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/prompt")));
class FakeComfyUi : public QObject
{
    Q_OBJECT
public:
    using Request = FakeHttpRequest;
    using Part = FakeHttpRequest::Part;
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using OutputFile = FakeComfyJobs::OutputFile;
    using ExecutionError = FakeComfyJobs::ExecutionError;

    // A scripted answer.
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType;      // empty: JSON for a body, application/octet-stream without one
        Headers headers;             // more headers; "Connection: close" closes after the answer
        int delayMs = 0;             // wait this long before answering (or dropping)
        bool noAnswer = false;       // never answer: the client's time-out has to end it
        bool dropConnection = false; // close the connection without an answer
        bool normalAnswer = false;   // answer as the server would anyway (after delayMs)
        qint64 streamedSize = -1;    // >= 0: a generated body of this many bytes (see generatedBytes)
        qint64 dropAfterBytes = -1;  // >= 0: close the connection after this many body bytes

        static Response json(const QJsonValue &value, int status = 200);
        static Response text(int status, const QByteArray &body = {},
                             const QByteArray &contentType = "text/plain; charset=utf-8");
        static Response empty(int status);
        static Response hang();
        static Response drop(int afterMs = 0);
        static Response delayed(int ms);
        static Response streamed(qint64 size, const QByteArray &contentType = "application/octet-stream");
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeComfyUi(QObject *parent = nullptr);
    // Listens on `address` instead of 127.0.0.1.
    explicit FakeComfyUi(const QHostAddress &address, QObject *parent = nullptr);
    ~FakeComfyUi() override;

    // The network side.
    bool isListening() const;
    quint16 port() const { return m_port; }
    QString url() const;                     // "http://127.0.0.1:<port>" (or the address listened on)
    QString url(const QString &code) const;  // the same with "/k/<code>"
    // Empty (the default): requests with any "/k/CODE" prefix or none are let in. Otherwise only the code
    // (letter case ignored) passes; anything else gets an empty 403.
    void setRequiredCode(const QString &code) { m_requiredCode = code; }
    // Stops listening and closes every connection; the state (queue, history, files) stays, and so
    // does the port: connections are refused and no other program can take it meanwhile.
    void goDown();
    // Listens again on the same port.
    bool comeBack();
    int connectionCount() const { return int(m_connections.size()); }

    // Scripts. A request takes the first script whose method (empty = any) matches and whose prefix starts
    // its path and query (the "/k/CODE" prefix removed, e.g. "/view?filename=a.png"); `times` < 0 = always.
    void script(const QByteArray &method, const QString &pathPrefix, const Response &response, int times = -1);
    void script(const QByteArray &method, const QString &pathPrefix, const Handler &handler, int times = -1);
    // The next `calls` calls fail with the connection closed before any answer. QNetworkAccessManager
    // sends such a request once more by itself on a new connection, so each call takes two drops; a
    // plain script(..., Response::drop(), n) counts requests, not calls.
    void dropCalls(const QByteArray &method, const QString &pathPrefix, int calls = 1)
    {
        script(method, pathPrefix, Response::drop(), 2 * calls);
    }
    void clearScripts() { m_rules.clear(); }

    // Jobs.
    void setJobDurationMs(int ms) { m_jobs.setDefaultDurationMs(ms); }
    void setJobDurationMs(const QString &promptId, int ms) { m_jobs.setDuration(promptId, ms); }
    void setNextJobDurationMs(int ms) { m_jobs.setNextDuration(ms); }
    void setOutputs(const QString &promptId, const QList<OutputFile> &files) { m_jobs.setOutputs(promptId, files); }
    void setNextOutputs(const QList<OutputFile> &files) { m_jobs.setNextOutputs(files); }
    void failPrompt(const QString &promptId, const ExecutionError &error = {}) { m_jobs.setError(promptId, error); }
    void failNextPrompt(const ExecutionError &error = {}) { m_jobs.setNextError(error); }
    // Gone from queue and history at once (or, for an id not queued yet, once it has run).
    void losePrompt(const QString &promptId) { m_jobs.lose(promptId); }
    // The next prompt is accepted, shows in the queue while it waits and runs, then vanishes.
    void loseNextPrompt() { m_jobs.loseNext(); }
    // While held, the running prompt does not finish; finishRunningJob() ends it at once.
    void setHoldJobs(bool hold) { m_jobs.setHold(hold); }
    void finishRunningJob() { m_jobs.finishRunning(); }
    QString runningPromptId() const { return m_jobs.runningId(); }
    QStringList pendingPromptIds() const { return m_jobs.pendingIds(); }
    void clearQueue() { m_jobs.clearQueue(); }
    // Validation of POST /prompt: unknown classes (when the full recorded class list is loaded) and
    // graphs without an output node are refused as ComfyUI does; with checkInputFiles also a LoadImage
    // naming a file that was not uploaded.
    void setCheckClasses(bool check) { m_checkClasses = check; }
    void setCheckInputFiles(bool check) { m_checkInputFiles = check; }
    int nextPromptNumber() const { return m_number; }

    // History.
    QStringList historyIds() const { return m_jobs.historyIds(); }
    QJsonObject historyEntry(const QString &promptId) const { return m_jobs.historyEntry(promptId); }
    void addHistoryEntry(const QString &promptId, const QJsonObject &entry) { m_jobs.addHistoryEntry(promptId, entry); }
    // A finished prompt as if it had run: outputs as given, or made from the graph's save nodes.
    QString addFinishedPrompt(const QJsonObject &graph, const QList<OutputFile> &files = {},
                              const QString &promptId = {});
    void clearHistory() { m_jobs.clearHistory(); }
    // Spins the event loop until the prompt has a history entry.
    bool waitForHistory(const QString &promptId, int timeoutMs = 5000);

    // Files of the input/output/temp folders, as /view and /upload/image see them.
    void addFile(const QString &type, const QString &subfolder, const QString &name, const QByteArray &data)
    {
        m_jobs.putFile(type, subfolder, name, data);
    }
    // A file of `size` generated bytes, streamed by /view without being held in memory.
    void addGeneratedFile(const QString &type, const QString &subfolder, const QString &name, qint64 size)
    {
        m_jobs.putGeneratedFile(type, subfolder, name, size);
    }
    bool hasFile(const QString &type, const QString &subfolder, const QString &name) const
    {
        return m_jobs.file(type, subfolder, name) != nullptr;
    }
    QByteArray fileData(const QString &type, const QString &subfolder, const QString &name) const;
    static QByteArray generatedBytes(qint64 offset, qint64 length);

    // /object_info. By default the recorded answer of a real server (a small built-in set without it).
    void setObjectInfo(const QJsonObject &info);
    void setObjectInfoClass(const QString &className, const QJsonObject &definition);
    QJsonObject objectInfo() const { return m_objectInfo; }

    // Saved workflows: `relativePath` below "workflows/", e.g. "sub/a.json".
    void addWorkflow(const QString &relativePath, const QByteArray &content, double modifiedSecs = -1);
    void addUserFile(const QString &path, const QByteArray &content, double modifiedSecs = -1);
    QByteArray userFile(const QString &path) const { return m_userFiles.value(path).data; }

    // The record of requests, oldest first. Matching as for scripts.
    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method, const QString &pathPrefix) const;
    int requestCount(const QByteArray &method = {}, const QString &pathPrefix = {}) const;
    Request lastRequest(const QByteArray &method = {}, const QString &pathPrefix = {}) const;
    // Spins the event loop until at least `count` matching requests are recorded.
    bool waitForRequest(const QByteArray &method, const QString &pathPrefix, int count = 1, int timeoutMs = 5000);
    void clearRequests() { m_requests.clear(); }
    // Connections from other programs, closed at once without a word.
    int strangerCount() const { return m_strangers; }

Q_SIGNALS:
    void requestReceived(const FakeHttpRequest &request);
    void promptStarted(const QString &promptId);
    void promptFinished(const QString &promptId); // its history entry is in place
    void promptLost(const QString &promptId);

private:
    struct Rule
    {
        QByteArray method;
        QString prefix;
        Handler handler;
        int times = -1;
    };
    struct UserFile
    {
        QByteArray data;
        double created = 0;
        double modified = 0;
    };

    void onNewConnection();
    void onRequest(FakeHttpConnection *connection, FakeHttpRequest request);
    void perform(FakeHttpConnection *connection, const Request &request, Response response);
    void send(FakeHttpConnection *connection, const Request &request, const Response &response);
    bool stripCode(Request *request) const;
    static bool matches(const Request &request, const QByteArray &method, const QString &prefix);

    Response answer(const Request &request);
    Response answerGet(const Request &request);
    Response answerPost(const Request &request);
    Response objectInfoAnswer(const QString &className);
    Response userdataList(const Request &request) const;
    Response userdataPost(const Request &request);
    Response viewAnswer(const Request &request) const;
    Response uploadAnswer(const Request &request);
    Response promptAnswer(const Request &request);
    QJsonObject liveObjectInfo() const;
    bool isOutputClass(const QString &classType) const;

    QTcpServer *m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_down = false;
    int m_strangers = 0;
    QList<FakeHttpConnection *> m_connections;
    int m_nextConnectionId = 1;
    QString m_requiredCode;
    QList<Rule> m_rules;
    QList<Request> m_requests;
    FakeComfyJobs m_jobs;
    int m_number = 0;
    bool m_checkClasses = false;
    bool m_checkInputFiles = false;
    QJsonObject m_objectInfo;
    bool m_objectInfoRecorded = false; // the full recorded class list (else the built-in few)
    bool m_objectInfoCustom = false;   // set by the test: served as it is
    QByteArray m_objectInfoBytes;
    QStringList m_objectInfoInputs; // input/ as it was when m_objectInfoBytes was made
    QStringList m_userOrder;
    QHash<QString, UserFile> m_userFiles;
};
