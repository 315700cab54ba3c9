/*
 * Answers HTTP on a local port as a ComfyUI server would, for a client that lives in the test's
 * own process. onNewConnection() wraps each accepted socket, onRequest() records the request,
 * checks the access code and looks for a scripted rule, and perform() carries out delays, silence,
 * drops or the normal answer before send() writes it. Accepted prompts go to m_jobs, whose queue,
 * history and files also feed /queue, /history and /view; user files and node definitions are kept
 * here. goDown() and comeBack() work on the listening socket itself, so the address stays the same
 * across an outage. The waitFor functions run a nested event loop, so slots and timers fire while
 * they wait.
 */
#include "support/FakeComfyUi.h"

#include "support/FakeComfyBodies.h"
#include "support/FakeHttpConnection.h"
#include "support/LocalPeer.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
using Response = FakeComfyUi::Response;

// QJsonDocument holds only an array or an object, so other values need the detour at the end.
QByteArray compact(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // A bare value: wrap it and cut the brackets off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The string a is wrapped as ["a"], and dropping the first and last byte leaves "a" with its
    // quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Fills the structure for either address family and returns the length that bind() needs. Port and
// IPv4 address are converted to network byte order; the IPv6 bytes already are in that order and
// are copied as they stand.
socklen_t socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage *out)
{
    std::memset(out, 0, sizeof *out);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        return sizeof *in6;
    }
    auto *in4 = reinterpret_cast<sockaddr_in *>(out);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    in4->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof *in4;
}

bool setReuseAddress(int fd, bool on)
{
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
}

// A listening socket on a free port of `address`, bound to it by number: a socket bound to port 0
// gives its port back when it stops listening, one bound by number keeps it. A first socket finds
// the free port and holds it while the second binds it (both may, as neither listens yet).
int listenOnFreePort(const QHostAddress &address, int backlog, quint16 *port)
{
    sockaddr_storage where;
    // Port 0 lets the system choose. getsockname() writes the chosen port back into `where`, and
    // the second socket binds that number.
    socklen_t length = socketAddress(address, 0, &where);
    const int finder = ::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (finder < 0)
        return -1;
    int fd = -1;
    // The reuse flag has to be on before bind(), and on both sockets, or the second bind to the
    // same port would be refused.
    if (setReuseAddress(finder, true) && ::bind(finder, reinterpret_cast<sockaddr *>(&where), length) == 0
        && ::getsockname(finder, reinterpret_cast<sockaddr *>(&where), &length) == 0) {
        fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failure at any step closes the second socket and leaves fd at -1, the value that tells
        // the caller nothing is listening.
        if (fd >= 0
            && (!setReuseAddress(fd, true) || ::bind(fd, reinterpret_cast<sockaddr *>(&where), length) != 0
                || ::listen(fd, backlog) != 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    // The port is written only on success, so the caller's variable keeps its value otherwise.
    if (fd >= 0)
        *port = where.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&where)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in *>(&where)->sin_port);
    ::close(finder);
    return fd;
}

Response notFound()
{
    return Response::text(404, "404: Not Found");
}

// An encoded slash becomes a real one: "workflows%2Fa.json" turns into "workflows/a.json". That is
// how a path with folders fits in one URL segment.
QString decoded(const QString &encoded)
{
    return QUrl::fromPercentEncoding(encoded.toLatin1());
}

// Node ids a graph node reads from (links are [node id, output index]).
QStringList upstreamOf(const QJsonObject &node)
{
    QStringList ids;
    const QJsonObject inputs = node.value(QStringLiteral("inputs")).toObject();
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
        const QJsonArray link = it.value().toArray();
        // Plain inputs such as a number or a text give an empty array and drop out here; the test
        // on both types keeps other two-element arrays from passing as links.
        if (link.size() == 2 && link.at(0).isString() && link.at(1).isDouble())
            ids.append(link.at(0).toString());
    }
    return ids;
}

// Collects the node itself and all nodes it reads from, directly or through others: if 3 reads 2
// and 2 reads 1, the result for 3 is {1, 2, 3}. promptAnswer() uses it to find the outputs that a
// broken input spoils.
QSet<QString> closureOf(const QJsonObject &graph, const QString &nodeId)
{
    QSet<QString> seen;
    QStringList todo{nodeId};
    while (!todo.isEmpty()) {
        const QString id = todo.takeLast();
        // Without this check a graph with a cycle would never end, and shared nodes would be
        // walked again and again.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        todo.append(upstreamOf(graph.value(id).toObject()));
    }
    return seen;
}
} // namespace

// --- Response --------------------------------------------------------------------------------------------

FakeComfyUi::Response FakeComfyUi::Response::json(const QJsonValue &value, int status)
{
    Response r;
    r.status = status;
    r.body = compact(value);
    r.contentType = "application/json; charset=utf-8";
    return r;
}

// An empty body overrides the content type passed in; a caller that needs its own type on an empty
// body has to set it afterwards.
FakeComfyUi::Response FakeComfyUi::Response::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    Response r;
    r.status = status;
    r.body = body;
    r.contentType = body.isEmpty() ? QByteArray("application/octet-stream") : contentType;
    return r;
}

// No content type is set, so send() fills in the one for an empty body.
FakeComfyUi::Response FakeComfyUi::Response::empty(int status)
{
    Response r;
    r.status = status;
    return r;
}

