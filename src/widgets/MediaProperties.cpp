/*
 * Builds the text about one file from its file system data and, for a picture, the dimensions its
 * reader reports.
 */
#include "widgets/MediaProperties.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QStringList>

namespace {

// Looks the strings up under the panel's translation context, so translations must be filed there.
QString tr(const char *text)
{
    return QCoreApplication::translate("MediaPreviewPanel", text);
}

} // namespace

QString MediaProperties::describe(const QString &path, bool isVideo)
{
    const QFileInfo info(path);
    const QLocale locale;
    QStringList lines;
    lines << tr("Name: %1").arg(info.fileName());
    lines << tr("Folder: %1").arg(QDir::toNativeSeparators(info.absolutePath()));
    lines << tr("Type: %1").arg(isVideo ? tr("Video") : tr("Image"));
    lines << tr("Size: %1").arg(locale.formattedDataSize(info.size(), 2, QLocale::DataSizeIecFormat));
    if (!isVideo) {
        const QSize size = QImageReader(path).size();
        // When the reader cannot tell the size, the line is left out.
        if (size.isValid())
            lines << tr("Resolution: %1 x %2 pixels").arg(size.width()).arg(size.height());
    }
    QDateTime created = info.birthTime();
    // Some file systems record no birth time; Created then shows the same time as Modified.
    if (!created.isValid())
        created = info.lastModified();
    lines << tr("Created: %1").arg(locale.toString(created, QLocale::ShortFormat));
    lines << tr("Modified: %1").arg(locale.toString(info.lastModified(), QLocale::ShortFormat));
    return lines.join(QLatin1Char('\n'));
}
