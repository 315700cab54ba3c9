/*
 * Holds the latest announced update and supplies the texts and the action of its button and box. A
 * non-empty version is the sign that an update exists, so announce() refuses a blank one and keeps
 * what was stored before.
 */
#include "app/UpdateNotice.h"

#include "app/UpdateFeed.h"

#include <QCoreApplication>
#include <QDesktopServices>

UpdateNotice::UpdateNotice(QObject *parent)
    : QObject(parent)
    , m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{ }

QString UpdateNotice::buttonText() const
{
    return UpdateFeed::buttonText(m_version);
}

QString UpdateNotice::boxText() const
{
    return UpdateFeed::noticeText(m_version, m_notes);
}

QString UpdateNotice::boxTitle()
{
    return QCoreApplication::translate("MainWindow", "Update");
}

QString UpdateNotice::downloadButton()
{
    return QCoreApplication::translate("MainWindow", "Download");
}

QString UpdateNotice::laterButton()
{
    return QCoreApplication::translate("MainWindow", "Later");
}

bool UpdateNotice::download() const
{
    // The page is checked here and not in announce(): an announcement with an unsuitable page
    // still shows the button, but nothing is opened.
    if (!isAvailable() || !m_page.isValid() || m_page.scheme() != QLatin1String("https") || !m_opener)
        return false;
    return m_opener(m_page);
}

void UpdateNotice::announce(const QString &version, const QStringList &notes, const QUrl &page)
{
    // The checker cuts the version already; a blank one would leave a button without a name.
    if (version.trimmed().isEmpty())
        return;
    m_version = version.left(UpdateFeed::kVersionChars);
    m_notes = notes;
    m_page = page;
    // Sent after all three fields are stored, so a receiver can already read the new texts and
    // page.
    Q_EMIT announced(buttonText());
}
