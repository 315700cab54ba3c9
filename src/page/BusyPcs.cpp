/*
 * Combines current leases with the waiting line to find the wanted PCs a start must leave alone.
 */
#include "page/BusyPcs.h"

#include "comfy/Connections.h"

QStringList BusyPcs::forStart(const QStringList &wanted, const QString &asking)
{
    const QStringList leased = Connections::busy(wanted, asking);
    const QList<ConnectionLeases::Entry> line = Connections::waiting();
    QStringList out;
    for (const QString &id : wanted) {
        bool busy = leased.contains(id);
        for (const ConnectionLeases::Entry &entry : line) {
            if (busy)
                break;
            // The asking profile's own place in the line is passed over, or it would block itself.
            busy = entry.first != asking && entry.second.contains(id);
        }
        if (busy)
            out << id;
    }
    return out;
}