// The connection stays open without a reply, so the client has to run into its own timeout.
FakeComfyUi::Response FakeComfyUi::Response::hang()
{
    Response r;
    r.noAnswer = true;
    return r;
}

// perform() waits out the delay first and then cuts the connection; 0 cuts it at once.
FakeComfyUi::Response FakeComfyUi::Response::drop(int afterMs)
{
    Response r;
    r.dropConnection = true;
    r.delayMs = afterMs;
    return r;
}

// The route is worked out after the delay, so the answer shows the queue and files as they are
// then, not as they were when the request came.
FakeComfyUi::Response FakeComfyUi::Response::delayed(int ms)
{
    Response r;
    r.normalAnswer = true;
    r.delayMs = ms;
    return r;
}

// The body stays empty; send() has the bytes made piece by piece, so a large size takes no
// matching memory.
FakeComfyUi::Response FakeComfyUi::Response::streamed(qint64 size, const QByteArray &contentType)
{
    Response r;
    r.streamedSize = size;
    r.contentType = contentType;
    return r;
}

// --- Network ---------------------------------------------------------------------------------------------

FakeComfyUi::FakeComfyUi(QObject *parent) : FakeComfyUi(QHostAddress(QHostAddress::LocalHost), parent)
{
}

FakeComfyUi::FakeComfyUi(const QHostAddress &address, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_address(address)
{
    m_objectInfo = FakeComfyBodies::objectInfo(&m_objectInfoRecorded);
    // objectInfo() sets the flag through the pointer. Only when it is set does promptAnswer()
    // refuse node classes that the definitions lack.
    m_checkClasses = m_objectInfoRecorded;
    connect(m_server, &QTcpServer::newConnection, this, &FakeComfyUi::onNewConnection);
    connect(&m_jobs, &FakeComfyJobs::started, this, &FakeComfyUi::promptStarted);
    connect(&m_jobs, &FakeComfyJobs::finished, this, &FakeComfyUi::promptFinished);
    connect(&m_jobs, &FakeComfyJobs::lost, this, &FakeComfyUi::promptLost);
    quint16 port = 0;
    // The socket is made by hand instead of with QTcpServer::listen(), as goDown() needs a port
    // bound by number. If this fails, the object still exists but isListening() is false.
    const int fd = listenOnFreePort(m_address, m_server->listenBacklogSize(), &port);
    if (fd >= 0) {
        // On success QTcpServer owns the descriptor and closes it; on failure it is still ours to
        // close.
        if (m_server->setSocketDescriptor(fd))
            m_port = port;
        else
            ::close(fd);
    }
}

// A connection may outlive this body and still emit closed(). Cutting the links first keeps the
// lambda from onNewConnection() from touching m_connections once that member is gone.
FakeComfyUi::~FakeComfyUi()
{
    for (FakeHttpConnection *c : std::as_const(m_connections))
        c->disconnect(this);
}

// After goDown() QTcpServer still believes that it listens, so m_down has to be asked as well.
bool FakeComfyUi::isListening() const
{
    return m_server->isListening() && !m_down;
}

// An IPv6 address needs brackets, or its colons would run into the one before the port.
QString FakeComfyUi::url() const
{
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
                             : m_address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

// stripCode() takes this "/k/<code>" prefix off again before routing.
QString FakeComfyUi::url(const QString &code) const
{
    return url() + QStringLiteral("/k/") + code;
}

// Down, the socket keeps its port: a test that brings the server back must find the port free, and
// a program probing ports meanwhile must be refused, not answered by another server that took it.
void FakeComfyUi::goDown()
{
    if (isListening()) {
        // Accepting is paused first, so QTcpServer doesn't try to accept on a socket that no
        // longer listens.
        m_server->pauseAccepting();
        const int fd = int(m_server->socketDescriptor());
        // Connecting a listening socket to no address ends the listening (pending connections are
        // refused) and keeps the bound port; without its reuse flag no other socket can bind it.
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        ::connect(fd, &unspecified, sizeof unspecified);
        setReuseAddress(fd, false);
        m_down = true;
    }
    // Works on a copy, because abort() can lead to closed(), whose slot removes entries from
    // m_connections during the loop.
    const QList<FakeHttpConnection *> open = m_connections;
    for (FakeHttpConnection *c : open)
        c->abort();
    m_connections.clear();
}

bool FakeComfyUi::comeBack()
{
    // False means the constructor never got a socket, so there is nothing to bring back. A server
    // that is up already counts as success.
    if (!m_server->isListening())
        return false;
    if (!m_down)
        return true;
    const int fd = int(m_server->socketDescriptor());
    // The reuse flag lets the port be listened on beside the closed connections still waiting on it.
    if (!setReuseAddress(fd, true) || ::listen(fd, m_server->listenBacklogSize()) != 0)
        return false;
    // Cleared only after listen() has worked, so a failed call leaves the server down and can be
    // repeated.
    m_down = false;
    m_server->resumeAccepting();
    return true;
}

void FakeComfyUi::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the loop empties the
    // list.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // A program probing the ports of this PC is no client of the test: it is neither served
        // nor recorded, and finds no ComfyUI here.
        if (!LocalPeer::isThisProcess(*socket)) {
            ++m_strangers;
            socket->abort();
            // The socket is a child of the server and would pile up there until the server is
            // destroyed.
            socket->deleteLater();
            continue;
        }
        // Ids count up and are not reused, so requests from two connections can be told apart even
        // after one has closed.
        auto *connection = new FakeHttpConnection(socket, m_nextConnectionId++, this);
        m_connections.append(connection);
        connect(connection, &FakeHttpConnection::requestReceived, this, &FakeComfyUi::onRequest);
        connect(connection, &FakeHttpConnection::closed, this,
                [this](FakeHttpConnection *c) { m_connections.removeAll(c); });
    }
}

