#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Who runs on which ComfyUI server, and who waits for one. One table per process, used on the
// GUI thread only, so it carries no lock. Nothing is stored and nobody is told of a change:
// waiting pages poll. Ids are compared exactly, letter case included.
class ConnectionLeases
{
public:
    using Entry = QPair<QString, QStringList>; // waiting profile id, wanted connection ids

    static ConnectionLeases &instance();

    // The last acquire wins: a lease held by another profile is taken over without a check.
    void acquire(const QStringList &connectionIds, const QString &owner);
    void release(const QString &owner);
    void releaseConnection(const QString &connectionId);
    // The given ids, in the given order, that a profile other than `asking` holds.
    QStringList busy(const QStringList &connectionIds, const QString &asking) const;

    // Joining again goes to the back of the line.
    void enqueue(const QString &profile, const QStringList &wanted);
    void dequeue(const QString &profile);
    // A profile waits only behind older entries that want one of its connections.
    bool isNextInLine(const QString &profile) const;
    bool wantedByWaiting(const QString &connectionId) const;

    const QHash<QString, QString> &owners() const { return m_owners; }
    const QList<Entry> &waiting() const { return m_waiting; }

    // Tests only: no leases, nobody waiting.
    void resetForTests();

    ConnectionLeases(const ConnectionLeases &) = delete;
    ConnectionLeases &operator=(const ConnectionLeases &) = delete;

private:
    ConnectionLeases() = default;
    ~ConnectionLeases() = default;

    QHash<QString, QString> m_owners; // connection id -> profile id; an empty owner counts as free
    QList<Entry> m_waiting;           // oldest first, at most one entry per profile
};
