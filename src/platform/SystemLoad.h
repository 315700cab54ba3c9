#pragma once

#include <QString>
#include <QtGlobal>

// Processor times and physical memory of this machine. Every file is read below a root folder,
// "/" in production; tests point it at a fixture tree.
class SystemLoad
{
public:
    // Cumulative processor time of all cores, in the system's clock ticks.
    struct CpuTimes
    {
        bool ok = false;
        quint64 idle = 0;  // idle and waiting for input/output
        quint64 total = 0; // every state, idle included
    };

    struct Memory
    {
        bool ok = false;
        quint64 totalBytes = 0;
        quint64 availableBytes = 0;
    };

    explicit SystemLoad(const QString &root = QStringLiteral("/"));

    CpuTimes cpuTimes() const;
    Memory memory() const;

private:
    QString m_root;
};