// "/k/abc/queue" becomes code "abc" and path "/queue"; a bare "/k/abc" becomes path "/". The
// prefix is taken off even when no code is required, so the routes work with both forms of the
// URL.
bool FakeComfyUi::stripCode(Request *request) const
{
    if (request->path.startsWith(QLatin1String("/k/"))) {
        const int end = request->path.indexOf(QLatin1Char('/'), 3);
        request->code = request->path.mid(3, end < 0 ? -1 : end - 3);
        request->path = end < 0 ? QStringLiteral("/") : request->path.mid(end);
    }
    // Without a required code everything is allowed. Otherwise the comparison ignores case, and a
    // request without a code fails.
    return m_requiredCode.isEmpty() || request->code.compare(m_requiredCode, Qt::CaseInsensitive) == 0;
}

// An empty method matches all methods. The prefix is compared with the query included, so
// "/history?max_items=1" can be singled out, while "/history" also covers "/history/<id>".
bool FakeComfyUi::matches(const Request &request, const QByteArray &method, const QString &prefix)
{
    return (method.isEmpty() || request.method == method) && request.pathWithQuery().startsWith(prefix);
}

void FakeComfyUi::onRequest(FakeHttpConnection *connection, FakeHttpRequest request)
{
    const bool allowed = stripCode(&request);
    // Recorded after the code is stripped, so tests look for plain paths, and before the check
    // below, so refused requests are in the record too. The append comes before the signal because
    // waitForRequest() counts m_requests in its slot.
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    if (!allowed) {
        send(connection, request, Response::empty(403));
        return;
    }
    // The first matching rule wins, in the order in which the rules were added.
    for (int i = 0; i < m_rules.size(); ++i) {
        Rule &rule = m_rules[i];
        if (!matches(request, rule.method, rule.prefix))
            continue;
        // Copied because removeAt() ends the life of the rule that the reference points to, and
        // because the handler may itself call script().
        const Handler handler = rule.handler;
        // A rule with times 2 answers twice and is removed during the second request. A negative
        // count is never lowered, so that rule stays.
        if (rule.times > 0 && --rule.times == 0)
            m_rules.removeAt(i);
        perform(connection, request, handler(request));
        return;
    }
    // Without a rule the request takes the same way through perform(), only with nothing but the
    // normal answer asked for.
    Response normal;
    normal.normalAnswer = true;
    perform(connection, request, normal);
}

// The order matters: the delay comes first and applies to every kind of response, then silence,
// then the drop, and only then is a route worked out.
void FakeComfyUi::perform(FakeHttpConnection *connection, const Request &request, Response response)
{
    if (response.delayMs > 0) {
        const int delay = response.delayMs;
        // Has to be zero before the second call, or each call would only start another delay.
        response.delayMs = 0;
        // With the connection as context object the timer's call is dropped if the connection is
        // destroyed meanwhile, so the captured pointer is not used after that.
        QTimer::singleShot(delay, connection, [this, connection, request, response] {
            perform(connection, request, response);
        });
        return;
    }
    if (response.noAnswer)
        return;
    if (response.dropConnection) {
        connection->drop();
        return;
    }
    if (response.normalAnswer) {
        // answer() replaces the whole response, so what the script asked for on top, a cut after
        // some bytes and extra headers, is saved first and put back afterwards.
        const qint64 dropAfter = response.dropAfterBytes;
        const Headers extra = response.headers;
        response = answer(request);
        if (dropAfter >= 0)
            response.dropAfterBytes = dropAfter;
        // Script headers are added after the route's own and don't replace a header of the same
        // name.
        response.headers += extra;
    }
    send(connection, request, response);
}

// Chooses between three ways out: a generated body, a body cut short, and a plain one.
void FakeComfyUi::send(FakeHttpConnection *connection, const Request &request, const Response &response)
{
    Headers headers;
    QByteArray type = response.contentType;
    // Covers responses that set no type: binary when there is no body at all, JSON otherwise. Type
    // "" never reaches the client.
    if (type.isEmpty())
        type = response.body.isEmpty() && response.streamedSize < 0 ? QByteArray("application/octet-stream")
                                                                     : QByteArray("application/json; charset=utf-8");
    headers.append({"Content-Type", type});
    headers += response.headers;
    const bool head = request.method == "HEAD";
    if (response.streamedSize >= 0) {
        connection->answerStreamed(response.status, headers, response.streamedSize, &FakeComfyBodies::generatedBytes,
                                   head, response.dropAfterBytes);
    } else if (response.dropAfterBytes >= 0 && response.dropAfterBytes < response.body.size()) {
        // Reached only when the cut falls inside the body: 40 of 100 bytes comes here, while a
        // limit of 100 or more sends the body whole. The lambda holds its own copy, as the
        // response may be gone when the bytes are asked for.
        const QByteArray body = response.body;
        connection->answerStreamed(
            response.status, headers, body.size(),
            [body](qint64 offset, qint64 length) { return body.mid(offset, length); }, head,
            response.dropAfterBytes);
    } else {
        connection->answer(response.status, headers, response.body, head);
    }
}

