/*
 * Keeps two independent tables: which profile holds a connection, and the line of profiles waiting
 * for some. Taking a lease leaves the line as it is and joining the line takes no lease, so
 * starting in turn needs busy and isNextInLine before acquire, and a separate dequeue.
 */
#include "comfy/ConnectionLeases.h"

ConnectionLeases &ConnectionLeases::instance()
{
    static ConnectionLeases leases;
    return leases;
}

void ConnectionLeases::acquire(const QStringList &connectionIds, const QString &owner)
{
    for (const QString &id : connectionIds)
        m_owners.insert(id, owner);
}

void ConnectionLeases::release(const QString &owner)
{
    // A lease that another profile has since taken over stays, because the stored owner is
    // compared.
    for (auto it = m_owners.begin(); it != m_owners.end();) {
        if (it.value() == owner)
            it = m_owners.erase(it);
        else
            ++it;
    }
}

void ConnectionLeases::releaseConnection(const QString &connectionId)
{
    m_owners.remove(connectionId);
}

QStringList ConnectionLeases::busy(const QStringList &connectionIds, const QString &asking) const
{
    QStringList out;
    for (const QString &id : connectionIds) {
        const QString owner = m_owners.value(id);
        if (!owner.isEmpty() && owner != asking)
            out.append(id);
    }
    return out;
}

void ConnectionLeases::enqueue(const QString &profile, const QStringList &wanted)
{
    // Removing the old entry first keeps one per profile, which lets dequeue stop at its first
    // match.
    dequeue(profile);
    m_waiting.append(Entry(profile, wanted));
}

void ConnectionLeases::dequeue(const QString &profile)
{
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).first == profile) {
            m_waiting.removeAt(i);
            return;
        }
    }
}

// With A waiting for 1 and 2, B for 3, and C for 2 and 3, B is next but C is not, since A shares
// 2. Current leases are not looked at, and a profile outside the line gets true.
bool ConnectionLeases::isNextInLine(const QString &profile) const
{
    QStringList wanted;
    for (const Entry &entry : m_waiting) {
        if (entry.first == profile) {
            wanted = entry.second;
            break;
        }
    }
    for (const Entry &entry : m_waiting) {
        if (entry.first == profile)
            return true;
        for (const QString &id : entry.second) {
            if (wanted.contains(id))
                return false;
        }
    }
    return true;
}

bool ConnectionLeases::wantedByWaiting(const QString &connectionId) const
{
    for (const Entry &entry : m_waiting) {
        if (entry.second.contains(connectionId))
            return true;
    }
    return false;
}

void ConnectionLeases::resetForTests()
{
    m_owners.clear();
    m_waiting.clear();
}
