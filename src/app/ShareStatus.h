#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class ShareGuard;

// What the "Share this PC" tab says about the share server, decided without widgets.
class ShareStatus
{
public:
    struct State
    {
        bool listening = false;
        QStringList blockedPeers;
        quint16 comfyPort = 0;
        int clients = 0;
        QString comfyStatus;
        QString error; // of the last start
    };
    struct Shown
    {
        QString text;
        QString styleSheet; // the colour of the status label, empty for none
    };

    static constexpr const char *kGreen = "color:#2fa84f;";
    static constexpr const char *kOrange = "color:#f0883e;";
    static constexpr const char *kRed = "color:#e5484d;";

    static State read(ShareGuard &guard);
    static Shown describe(const State &state);

private:
    ShareStatus() = delete;
};