// --- Scripts and record ----------------------------------------------------------------------------------

void FakeComfyUi::script(const QByteArray &method, const QString &pathPrefix, const Response &response, int times)
{
    script(method, pathPrefix, [response](const Request &) { return response; }, times);
}

void FakeComfyUi::script(const QByteArray &method, const QString &pathPrefix, const Handler &handler, int times)
{
    // A stored 0 would last forever, since onRequest() counts down only positive numbers.
    if (times == 0)
        return;
    m_rules.append(Rule{method, pathPrefix, handler, times});
}

QList<FakeComfyUi::Request> FakeComfyUi::requests(const QByteArray &method, const QString &pathPrefix) const
{
    QList<Request> found;
    for (const Request &r : m_requests) {
        if (matches(r, method, pathPrefix))
            found.append(r);
    }
    return found;
}

int FakeComfyUi::requestCount(const QByteArray &method, const QString &pathPrefix) const
{
    int n = 0;
    for (const Request &r : m_requests)
        n += matches(r, method, pathPrefix) ? 1 : 0;
    return n;
}

// Searches from the newest backwards. A default Request comes back when nothing matches.
FakeComfyUi::Request FakeComfyUi::lastRequest(const QByteArray &method, const QString &pathPrefix) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (matches(*it, method, pathPrefix))
            return *it;
    }
    return {};
}

// Counts from the start of the record, not from this call: if one match is already there, waiting
// for count 2 needs only one more.
bool FakeComfyUi::waitForRequest(const QByteArray &method, const QString &pathPrefix, int count, int timeoutMs)
{
    if (requestCount(method, pathPrefix) >= count)
        return true;
    // An event loop of its own rather than QTest::qWaitFor, which sleeps between rounds.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection ends with it and the captured references
    // can't be used after this function returns.
    connect(this, &FakeComfyUi::requestReceived, &loop, [&](const FakeHttpRequest &request) {
        if (matches(request, method, pathPrefix) && requestCount(method, pathPrefix) >= count)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    // The loop ends by signal or by timeout; counting once more tells which of the two it was.
    return requestCount(method, pathPrefix) >= count;
}

// Failed and interrupted prompts count as well, since they too get a history entry. A lost prompt
// emits no promptFinished, so waiting for one runs until the timeout.
bool FakeComfyUi::waitForHistory(const QString &promptId, int timeoutMs)
{
    if (!m_jobs.historyIds().contains(promptId)) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &FakeComfyUi::promptFinished, &loop, [&](const QString &id) {
            if (id == promptId)
                loop.quit();
        });
        timer.start(timeoutMs);
        loop.exec();
    }
    return m_jobs.historyIds().contains(promptId);
}

// --- State set by tests ----------------------------------------------------------------------------------

QString FakeComfyUi::addFinishedPrompt(const QJsonObject &graph, const QList<OutputFile> &files,
                                       const QString &promptId)
{
    // Output nodes are found by class as in promptAnswer(), but none of its checks are made, so a
    // graph it would refuse can still be put in the history.
    QStringList outputs;
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        if (isOutputClass(it.value().toObject().value(QStringLiteral("class_type")).toString()))
            outputs.append(it.key());
    }
    const QString id = promptId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : promptId;
    // Takes a number from the counter that queued prompts use, so the order of numbers stays true
    // across both.
    return m_jobs.addFinished(m_number++, graph, outputs, files, id);
}

QByteArray FakeComfyUi::fileData(const QString &type, const QString &subfolder, const QString &name) const
{
    const FakeComfyJobs::StoredFile *file = m_jobs.file(type, subfolder, name);
    if (!file)
        return {};
    // A generated file is built whole in memory here, unlike in /view, so this suits small sizes.
    // An empty result may mean a missing file or an empty one.
    return file->generatedSize >= 0 ? FakeComfyBodies::generatedBytes(0, file->generatedSize) : file->data;
}

QByteArray FakeComfyUi::generatedBytes(qint64 offset, qint64 length)
{
    return FakeComfyBodies::generatedBytes(offset, length);
}

void FakeComfyUi::setObjectInfo(const QJsonObject &info)
{
    m_objectInfo = info;
    m_objectInfoCustom = true;
    // Drops the serialized answer, or /object_info would go on serving the old definitions.
    m_objectInfoBytes.clear();
}

// Setting a single class is enough to switch to custom mode, in which LoadImage no longer lists
// the files in input/.
void FakeComfyUi::setObjectInfoClass(const QString &className, const QJsonObject &definition)
{
    m_objectInfo.insert(className, definition);
    m_objectInfoCustom = true;
    m_objectInfoBytes.clear();
}

void FakeComfyUi::addWorkflow(const QString &relativePath, const QByteArray &content, double modifiedSecs)
{
    addUserFile(QStringLiteral("workflows/") + relativePath, content, modifiedSecs);
}

