#pragma once

#include <QString>

// One ComfyUI server that profiles may run on. Ids are compared exactly, letter case included.
class ComfyConnection
{
public:
    QString id;   // "main" for this PC, "c1", "c2", ... for added PCs
    QString name; // what logs and the page show
    QString url;  // scheme, host and port, optionally followed by "/k/" and a pairing code
    QString onFail = QStringLiteral("any"); // "any", "main" or "stop"; anything else acts as "any"
    bool enabled = true;
};
