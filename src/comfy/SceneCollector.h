#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include "comfy/ComfyAnswers.h"

class ComfyRunner;
class QNetworkReply;

// Collecting a finished prompt: picks the result files out of ComfyUI's report, streams each
// to a ".part" file, moves them all into place once every one is complete, and records the
// scene as done. Works on the runner's state.
class SceneCollector
{
public:
    static void collectAndSave(ComfyRunner *r, int row, int serial, const QJsonObject &outputs);
    static void downloadNext(ComfyRunner *r, int row, int serial);
    static void sceneDone(ComfyRunner *r, int row);
    // Removes every ".part" file the current attempt wrote.
    static void discardParts(ComfyRunner *r);

private:
    static void downloadAnswered(ComfyRunner *r, QNetworkReply *answer, int row, int serial);
    static void saveFailed(ComfyRunner *r, int row, const QString &path, qint64 size);

    SceneCollector() = delete;
};
