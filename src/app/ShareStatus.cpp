/*
 * Turns the share server's state into one text and colour for the status label. read() copies the
 * guard's values into a plain struct, and describe() works from that struct alone, so its result
 * depends on nothing but the values passed in.
 */
#include "app/ShareStatus.h"

#include "comfy/ShareGuard.h"

#include <QCoreApplication>

ShareStatus::State ShareStatus::read(ShareGuard &guard)
{
    State s;
    s.listening = guard.isListening();
    s.blockedPeers = guard.blockedPeers();
    s.comfyPort = guard.comfyPort();
    s.clients = guard.clients();
    s.comfyStatus = guard.comfyStatus();
    s.error = guard.error();
    return s;
}

ShareStatus::Shown ShareStatus::describe(const State &s)
{
    if (!s.listening) {
        if (!s.error.isEmpty())
            return {s.error, QString::fromLatin1(kRed)};
        return {QCoreApplication::translate("SettingsDialog", "Sharing is off."), QString()};
    }
    // Tested before the client count, so one blocked peer hides the connected message even with
    // two PCs connected.
    if (!s.blockedPeers.isEmpty()) {
        return {QCoreApplication::translate(
                    "SettingsDialog",
                    "Blocked after too many wrong codes: %1. Wait 5 minutes, or switch Share this PC off and on.")
                    .arg(s.blockedPeers.join(QLatin1String(", "))),
                QString::fromLatin1(kOrange)};
    }
    // The count goes in as the plural number, which replaces %n and selects the translation's
    // plural form.
    const QString first = s.clients <= 0
                              ? QCoreApplication::translate("SettingsDialog", "Sharing is on. Waiting for the other PC.")
                              : QCoreApplication::translate("SettingsDialog",
                                                            "Sharing is on. %n PC(s) connected right now.", nullptr,
                                                            s.clients);
    // The colour follows the ComfyUI port and not the clients: no client with port 8188 is green,
    // two clients with port 0 are orange.
    return {first + QLatin1Char('\n') + s.comfyStatus, QString::fromLatin1(s.comfyPort != 0 ? kGreen : kOrange)};
}
