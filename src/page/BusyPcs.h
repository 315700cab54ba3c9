#pragma once

#include <QString>
#include <QStringList>

// Which of the PCs a Start wants it may not take now. A PC leased to another profile is busy; so
// is one that another profile already waits for, since that profile is ahead in line and takes
// the PC at its next poll: a Start never overtakes it.
class BusyPcs
{
public:
    // The ids of `wanted`, in their order, that `asking` must wait for.
    static QStringList forStart(const QStringList &wanted, const QString &asking);

private:
    BusyPcs() = delete;
};