// Times are in seconds with fractions, and a negative modifiedSecs means now. An existing file
// keeps its creation time and its place in the listing.
void FakeComfyUi::addUserFile(const QString &path, const QByteArray &content, double modifiedSecs)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    UserFile file = m_userFiles.value(path);
    if (!m_userFiles.contains(path)) {
        m_userOrder.append(path);
        file.created = modifiedSecs >= 0 ? modifiedSecs : now;
    }
    file.data = content;
    file.modified = modifiedSecs >= 0 ? modifiedSecs : now;
    m_userFiles.insert(path, file);
}

// --- Routes ----------------------------------------------------------------------------------------------

FakeComfyUi::Response FakeComfyUi::answer(const Request &request)
{
    // HEAD takes the same routes as GET, and send() passes on the difference.
    if (request.method == "GET" || request.method == "HEAD")
        return answerGet(request);
    if (request.method == "POST")
        return answerPost(request);
    return Response::text(405, "405: Method Not Allowed");
}

FakeComfyUi::Response FakeComfyUi::answerGet(const Request &request)
{
    const QString &path = request.path;
    if (path == QLatin1String("/system_stats"))
        return Response::json(FakeComfyBodies::systemStats());
    if (path == QLatin1String("/object_info"))
        return objectInfoAnswer({});
    // 13 is the length of "/object_info/"; the offsets 9 and 10 further down belong to "/history/"
    // and "/userdata/" in the same way.
    if (path.startsWith(QLatin1String("/object_info/")))
        return objectInfoAnswer(decoded(path.mid(13)));
    if (path == QLatin1String("/queue"))
        return Response::json(m_jobs.queueBody());
    if (path == QLatin1String("/prompt")) {
        // The running prompt counts as remaining, so one running and two waiting give 3.
        const int remaining = int(m_jobs.pendingIds().size()) + (m_jobs.runningId().isEmpty() ? 0 : 1);
        return Response::json(QJsonObject{
            {QStringLiteral("exec_info"), QJsonObject{{QStringLiteral("queue_remaining"), remaining}}}});
    }
    if (path == QLatin1String("/history")) {
        bool ok = false;
        const int max = request.queryItem(QStringLiteral("max_items")).toInt(&ok);
        // Built with an empty object only to get status and content type. The history text then
        // goes in as it is, since a QJsonObject would lose its order.
        Response r = Response::json(QJsonObject());
        r.body = m_jobs.historyBody(ok ? max : -1);
        return r;
    }
    if (path.startsWith(QLatin1String("/history/")))
        return Response::json(m_jobs.historyBody(decoded(path.mid(9))));
    // Compared without the query, which viewAnswer() reads from the request itself.
    if (path == QLatin1String("/view"))
        return viewAnswer(request);
    if (path == QLatin1String("/userdata"))
        return userdataList(request);
    if (path.startsWith(QLatin1String("/userdata/"))) {
        const QString file = decoded(path.mid(10));
        if (!m_userFiles.contains(file))
            return Response::empty(404);
        Response r = Response::text(200, m_userFiles.value(file).data, FakeComfyBodies::contentTypeFor(file));
        // Set a second time because text() swaps the type when the file is empty.
        r.contentType = FakeComfyBodies::contentTypeFor(file);
        return r;
    }
    return notFound();
}

FakeComfyUi::Response FakeComfyUi::answerPost(const Request &request)
{
    const QString &path = request.path;
    if (path == QLatin1String("/prompt"))
        return promptAnswer(request);
    if (path == QLatin1String("/upload/image"))
        return uploadAnswer(request);
    // Both routes take the same body, {"clear": true} and {"delete": [ids]}, and one request may
    // hold both.
    if (path == QLatin1String("/queue") || path == QLatin1String("/history")) {
        const QJsonObject body = request.json();
        QStringList ids;
        for (const QJsonValue &v : body.value(QStringLiteral("delete")).toArray())
            ids.append(v.toString());
        const bool clear = body.value(QStringLiteral("clear")).toBool();
        if (path == QLatin1String("/queue")) {
            if (clear)
                m_jobs.clearPending();
            // Works on waiting prompts only; the running one has to be stopped through /interrupt.
            m_jobs.deletePending(ids);
        } else {
            if (clear)
                m_jobs.clearHistory();
            m_jobs.deleteHistory(ids);
        }
        return Response::empty(200);
    }
    if (path == QLatin1String("/interrupt")) {
        // Without a prompt_id the string is empty, which interrupt() takes as "whatever runs".
        m_jobs.interrupt(request.json().value(QStringLiteral("prompt_id")).toString());
        return Response::empty(200);
    }
    if (path.startsWith(QLatin1String("/userdata/")))
        return userdataPost(request);
    return notFound();
}

QJsonObject FakeComfyUi::liveObjectInfo() const
{
    // LoadImage offers what lies in input/ (top level only), as ComfyUI lists its folder.
    QJsonObject info = m_objectInfo;
    QJsonObject loadImage = info.value(QStringLiteral("LoadImage")).toObject();
    QJsonObject in = loadImage.value(QStringLiteral("input")).toObject();
    QJsonObject required = in.value(QStringLiteral("required")).toObject();
    QJsonArray image = required.value(QStringLiteral("image")).toArray();
    // Definitions without a list of choices in this place are served unchanged, so no LoadImage
    // entry is invented where there was none.
    if (image.isEmpty() || !image.at(0).isArray())
        return info;
    image[0] = QJsonArray::fromStringList(m_jobs.fileNames(QStringLiteral("input"), {}));
    // Each value() above returned a copy, so the changed list has to be put back level by level
    // from the inside out.
    required.insert(QStringLiteral("image"), image);
    in.insert(QStringLiteral("required"), required);
    loadImage.insert(QStringLiteral("input"), in);
    info.insert(QStringLiteral("LoadImage"), loadImage);
    return info;
}

