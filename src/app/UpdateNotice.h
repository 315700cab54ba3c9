#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The update the update check announced: the header button's caption, the text of the box the
// button opens, and opening the download page. Nothing is shown before an announcement; once
// shown the button stays for the rest of the run.
class UpdateNotice : public QObject
{
    Q_OBJECT

public:
    explicit UpdateNotice(QObject *parent = nullptr);

    bool isAvailable() const { return !m_version.isEmpty(); }
    QString version() const { return m_version; }
    QStringList notes() const { return m_notes; }
    QUrl page() const { return m_page; }

    QString buttonText() const;
    QString boxText() const;
    static QString boxTitle();
    static QString downloadButton();
    static QString laterButton();

    // How a page is opened; the desktop's URL handler unless a test says otherwise.
    void setOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }
    // Opens the download page; false when there is none to open. Only an https page is opened,
    // whoever announced it.
    bool download() const;

public Q_SLOTS:
    void announce(const QString &version, const QStringList &notes, const QUrl &page);

Q_SIGNALS:
    // Show the update button with this caption.
    void announced(const QString &caption);

private:
    QString m_version;
    QStringList m_notes;
    QUrl m_page;
    std::function<bool(const QUrl &)> m_opener;
};
