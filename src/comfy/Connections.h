#pragma once

#include "comfy/ComfyConnection.h"
#include "comfy/ConnectionLeases.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The ComfyUI servers profiles may run on: this PC first, then the PCs the user added, and the
// process-wide leases that keep two profiles off one server. The registry keeps no cache: every
// query reads the settings anew and every change writes them at once.
class Connections
{
public:
    static inline const QString kMainId = QStringLiteral("main");

    // Scheme ("http" or "https"), host and port, plus "/k/CODE" for a shared PC; empty when the
    // text is no usable address.
    static QString normalizeUrl(const QString &typed);

    static QList<ComfyConnection> extras();
    static void setExtras(const QList<ComfyConnection> &list);
    // A fresh id for an added PC. Ids are never handed out twice, not even after the PC that had
    // one was removed: profiles that still name a removed PC must not silently run on a new one.
    static QString nextId();
    static void setEnabled(const QString &id, bool on);
    static void setMainOnFail(const QString &onFail);
    static QList<ComfyConnection> allWithOff();
    static QList<ComfyConnection> all();

    static void acquire(const QStringList &connectionIds, const QString &owner);
    static void release(const QString &owner);
    static void releaseConnection(const QString &connectionId);
    static QStringList busy(const QStringList &connectionIds, const QString &asking);
    static void enqueue(const QString &profile, const QStringList &wanted);
    static void dequeue(const QString &profile);
    static bool isNextInLine(const QString &profile);
    static bool wantedByWaiting(const QString &connectionId);
    static QHash<QString, QString> owners();
    static QList<ConnectionLeases::Entry> waiting();

private:
    Connections() = delete;
};