FakeComfyUi::Response FakeComfyUi::objectInfoAnswer(const QString &className)
{
    const bool live = !m_objectInfoCustom; // a test's own definitions are served as set
    if (className.isEmpty()) {
        if (!live) {
            // Filled on first use; the setters clear it, so it can't fall behind the custom
            // definitions.
            if (m_objectInfoBytes.isEmpty())
                m_objectInfoBytes = compact(m_objectInfo);
            Response r = Response::json(QJsonObject());
            r.body = m_objectInfoBytes;
            return r;
        }
        // Cached until input/ changes: the whole answer is large.
        const QStringList inputs = m_jobs.fileNames(QStringLiteral("input"), {});
        // The sorted name list shows files added or removed. New contents under an old name leave
        // it equal, and the answer doesn't depend on contents.
        if (m_objectInfoBytes.isEmpty() || inputs != m_objectInfoInputs) {
            m_objectInfoBytes = compact(liveObjectInfo());
            m_objectInfoInputs = inputs;
        }
        Response r = Response::json(QJsonObject());
        r.body = m_objectInfoBytes;
        return r;
    }
    // Only LoadImage depends on input/, so for other classes the stored definitions will do and
    // the larger rebuild is spared.
    const QJsonObject info = live && className == QLatin1String("LoadImage") ? liveObjectInfo() : m_objectInfo;
    // An unknown class is answered with status 200 and an empty object, not with 404.
    if (!info.contains(className))
        return Response::json(QJsonObject());
    return Response::json(QJsonObject{{className, info.value(className)}});
}

// Known save classes count even when the definitions lack them, which matters when a test sets a
// small set of its own.
bool FakeComfyUi::isOutputClass(const QString &classType) const
{
    return FakeComfyJobs::isSaveClass(classType) ||
           m_objectInfo.value(classType).toObject().value(QStringLiteral("output_node")).toBool();
}

FakeComfyUi::Response FakeComfyUi::promptAnswer(const Request &request)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // A body that is not a JSON object gives a plain-text 500 and closes the connection, unlike
    // the checks below, which give 400 with a JSON error.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Response r = Response::text(500, "500 Internal Server Error\n\nServer got itself in trouble");
        r.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        return r;
    }
    const QJsonObject body = doc.object();
    // Taken before the graph is checked, so a refused prompt uses up a number and leaves a gap.
    const int number = m_number++;
    const QString promptId = body.contains(QStringLiteral("prompt_id"))
                                 ? body.value(QStringLiteral("prompt_id")).toString()
                                 : QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!body.value(QStringLiteral("prompt")).isObject()) {
        return Response::json(FakeComfyBodies::promptError(QStringLiteral("no_prompt"), QStringLiteral("No prompt provided"),
                                                           QStringLiteral("No prompt provided")),
                              400);
    }
    const QJsonObject graph = body.value(QStringLiteral("prompt")).toObject();
    QStringList outputs;
    // Keys come in text order, and the first bad node ends the check, so the error names that node
    // only.
    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QJsonObject node = it.value().toObject();
        if (!node.contains(QStringLiteral("class_type"))) {
            return Response::json(
                FakeComfyBodies::promptError(QStringLiteral("invalid_prompt"),
                                             QStringLiteral("Cannot execute because a node is missing the class_type "
                                                            "property."),
                                             QStringLiteral("Node ID '#%1'").arg(it.key())),
                400);
        }
        const QString cls = node.value(QStringLiteral("class_type")).toString();
        // A class can be refused only when m_checkClasses is set; otherwise unknown classes pass
        // and merely don't count as outputs.
        if (m_checkClasses && !m_objectInfo.contains(cls)) {
            return Response::json(FakeComfyBodies::promptError(
                                      QStringLiteral("invalid_prompt"),
                                      QStringLiteral("Cannot execute because node %1 does not exist.").arg(cls),
                                      QStringLiteral("Node ID '#%1'").arg(it.key())),
                                  400);
        }
        if (isOutputClass(cls))
            outputs.append(it.key());
    }
    // Without an output node nothing would be executed, so the prompt is refused here and never
    // reaches the queue.
    if (outputs.isEmpty()) {
        return Response::json(FakeComfyBodies::promptError(QStringLiteral("prompt_no_outputs"),
                                                           QStringLiteral("Prompt has no outputs"), QString()),
                              400);
    }
    QJsonObject nodeErrors;
    if (m_checkInputFiles) {
        const QStringList inputs = m_jobs.fileNames(QStringLiteral("input"), {});
        QStringList failedOutputs;
        for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
            const QJsonObject node = it.value().toObject();
            if (node.value(QStringLiteral("class_type")).toString() != QLatin1String("LoadImage"))
                continue;
            const QString image = node.value(QStringLiteral("inputs")).toObject().value(QStringLiteral("image")).toString();
            // "a/b.png" gives folder "a" and name "b.png"; a bare "b.png" gives an empty folder.
            QString sub = image.section(QLatin1Char('/'), 0, -2);
            if (m_jobs.file(QStringLiteral("input"), sub, image.section(QLatin1Char('/'), -1)))
                continue;
            // Collects the outputs that read from this broken node. If node 1 feeds output 9 but
            // not output 12, only 9 is listed.
            QStringList dependent;
            for (const QString &out : std::as_const(outputs)) {
                if (closureOf(graph, out).contains(it.key()))
                    dependent.append(out);
            }
            // May list an output twice when two of its images are missing; it is only searched, so
            // that doesn't matter.
            failedOutputs += dependent;
            nodeErrors.insert(it.key(), FakeComfyBodies::nodeError(
                                            QStringLiteral("LoadImage"), QStringLiteral("custom_validation_failed"),
                                            QStringLiteral("Custom validation failed for node"),
                                            QStringLiteral("image - Invalid image file: %1").arg(image),
                                            QStringLiteral("image"), dependent));
        }
        QStringList valid;
        for (const QString &out : std::as_const(outputs)) {
            if (!failedOutputs.contains(out))
                valid.append(out);
        }
        // The prompt is refused only when no output is left. In the example above it runs with
        // output 12 alone, and the error of node 1 is still reported.
        if (valid.isEmpty()) {
            return Response::json(FakeComfyBodies::promptError(QStringLiteral("prompt_outputs_failed_validation"),
                                                               QStringLiteral("Prompt outputs failed validation"),
                                                               QString(), nodeErrors),
                                  400);
        }
        outputs = valid;
    }
    // The client id is moved into the extra data, so it shows up in the prompt array of /queue and
    // /history.
    QJsonObject extra = body.value(QStringLiteral("extra_data")).toObject();
    if (body.contains(QStringLiteral("client_id")))
        extra.insert(QStringLiteral("client_id"), body.value(QStringLiteral("client_id")));
    // On an idle queue promptStarted goes out during this call, before the client has its answer.
    m_jobs.enqueue(number, promptId, graph, extra, outputs);
    // node_errors may be filled although the status is 200, when some outputs passed and others
    // didn't.
    return Response::json(QJsonObject{{QStringLiteral("prompt_id"), promptId},
                                      {QStringLiteral("number"), number},
                                      {QStringLiteral("node_errors"), nodeErrors}});
}

