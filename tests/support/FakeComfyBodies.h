#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Answer bodies of the fake ComfyUI, in the shapes a real server sends.
class FakeComfyBodies
{
public:
    static QJsonObject systemStats();
    // The recorded /object_info when the shared recordings are at hand, else a few common classes.
    static QJsonObject objectInfo(bool *fromRecording = nullptr);
    static QJsonObject builtInObjectInfo();

    // {"error": {...}, "node_errors": {...}} of a rejected POST /prompt.
    static QJsonObject promptError(const QString &type, const QString &message, const QString &details,
                                   const QJsonObject &nodeErrors = {});
    // One entry of "node_errors": {"errors": [...], "dependent_outputs": [...], "class_type": ...}.
    static QJsonObject nodeError(const QString &classType, const QString &errorType, const QString &message,
                                 const QString &details, const QString &inputName,
                                 const QStringList &dependentOutputs);
    // [kind, data] of history "status.messages"; data gets prompt_id and timestamp.
    static QJsonArray message(const QString &kind, const QString &promptId, QJsonObject data = {});
    static QJsonObject metaFor(const QStringList &nodeIds);

    // A real PNG picture; `seed` changes its colours so that files differ.
    static QByteArray png(int width, int height, quint32 seed);
    // A few hundred bytes that start like a file of that kind (webp, webm, mp4); a PNG for anything else.
    static QByteArray fileBytes(const QString &fileName, quint32 seed);
    // The bytes of a generated body, the same for the same offset every time (streamed /view bodies).
    static QByteArray generatedBytes(qint64 offset, qint64 length);
    static QByteArray contentTypeFor(const QString &fileName);

private:
    FakeComfyBodies() = delete;
};
