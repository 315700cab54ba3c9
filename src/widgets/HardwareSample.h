#pragma once

#include <QString>

// One reading of the hardware card; every number is -1 while unknown.
struct HardwareSample
{
    double cpuPercent = -1;    // processor load since the previous reading
    double ramUsedGB = -1;     // GiB
    double ramTotalGB = -1;
    double vramUsedGB = -1;    // dedicated graphics memory
    double vramTotalGB = -1;
    double sharedUsedGB = -1;  // system memory used by the graphics card
    double sharedTotalGB = -1;
    int gpuTempC = -1;
    QString gpuName;           // empty when no adapter was found
};
