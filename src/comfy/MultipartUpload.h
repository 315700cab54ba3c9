#pragma once

#include <QByteArray>
#include <QString>

class QFile;
class QHttpMultiPart;

// The form ComfyUI's "/upload/image" takes: the picture as part "image", then "overwrite".
class MultipartUpload
{
public:
    // Name picture k of a scene is sent under: its own file name, "pic<k+1>_" in front from the second on.
    static QString uploadName(const QString &path, int k);
    // The file name as it may stand inside a quoted header parameter.
    static QByteArray quotedFileName(const QString &name);
    // The form with `file` (opened for reading) streamed as the picture; the file becomes a child
    // of the returned object, which the caller hands to the reply.
    static QHttpMultiPart *build(QFile *file, const QString &uploadName);

private:
    MultipartUpload() = delete;
};