FakeComfyUi::Response FakeComfyUi::uploadAnswer(const Request &request)
{
    const Part *image = request.part("image");
    // A field named "image" without a file name is an ordinary form field, not an upload.
    if (!image || image->fileName.isEmpty())
        return Response::empty(400);
    const Part *typePart = request.part("type");
    const QString type = typePart && !typePart->data.isEmpty() ? QString::fromUtf8(typePart->data)
                                                               : QStringLiteral("input");
    if (type != QLatin1String("input") && type != QLatin1String("temp") && type != QLatin1String("output"))
        return Response::empty(400);
    const Part *subPart = request.part("subfolder");
    const QString subfolder = subPart ? QString::fromUtf8(subPart->data) : QString();
    // The check uses the shortened form, so "a/../../b", which becomes "../b", is refused, while
    // "a/../b" passes.
    const QString cleanSub = QDir::cleanPath(subfolder);
    if (cleanSub.startsWith(QLatin1String("..")) || cleanSub.startsWith(QLatin1Char('/')))
        return Response::empty(400);
    const Part *overwritePart = request.part("overwrite");
    const QByteArray overwrite = overwritePart ? overwritePart->data.toLower() : QByteArray();
    // "True", "TRUE" and "1" all count, as the text is put in lower case first. A missing field
    // means don't replace.
    const bool replace = overwrite == "true" || overwrite == "1";

    // Folders inside the client's file name are dropped; only the subfolder field chooses the
    // place.
    QString name = image->fileName.section(QLatin1Char('/'), -1);
    if (!replace) {
        const FakeComfyJobs::StoredFile *existing = m_jobs.file(type, subfolder, name);
        // The same bytes under the same name keep that name and write nothing. Different bytes
        // look for a free name.
        if (existing && existing->data != image->data) {
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            const QString stem = dot < 0 ? name : name.left(dot);
            const QString ext = dot < 0 ? QString() : name.mid(dot);
            // "cat.png" is tried as "cat (1).png", then "cat (2).png", until no file has the name.
            // The first round tests the name that is known to exist, so i starts at 1.
            for (int i = 1; m_jobs.file(type, subfolder, name); ++i)
                name = QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(ext);
        }
    }
    // Not writing an identical file again leaves its time as it was, and with it the Etag that
    // /view sends.
    if (replace || !m_jobs.file(type, subfolder, name))
        m_jobs.putFile(type, subfolder, name, image->data);
    // The client has to use the returned name, as it may differ from the one it sent.
    return Response::json(QJsonObject{{QStringLiteral("name"), name},
                                      {QStringLiteral("subfolder"), subfolder},
                                      {QStringLiteral("type"), type}});
}

