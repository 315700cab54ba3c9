#pragma once

#include <QString>
#include <QtGlobal>

class ComfyRunner;
class QNetworkReply;

// Following a queued prompt: polls its history, applies the scene's time limit, notices a
// prompt that ComfyUI lost, and cancels prompts on ComfyUI. Works on the runner's state.
class SceneFollower
{
public:
    static void startPolling(ComfyRunner *r);
    static void poll(ComfyRunner *r, int row, int serial);
    static void checkJobStillThere(ComfyRunner *r, int row, int serial);
    // Removes the prompt from ComfyUI's queue and interrupts it when it runs; reports nothing.
    static void cancelOnComfy(ComfyRunner *r, const QString &id);
    // The note about other jobs in ComfyUI's queue at the start of a run.
    static void checkOtherJobs(ComfyRunner *r, QNetworkReply *answer);

private:
    static void overTime(ComfyRunner *r, int row, qint64 limit);
    static void historyAnswered(ComfyRunner *r, QNetworkReply *answer, int row, int serial);
    static void queueCheckAnswered(ComfyRunner *r, QNetworkReply *answer, int row, int serial, const QString &id);

    SceneFollower() = delete;
};
