#pragma once

#include "comfy/ComfyRunner.h"

#include <QList>
#include <QString>
#include <QStringList>

class ShareGuard;

// Restarting the application after a change of language: whether it may restart now, the texts
// of its boxes, and starting the new process. The main window asks, saves and closes.
class RestartRequest
{
public:
    // One profile as its page reports it.
    struct Activity
    {
        ComfyRunner::State runState = ComfyRunner::Idle; // Idle also when the page has no run group
        bool queued = false;                             // waits in line for its PCs
    };

    // A profile is busy while its run goes on or is paused, or while it waits for its PCs.
    static bool isBusy(const Activity &activity);
    static bool anyBusy(const QList<Activity> &profiles);

    // How the program was started: its file, its arguments without the program path, and the
    // working directory it inherited.
    struct Launch
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    static Launch thisProcess();

    // Starts `launch` as a detached process. Sharing that is on is switched off just before, so
    // the new process finds the share port free when it starts sharing; should the start fail,
    // sharing goes on again. False, with the reason in `error`, when nothing was started: the
    // application must then stay open.
    static bool start(const Launch &launch, ShareGuard &share, QString *error);

    static QString questionTitle();
    static QString questionText();
    static QString busyTitle();
    static QString busyText();
    static QString failedText(const QString &error);

private:
    RestartRequest() = delete;
};