FakeComfyUi::Response FakeComfyUi::viewAnswer(const Request &request) const
{
    // A missing filename gives 404 before the type is looked at, while a bad type gives 400 even
    // if the filename is present but empty.
    if (!request.urlQuery().hasQueryItem(QStringLiteral("filename")))
        return Response::empty(404);
    const QString name = request.queryItem(QStringLiteral("filename"));
    QString type = request.queryItem(QStringLiteral("type"));
    if (type.isEmpty())
        type = QStringLiteral("output");
    if (type != QLatin1String("output") && type != QLatin1String("input") && type != QLatin1String("temp"))
        return Response::empty(400);
    if (name.isEmpty())
        return Response::empty(404);
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return Response::empty(400);
    const QString subfolder = request.queryItem(QStringLiteral("subfolder"));
    // Resolving under a made-up root shows where the path ends: "a/../b" becomes "/base/b" and
    // goes on, "../x" becomes "/x" and gets 403.
    const QString full = QDir::cleanPath(QStringLiteral("/base/") + subfolder);
    if (full != QLatin1String("/base") && !full.startsWith(QLatin1String("/base/")))
        return Response::empty(403);
    // Skips "/base/", so "/base/b" gives "b". Plain "/base" is shorter than that and gives an
    // empty string, the top folder.
    const QString cleanSub = full.mid(6);
    const FakeComfyJobs::StoredFile *file = m_jobs.file(type, cleanSub, name);
    if (!file)
        return Response::empty(404);
    Response r;
    r.contentType = FakeComfyBodies::contentTypeFor(name);
    // Size first: a generated file has empty data and would otherwise look like an empty one.
    if (file->generatedSize >= 0)
        r.streamedSize = file->generatedSize;
    else
        r.body = file->data;
    QByteArray disposition = name.toUtf8();
    // The name goes between quotes in the header, so a quote inside it has to be escaped.
    disposition.replace('"', "\\\"");
    // The header text ends in GMT, so the time has to be UTC. The C locale gives English day and
    // month names on every machine.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(file->modifiedMs, Qt::UTC);
    r.headers = {{"Content-Disposition", "filename=\"" + disposition + '"'},
                 {"Etag", '"' + QByteArray::number(file->modifiedMs, 16) + '-' + QByteArray::number(file->size(), 16) + '"'},
                 {"Last-Modified",
                  QLocale::c().toString(modified, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1()},
                 {"Accept-Ranges", "bytes"}};
    return r;
}

FakeComfyUi::Response FakeComfyUi::userdataList(const Request &request) const
{
    const QString dir = request.queryItem(QStringLiteral("dir"));
    if (dir.isEmpty())
        return Response::text(400, "Directory not provided");
    // The slash keeps dir "work" from matching files under "workflows/".
    const QString start = dir + QLatin1Char('/');
    const bool recurse = request.queryItem(QStringLiteral("recurse")) == QLatin1String("true");
    const bool fullInfo = request.queryItem(QStringLiteral("full_info")) == QLatin1String("true");
    const bool split = request.queryItem(QStringLiteral("split")) == QLatin1String("true");
    // "workflows" exists even without files and gives an empty list; other folders exist only
    // through the files in them.
    bool dirExists = dir == QLatin1String("workflows");
    QJsonArray list;
    for (const QString &path : m_userOrder) {
        if (!path.startsWith(start))
            continue;
        // Set before the recurse test, so a folder that has files only in deeper folders gives an
        // empty list, not 404.
        dirExists = true;
        const QString relative = path.mid(start.size());
        if (!recurse && relative.contains(QLatin1Char('/')))
            continue;
        const UserFile &file = m_userFiles[path];
        // full_info wins when split is asked for as well.
        if (fullInfo) {
            list.append(QJsonObject{{QStringLiteral("path"), relative},
                                    {QStringLiteral("size"), double(file.data.size())},
                                    {QStringLiteral("modified"), file.modified},
                                    {QStringLiteral("created"), file.created}});
        } else if (split) {
            // "a/b.json" becomes ["a/b.json", "a", "b.json"]: the whole path first, then its
            // components.
            QJsonArray parts{relative};
            for (const QString &component : relative.split(QLatin1Char('/')))
                parts.append(component);
            list.append(parts);
        } else {
            list.append(relative);
        }
    }
    if (!dirExists)
        return Response::text(404, "Directory not found");
    return Response::json(list);
}

FakeComfyUi::Response FakeComfyUi::userdataPost(const Request &request)
{
    const QString path = decoded(request.path.mid(10));
    if (path.isEmpty() || path.contains(QLatin1String("..")))
        return Response::empty(400);
    // Replacing is the default here, unlike for image uploads; only the exact text "false"
    // prevents it.
    const bool overwrite = request.queryItem(QStringLiteral("overwrite")) != QLatin1String("false");
    // A refused write leaves the stored content and its times unchanged.
    if (!overwrite && m_userFiles.contains(path))
        return Response::text(409, "File already exists");
    addUserFile(path, request.body);
    // Read after the file is stored, so size and times describe the new content.
    if (request.queryItem(QStringLiteral("full_info")) == QLatin1String("true")) {
        const UserFile &file = m_userFiles[path];
        return Response::json(QJsonObject{{QStringLiteral("path"), path},
                                          {QStringLiteral("size"), double(file.data.size())},
                                          {QStringLiteral("modified"), file.modified},
                                          {QStringLiteral("created"), file.created}});
    }
    // The answer is a bare JSON string with quotes, the case for which compact() wraps its value.
    return Response::json(path);
}
