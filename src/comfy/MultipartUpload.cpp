/*
 * Builds the form that sends a picture to ComfyUI, streaming the file from disk and escaping the
 * given name for the header, with uploadName() there to derive that name beforehand.
 */
#include "comfy/MultipartUpload.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkRequest>

QString MultipartUpload::uploadName(const QString &path, int k)
{
    const QString name = QFileInfo(path).fileName();
    if (k <= 0)
        return name;
    // k counts from 0: "a.png" as k = 1 becomes "pic2_a.png", so it does not clash with an "a.png"
    // sent as the first picture.
    return QStringLiteral("pic%1_").arg(k + 1) + name;
}

QByteArray MultipartUpload::quotedFileName(const QString &name)
{
    // A quote or a line break would end the header early and let the name write headers of its own.
    QByteArray out;
    const QByteArray utf8 = name.toUtf8();
    out.reserve(utf8.size());
    // Going byte by byte is correct for UTF-8, whose multi-byte characters contain no byte below
    // 0x80.
    for (const char c : utf8) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    return out;
}

QHttpMultiPart *MultipartUpload::build(QFile *file, const QString &uploadName)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);

    QHttpPart image;
    image.setHeader(
        QNetworkRequest::ContentDispositionHeader,
        QByteArray(QByteArray("form-data; name=\"image\"; filename=\"") + quotedFileName(uploadName) + '"'));
    // The type is found from the file's path on disk, not from the name it is sent under.
    const QString mime = QMimeDatabase().mimeTypeForFile(file->fileName()).name();
    image.setHeader(QNetworkRequest::ContentTypeHeader, mime.toLatin1());
    image.setBodyDevice(file);
    // The part keeps just a pointer to the device, so the file has to live as long as the form.
    file->setParent(form);
    form->append(image);

    QHttpPart overwrite;
    overwrite.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"overwrite\""));
    overwrite.setBody(QByteArray("true"));
    form->append(overwrite);
    return form;
}
